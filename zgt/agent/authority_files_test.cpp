// Authority files: object-type words, the walk over the file-listing program's
// lines, the "/auth" rewriting, the security files and the cache of paths
// with its capacity and least-recently-used purge; a fixed-seed fuzz of the
// walk and the rewriting.
#include "zgt/agent/authority_files.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zgt {
namespace {

// The first constructor argument is 1 in every test, so two types built here differ by their
// number alone.
CMResourceType type(short number) { return CMResourceType(1, number); }

// Restores the process-wide capacity after a test.
class CapacityScope {
 public:
  // The old capacity is read in the initialiser, before the body overwrites it. Because the
  // destructor writes it back, a test that leaves early through a failed ASSERT still hands the
  // old value to the next test.
  explicit CapacityScope(int capacity) : saved_(CMCachedAuthorityTable::MaxSizeOfAuthorityCache) {
    CMCachedAuthorityTable::MaxSizeOfAuthorityCache = capacity;
  }
  ~CapacityScope() { CMCachedAuthorityTable::MaxSizeOfAuthorityCache = saved_; }

 private:
  int saved_;
};

// The list holds bare pointers to strings made with new here and does not delete them by itself,
// so each caller has to end with clearAndDestroy().
void fill(RWSlistCollectables& lines, const std::vector<std::string>& texts) {
  for (const std::string& text : texts) lines.insert(new CMCollectableString(text.c_str()));
}

TEST(AuthorityWords, EveryResourceType) {
  // Several numbers share a word: 1, 5 and 8 are all "queue". A null word marks a number that must
  // be refused, including 14, 17 and 18, which lie between known types, and the values just
  // outside the range, -1 and 24.
  const struct {
    short type;
    const char* word;
  } cases[] = {{0, "qmgr"},      {1, "queue"},     {5, "queue"},     {8, "queue"},     {2, "channel"},
               {9, "channel"},   {13, "channel"},  {15, "channel"},  {16, "channel"},  {3, "process"},
               {4, "namelist"},  {19, "clntconn"}, {20, "authinfo"}, {21, "cfstruct"}, {22, "listener"},
               {23, "service"},  {14, nullptr},    {17, nullptr},    {18, nullptr},    {24, nullptr},
               {-1, nullptr}};
  for (const auto& c : cases) {
    const char* word = authorityObjectWord(type(c.type));
    if (c.word == nullptr)
      EXPECT_EQ(word, nullptr) << "type " << c.type;
    else
      EXPECT_STREQ(word, c.word) << "type " << c.type;
  }
  // Type 19 counts as a channel here although its word is "clntconn", so the channel test cannot
  // be replaced by comparing the word with "channel". Type 14 lies among the channel numbers but
  // is not one.
  for (short channel : {2, 9, 10, 11, 12, 13, 15, 16, 19}) EXPECT_EQ(isChannelResourceType(type(channel)), 1);
  for (short other : {0, 1, 3, 14, 20}) EXPECT_EQ(isChannelResourceType(type(other)), 0);
}

TEST(AuthorityListing, WalkFindsTheLineAfterTheObjectsLine) {
  // In "x y  PAY.IN z" the two blanks count as one separator, so the name is still found as a
  // whole word and the next line, "/r/f", is the answer. A match on the last line gives 733,
  // because no line follows that could hold the file name. "QMGR" matches only when the queue
  // manager flag is set.
  const struct {
    const char* name;
    std::vector<std::string> lines;
    const char* object;
    int queueManager;
    int result;
    const char* file;
  } cases[] = {
      {"type then name", {"queue PAY.IN", "  /r/queues/PAY.IN  "}, "PAY.IN", 0, 0, "/r/queues/PAY.IN"},
      {"name as any word", {"x y  PAY.IN z", "/r/f"}, "PAY.IN", 0, 0, "/r/f"},
      {"first match wins", {"PAY.IN", "/a", "PAY.IN", "/b"}, "PAY.IN", 0, 0, "/a"},
      {"other case is no match", {"queue pay.in", "/r/queues/pay.in"}, "PAY.IN", 0, 733, ""},
      {"a prefix is no match", {"queue PAY.IN.X", "/r/x"}, "PAY.IN", 0, 733, ""},
      {"matching last line", {"queue PAY.IN"}, "PAY.IN", 0, 733, ""},
      {"no lines", {}, "PAY.IN", 0, 733, ""},
      {"queue manager by QMGR", {"qmgr QMGR", "/r/qmanager/self"}, "", 1, 0, "/r/qmanager/self"},
      {"QMGR only for the queue manager", {"queue QMGR", "/r/x"}, "Q", 0, 733, ""},
  };
  for (const auto& c : cases) {
    RWSlistCollectables lines;
    fill(lines, c.lines);
    RWCString file;
    EXPECT_EQ(findAuthFileInListing(lines, c.object, c.queueManager, file), c.result) << c.name;
    // The file name is compared only after a successful walk; what the output text holds after 733
    // is left open.
    if (c.result == 0) {
      EXPECT_STREQ(file.data(), c.file) << c.name;
    }
    lines.clearAndDestroy();
  }
}

TEST(AuthorityListing, AuthInsertedBeforeTheClassDirectory) {
  // For "/var/vxm/qmgrs/QM1/queues/PAY.IN" the last "/" precedes the object and the one before it
  // precedes "queues", which is where "/auth" goes. A "@MANGLED" directory adds a level, so one
  // more "/" is needed: "R/queues/@MANGLED/X" has three and works, while "queues/@MANGLED/X" has
  // two and gives 734.
  const struct {
    const char* in;
    int result;
    const char* out;
  } cases[] = {
      {"R/queues/Q", 0, "R/auth/queues/Q"},
      {"/var/vxm/qmgrs/QM1/queues/PAY.IN", 0, "/var/vxm/qmgrs/QM1/auth/queues/PAY.IN"},
      {"R/queues/@MANGLED/X", 0, "R/auth/queues/@MANGLED/X"},
      {"R/queues/@mangled/X", 0, "R/auth/queues/@mangled/X"},
      {"R/queues/@MaNgLeD/X", 0, "R/auth/queues/@MaNgLeD/X"},
      {"Q", 734, "Q"},
      {"queues/Q", 734, "queues/Q"},
      {"/Q", 734, "/Q"},
      {"@MANGLED/X", 734, "@MANGLED/X"},
      {"queues/@MANGLED/X", 734, "queues/@MANGLED/X"},
  };
  for (const auto& c : cases) {
    RWCString name = c.in;
    EXPECT_EQ(insertAuthQualifier(name), c.result) << c.in;
    EXPECT_STREQ(name.data(), c.out) << c.in;
  }
}

TEST(AuthorityListing, SecurityFilesOfTheQueueManagerAndOfObjects) {
  // The last two rows show how far the work gets before 734. "self" has no "/", so nothing is
  // appended. "/self" has a directory part but none above it, so the first two files are appended
  // and stay in the list when "@aclass" cannot be formed.
  const struct {
    const char* file;
    int queueManager;
    int result;
    std::vector<std::string> files;
  } cases[] = {
      {"/r/auth/qmanager/self", 1, 0, {"/r/auth/qmanager/self", "/r/auth/qmanager/@class", "/r/auth/@aclass"}},
      {"/r/auth/queues/Q", 0, 0, {"/r/auth/queues/Q"}},
      {"self", 1, 734, {}},
      {"/self", 1, 734, {"/self", "/@class"}},
  };
  for (const auto& c : cases) {
    RWSlistCollectables out;
    EXPECT_EQ(appendSecurityFiles(c.file, c.queueManager, out), c.result) << c.file;
    std::vector<std::string> got;
    for (size_t i = 0; i < out.entries(); ++i) got.push_back(static_cast<RWCollectableString*>(out.at(i))->data());
    EXPECT_EQ(got, c.files) << c.file;
    out.clearAndDestroy();
  }
}

TEST(AuthorityCacheEntry, KeyIsNameAndGenericTypeAndHashIsTheNamesBytes) {
  // Within each equal pair the path and the stamp differ as well, which shows that neither belongs
  // to the key. Types 5 and 7 both become 1, and types 9 and 19 both become 2, while type 3 stays
  // apart from the queues.
  const CMCachedAuthorityFile localQueue("Q", type(5), "/a", 1), aliasQueue("Q", type(7), "/b", 2);
  const CMCachedAuthorityFile sender("C", type(9), "/a", 1), clientConnection("C", type(19), "/b", 2);
  const CMCachedAuthorityFile process("Q", type(3), "/a", 1), otherName("q", type(5), "/a", 1);
  EXPECT_TRUE(localQueue.isEqual(&aliasQueue));
  EXPECT_TRUE(sender.isEqual(&clientConnection));
  EXPECT_FALSE(localQueue.isEqual(&process));
  EXPECT_FALSE(localQueue.isEqual(&otherName));
  EXPECT_EQ(localQueue.getResourceType().getType(), type(1).getType());
  EXPECT_EQ(clientConnection.getResourceType().getType(), type(2).getType());
  // The name is taken in groups of four bytes, first byte highest, a short group is filled with
  // zero bytes, and the groups are combined by exclusive or. "AB" gives 0x41420000, and "ABCDEFGH"
  // gives 0x41424344 ^ 0x45464748 = 0x0404040C.
  EXPECT_EQ(CMCachedAuthorityFile("AB", type(1), "", 0).hash(), 0x41420000u);
  EXPECT_EQ(CMCachedAuthorityFile("ABCD", type(1), "", 0).hash(), 0x41424344u);
  EXPECT_EQ(CMCachedAuthorityFile("ABCDEFGH", type(1), "", 0).hash(), 0x41424344u ^ 0x45464748u);
  EXPECT_EQ(CMCachedAuthorityFile("", type(1), "", 0).hash(), 0u);
}

TEST(AuthorityCache, CapacityAndLeastRecentlyUsedPurge) {
  struct Step {
    char action;  // 'r' remember, 'l' look up
    const char* name;
    const char* path;
  };
  // In the first case A and B fill the cache, the look-up makes A newer than B, and E then pushes
  // B out. Without the look-up, A is the oldest and goes instead.
  const struct {
    const char* name;
    int capacity;
    std::vector<Step> steps;
    std::vector<std::pair<const char*, const char*>> expected;  // name, path ("" when gone)
  } cases[] = {
      {"capacity 2: B goes", 2, {{'r', "A", "/a"}, {'r', "B", "/b"}, {'l', "A", ""}, {'r', "E", "/e"}},
       {{"A", "/a"}, {"B", ""}, {"E", "/e"}}},
      {"capacity 2 without look-up: A goes", 2, {{'r', "A", "/a"}, {'r', "B", "/b"}, {'r', "E", "/e"}},
       {{"A", ""}, {"B", "/b"}, {"E", "/e"}}},
      {"capacity 0 remembers nothing", 0, {{'r', "A", "/a"}}, {{"A", ""}}},
      {"a second path for a held key is dropped", 5, {{'r', "A", "/a"}, {'r', "A", "/other"}}, {{"A", "/a"}}},
      {"negative capacity has no limit", -1,
       {{'r', "A", "/a"}, {'r', "B", "/b"}, {'r', "C", "/c"}, {'r', "D", "/d"}},
       {{"A", "/a"}, {"B", "/b"}, {"C", "/c"}, {"D", "/d"}}},
      {"capacity 1 keeps the newest", 1, {{'r', "A", "/a"}, {'l', "A", ""}, {'r', "B", "/b"}},
       {{"A", ""}, {"B", "/b"}}},
  };
  for (const auto& c : cases) {
    CapacityScope scope(c.capacity);
    CMCachedAuthorityTable cache;
    for (const Step& step : c.steps) {
      if (step.action == 'r') {
        CMCachedAuthorityFile* held = cache.rememberAuthorityFile(step.name, type(5), step.path);
        // Null comes back only when the cache is off. A repeated key returns the entry already
        // held, so the caller must not assume that its own path was stored.
        EXPECT_EQ(held == nullptr, c.capacity == 0) << c.name;
      } else {
        cache.getCachedAuthFileName(step.name, type(5));
      }
    }
    // The entries were stored under type 5 and are looked up under type 7, so a hit also proves
    // that both reach the same generic queue key.
    for (const auto& [name, path] : c.expected)
      EXPECT_STREQ(cache.getCachedAuthFileName(name, type(7)).data(), path) << c.name << ": " << name;
    // Capacity 0 and negative capacities are left out, since a negative number cast to size_t
    // becomes huge and the comparison would prove nothing.
    if (c.capacity > 0) {
      EXPECT_LE(cache.entries(), static_cast<size_t>(c.capacity)) << c.name;
    }
  }
}

// Read once by the first table from the environment, as a decimal number:
// no digits give 0 (the cache off), a negative value no limit.
TEST(AuthorityCache, CapacityIsReadOnceFromTheEnvironment) {
  // Reading stops at the first character that is not a digit, so "10x" gives 10, and a number too
  // large for an int is held at INT32_MAX. No row uses -1, because that value also means "not read
  // yet".
  const struct {
    const char* value;  // null: unset
    int capacity;
  } cases[] = {{nullptr, 1000}, {"-5", -5},   {"0", 0},   {"7", 7},
               {"none", 0},     {"10x", 10}, {"", 0},    {"99999999999", INT32_MAX}};
  for (const auto& c : cases) {
    // Setting -1 puts the capacity back to its unread state, so the first table of each round
    // reads the environment again.
    CapacityScope scope(-1);
    if (c.value != nullptr)
      setenv("ZGT_VX_MAXAUTHCACHE", c.value, 1);
    else
      unsetenv("ZGT_VX_MAXAUTHCACHE");
    CMCachedAuthorityTable first;
    EXPECT_EQ(CMCachedAuthorityTable::MaxSizeOfAuthorityCache, c.capacity) << (c.value ? c.value : "unset");
    // The variable changes between the two tables; if the second one read it again, the capacity
    // would become 3.
    setenv("ZGT_VX_MAXAUTHCACHE", "3", 1);
    CMCachedAuthorityTable second;
    EXPECT_EQ(CMCachedAuthorityTable::MaxSizeOfAuthorityCache, c.capacity) << "read once";
  }
  // Removes the "3" left by the last round, so that later tests do not pick it up.
  unsetenv("ZGT_VX_MAXAUTHCACHE");
}

TEST(AuthorityCache, PurgesOnlyWhatExceedsTheCapacity) {
  CapacityScope scope(100);
  CMCachedAuthorityTable cache;
  // Q0 is looked up at every third step and so never becomes the oldest. At the end the 100 places
  // hold Q0 and the 99 newest others, Q151 to Q249, while Q1 is long gone.
  for (int i = 0; i < 250; ++i) {
    const std::string name = "Q" + std::to_string(i);
    cache.rememberAuthorityFile(name.c_str(), type(1), ("/p/" + name).c_str());
    if (i % 3 == 0) cache.getCachedAuthFileName("Q0", type(1));  // Q0 stays recently used
  }
  EXPECT_EQ(cache.entries(), 100u);
  EXPECT_STREQ(cache.getCachedAuthFileName("Q0", type(1)).data(), "/p/Q0");
  EXPECT_STREQ(cache.getCachedAuthFileName("Q249", type(1)).data(), "/p/Q249");
  EXPECT_TRUE(cache.getCachedAuthFileName("Q1", type(1)).isNull());
}

TEST(AuthorityListingFuzz, WalkAndRewritingStayInsideTheirText) {
  // The fixed seed makes a failing round come back on each run.
  std::mt19937 random(56);
  // Blanks, tabs and "/" are frequent enough here to exercise both the word splitting and the
  // cutting of paths.
  const std::string alphabet = "ab/ @MANGLED.QMGRq\t";
  for (int round = 0; round < 3000; ++round) {
    // Gives 0 to 4 lines of 0 to 39 characters, so empty lists and empty lines occur too.
    std::vector<std::string> texts(random() % 5);
    for (std::string& text : texts) {
      text.resize(random() % 40);
      for (char& c : text) c = alphabet[random() % alphabet.size()];
    }
    RWSlistCollectables lines;
    fill(lines, texts);
    std::string object(random() % 6, 'a');
    for (char& c : object) c = alphabet[random() % alphabet.size()];
    RWCString file;
    const int found = findAuthFileInListing(lines, object.c_str(), static_cast<int>(random() % 2), file);
    ASSERT_TRUE(found == 0 || found == 733);
    if (found == 0) {
      const RWCString before = file;
      const int rewritten = insertAuthQualifier(file);
      ASSERT_TRUE(rewritten == 0 || rewritten == 734);
      // "/auth" has five characters, so a successful rewrite adds exactly five and a refused one
      // adds none.
      ASSERT_EQ(file.length(), before.length() + (rewritten == 0 ? 5 : 0));
      RWSlistCollectables files;
      // The queue manager flag is set whatever the walk used, because that branch takes two
      // directory levels apart. The list is destroyed after 734 as well, since files appended
      // before the failure remain in it.
      const int security = appendSecurityFiles(file, 1, files);
      ASSERT_TRUE(security == 0 || security == 734);
      files.clearAndDestroy();
    }
    lines.clearAndDestroy();
  }
}

}  // namespace
}  // namespace zgt
