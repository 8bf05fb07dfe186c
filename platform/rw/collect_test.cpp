/*
 * Checks the collectables, their factory and the collections that hold them. TestHolder goes
 * through the registration macros and has one saved field; Hashed lets a test choose bucket and
 * equality separately; the two memory streams stand in for real ones. The collections hold bare
 * pointers, so many tests insert objects from the stack and only those with heap objects use the
 * destroying calls. Several of these tests show a leak or double delete only when run under ASan.
 * The factory is shared by the whole process, so what a test registers it also removes.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "rw/collect.h"
#include "rw/collstr.h"
#include "rw/dlistcol.h"
#include "rw/factory.h"
#include "rw/hashtab.h"
#include "rw/ordcltn.h"
#include "rw/rwfile.h"
#include "rw/slistcol.h"
#include "rw/vstream.h"

// A collectable registered through the macros, with a field that is saved.
class TestHolder : public RWCollectable {
  RWDECLARE_COLLECTABLE(TestHolder)

 public:
  // The macros create objects with a plain new TestHolder, so a default constructor is required.
  TestHolder() = default;
  explicit TestHolder(int32_t thread) : thread_(thread) {}
  int32_t thread() const { return thread_; }
  bool isEqual(const RWCollectable* other) const override {
    // The class id is compared first: the cast is valid only for another TestHolder, and a
    // collection may pass any collectable as the probe.
    return other->isA() == myAtom && static_cast<const TestHolder*>(other)->thread_ == thread_;
  }
  // Saving and restoring must handle the same fields in the same order, and streams and files each
  // need their own pair.
  void saveGuts(RWvostream& s) const override { s << thread_; }
  void restoreGuts(RWvistream& s) override { s >> thread_; }
  void saveGuts(RWFile& f) const override { f.Write(&thread_, sizeof thread_); }
  void restoreGuts(RWFile& f) override { f.Read(&thread_, sizeof thread_); }

 private:
  int32_t thread_ = 0;
};

// Registers the class before the tests run, through a static object. The id lies below 0x8000,
// where the library's own ids begin.
RWDEFINE_COLLECTABLE(TestHolder, 0x7FEC)

namespace {

// A collectable with a chosen hash and identity equality, for bucket tests.
class Hashed : public RWCollectable {
 public:
  Hashed(unsigned h, int tag) : hash_(h), tag_(tag) {}
  unsigned hash() const override { return hash_; }
  // Equality goes by the tag alone and ignores the hash. Two objects can thus be equal and yet lie
  // in different buckets, which the lookup test relies on.
  bool isEqual(const RWCollectable* other) const override {
    auto* o = dynamic_cast<const Hashed*>(other);
    return o && o->tag_ == tag_;
  }
  int tag() const { return tag_; }

 private:
  unsigned hash_;
  int tag_;
};

// Byte streams in memory.
class MemoryOut : public RWvostream {
 public:
  RWvostream& put(const void* bytes, size_t n) override {
    bytes_.append(static_cast<const char*>(bytes), n);
    return *this;
  }
  bool good() const override { return true; }
  // Public, so that a test can feed the bytes to a MemoryIn, whole or cut short.
  std::string bytes_;
};

// A stream over a fixed string. A read that asks for more than is left fails as a whole: the
// target stays untouched, the rest is skipped, and good() remains false from then on.
class MemoryIn : public RWvistream {
 public:
  explicit MemoryIn(std::string bytes) : bytes_(std::move(bytes)) {}
  RWvistream& get(void* bytes, size_t n) override {
    // at_ never passes the size, so the subtraction cannot wrap; at_ + n could for a huge n.
    if (bytes_.size() - at_ < n) {
      good_ = false;
      at_ = bytes_.size();
      return *this;
    }
    std::memcpy(bytes, bytes_.data() + at_, n);
    at_ += n;
    return *this;
  }
  bool good() const override { return good_; }

 private:
  std::string bytes_;
  size_t at_ = 0;
  bool good_ = true;
};

// Lists the tags in the order apply walks the collection. apply takes a plain function pointer, so
// the lambda cannot capture and the vector travels through the data pointer. The cast is
// unchecked: use it only on collections that hold nothing but Hashed objects.
std::vector<int> tags(RWCollection& c) {
  std::vector<int> out;
  c.apply([](RWCollectable* o, void* d) { static_cast<std::vector<int>*>(d)->push_back(static_cast<Hashed*>(o)->tag()); },
          &out);
  return out;
}

TEST(RWFactory, RegistrarAddsTheClassByIdAndByName) {
  RWFactory* factory = getRWFactory();
  EXPECT_EQ(TestHolder::classIsA(), 0x7FEC);
  // create hands over a new object, which the test has to delete.
  RWCollectable* byId = factory->create(0x7FEC);
  ASSERT_NE(byId, nullptr);
  EXPECT_EQ(byId->isA(), 0x7FEC);
  RWCollectable* byName = factory->create("TestHolder");
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName->isA(), 0x7FEC);
  EXPECT_EQ(factory->classID("TestHolder"), 0x7FEC);
  EXPECT_STREQ(factory->stringID(0x7FEC).data(), "TestHolder");
  EXPECT_EQ(factory->getFunction(0x7FEC), &rwCreateTestHolder);
  delete byId;
  delete byName;
}

TEST(RWFactory, RefusesDuplicatesAndRemovesIdAndNameTogether) {
  RWFactory* factory = getRWFactory();
  // Without captures the lambda converts to the plain function pointer that addFunction expects.
  auto creator = []() -> RWCollectable* { return new RWCollectable; };
  EXPECT_FALSE(factory->addFunction(creator, 0x7FEC, "Other")) << "id taken";
  EXPECT_FALSE(factory->addFunction(creator, 0x7F00, "TestHolder")) << "name taken";
  // A refused registration leaves nothing behind: neither its free name nor its free id can be
  // used afterwards.
  EXPECT_EQ(factory->create("Other"), nullptr);
  EXPECT_EQ(factory->create(0x7F00), nullptr);
  EXPECT_TRUE(factory->addFunction(creator, 0x7F00, "Temporary"));
  RWCollectable* made = factory->create("Temporary");
  EXPECT_NE(made, nullptr);
  delete made;
  factory->removeFunction(0x7F00);
  EXPECT_EQ(factory->create(0x7F00), nullptr);
  EXPECT_EQ(factory->create("Temporary"), nullptr);
  EXPECT_EQ(factory->classID("Temporary"), RWNIL_CLASSID);
  // The name is optional; a class added without one reports an empty string.
  EXPECT_TRUE(factory->addFunction(creator, 0x7F01));
  EXPECT_STREQ(factory->stringID(0x7F01).data(), "");
  factory->removeFunction(0x7F01);
}

TEST(RWCollectable, DefaultsAreIdentityAndFactoryCopies) {
  RWCollectable a, b;
  EXPECT_TRUE(a.isEqual(&a));
  EXPECT_FALSE(a.isEqual(&b));
  EXPECT_EQ(a.compareTo(&a), 0);
  // Two distinct objects compare as -1 one way and 1 the other, whichever lies lower in memory.
  EXPECT_EQ(a.compareTo(&b), -b.compareTo(&a));
  EXPECT_EQ(a.isA(), RWCOLLECTABLE_ID);
  TestHolder holder(42);
  RWCollectable* species = holder.newSpecies();
  RWCollectable* copy = holder.copy();
  // newSpecies gives a default object with thread 0, while copy carries the 42 over.
  EXPECT_EQ(static_cast<TestHolder*>(species)->thread(), 0);
  EXPECT_EQ(static_cast<TestHolder*>(copy)->thread(), 42);
  EXPECT_TRUE(copy->isEqual(&holder));
  delete species;
  delete copy;
}

TEST(RWCollectable, SavesAndRestoresThroughTheFactory) {
  MemoryOut out;
  // Three records lie one after the other: a TestHolder, a null object and a string. The reads
  // below must follow the same order, as each starts where the last one ended.
  TestHolder(7).recursiveSaveOn(out);
  RWCollectable::nilSaveOn(out);
  RWCollectableString("QM1").recursiveSaveOn(out);
  MemoryIn in(out.bytes_);
  TestHolder* holder = nullptr;
  in >> holder;
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->thread(), 7);
  delete holder;
  EXPECT_EQ(RWCollectable::recursiveRestoreFrom(in), nullptr) << "nil";
  // A non-null start value, never dereferenced, shows that the operator itself sets the pointer to
  // null. The string is read in full and then deleted, since its class id is not TestHolder's.
  TestHolder* wrongClass = reinterpret_cast<TestHolder*>(1);
  in >> wrongClass;
  EXPECT_EQ(wrongClass, nullptr) << "a string is no TestHolder";

  // The first object takes 2 bytes of marker, 2 of class id and 4 of field, 8 in all. Cuts at 0
  // and 1 fall in the marker, 2 and 3 in the id, 4 to 7 in the field, and each must give null.
  for (size_t cut = 0; cut < out.bytes_.size() && cut < 8; ++cut) {
    MemoryIn truncated(out.bytes_.substr(0, cut));
    EXPECT_EQ(RWCollectable::recursiveRestoreFrom(truncated), nullptr) << "cut at " << cut;
  }
  MemoryOut unknown;
  // A record built by hand: the marker of an object, then an id that no class has registered.
  unknown << static_cast<uint16_t>(1) << static_cast<uint16_t>(0x7F55);
  MemoryIn unknownIn(unknown.bytes_);
  EXPECT_EQ(RWCollectable::recursiveRestoreFrom(unknownIn), nullptr) << "unregistered class";
}

TEST(RWCollectable, SavesAndRestoresThroughAFile) {
  char dir[] = "/tmp/rw_test_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/objects";
  {
    // The inner scope ends the writer before the same file is opened for reading.
    RWFile file(path.c_str(), "wb");
    ASSERT_TRUE(file.isValid());
    RWCollectableString("SYSTEM.ADMIN.QMGR.EVENT").recursiveSaveOn(file);
    TestHolder(9).recursiveSaveOn(file);
  }
  {
    RWFile file(path.c_str(), "rb");
    // Read through the base class, so the string's type comes from the stored id alone.
    RWCollectable* s = RWCollectable::recursiveRestoreFrom(file);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(*static_cast<RWCollectableString*>(s), "SYSTEM.ADMIN.QMGR.EVENT");
    delete s;
    TestHolder* holder = nullptr;
    file >> holder;
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->thread(), 9);
    delete holder;
    // With both objects read there is no marker left, which gives null just as a stored null
    // object does.
    EXPECT_EQ(RWCollectable::recursiveRestoreFrom(file), nullptr) << "end of file";
  }
  // The file goes first, because rmdir removes only an empty folder.
  unlink(path.c_str());
  rmdir(dir);
}

TEST(RWOrdered, KeepsOrderAndSearchesWithTheElementsIsEqual) {
  // These live on the stack, so the collection may only be emptied by calls that do not delete.
  TestHolder a(1), b(2), c(1);
  RWOrdered ordered;
  ordered.insert(&a);
  ordered.append(&b);
  ordered.prepend(&c);
  EXPECT_EQ(ordered.entries(), 3u);
  EXPECT_EQ(ordered.first(), &c);
  EXPECT_EQ(ordered.last(), &b);
  TestHolder probe(1);
  // The order is now c, a, b. Both c and a equal the probe, and the first in order is the one
  // found and removed.
  EXPECT_EQ(ordered.find(&probe), &c);
  EXPECT_EQ(ordered.index(&probe), 0u);
  EXPECT_EQ(ordered.occurrencesOf(&probe), 2u);
  EXPECT_EQ(ordered.remove(&probe), &c);
  EXPECT_EQ(ordered.remove(&probe), &a);
  EXPECT_EQ(ordered.remove(&probe), nullptr);
  // Only b is left, so index 1 is already out of bounds.
  EXPECT_THROW(ordered[1], RWBoundsErr);
  EXPECT_EQ(ordered[0], &b);
  ordered.insertAt(0, &a);
  RWOrderedIterator it(ordered);
  // A new iterator stands before the first element: key() is null until the first step, and null
  // again once the walk has run off the end.
  EXPECT_EQ(it.key(), nullptr);
  EXPECT_EQ(it(), &a);
  EXPECT_EQ(it.key(), &a);
  EXPECT_EQ(it(), &b);
  EXPECT_EQ(it(), nullptr);
  EXPECT_EQ(it.key(), nullptr);
  EXPECT_EQ(ordered.removeFirst(), &a);
  EXPECT_EQ(ordered.removeLast(), &b);
  EXPECT_EQ(ordered.removeFirst(), nullptr);
  EXPECT_TRUE(ordered.isEmpty());
}

TEST(RWOrdered, IdentityEqualityFindsOnlyTheSameObject) {
  RWCollectable a, b;
  RWOrdered ordered;
  ordered.insert(&a);
  ordered.insert(&b);
  // The two objects have no fields to tell them apart; the default equality by address must pass
  // over a and take b.
  EXPECT_EQ(ordered.remove(&b), &b);
  EXPECT_FALSE(ordered.contains(&b));
  EXPECT_TRUE(ordered.contains(&a));
}

TEST(RWSlistCollectables, FindByExampleGetAndIterate) {
  RWSlistCollectables list;
  list.insert(new RWCollectableString("QM1"));
  list.insert(new RWCollectableString("QM2"));
  list.prepend(new RWCollectableString("QM0"));
  RWCollectableString probe("QM2");
  RWCollectable* found = list.find(&probe);
  ASSERT_NE(found, nullptr);
  // The search returns the element held by the list, not the equal probe passed in.
  EXPECT_NE(found, &probe);
  EXPECT_EQ(list.index(&probe), 2u);
  std::vector<std::string> seen;
  RWSlistCollectablesIterator it(list);
  while (RWCollectable* o = it()) seen.push_back(static_cast<RWCollectableString*>(o)->data());
  EXPECT_EQ(seen, (std::vector<std::string>{"QM0", "QM1", "QM2"}));
  // get takes the first element out of the list, and with it the duty to delete it.
  RWCollectable* first = list.get();
  EXPECT_EQ(*static_cast<RWCollectableString*>(first), "QM0");
  delete first;
  // Deletes the list's own "QM2"; the probe is on the stack and only serves for comparison. "QM1"
  // remains.
  list.removeAndDestroy(&probe);
  EXPECT_EQ(list.entries(), 1u);
  list.clearAndDestroy();
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(list.get(), nullptr);
  EXPECT_EQ(list.first(), nullptr);
}

TEST(RWDlistCollectables, RemovesByTheMembersEqualityAndDestroysWhatItHolds) {
  RWDlistCollectables list;
  TestHolder* one = new TestHolder(1);
  list.insert(one);
  list.insert(new TestHolder(2));
  list.insert(new TestHolder(3));
  TestHolder probe(2);
  RWCollectable* removed = list.remove(&probe);
  ASSERT_NE(removed, nullptr);
  // Removing by an equal probe returns the member itself, which the test then owns and deletes.
  EXPECT_NE(removed, &probe);
  EXPECT_EQ(static_cast<TestHolder*>(removed)->thread(), 2);
  delete removed;
  TestHolder absent(9);
  EXPECT_EQ(list.remove(&absent), nullptr);
  std::vector<int32_t> seen;
  RWDlistCollectablesIterator it(list);
  while (RWCollectable* o = it()) seen.push_back(static_cast<TestHolder*>(o)->thread());
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 3}));
  // A member can serve as its own probe. It is put back afterwards so that clearAndDestroy frees
  // it together with the 3.
  EXPECT_EQ(list.remove(one), one);
  list.insert(one);
  list.clearAndDestroy();  // ASan reports a leak or a double delete
  EXPECT_TRUE(list.isEmpty());
}

TEST(RWSlistCollectablesQueue, FirstInFirstOut) {
  RWSlistCollectablesQueue queue;
  TestHolder a(1), b(2);
  queue.insert(&a);
  queue.insert(&b);
  EXPECT_EQ(queue.first(), &a);
  EXPECT_EQ(queue.last(), &b);
  // get takes from the front, so a comes out before b, and an empty queue gives null.
  EXPECT_EQ(queue.get(), &a);
  EXPECT_EQ(queue.get(), &b);
  EXPECT_EQ(queue.get(), nullptr);
}

TEST(RWHashTable, SpreadsOverBucketsByHashModuloCount) {
  RWHashTable table(51);
  EXPECT_EQ(table.buckets(), 51u);
  struct Case {
    unsigned hash;
    int tag;
    size_t bucket;
  } cases[] = {{52, 1, 1}, {1, 2, 1}, {0, 3, 0}, {50, 4, 50}, {102, 5, 0}};
  std::vector<Hashed> objects;
  objects.reserve(5);
  // All objects are built before the first insert: the table keeps their addresses, which must not
  // move.
  for (const Case& c : cases) objects.emplace_back(c.hash, c.tag);
  for (size_t i = 0; i < objects.size(); ++i) {
    EXPECT_EQ(table.bucketOf(&objects[i]), cases[i].bucket) << "hash " << cases[i].hash;
    table.insert(&objects[i]);
  }
  // Bucket by bucket, each bucket in insertion order.
  EXPECT_EQ(tags(table), (std::vector<int>{3, 5, 1, 2, 4}));
  std::vector<int> walked;
  RWHashTableIterator it(table);
  while (RWCollectable* o = it()) walked.push_back(static_cast<Hashed*>(o)->tag());
  EXPECT_EQ(walked, (std::vector<int>{3, 5, 1, 2, 4}));
  EXPECT_EQ(RWHashTable().buckets(), 64u);
  // A count of 0 is raised to 1, so that the modulo always has a divisor.
  EXPECT_EQ(RWHashTable(0).buckets(), 1u);
}

TEST(RWHashTable, AttributeKeysInFiftyThreeBuckets) {
  // Keys 53 and 106 share bucket 0 and come before key 1 (bucket 1) and key 5.
  RWHashTable table(53);
  std::vector<Hashed> objects;
  // The vector may move its elements while it grows, so the inserts wait for a loop of their own.
  for (unsigned key : {1u, 53u, 106u, 5u}) objects.emplace_back(key, static_cast<int>(key));
  for (Hashed& object : objects) table.insert(&object);
  EXPECT_EQ(tags(table), (std::vector<int>{53, 106, 1, 5}));
}

TEST(RWHashTable, FindRemoveAndDuplicates) {
  RWHashTable table(51);
  // All three share a bucket; a and a2 are equal by their tag, while b differs.
  Hashed a(7, 1), b(7, 2), a2(7, 1);
  table.insert(&a);
  table.insert(&b);
  table.insert(&a2);
  EXPECT_EQ(table.entries(), 3u);
  Hashed probe(7, 1);
  EXPECT_EQ(table.find(&probe), &a);
  EXPECT_EQ(table.occurrencesOf(&probe), 2u);
  // Equal to a by its tag, but hash 8 leads to bucket 8 while a lies in bucket 7. Equal objects
  // therefore need equal hashes to be found.
  Hashed elsewhere(8, 1);
  EXPECT_EQ(table.find(&elsewhere), nullptr) << "another bucket is not searched";
  // Only the first of the two equal elements goes; the next search finds a2.
  EXPECT_EQ(table.remove(&probe), &a);
  EXPECT_EQ(table.find(&probe), &a2);
  EXPECT_EQ(table.entries(), 2u);
  table.clear();
  EXPECT_TRUE(table.isEmpty());
  EXPECT_EQ(table.find(&probe), nullptr);
}

TEST(RWHashTable, IteratorRemovesAndGoesOn) {
  RWHashTable table(4);
  // With 4 buckets, a and b share bucket 0 and c lies in bucket 1, so the walk has to go on within
  // a bucket and across to the next.
  Hashed a(0, 1), b(0, 2), c(1, 3);
  table.insert(&a);
  table.insert(&b);
  table.insert(&c);
  RWHashTableIterator it(table);
  EXPECT_EQ(it(), &a);
  EXPECT_EQ(it.remove(), &a);
  // After a removal the iterator has no current element until the next step, which goes to b
  // without skipping it.
  EXPECT_EQ(it.key(), nullptr);
  EXPECT_EQ(it(), &b);
  EXPECT_EQ(it(), &c);
  EXPECT_EQ(it(), nullptr);
  EXPECT_EQ(table.entries(), 2u);
  it.reset();
  EXPECT_EQ(it(), &b);
}

TEST(RWCollection, ClearAndDestroyDeletesAnObjectHeldTwiceOnce) {
  RWHashTable table;
  auto* s = new RWCollectableString("twice");
  table.insert(s);
  table.insert(s);
  // An object held once beside the doubled one: it too must be deleted, exactly once.
  table.insert(new RWCollectableString("once"));
  table.clearAndDestroy();  // ASan reports a double delete
  EXPECT_TRUE(table.isEmpty());
  RWOrdered ordered;
  auto* t = new RWCollectableString("x");
  ordered.insert(t);
  ordered.insert(t);
  ordered.clearAndDestroy();
  EXPECT_TRUE(ordered.isEmpty());
}

// A collectable that empties a collection of its own when deleted, as a tree's
// resources do: the inner clearAndDestroy runs inside the outer one's walk.
class OwnerOfMany : public RWCollectable {
 public:
  explicit OwnerOfMany(int children) {
    // The strings belong to this object alone; its destructor deletes them.
    for (int i = 0; i < children; ++i) owned_.insert(new RWCollectableString("child"));
  }
  ~OwnerOfMany() override { owned_.clearAndDestroy(); }

 private:
  RWOrdered owned_;
};

TEST(RWCollection, ClearAndDestroyInsideAnotherDeletesEveryObjectOnce) {
  // Anything a nested call left behind in one round would meet the next.
  for (int round = 0; round < 3; ++round) {
    RWOrdered outer;
    // The owners hold 2, 3, 4 and 5 strings, so the inner collections differ in size.
    for (int i = 0; i < 4; ++i) outer.insert(new OwnerOfMany(i + 2));
    auto* twice = new OwnerOfMany(3);
    // Held twice, so the outer call takes its path for duplicates while the destructors run inner
    // calls.
    outer.insert(twice);
    outer.insert(twice);
    outer.clearAndDestroy();  // ASan reports a leak or a double delete
    EXPECT_TRUE(outer.isEmpty()) << "round " << round;
  }
}

// A static object whose destructor empties a collection of 1,000 objects, in a
// thread that emptied another collection before: static objects are destroyed
// after the thread's own objects at exit, so clearAndDestroy must need nothing
// of the thread's that is gone by then.
int emptyCollectionsAtExit() {
  RWOrdered early;
  early.insert(new RWCollectableString("early"));
  early.clearAndDestroy();
  struct Holder {
    RWOrdered objects;
    ~Holder() { objects.clearAndDestroy(); }
  };
  static Holder holder;  // built now, so destroyed after the thread's objects
  // Left in place on return; only the static destructor deletes them.
  for (int i = 0; i < 1000; ++i) holder.objects.insert(new RWCollectableString("at exit"));
  return 0;
}

TEST(RWCollectionDeathTest, ClearAndDestroyInAStaticDestructorAtExit) {
  // The child starts as a fresh process, so the static holder is built and destroyed there and not
  // in the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits through the runtime's exit: its thread's objects, then its
  // static ones; ASan (or the heap's own checks) ends it otherwise.
  EXPECT_EXIT(std::exit(emptyCollectionsAtExit()), testing::ExitedWithCode(0), "");
}

TEST(RWCollectableString, EqualityOrderingHashAndFactory) {
  RWCollectableString a("QM1"), b("QM1"), c("QM2");
  EXPECT_TRUE(a.isEqual(&b));
  EXPECT_FALSE(a.isEqual(&c));
  TestHolder other(1);
  // A collectable of another class is unequal, not an error.
  EXPECT_FALSE(a.isEqual(&other));
  EXPECT_LT(a.compareTo(&c), 0);
  EXPECT_EQ(a.compareTo(&b), 0);
  // Equal strings must hash alike, or the table below would look for b in a different bucket from
  // the one that holds a.
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_EQ(a.isA(), RWCOLLECTABLESTRING_ID);
  // The string class is registered under its name without any call by the test.
  RWCollectable* made = getRWFactory()->create("RWCollectableString");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->isA(), RWCOLLECTABLESTRING_ID);
  delete made;
  RWCollectable* copy = a.copy();
  EXPECT_TRUE(copy->isEqual(&a));
  delete copy;
  RWHashTable table;
  table.insert(&a);
  EXPECT_EQ(table.find(&b), &a);
}

}  // namespace
