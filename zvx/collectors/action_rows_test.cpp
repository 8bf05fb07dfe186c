// Action-log rows as open QMACTLOG requests receive them, and QMCOMMAND's
// result row, with the handler and the collector run in process. Without a
// collection thread, a command that passes every check finds the queue
// manager inactive (2059).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agf/egg1.h"
#include "zvx/access/command_handler.h"
#include "zvx/access/origin_node.h"
#include "zvx/access/testing/access_test_model.h"
#include "zvx/access/testing/take_action_capsules.h"
#include "zvx/collectors/testing/collector_requests.h"
#include "zvx/requests/action_log.h"
#include "zvx_qmactlog_data.h"
#include "zvx_qmcommand_data.h"

namespace zvx {
namespace {

using testing::IntegerTerm;
using testing::Outcome;
using testing::OpenTable;
using testing::RunCommand;
using testing::SampledRequest;
using testing::TextTerm;

// The copy is bounded by the shorter of the two lengths, so a row of the wrong size fails the
// expectation without reading past the received bytes.
zvx_qmactlog_data_t LogRow(const std::string& bytes) {
  zvx_qmactlog_data_t row;
  EXPECT_EQ(bytes.size(), sizeof row);
  std::memcpy(&row, bytes.data(), std::min(bytes.size(), sizeof row));
  return row;
}

// Hands a sample straight to the log collector, without running a command. Everything but the type
// and the reason is zero, so a test can tell its rows apart by the reason.
void Emit(int32_t type, int32_t reason) {
  ActionLogSample sample;
  std::memset(&sample, 0, sizeof sample);
  sample.acttype = type;
  sample.vxrsncode = reason;
  ActiontLogCollector::getInstance()->emitSample(sample);
}

// The 16-byte CMWUID value as the framework delivers it: scrambled.
std::string Delivered(const std::string& user) {
  std::string field = user;
  EGG1_Scramble(field.data(), static_cast<int>(field.size()), 1);
  return field;
}

class ActionRowsTest : public ::testing::Test {
 protected:
  // Status 1 lets commands get past the check for a gone manager. A test of that check sets the
  // status back to 0.
  void SetUp() override {
    testing::RegisterTables();
    model_.manager().SetStatus(1);
  }
  // The log collector is shared by the whole process, so it is destroyed after each test to keep
  // one test from affecting the next.
  void TearDown() override { ActiontLogCollector::destroy(); }
  testing::AccessTestModel model_;
};

TEST_F(ActionRowsTest, EachOpenRequestGetsWhatItsFilterPassesAndNothingIsKept) {
  Emit(kActionCommand, 11);  // no request open: lost
  // Both requests are opened before the next rows are emitted, since a row reaches only the
  // requests open at that moment.
  SampledRequest commands("QMACTLOG", 0, {IntegerTerm("ACTTYPE", kActionCommand)});
  SampledRequest deletes("QMACTLOG", 0, {IntegerTerm("ACTTYPE", kActionDelete)});
  EXPECT_TRUE(commands.Sample().empty()) << "a sample adds nothing";
  Emit(kActionCommand, 1);
  Emit(kActionDelete, 2);
  // Matches neither filter, so both requests must still end up with exactly one row.
  Emit(kActionRetry, 3);
  ASSERT_EQ(commands.requester().rows.size(), 1u);
  EXPECT_EQ(LogRow(commands.requester().rows[0]).vxrsncode, 1);
  ASSERT_EQ(deletes.requester().rows.size(), 1u);
  EXPECT_EQ(LogRow(deletes.requester().rows[0]).vxrsncode, 2);
}

TEST_F(ActionRowsTest, AUserNoMaskAdmitsLeavesARowWithOnlyTheReason) {
  // The mask "admin*" does not admit "someone", so the command is refused with 2035 and still
  // leaves a row.
  std::strcpy(model_.manager().ACTIONAUTHUSERS, "admin*");
  SampledRequest log("QMACTLOG", 0);
  OpenTable direct("CLACTRMT", false, "QM1::VX");
  EXPECT_EQ(RunCommand(direct.request(), "VX:DISPLAY QMGR", "someone").result, kResultNotAuthorized);
  ASSERT_EQ(log.requester().rows.size(), 1u);
  zvx_qmactlog_data_t expected;
  // The whole row is compared byte by byte below, so the expected one must be zeroed first. This
  // also proves that the user, type and command text are left empty in the logged row.
  std::memset(&expected, 0, sizeof expected);
  expected.vxrsncode = 2035;
  EXPECT_EQ(log.requester().rows[0], std::string(reinterpret_cast<const char*>(&expected), sizeof expected));
}

TEST_F(ActionRowsTest, AUserIssuedCommandIsLoggedWithItsUserTypeAndText) {
  std::strcpy(model_.manager().ACTIONAUTHUSERS, "*");
  // The configured account replaces the portal user in the log: the row shows "operator123" and
  // not "someone".
  std::strcpy(model_.manager().ACTIONACCOUNT, "USER=operator123");
  SampledRequest log("QMACTLOG", 0);
  OpenTable direct("CLACTRMT", false, "QM1::VX");
  EXPECT_EQ(RunCommand(direct.request(), "VX: ZGT:DISPLAY QMGR \xC3\xA9", "someone").result, 2059);
  ASSERT_EQ(log.requester().rows.size(), 1u);
  const zvx_qmactlog_data_t row = LogRow(log.requester().rows[0]);
  // The user id fills its field with no terminator, so the length is passed explicitly. The eleven
  // characters of "operator123" are cut to ten.
  EXPECT_EQ(std::string(row.userid, sizeof row.userid), "operator12");
  EXPECT_EQ(row.acttype, kActionCommand);
  // Both prefixes, "VX:" and "ZGT:", and the blank between them are gone from the logged text.
  EXPECT_EQ(std::string(row.actcmd), "DISPLAY QMGR \xC3\xA9") << "UTF-8 as it came";
  EXPECT_EQ(row.vxrsncode, 2059);
  EXPECT_EQ(std::string(row.log_dttm, 3).size(), 3u);
  EXPECT_EQ(std::string(row.log_dttm + 13, 3), "000");
}

// Covers two refusals, one for want of an origin node and one because commands are disabled. A
// direct command refused for its user does leave a row, as an earlier test shows.
TEST_F(ActionRowsTest, RefusedReflexCommandsLeaveNoRow) {
  SampledRequest log("QMACTLOG", 0);
  OpenTable without("QMTEST", false);
  EXPECT_EQ(RunCommand(without.request(), "VX:DISPLAY QMGR", "").result, kResultNoOriginNode);
  model_.manager().COMMAND = 0;
  std::strcpy(model_.manager().ACTIONACCOUNT, "USER=vxuser");
  OpenTable table("QMQUEUE", true);
  // A command on this table finds its origin node in a row, so a row is added before the command
  // runs. The CLACTRMT requests are given theirs when they are opened.
  table.AddRow("QM1::VX");
  EXPECT_EQ(RunCommand(table.request(), "VX:DISPLAY QMGR", "").result, kResultCommandsDisabled);
  EXPECT_TRUE(log.requester().rows.empty());
}

TEST_F(ActionRowsTest, AReflexCommandOnATableWithoutOriginNodeGets9017) {
  OpenTable table("QMTEST", false);
  const Outcome outcome = RunCommand(table.request(), "VX:DISPLAY QMGR", "someone");
  EXPECT_EQ(outcome.result, kResultNoOriginNode);
  // The message carries the result number as its ENUM value, and the request is finished even
  // though nothing was sent.
  EXPECT_EQ(outcome.message, "TYPE=ATR;ATTR=QMCOMMAND.RESULT;ENUM=9017;~");
  EXPECT_TRUE(outcome.finished);
}

TEST_F(ActionRowsTest, AGoneManagerRefusesEveryCommandBeforeTheUserCheck) {
  model_.manager().SetStatus(0);
  // This mask would refuse "someone" with 2035. Getting the manager-gone result instead shows that
  // the status is checked first.
  std::strcpy(model_.manager().ACTIONAUTHUSERS, "nobody");
  OpenTable direct("CLACTRMT", false, "QM1::VX");
  EXPECT_EQ(RunCommand(direct.request(), "VX:DISPLAY QMGR", "someone").result, kResultManagerGone);
  OpenTable table("QMQUEUE", true);
  table.AddRow("QM1::VX");
  EXPECT_EQ(RunCommand(table.request(), "VX:DISPLAY QMGR", "").result, kResultManagerGone);
}

TEST_F(ActionRowsTest, UsersAndSettingsThatRefuseOrDisable) {
  struct Case {
    const char* name;
    const char* authUsers;
    const char* account;
    int32_t command;
    std::string user;
    long result;
  };
  // The cases fix the order of the checks as well as their results. "USER=" with COMMAND 0 gives
  // not authorized, so the user is settled before the disabled setting counts. The 13-character
  // name is refused where the portal name has to serve as the user id, with an empty account or
  // UIUSER, but passes under VXAGENT, which does not use it as one. A result of 2059 means that
  // every check was passed.
  const Case cases[] = {
      {"a user no mask admits", "admin*", "", 1, "someone", kResultNotAuthorized},
      {"an account of no allowed form", "", "SOMEONE", 1, "someone", kResultNotAuthorized},
      {"a portal name too long to be the user id", "", "", 1, "abcdefghijklm", kResultNotAuthorized},
      {"the same under UIUSER", "", "UIUSER", 1, "abcdefghijklm", kResultNotAuthorized},
      {"COMMAND(NO) under the agent's identity is still sent", "*", "VXAGENT", 0, "abcdefghijklm", 2059},
      {"COMMAND(NO) under the portal user", "", "", 0, "someone", kResultCommandsDisabled},
      {"COMMAND(NO) under UIUSER", "", "UIUSER", 0, "someone", kResultCommandsDisabled},
      {"COMMAND(NO) under a configured user", "*", "USER=vxuser", 0, "someone", kResultCommandsDisabled},
      // "USER=" names no user: refused, never run under the agent's identity.
      {"COMMAND(NO) under USER= naming no user", "*", "USER=", 0, "someone", kResultNotAuthorized},
      {"USER= naming no user", "*", "USER=", 1, "someone", kResultNotAuthorized},
  };
  // The model is shared by all the cases, so each one writes all three settings and leaves nothing
  // over from the case before.
  for (const Case& c : cases) {
    std::strcpy(model_.manager().ACTIONAUTHUSERS, c.authUsers);
    std::strcpy(model_.manager().ACTIONACCOUNT, c.account);
    model_.manager().COMMAND = c.command;
    OpenTable direct("CLACTRMT", false, "QM1::VX");
    const Outcome outcome = RunCommand(direct.request(), "VX:DISPLAY QMGR", c.user);
    EXPECT_EQ(outcome.result, c.result) << c.name;
    // Expects the message to carry the same number as the returned result.
    EXPECT_EQ(outcome.message, "TYPE=ATR;ATTR=QMCOMMAND.RESULT;ENUM=" + std::to_string(c.result) + ";~") << c.name;
  }
}

// COMMAND(NO) refuses a reflex command only when ACTIONACCOUNT gives it a
// user id ("USER=" in any case, as the command file accepts it); under the
// agent's own identity it is sent (here it finds no collection thread: 2059).
TEST_F(ActionRowsTest, WhileCommandsAreDisabledAReflexCommandIsRefusedOnlyUnderAUserId) {
  struct Case {
    const char* account;
    int32_t command;
    long result;
  };
  // UIUSER and the empty account give 2059 here even with COMMAND 0, while a direct command under
  // the same settings is refused as disabled. A reflex command has no portal user to supply a user
  // id, so it runs under the agent's identity. Only an account that names a user, such as
  // "USER=vxuser", meets the disabled check, and the last case shows the same account passing with
  // COMMAND 1.
  const Case cases[] = {
      {"VXAGENT", 0, 2059},
      {"UIUSER", 0, 2059},
      {"", 0, 2059},
      // "USER=" names no user: refused, never sent under the agent's identity.
      {"USER=", 0, kResultNotAuthorized},
      {"user=", 0, kResultNotAuthorized},
      {"USER=", 1, kResultNotAuthorized},
      {"USER=vxuser", 0, kResultCommandsDisabled},
      {"user=vxuser", 0, kResultCommandsDisabled},
      {"USER=vxuser", 1, 2059},
  };
  for (const Case& c : cases) {
    std::strcpy(model_.manager().ACTIONACCOUNT, c.account);
    model_.manager().COMMAND = c.command;
    OpenTable table("QMQUEUE", true);
    table.AddRow("QM1::VX");
    EXPECT_EQ(RunCommand(table.request(), "VX:DISPLAY QMGR", "").result, c.result)
        << "ACTIONACCOUNT \"" << c.account << "\", COMMAND " << c.command;
  }
}

TEST_F(ActionRowsTest, UTF8TextThatDoesNotFitIsRefusedWith9100) {
  // The user and the settings are the same as in the next test, where a short command gets as far
  // as 2059. The length of the text is therefore what causes the refusal.
  OpenTable direct("CLACTRMT", false, "QM1::VX");
  EXPECT_EQ(RunCommand(direct.request(), "VX:" + std::string(1100, 'x'), "someone").result, kResultTextUnusable);
}

TEST_F(ActionRowsTest, WithoutACollectionThreadTheCommandFindsTheManagerInactive) {
  // Tries both routes, a direct command and a reflex command, which must end with the same result.
  OpenTable direct("CLACTRMT", false, "QM1::VX");
  EXPECT_EQ(RunCommand(direct.request(), "VX:DISPLAY QMGR", "someone").result, 2059);
  OpenTable table("QMQUEUE", true);
  table.AddRow("QM1::VX");
  EXPECT_EQ(RunCommand(table.request(), "VX:DISPLAY QMGR", "").result, 2059) << "not handed over: answered at once";
}

// Adds the origin node that a QMCOMMAND sample needs to the base fixture. It is released before
// the base is torn down, in the reverse of the order of setting up.
class QmcommandTest : public ActionRowsTest {
 protected:
  void SetUp() override {
    ActionRowsTest::SetUp();
    ZVX_SetOriginNode(new ZVX_Originnode_Data("QM1", "HOST1", 13, 1, 819));
  }
  void TearDown() override {
    ZVX_ReleaseOriginNode();
    ActionRowsTest::TearDown();
  }
  // Samples one QMCOMMAND request and returns the result from its row.
  int32_t result(const std::vector<testing::Term>& terms) {
    SampledRequest request("QMCOMMAND", 0, terms);
    const std::vector<std::string> rows = request.Sample();
    EXPECT_EQ(rows.size(), 1u);
    // ASSERT macros cannot be used in a function that returns a value, so the row count is tested
    // again before the first row is touched. No case expects -1, so the caller's check fails too
    // and names the case.
    if (rows.size() != 1) return -1;
    zvx_qmcommand_data_t row;
    std::memcpy(&row, rows[0].data(), sizeof row);
    // Compares just the 12 characters of the command and ignores whatever follows them in the
    // field.
    EXPECT_EQ(std::string(row.command, 12), "DISPLAY QMGR");
    return row.result;
  }
};

TEST_F(QmcommandTest, TheRequestUserIsAuthorisedLikeAPortalUser) {
  struct Case {
    const char* name;
    const char* authUsers;
    const char* account;
    int32_t command;
    std::string user;  // empty: no CMWUID term
    int32_t result;
  };
  // A missing request user is refused with 2035 even when the mask is "*" and the account is
  // VXAGENT. The last case adds COMMAND(NO) and still gives 2035, so the user check comes before
  // the disabled setting. With "someone" in its place the same settings reach 2059.
  const Case cases[] = {
      {"no request user", "", "", 1, "", 2035},
      {"a user no mask admits", "admin*", "", 1, "someone", 2035},
      {"an admitted user", "some*", "", 1, "someone", 2059},
      {"COMMAND(NO)", "", "", 0, "someone", 9010},
      {"COMMAND(NO) under the agent's identity is still sent", "*", "VXAGENT", 0, "someone", 2059},
      {"no request user under the agent's identity", "*", "VXAGENT", 1, "", 2035},
      {"no request user under COMMAND(NO)", "*", "VXAGENT", 0, "", 2035},
  };
  for (const Case& c : cases) {
    std::strcpy(model_.manager().ACTIONAUTHUSERS, c.authUsers);
    std::strcpy(model_.manager().ACTIONACCOUNT, c.account);
    model_.manager().COMMAND = c.command;
    std::vector<testing::Term> terms{TextTerm("COMMAND", "DISPLAY QMGR")};
    // An empty user leaves the term out altogether, which is not the same as sending an empty
    // value. A user that is present goes in scrambled, as the collector expects to receive it.
    if (!c.user.empty()) terms.push_back(TextTerm("CMWUID", Delivered(c.user)));
    EXPECT_EQ(result(terms), c.result) << c.name;
  }
}

}  // namespace
}  // namespace zvx
