// RWSortedVector: order by compareTo, insertion after equal elements, bisection search.
#include "rw/sortvec.h"

#include <gtest/gtest.h>

#include <string>

#include "rw/collstr.h"

namespace {

// Compares by its key only, so that equal keys can be told apart by their tag.
class Keyed : public RWCollectable {
 public:
  Keyed(int key, std::string tag) : key_(key), tag_(std::move(tag)) {}
  int compareTo(const RWCollectable* other) const override {
    // The cast is unchecked, so these vectors must hold and be probed with Keyed objects only.
    int k = static_cast<const Keyed*>(other)->key_;
    return key_ < k ? -1 : key_ > k ? 1 : 0;
  }
  bool isEqual(const RWCollectable* other) const override { return compareTo(other) == 0; }
  const std::string& tag() const { return tag_; }

 private:
  int key_;
  std::string tag_;
};

std::string tags(const RWSortedVector& v) {
  std::string out;
  // Each tag is followed by a space, so the expected texts end with one too.
  for (size_t i = 0; i < v.entries(); ++i) out += static_cast<Keyed*>(v.at(i))->tag() + " ";
  return out;
}

TEST(RWSortedVector, InsertsAfterEqualElementsAndFindsTheFirst) {
  RWSortedVector v;
  struct Item {
    int key;
    const char* tag;
  } items[] = {{5, "e1"}, {1, "a1"}, {5, "e2"}, {3, "c1"}, {1, "a2"}, {9, "i1"}, {5, "e3"}};
  for (const Item& i : items) v.insert(new Keyed(i.key, i.tag));
  EXPECT_EQ(tags(v), "a1 a2 c1 e1 e2 e3 i1 ");
  // The probe only lends its key to the comparisons and is never inserted, so it can live on the
  // stack.
  Keyed probe(5, "probe");
  EXPECT_EQ(v.index(&probe), 3u);
  EXPECT_EQ(static_cast<Keyed*>(v.find(&probe))->tag(), "e1");
  EXPECT_EQ(v.occurrencesOf(&probe), 3u);
  // Key 4 falls between c1 and e1, and 0 before all elements. For 10 the bound is entries()
  // itself, where index must not read an element.
  Keyed missing(4, "none"), below(0, "none"), above(10, "none");
  for (const Keyed* m : {&missing, &below, &above}) {
    EXPECT_EQ(v.find(m), nullptr);
    EXPECT_EQ(v.index(m), RW_NPOS);
    EXPECT_EQ(v.occurrencesOf(m), 0u);
  }
  RWCollectable* removed = v.remove(&probe);
  EXPECT_EQ(static_cast<Keyed*>(removed)->tag(), "e1");
  // remove gives the pointer back without deleting the object, so the test has to.
  delete removed;
  EXPECT_EQ(tags(v), "a1 a2 c1 e2 e3 i1 ");
  EXPECT_THROW(v.at(6), RWBoundsErr);
  v.clearAndDestroy();
  EXPECT_TRUE(v.isEmpty());
  // In an empty vector the bisection ends at once without a comparison.
  EXPECT_EQ(v.find(&probe), nullptr);
}

TEST(RWSortedVector, KeepsStringsInByteOrder) {
  RWSortedVector v;
  // Upper case sorts first because 'Z' is byte 90 and 'a' is 97; "app" precedes "apple" as its
  // prefix.
  for (const char* s : {"pear", "apple", "Zed", "apple", "app"}) v.insert(new RWCollectableString(s));
  std::string out;
  for (size_t i = 0; i < v.entries(); ++i) out += std::string(*static_cast<RWCollectableString*>(v.at(i))) + ",";
  EXPECT_EQ(out, "Zed,app,apple,apple,pear,");
  v.clearAndDestroy();
}

}  // namespace
