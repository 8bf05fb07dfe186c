/*
 * Checks the message-access decision and the entry list it reads. Each row of a table becomes a
 * manager list and a group list, goes through MsgAuthorize, and has its result, level and user id
 * compared. The decision depends on an entry check held as static state, so a fixture installs
 * checkItem before a test and clears it afterwards. The list test works without that check and
 * follows one list and its copy through insert, modify, remove, find and assignment.
 */
#include "zvx/runtime/agf_ci_qaccess.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

namespace zvx {
namespace {

// A "*" ends a mask and matches the rest; letters compare without regard to case.
bool matchesPrefixMask(const std::string& mask, const std::string& name) {
  // One position runs through mask and name, so "APP.*" and "app.in" agree on four characters and
  // the star accepts the rest. The star is tested before the end of the name, so "APP.*" also
  // accepts "APP.".
  std::size_t i = 0;
  for (; i < mask.size(); ++i) {
    if (mask[i] == '*') return true;
    if (i >= name.size() || std::toupper(mask[i]) != std::toupper(name[i])) return false;
  }
  return i == name.size();
}

// Stands in for the entry check of message manipulation with the same contract.
int checkItem(const char* queueMask, const char* userMasks, const char* account, const char* queueName,
              const char* clientId, char* outId, int outSize) {
  if (!matchesPrefixMask(queueMask, queueName)) return 0;
  bool userMatched = false;
  std::string users = userMasks;
  // An empty list skips the loop, so nobody is admitted. "A,B" gives "A", then start becomes 2 and
  // "B" is the last mask. Empty parts, as after a trailing comma, match no client.
  for (std::size_t start = 0; start <= users.size() && !users.empty();) {
    const std::size_t comma = users.find(',', start);
    const std::string mask = users.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    userMatched |= !mask.empty() && matchesPrefixMask(mask, clientId);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (!userMatched) return 0;
  std::string upper = account;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string id;
  if (upper == "UIUSER") {
    id = clientId;
  } else if (upper == "VXAGENT") {
    id = "";
  } else if (upper.rfind("USER=", 0) == 0) {
    // The keyword is compared in upper case, but the id is cut from the original text to keep its
    // case: "USER=low" gives "low".
    id = std::string(account).substr(5);
  } else {
    return 0;
  }
  std::strncpy(outId, id.c_str(), outSize - 1);
  outId[outSize - 1] = '\0';
  return 1;
}

// Fields not passed in keep their values from the default constructor. The copies check no length,
// so the texts must stay within 48, 255 and 20 characters.
AGFCISetQAccess entry(const char* mask, const char* users, const char* account, int level) {
  AGFCISetQAccess e;
  std::strcpy(e.strQName, mask);
  std::strcpy(e.strMsgAuthUsers, users);
  std::strcpy(e.strMsgAccount, account);
  e.iMsgAccess = level;
  return e;
}

class MsgAuthorizeTest : public ::testing::Test {
 protected:
  void SetUp() override { AGFCIQAccessQueue::SetAuthCheckItem(checkItem); }
  // The check is shared by all lists in the process, so leaving it installed would carry over into
  // tests outside this fixture.
  void TearDown() override { AGFCIQAccessQueue::SetAuthCheckItem(nullptr); }
};

// Rows give the manager entries before the group entries, while MsgAuthorize takes the group list
// first.
TEST_F(MsgAuthorizeTest, Decisions) {
  const std::string longId = "ABCDEFGHIJKLMNOP";
  const struct {
    const char* name;
    int configured;
    std::vector<AGFCISetQAccess> managerEntries;
    std::vector<AGFCISetQAccess> groupEntries;
    const char* queue;
    std::string client;
    int result;
    int level;
    const char* id;
  } cases[] = {
      {"configured level wins over entries", kMsgAccessData, {entry("*", "*", "VXAGENT", kMsgAccessNone)}, {}, "Q1",
       "OPS1", 1, kMsgAccessData, "OPS1"},
      {"configured level keeps 12 characters of the client", kMsgAccessDesc, {}, {}, "Q1", longId, 1, kMsgAccessDesc,
       "ABCDEFGHIJKL"},
      {"client id loses trailing blanks", kMsgAccessDesc, {}, {}, "Q1", "OPS1      ", 1, kMsgAccessDesc, "OPS1"},
      {"USEQACCESS without entries", kMsgAccessUseQAccess, {}, {}, "Q1", "OPS1", 0, kMsgAccessNone, "OPS1"},
      {"no entry applies keeps 12 characters", kMsgAccessUseQAccess, {entry("OTHER", "*", "UIUSER", 9)}, {}, "Q1",
       longId, 0, kMsgAccessNone, "ABCDEFGHIJKL"},
      {"lowest level wins", kMsgAccessUseQAccess,
       {entry("APP.*", "OPS*", "UIUSER", kMsgAccessDelete), entry("APP.*", "*", "USER=low", kMsgAccessDesc)}, {},
       "APP.IN", "OPS1", 1, kMsgAccessDesc, "low"},
      {"first entry wins a tie", kMsgAccessUseQAccess,
       {entry("APP.*", "*", "USER=first", kMsgAccessData), entry("APP.*", "*", "USER=second", kMsgAccessData)}, {},
       "app.in", "OPS1", 1, kMsgAccessData, "first"},
      {"manager entry at NONE hides the group", kMsgAccessUseQAccess, {entry("*", "*", "UIUSER", kMsgAccessNone)},
       {entry("*", "*", "UIUSER", kMsgAccessDelete)}, "Q1", "OPS1", 1, kMsgAccessNone, "OPS1"},
      {"group consulted when no manager entry applies", kMsgAccessUseQAccess,
       {entry("OTHER.*", "*", "UIUSER", kMsgAccessNone)}, {entry("*", "OPS*", "USER=batchuser", kMsgAccessRetry)},
       "Q1", "OPS1", 1, kMsgAccessRetry, "batchuser"},
      {"VXAGENT gives one blank", kMsgAccessUseQAccess, {entry("*", "*", "VXAGENT", kMsgAccessDelete)}, {}, "Q1",
       "OPS1", 1, kMsgAccessDelete, " "},
      {"UIUSER id from an entry keeps 11 characters", kMsgAccessUseQAccess, {entry("*", "*", "UIUSER", 7)}, {}, "Q1",
       "ABCDEFGHIJKL", 1, kMsgAccessData, "ABCDEFGHIJK"},
      {"empty user list admits nobody", kMsgAccessUseQAccess, {entry("*", "", "UIUSER", 7)}, {}, "Q1", "OPS1", 0,
       kMsgAccessNone, "OPS1"},
  };
  for (const auto& c : cases) {
    AGFCIQAccessQueue managerList;
    AGFCIQAccessQueue groupList;
    for (const auto& e : c.managerEntries) managerList.insert(e);
    for (const auto& e : c.groupEntries) groupList.insert(e);
    // The buffer holds twelve characters and the end mark. No row expects these starting values,
    // so an output left unwritten fails the comparison.
    char id[13] = "untouched";
    int level = -1;
    EXPECT_EQ(AGFCIQAccessQueue::MsgAuthorize(c.configured, groupList, managerList, c.queue, c.client.c_str(), id,
                                              level),
              c.result)
        << c.name;
    EXPECT_EQ(level, c.level) << c.name;
    EXPECT_STREQ(id, c.id) << c.name;
  }
}

// The entry would match this request if checkItem were installed, and it stands in both lists, so
// neither the manager nor the group step may grant access.
TEST_F(MsgAuthorizeTest, WithoutTheEntryCheckNothingIsGranted) {
  AGFCIQAccessQueue::SetAuthCheckItem(nullptr);
  AGFCIQAccessQueue managerList;
  managerList.insert(entry("*", "*", "UIUSER", kMsgAccessDelete));
  char id[13];
  int level = -1;
  EXPECT_EQ(AGFCIQAccessQueue::MsgAuthorize(kMsgAccessUseQAccess, managerList, managerList, "Q", "U", id, level), 0);
  EXPECT_EQ(level, kMsgAccessNone);
}

TEST(QAccessList, InsertModifyRemoveAndCopies) {
  AGFCIQAccessQueue list;
  EXPECT_EQ(list.insert(entry("Q1", "A,B", "UIUSER", 7)), 1);
  // Only account and level differ from the first entry, so this one counts as equal and is
  // refused. The next has other user masks and is kept.
  EXPECT_EQ(list.insert(entry("Q1", "A,B", "VXAGENT", 3)), 0);
  EXPECT_EQ(list.insert(entry("Q1", "A,B,C", "UIUSER", 7)), 1);
  list.modify(entry("Q1", "A,B", "VXAGENT", 9));
  list.modify(entry("Q2", "A", "UIUSER", 1));
  ASSERT_EQ(list.entries(), 3);
  EXPECT_EQ(list.at(0).iMsgAccess, 9);
  EXPECT_STREQ(list.at(0).strMsgAccount, "VXAGENT");

  // The copy needs entries of its own: the removal below takes list to 2 while copy stays at 3.
  AGFCIQAccessQueue copy(list);
  EXPECT_EQ(list.remove(entry("Q1", "A,B", "", 0)), 1);
  EXPECT_EQ(list.remove(entry("Q1", "A,B", "", 0)), 0);
  EXPECT_EQ(list.entries(), 2);
  EXPECT_EQ(copy.entries(), 3);
  int found = -1;
  EXPECT_EQ(copy.find(entry("Q2", "A", "", 0), found), 2);
  EXPECT_EQ(found, 1);
  // Without a match the position equals the count, here 3, so found must be tested before the
  // position is used.
  EXPECT_EQ(copy.find(entry("Q3", "A", "", 0), found), 3);
  EXPECT_EQ(found, 0);
  copy = copy;
  EXPECT_EQ(copy.entries(), 3);
  copy = list;
  EXPECT_EQ(copy.entries(), 2);
}

}  // namespace
}  // namespace zvx
