// Terms that name what a table acts on or reads (a queue, a message, a
// forward destination, a command) are taken whole or refused: a value longer
// than its column would otherwise name something nobody named. Without a
// collection thread a request that gets as far as the queue manager finds it
// inactive (2059), so 9100 shows the request was refused before.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

#include "zvx/access/origin_node.h"
#include "zvx/access/testing/access_test_model.h"
#include "zvx/collectors/testing/collector_requests.h"
#include "zvx_qmcommand_data.h"
#include "zvx_qmmsg_data_data.h"
#include "zvx_qmmsg_del_data.h"
#include "zvx_qmmsg_det_data.h"
#include "zvx_qmmsg_ret_data.h"
#include "zvx_qmmsg_sum_data.h"

namespace zvx {
namespace {

using testing::SampledRequest;
using testing::Term;
using testing::TextTerm;

// Both are valid hexadecimal at full width, 24 and 4 bytes. A refusal in a case that uses them
// therefore comes from the term the case alters.
const std::string kId(48, 'A');
const std::string kTag(8, 'B');

// The key columns every message table's row begins with, and its status.
struct Shown {
  std::string qname;
  std::string msgid;
  // None of the expected statuses, so a row that was not read cannot pass by chance.
  int32_t status = -1;
};

std::string unpadded(const char* column, size_t width) {
  std::string text(column, width);
  // For an all-blank column the search gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased and the result is empty.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

template <class Row>
Shown shownOf(const std::string& bytes) {
  Row row;
  EXPECT_EQ(bytes.size(), sizeof row);
  // The size check above does not stop the test, so the copy is bounded by the shorter of the two.
  std::memcpy(&row, bytes.data(), std::min(bytes.size(), sizeof row));
  return {unpadded(row.qname, sizeof row.qname), unpadded(row.msgid, sizeof row.msgid), row.status};
}

// Each table has its own row type, so the column offsets come from the table's name. A name not
// listed is read as QMMSG_SUM; a further table needs its own branch.
Shown shown(const std::string& table, const std::string& bytes) {
  if (table == "QMMSG_DEL") return shownOf<zvx_qmmsg_del_data_t>(bytes);
  if (table == "QMMSG_RET") return shownOf<zvx_qmmsg_ret_data_t>(bytes);
  if (table == "QMMSG_DET") return shownOf<zvx_qmmsg_det_data_t>(bytes);
  if (table == "QMMSG_DATA") return shownOf<zvx_qmmsg_data_data_t>(bytes);
  return shownOf<zvx_qmmsg_sum_data_t>(bytes);
}

// The defaults are full, valid keys, so a case spells out just the keys up to the one it breaks.
std::vector<Term> keys(const std::string& queue, const std::string& msgId = kId, const std::string& correlId = kId,
                       const std::string& tag = kTag) {
  return {TextTerm("QNAME", queue), TextTerm("MSGID", msgId), TextTerm("CORRELID", correlId),
          TextTerm("VXMD_CRC", tag)};
}

// Takes the terms by value and returns the extended copy, which lets a case add a forward term to
// keys() inside an initializer.
std::vector<Term> with(std::vector<Term> terms, const Term& more) {
  terms.push_back(more);
  return terms;
}

// Sets the group end on a copy of the term. The command test puts this between its two COMMAND
// terms.
Term endingGroup(Term term) {
  term.endsGroup = true;
  return term;
}

class MessageTerms : public ::testing::Test {
 protected:
  // Capturing starts last, so whatever the setup itself writes to standard error stays out of the
  // text the tests compare.
  void SetUp() override {
    testing::RegisterTables();
    model_.manager().SetStatus(1);
    ZVX_SetOriginNode(new ZVX_Originnode_Data("QM1", "HOST1", 13, 1, 819));
    ::testing::internal::CaptureStderr();
  }
  void TearDown() override {
    // The capture has to be ended here even when a test never reads the log: the test library
    // allows one capture of standard error at a time, and the next SetUp starts another.
    logged_ = ::testing::internal::GetCapturedStderr();
    ZVX_ReleaseOriginNode();
  }
  // Reading the captured text ends the capture, so it is started again. The text is gathered in
  // logged_, which lets a test call this more than once and still find earlier lines; the command
  // test does so.
  std::string logged() {
    logged_ += ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    return logged_;
  }

  testing::AccessTestModel model_;  // with the message log
  std::string logged_;
};

TEST_F(MessageTerms, ANameLongerThanItsColumnIsRefusedWithOneRow) {
  // 49 characters, one more than the column holds, which tests the limit itself.
  const std::string longQueue = std::string(48, 'L') + "X";
  // 50 hexadecimal digits, still an even number, so length is what is wrong with this id and not
  // its digits.
  const std::string longId = kId + "00";
  struct Case {
    const char* name;
    std::string table;
    std::vector<Term> terms;
    std::string qname;  // the row's qname column: blank for a refused queue name
  };
  // The expected qname follows from which term is refused: a refused queue name is not copied and
  // leaves the column blank, while a refused id, tag or forward name leaves the accepted queue
  // name in the row. The case with a NUL gives the length 7, because a string built from the
  // literal alone would end after "APP.Q".
  const Case cases[] = {
      {"purge", "QMMSG_DEL",
       {TextTerm("QNAME", longQueue), TextTerm("MSGID", "ZVX:PURGE-MESSAGES-NO-MAXCHECK")}, ""},
      {"delete, queue", "QMMSG_DEL", keys(longQueue), ""},
      {"delete, message id", "QMMSG_DEL", keys("APP.Q", longId), "APP.Q"},
      {"delete, tag", "QMMSG_DEL", keys("APP.Q", kId, kId, kTag + "C"), "APP.Q"},
      {"delete, a NUL inside the queue name", "QMMSG_DEL", keys(std::string("APP.Q\0X", 7)), ""},
      {"retry, queue", "QMMSG_RET", keys(longQueue), ""},
      {"retry, correlation id", "QMMSG_RET", keys("DLQ", kId, longId), "DLQ"},
      {"forward queue", "QMMSG_RET", with(keys("DLQ"), TextTerm("PARMA", "FWDQNAME:" + longQueue)), "DLQ"},
      {"forward queue manager", "QMMSG_RET", with(keys("DLQ"), TextTerm("PARMA", "FWDQMGR:" + longQueue)), "DLQ"},
      {"detail, queue", "QMMSG_DET", keys(longQueue), ""},
      {"detail, message id", "QMMSG_DET", keys("APP.Q", longId), "APP.Q"},
      {"data, queue", "QMMSG_DATA", keys(longQueue), ""},
      {"data, tag", "QMMSG_DATA", keys("APP.Q", kId, kId, kTag + "C"), "APP.Q"},
      {"summary", "QMMSG_SUM", {TextTerm("QNAME", longQueue)}, ""},
  };
  for (const Case& c : cases) {
    SampledRequest request(c.table, 0, c.terms);
    const std::vector<std::string> rows = request.Sample();
    // An assertion that ends the test, since rows[0] below needs a row.
    ASSERT_EQ(rows.size(), 1u) << c.name;
    const Shown row = shown(c.table, rows[0]);
    EXPECT_EQ(row.status, 9100) << c.name;
    EXPECT_EQ(row.qname, c.qname) << c.name;
  }
  const std::string log = logged();
  // The newline in the expected text proves that the 49-character value is logged whole, with its
  // last "X".
  EXPECT_THAT(log, ::testing::HasSubstr("ZVXMI160E Component zvx_qmmsg_del_agent invalid table index, value=QNAME=" +
                                        longQueue + "\n"));
  EXPECT_THAT(log, ::testing::HasSubstr("value=QNAME=APP.Q?X\n")) << "a NUL shown, not ending the line";
  EXPECT_THAT(log, ::testing::HasSubstr("ZVXMI160E Component zvx_qmmsg_ret_agent invalid table index, "
                                        "value=PARMA=FWDQNAME:" + longQueue + "\n"));
  EXPECT_THAT(log, ::testing::HasSubstr("ZVXMI160E Component zvx_qmmsg_sum_agent"));
  EXPECT_THAT(log, ::testing::HasSubstr("ZVXMI160E Component zvx_qmmsg_det_agent"));
  EXPECT_THAT(log, ::testing::HasSubstr("ZVXMI160E Component zvx_qmmsg_data_agent"));
}

// "Not equal" or a range on a key names nothing to act on: taken as if equal,
// QNAME!=APP.Q would purge APP.Q, and the row it answers would not pass the filter.
TEST_F(MessageTerms, AKeyThatIsNoEqualityIsRefused) {
  struct Case {
    const char* name;
    std::string table;
    std::vector<Term> terms;
  };
  // The values fit their columns and one term in each case has another operator than equality, so
  // the operator alone causes the refusal. The terms are written out where a key needs an
  // operator, because keys() has no parameter for it.
  const Case cases[] = {
      {"purge, queue not equal", "QMMSG_DEL",
       {TextTerm("QNAME", "APP.Q", INTF_NE), TextTerm("MSGID", "ZVX:PURGE-MESSAGES-NO-MAXCHECK")}},
      {"purge, marker not equal", "QMMSG_DEL",
       {TextTerm("QNAME", "APP.Q"), TextTerm("MSGID", "ZVX:PURGE-MESSAGES-NO-MAXCHECK", INTF_NE)}},
      {"delete, tag at least", "QMMSG_DEL",
       {TextTerm("QNAME", "APP.Q"), TextTerm("MSGID", kId), TextTerm("CORRELID", kId),
        TextTerm("VXMD_CRC", kTag, INTF_GE)}},
      {"retry, queue less than", "QMMSG_RET",
       {TextTerm("QNAME", "DLQ", INTF_LT), TextTerm("MSGID", kId), TextTerm("CORRELID", kId),
        TextTerm("VXMD_CRC", kTag)}},
      {"forward queue not equal", "QMMSG_RET", with(keys("DLQ"), TextTerm("PARMA", "FWDQNAME:APP.Q", INTF_NE))},
      {"detail, message id not equal", "QMMSG_DET",
       {TextTerm("QNAME", "APP.Q"), TextTerm("MSGID", kId, INTF_NE), TextTerm("CORRELID", kId),
        TextTerm("VXMD_CRC", kTag)}},
      {"summary, queue not equal", "QMMSG_SUM", {TextTerm("QNAME", "APP.Q", INTF_NE)}},
  };
  for (const Case& c : cases) {
    SampledRequest request(c.table, 0, c.terms);
    const std::vector<std::string> rows = request.Sample();
    ASSERT_EQ(rows.size(), 1u) << c.name;
    EXPECT_EQ(shown(c.table, rows[0]).status, 9100) << c.name;
  }
  // Checked apart from the loop because this table's row reports in result, not status, and
  // shown() has no branch for it.
  SampledRequest command("QMCOMMAND", 0, {TextTerm("COMMAND", "DEFINE QLOCAL(NE.Q)", INTF_NE)});
  const std::vector<std::string> rows = command.Sample();
  ASSERT_EQ(rows.size(), 1u);
  zvx_qmcommand_data_t row;
  std::memcpy(&row, rows[0].data(), sizeof row);
  EXPECT_EQ(row.result, 9100);
  // The operator must appear in the log; "QNAME=APP.Q" would look like a term that is normally
  // accepted.
  EXPECT_THAT(logged(), ::testing::HasSubstr("invalid table index, value=QNAME!=APP.Q\n"));
}

// The accepting side of the limit: 48 characters fit exactly, and "APP.Q" with 60 blanks is 65
// long yet fits, because trailing blanks do not count. The forward case shows that the 9-character
// prefix is not counted against the name either.
TEST_F(MessageTerms, WholeNamesAndTrailingBlanksAreTaken) {
  const std::string fullQueue(48, 'F');
  struct Case {
    const char* name;
    std::string table;
    std::vector<Term> terms;
    std::string qname;
  };
  const Case cases[] = {
      {"48 characters", "QMMSG_DEL", keys(fullQueue), fullQueue},
      {"trailing blanks", "QMMSG_DEL", keys("APP.Q" + std::string(60, ' ')), "APP.Q"},
      {"forward to a 48-character queue", "QMMSG_RET", with(keys("DLQ"), TextTerm("PARMA", "FWDQNAME:" + fullQueue)),
       "DLQ"},
      {"summary", "QMMSG_SUM", {TextTerm("QNAME", fullQueue)}, fullQueue},
  };
  for (const Case& c : cases) {
    SampledRequest request(c.table, 0, c.terms);
    const std::vector<std::string> rows = request.Sample();
    ASSERT_EQ(rows.size(), 1u) << c.name;
    const Shown row = shown(c.table, rows[0]);
    EXPECT_EQ(row.status, 2059) << c.name << ": asked of the queue manager";
    EXPECT_EQ(row.qname, c.qname) << c.name;
  }
  // Checked once after the loop, so a refusal logged by any of the cases fails the test.
  EXPECT_THAT(logged(), ::testing::Not(::testing::HasSubstr("ZVXMI160E")));
}

TEST_F(MessageTerms, ACommandLongerThanItsColumnIsRefusedNotRunCut) {
  std::strcpy(model_.manager().ACTIONAUTHUSERS, "");
  // 274 characters; cut after the 256th it would still be a command, without PUT(DISABLED).
  const std::string command = "DEFINE QLOCAL(CUT.Q) DESCR('cut')" + std::string(228, ' ') + "PUT(DISABLED)";
  // 33 characters, 228 blanks and 13 characters. A cut after 256 falls among the blanks, which end
  // at 261, so what remains would be a complete command; changing the text must keep this true.
  ASSERT_EQ(command.size(), 274u);
  struct Case {
    const char* name;
    std::vector<Term> terms;
    int32_t result;
    std::string shown;
  };
  // The refused commands expect a blank column, the accepted ones their text. In the third case
  // the second term must clear the earlier refusal as well as supply the command. The last case
  // fills the column exactly; its text need not be a real command, since the request ends with
  // 2035.
  const Case cases[] = {
      {"274 characters", {TextTerm("COMMAND", command)}, 9100, ""},
      {"a NUL inside", {TextTerm("COMMAND", std::string("DEFINE QLOCAL(A)\0 PUT(DISABLED)", 31))}, 9100, ""},
      {"a later term replaces a refused one", {endingGroup(TextTerm("COMMAND", command)),
                                                TextTerm("COMMAND", "DISPLAY QMGR")},
       2035, "DISPLAY QMGR"},
      {"256 characters", {TextTerm("COMMAND", std::string(256, 'c'))}, 2035, std::string(256, 'c')},
  };
  for (const Case& c : cases) {
    SampledRequest request("QMCOMMAND", 0, c.terms);
    const std::vector<std::string> rows = request.Sample();
    ASSERT_EQ(rows.size(), 1u) << c.name;
    zvx_qmcommand_data_t row;
    std::memcpy(&row, rows[0].data(), sizeof row);
    EXPECT_EQ(row.result, c.result) << c.name << " (2035: no request user, so it got past the refusal)";
    EXPECT_EQ(unpadded(row.command, sizeof row.command), c.shown) << c.name;
  }
  // No newline is expected after the text here, unlike the queue names above: a value this long is
  // logged shortened, and the next check looks for the ending that gives its full length.
  EXPECT_THAT(logged(), ::testing::HasSubstr("ZVXMI160E Component zvx_qmcommand_agent invalid table index, "
                                             "value=COMMAND=DEFINE QLOCAL(CUT.Q) DESCR('cut')"));
  EXPECT_THAT(logged(), ::testing::HasSubstr("... (274 characters)"));
}

}  // namespace
}  // namespace zvx
