/*
 * Checks how a keyed set of attributes is read from its text form, written back, searched, merged,
 * compared and traced. A test builds a set from text or from heap members made by member(), then
 * looks at it through text(), keys() or firstValue(). Writing and iterating follow the hash
 * buckets and not the order of insertion, so the expected texts hold for 53 buckets. Members a set
 * has accepted belong to it from then on, which the allocation count in the ownership test
 * confirms.
 */
#include "zgt/framework/attribute_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "agf/ras1.h"

namespace zgt {
namespace {

// The string ends at the terminator the writer puts within length; a writer that failed to end its
// text would show the 'z' filling.
std::string text(const CMAttributeSet& set, int length = 4096) {
  std::vector<char> buffer(static_cast<size_t>(length) + 8, 'z');
  set.getCharAttribute(buffer.data(), length);
  return buffer.data();
}

// The packed keys in iteration order.
std::vector<long> keys(CMAttributeSet& set) {
  std::vector<long> result;
  CMAttributeSetIterator members(set, LockShared);
  while (CMAttribute* member = members.getNext()) result.push_back(member->getFullAttrKey().getFullAttrKey());
  return result;
}

// Takes the packed key, in which type 1 adds 4096, so 2013 + 4096 stands for key 2013 of type 1.
// The caller owns the result until a set accepts it.
CMAttribute* member(long key, const std::vector<std::string>& list) {
  auto* attribute = new CMAttribute(CMAttributeKey(key));
  for (const std::string& value : list) attribute->setValue(value.c_str());
  return attribute;
}

std::string firstValue(const CMAttributeSet& set, long key) {
  return set.getAttributeValue(CMAttributeKey(key)).data();
}

TEST(CMAttributeSet, EmptySet) {
  CMAttributeSet set;
  EXPECT_EQ(text(set), "");
  EXPECT_EQ(set.getCharAttributeSize(), 1);
  EXPECT_EQ(set.getFirst(), nullptr);
  EXPECT_EQ(set.isA(), 32728);
  EXPECT_EQ(set.buckets(), 53u);
}

// Set texts as read with the extended flag, and as written again.
TEST(CMAttributeSet, ReadText) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<long> keys;
    const char* written;
  };
  // Expected keys stand in bucket order, key modulo 53: 53 and 106 both fall in bucket 0 and keep
  // their order of arrival, then come 1 and 5. A member cut short is dropped whole while those
  // before it stay, and reading ends at the first text between members, so key 6 after the junk is
  // not read.
  const Case cases[] = {
      {"one member", "<5;0;1;a>>b;>", {5}, "<5;0;1;a>>b;>"},
      {"empty text", "", {}, ""},
      {"not starting with '<'", "5;0;1;a;>", {}, ""},
      {"last member unfinished", "<5;0;1;a;><6;0;1;b;", {5}, "<5;0;1;a;>"},
      {"text after the last member ignored", "<5;0;1;a;>junk<6;0;1;b;>", {5}, "<5;0;1;a;>"},
      {"two members of one key", "<5;0;1;a;><5;0;1;b;>", {5, 5}, "<5;0;1;a;><5;0;1;b;>"},
      {"bucket order", "<1;0;1;x;><53;0;1;y;><106;0;1;z;><5;0;1;w;>", {53, 106, 1, 5},
       "<53;0;1;y;><106;0;1;z;><1;0;1;x;><5;0;1;w;>"},
      {"doubled '>' at the end of a value", "<5;0;1;a>>;><6;0;0;>", {5, 6}, "<5;0;1;a>>;><6;0;0;>"},
      {"application types", "<3;1;1;v;>", {4099}, "<3;1;1;v;>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMAttributeSet set(c.text, 1);
    EXPECT_EQ(keys(set), c.keys);
    EXPECT_EQ(text(set), c.written);
    EXPECT_EQ(text(set, set.getCharAttributeSize()), c.written);
  }
  CMAttributeSet set(nullptr, 1);
  EXPECT_EQ(set.entries(), 0u);
  set = "<5;0;1;a>>b;>";
  EXPECT_EQ(firstValue(set, 5), "a>b");
  set = static_cast<const char*>(nullptr);
  EXPECT_EQ(set.entries(), 0u);
}

// Whether a text reads whole: what the writer writes does, and so does a
// blank-padded column value; anything the reader would stop at or pass over
// does not.
TEST(CMAttributeSet, WellFormedTexts) {
  struct Case {
    const char* name;
    const char* text;
    bool wellFormed;
  };
  // An empty value after another is written as a blank, since a bare ';' would pair with the one
  // before it. The count 4294967297 is 2^32 + 1, which cut to 32 bits would be 1 and match the
  // single value, so the range matters before narrowing; 40000 and 32768 likewise lie beyond the
  // 32767 of a short.
  const Case cases[] = {
      {"empty text", "", true},
      {"blanks only", "   ", true},
      {"one member", "<2013;1;1;Payroll;>", true},
      {"doubled ';' and '>' in a value", "<2013;1;1;a;;b>>c;>", true},
      {"empty values", "<5;0;3;;a; ;>", true},
      {"no values", "<6;0;0;>", true},
      {"negative key", "<-1;0;1;a;>", true},
      {"two members, blanks after them", "<5;0;1;a;><6;0;1;b;>  ", true},
      {"a value with a single '>'", "<2013;1;1;a>b;>", false},
      {"a ';' that ends the value early", "<2013;1;1;a;b;>", false},
      {"fewer values than counted", "<2013;1;2;a;>", false},
      {"a value that never ends", "<2013;1;1;a>", false},
      {"a member that never ends", "<2013;1;1;a;", false},
      {"text after the last member", "<2013;1;1;a;>x", false},
      {"a second member cut", "<2013;1;1;a;><5;0;", false},
      {"blanks before the first member", " <2013;1;1;a;>", false},
      {"no '<'", "2013;1;1;a;>", false},
      {"a key that is no number", "<20a3;1;1;x;>", false},
      {"an empty application type", "<2013;;1;x;>", false},
      {"a negative count: the values to the member's end", "<2013;1;-1;x;y;>", true},
      {"a negative count and no value", "<2013;1;-1;>", true},
      {"a negative count whose last value never ends", "<2013;1;-1;x;y>", false},
      {"a negative count in a member that never ends", "<2013;1;-1;x;y", false},
      {"a count past 32 bits", "<2013;1;4294967297;x;>", false},
      {"a count with a blank", "<2013;1; 1;x;>", false},
      {"a key beyond a short", "<40000;1;1;x;>", false},
      {"an application type beyond a short", "<2013;32768;1;x;>", false},
      {"three fields only", "<2013;1;>", false},
      {"an empty member", "<>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CMAttributeSet::isWellFormedText(c.text), c.wellFormed);
  }
  EXPECT_TRUE(CMAttributeSet::isWellFormedText(nullptr));
  // Whatever the writer writes reads whole.
  CMAttributeSet written;
  written.insert(member(2013 + 4096, {"a;b>c", "", "x>>y", "z "}));
  written.insert(member(5, {}));
  EXPECT_TRUE(CMAttributeSet::isWellFormedText(text(written).c_str())) << text(written);
}

// A key given twice stays twice, the first found first.
TEST(CMAttributeSet, KeysGivenTwice) {
  const CMAttributeSet twice("<2013;1;1;one;><2013;1;1;two;>", 1);
  EXPECT_EQ(twice.entries(), 2u);
  EXPECT_EQ(firstValue(twice, 2013 + 4096), "one");
}

TEST(CMAttributeSet, ExtendedFlag) {
  const char* text = "<5;0;2;p;;q;>>r;>";
  // With the flag a doubled pair reads as one character. Without it the pair still does not end
  // the value, but both characters are kept.
  EXPECT_EQ(firstValue(CMAttributeSet(text, 1), 5), "p;q");
  EXPECT_EQ(firstValue(CMAttributeSet(text, 0), 5), "p;;q");
  CMAttributeSet byDefault;
  byDefault = text;
  EXPECT_EQ(firstValue(byDefault, 5), "p;q");
  CMAttributeSet plain(text, 0);
  // The copy comes from a set read without the flag, yet text assigned to it later is read with
  // it: a copy does not take over plain reading.
  CMAttributeSet copied(plain);
  copied = text;
  EXPECT_EQ(firstValue(copied, 5), "p;q");
}

TEST(CMAttributeSet, Lookups) {
  CMAttributeSet set("<5;0;1;a;><5;0;1;b;><3;1;1;12;><7;0;1;12a;>", 1);
  EXPECT_EQ(firstValue(set, 5), "a");
  const CMAttributeSet& constant = set;
  EXPECT_EQ(constant.findAttrKey(3, 1), set.findAttrKey(CMAttributeKey(4099L)));
  ASSERT_NE(set.findAttrKey(3, 1), nullptr);
  EXPECT_EQ(set.findAttrKey(3, 0), nullptr);
  EXPECT_EQ(firstValue(set, 99), "");
  EXPECT_EQ(set.getNumericAttributeValue(CMAttributeKey(4099L)), 12);
  // A value that is no number and a missing key both give 0, so a caller cannot tell either from a
  // stored 0.
  EXPECT_EQ(set.getNumericAttributeValue(CMAttributeKey(7L)), 0);
  EXPECT_EQ(set.getNumericAttributeValue(CMAttributeKey(99L)), 0);
  // First means the lowest occupied bucket: 5 for key 5, against 7 for key 7 and 4099 modulo 53 =
  // 18 for the packed key.
  EXPECT_EQ(constant.getFirst(), set.findAttrKey(CMAttributeKey(5L)));
}

TEST(CMAttributeSet, InsertIfUnique) {
  CMAttributeSet set;
  EXPECT_EQ(set.insertIfUnique(member(5, {"a"})), 1);
  // A refused member stays with the caller, hence the delete below; the accepted one belongs to
  // the set and must not be deleted here.
  CMAttribute* refused = member(5, {"b"});
  EXPECT_EQ(set.insertIfUnique(refused), 0);
  delete refused;
  EXPECT_EQ(set.insertIfUnique(nullptr), 0);
  EXPECT_EQ(set.entries(), 1u);
}

TEST(CMAttributeSet, CopyIntoMerges) {
  CMAttributeSet target("<5;0;1;old;>", 1);
  const CMAttributeSet source("<5;0;1;new;><6;0;1;added;>", 1);
  // Members flow from the argument into the set the call is made on, and a key already there keeps
  // its member, so 5 stays old. The assignment below replaces everything instead.
  target.copyInto(source);
  EXPECT_EQ(firstValue(target, 5), "old");
  EXPECT_EQ(firstValue(target, 6), "added");
  EXPECT_EQ(target.entries(), 2u);
  target = source;
  EXPECT_EQ(firstValue(target, 5), "new");
  target = target;
  EXPECT_EQ(target.entries(), 2u);
  const CMAttributeSet copy(source);
  EXPECT_EQ(copy == source, 1);
  // The copy holds members of its own, so the two sets do not share one that both would free.
  EXPECT_NE(copy.findAttrKey(CMAttributeKey(6L)), source.findAttrKey(CMAttributeKey(6L)));
}

TEST(CMAttributeSet, Equality) {
  struct Case {
    const char* name;
    const char* left;
    const char* right;
    int equal;
  };
  const Case cases[] = {
      {"other insertion order", "<5;0;1;a;><6;0;1;b;>", "<6;0;1;b;><5;0;1;a;>", 1},
      {"one value differs", "<5;0;1;a;><6;0;1;b;>", "<5;0;1;a;><6;0;1;c;>", 0},
      {"counts differ", "<5;0;1;a;>", "<5;0;1;a;><6;0;1;b;>", 0},
      {"other key", "<5;0;1;a;>", "<7;0;1;a;>", 0},
      {"both empty", "", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CMAttributeSet(c.left, 1) == CMAttributeSet(c.right, 1), c.equal);
  }
}

TEST(CMAttributeSet, WrittenTextCutToTheBuffer) {
  const CMAttributeSet set("<5;0;1;a>>b;><6;0;2;x;;y;z;>", 1);
  const std::string whole = text(set);
  ASSERT_EQ(whole.substr(0, 4), "<5;0");
  // Length counts the terminator, so 1 leaves room for no text and size + 1 is the first that
  // holds everything. The extra byte shows that the writer stays within the length.
  for (int length = 1; length <= static_cast<int>(whole.size()) + 1; ++length) {
    SCOPED_TRACE(length);
    std::vector<char> buffer(static_cast<size_t>(length) + 1, 'z');
    set.getCharAttribute(buffer.data(), length);
    EXPECT_EQ(std::string(buffer.data()), whole.substr(0, static_cast<size_t>(length - 1)));
    EXPECT_EQ(buffer[static_cast<size_t>(length)], 'z');
  }
}

TEST(CMAttributeSet, LongTextAndOwnership) {
  // Taken before the inner scope and compared after it, when both sets and their members are
  // destroyed; a member left behind would raise the count.
  const uint32_t before = CMMemoryManager::CurrentAllocation.load();
  {
    std::string long_text;
    for (int key = 1; key <= 100; ++key) {
      // Each member takes 34 to 36 characters, 3492 in all, and its second value reads as x;y.
      // With 100 keys some share a bucket, such as 1 and 54.
      long_text += "<" + std::to_string(key) + ";0;2;" + std::string(20, 'v') + ";x;;y;>";
    }
    ASSERT_GT(long_text.size(), 1023u);
    CMAttributeSet set(long_text.c_str(), 1);
    EXPECT_EQ(set.entries(), 100u);
    const CMAttributeSet again(text(set, set.getCharAttributeSize()).c_str(), 1);
    EXPECT_EQ(again == set, 1);
  }
  EXPECT_EQ(CMMemoryManager::CurrentAllocation.load(), before);
}

TEST(CMAttributeSet, Print) {
  agf::TraceCapture capture;
  CMAttributeSet("<5;0;1;a;>", 1).print();
  EXPECT_TRUE(capture.contains("----- Print of 1 Attributes for Attribute Set @")) << capture.text();
  // The tab is added by print(): a stored value cannot hold one, as setValue() turns it into a
  // blank.
  EXPECT_TRUE(capture.contains("Value         ='a\t'")) << capture.text();
  EXPECT_TRUE(capture.contains("----- End of Attributes -----")) << capture.text();
}

}  // namespace
}  // namespace zgt
