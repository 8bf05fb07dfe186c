// The accounting samples: what a publication makes, and every column of the
// four accounting rows against golden values.
#include "zbn/broker/flow_accounting_samples.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zbn/broker/testing/accounting_publication.h"
#include "zbn/runtime/testing/message_capture.h"
#include "zbn/broker/testing/statistics_publication.h"
#include "zbn/broker/flow_accounting.h"
#include "zbn_zbntasmf_data.h"
#include "zbn_zbntasnd_data.h"
#include "zbn_zbntastr_data.h"
#include "zbn_zbntasth_data.h"

namespace zbn {
namespace {

using testing::AccountingPublication;
using testing::ParsedPublication;

// Columns are fixed-width and blank-padded, so the length comes from the caller and not from a
// terminating zero. A column of blanks gives an empty string: find_last_not_of returns npos, and
// npos + 1 wraps to 0.
std::string text(const char* column, size_t width) {
  std::string s(column, width);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}
// The width is the sizeof of the member, so this works only on a character array in the row
// itself; a pointer member would give the pointer's size.
#define COL(row, name) text((row).name, sizeof((row).name))

class AccountingSample : public ::testing::Test {
 protected:
  // The parsed document ends with this function while the sample lives on, so the tests read the
  // sample after its document is gone. postSample must therefore leave nothing in it that points
  // into the document.
  std::unique_ptr<MessageFlowSample> make(const AccountingPublication& publication) {
    ParsedPublication parsed(publication.body());
    auto sample = std::make_unique<MessageFlowSample>(77, publication.recordType.c_str());
    sample->postSample(parsed.document(), nullptr);
    return sample;
  }
  // The row type and the kind must agree, as setDataInRow gets only an untyped pointer: kind 0
  // goes with zbn_zbntasmf_data_t, 1 with the thread row, 2 with the node row and 3 with the
  // terminal row. Zeroing first makes a column that was not written show up as zero instead of
  // stack contents.
  template <typename Row>
  Row rowOf(const MessageFlowSample& sample, int kind) {
    Row row;
    std::memset(&row, 0, sizeof row);
    sample.setDataInRow(&row, kind);
    return row;
  }
  // Collects the messages logged while a test runs; the thread test searches them by key.
  testing::MessageCapture capture_;
};

TEST_F(AccountingSample, AFlowRowWithEveryColumn) {
  AccountingPublication publication;
  publication.flowAttributes =
      "StartDate=\"2026-12-14\" StartTime=\"10:00:00.250\" EndDate=\"2026-12-14\" EndTime=\"10:01:00.250\" "
      "TotalElapsedTime=\"1234567\" MaximumElapsedTime=\"5\" MinimumElapsedTime=\"1\" TotalCPUTime=\"300\" "
      "MaximumCPUTime=\"9\" MinimumCPUTime=\"2\" CPUTimeWaitingForInputMessage=\"11\" "
      "ElapsedTimeWaitingForInputMessage=\"12\" TotalInputMessages=\"150\" TotalSizeOfInputMessages=\"1234567\" "
      "MaximumSizeOfInputMessages=\"2000\" MinimumSizeOfInputMessages=\"10\" NumberOfThreadsInPool=\"4\" "
      "TimesMaximumNumberOfThreadsReached=\"1\" TotalNumberOfVXErrors=\"2\" TotalNumberOfMessagesWithErrors=\"3\" "
      "TotalNumberOfErrorsProcessingMessages=\"4\" TotalNumberOfTimeOutsWaitingForRepliesToAggregateMessages=\"5\" "
      "TotalNumberOfCommits=\"150\" TotalNumberOfBackouts=\"6\"";
  auto sample = make(publication);
  auto row = rowOf<zbn_zbntasmf_data_t>(*sample, 0);
  EXPECT_EQ(row.samph, 77);
  EXPECT_EQ(row.rtype, 1);
  // The stamp is a leading 1, the two-digit year, month, day, hour, minute, second and three
  // digits of milliseconds: 1 26 12 14 10 00 00 250.
  EXPECT_EQ(COL(row, sdttm), "1261214100000250");
  EXPECT_EQ(COL(row, edttm), "1261214100100250");
  EXPECT_EQ(COL(row, rcode), "MajorInterval");
  EXPECT_EQ(COL(row, aorig), "Anywhere");
  EXPECT_EQ(row.tscnt, 1);
  EXPECT_EQ(row.nscnt, 1);
  EXPECT_EQ(COL(row, sdate), "2026-12-14");
  EXPECT_EQ(COL(row, stime), "10:00:00.250");
  EXPECT_EQ(COL(row, edate), "2026-12-14");
  EXPECT_EQ(COL(row, etime), "10:01:00.250");
  // The two arrays are matched by position only, so a column added to one needs its value at the
  // same place in the other. The loop runs to the size of expected, which must not be longer than
  // numbers.
  const int32_t numbers[] = {row.tote, row.maxe, row.mine, row.totc,  row.maxc,  row.minc,  row.waitc, row.waite,
                             row.totm, row.tots, row.maxs, row.mins,  row.thdp,  row.tmaxt, row.vxerr, row.mserr,
                             row.prerr, row.tmout, row.cmit, row.bkout};
  const int32_t expected[] = {1234567, 5, 1, 300, 9, 2, 11, 12, 150, 1234567, 2000, 10, 4, 1, 2, 3, 4, 5, 150, 6};
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(numbers[i], expected[i]) << "number column " << i;
  // Times are shown in groups of three digits split by colons and filled with zeros to at least
  // seven digits, so 5 becomes 0:000:005. Sizes further down use commas and no filling, so 10
  // stays 10.
  EXPECT_EQ(COL(row, tote_s), "1:234:567");
  EXPECT_EQ(COL(row, maxe_s), "0:000:005");
  EXPECT_EQ(COL(row, mine_s), "0:000:001");
  EXPECT_EQ(COL(row, totc_s), "0:000:300");
  EXPECT_EQ(COL(row, maxc_s), "0:000:009");
  EXPECT_EQ(COL(row, minc_s), "0:000:002");
  EXPECT_EQ(COL(row, waitc_s), "0:000:011");
  EXPECT_EQ(COL(row, waite_s), "0:000:012");
  EXPECT_EQ(COL(row, tots_s), "1,234,567");
  EXPECT_EQ(COL(row, maxs_s), "2,000");
  EXPECT_EQ(COL(row, mins_s), "10");
  EXPECT_EQ(row.avge, 8230);  // 1,234,567 / 150 = 8230.4
  EXPECT_EQ(COL(row, avge_s), "0:008:230");
  // The CPU average divides by the same 150 messages: 300 / 150 = 2.
  EXPECT_EQ(row.avgc, 2);
  EXPECT_EQ(COL(row, avgc_s), "0:000:002");
  EXPECT_EQ(row.avgs, 8230);
  EXPECT_EQ(COL(row, avgs_s), "8,230");
  // Rates are hundredths per second: 150 * 100,000 / 60,000 = 250, which stands for 2.5 messages a
  // second.
  EXPECT_EQ(row.irate, 250);     // 150 over 60,000 ms
  EXPECT_EQ(row.brate, 2057612);  // 1,234,567 * 100,000 / 60,000 = 2,057,611.67
}

// 10 / 4 = 2.5 goes up to 3, while 10 / 3 = 3.33 goes down to 3. An average of 10,000,000,000 does
// not fit the 32-bit column, which then holds -1, but the text column still shows the full value,
// with the extra digits in its first group.
TEST_F(AccountingSample, AveragesRoundHalvesUpAndAllOnesAboveThirtyTwoBits) {
  struct Case {
    const char* elapsed;
    const char* messages;
    int32_t average;
    const char* text;
  } cases[] = {
      {"10", "3", 3, "0:000:003"},
      {"10", "4", 3, "0:000:003"},
      {"10", "1", 10, "0:000:010"},
      {"10", "0", 0, "0:000:000"},
      {"10000000000", "1", -1, "10000:000:000"},
  };
  for (const Case& c : cases) {
    AccountingPublication publication;
    publication.flowAttributes = std::string("StartDate=\"2026-12-14\" StartTime=\"10:00:00\" EndDate=\"2026-12-14\" "
                                             "EndTime=\"10:01:00\" TotalElapsedTime=\"") +
                                 c.elapsed + "\" TotalInputMessages=\"" + c.messages + "\"";
    // The sample is a temporary that lasts until the end of this statement; that is enough because
    // rowOf returns the row by value.
    auto row = rowOf<zbn_zbntasmf_data_t>(*make(publication), 0);
    EXPECT_EQ(row.avge, c.average) << c.elapsed << " over " << c.messages;
    EXPECT_EQ(COL(row, avge_s), c.text) << c.elapsed << " over " << c.messages;
    // With no messages there is nothing to divide by, so each average and the message rate must be
    // 0 and the texts must be those of a plain zero.
    if (std::string(c.messages) == "0") {
      EXPECT_EQ(row.avgc, 0);
      EXPECT_EQ(row.avgs, 0);
      EXPECT_EQ(row.irate, 0);
      EXPECT_EQ(COL(row, avgc_s), "0:000:000");
      EXPECT_EQ(COL(row, avgs_s), "0");
    }
  }
}

// The rate is messages * 100,000 / milliseconds. 100,000 messages in 1,000 ms give 10,000,000, and
// one message in the 500 ms from 10:00:00.500 to 10:00:01.000 gives 200. An interval that is zero
// or has no end stamp gives 0 instead of a division.
TEST_F(AccountingSample, RatesOverTheIntervalBetweenTheStamps) {
  struct Case {
    const char* what;
    const char* times;
    const char* messages;
    int32_t rate;
  } cases[] = {
      {"150 over a minute", "StartTime=\"10:00:00\" EndDate=\"2026-12-14\" EndTime=\"10:01:00\"", "150", 250},
      {"100,000 over a second", "StartTime=\"10:00:00\" EndDate=\"2026-12-14\" EndTime=\"10:00:01\"", "100000",
       10000000},
      {"equal stamps", "StartTime=\"10:00:00\" EndDate=\"2026-12-14\" EndTime=\"10:00:00\"", "150", 0},
      {"empty end", "StartTime=\"10:00:00\" EndDate=\"\" EndTime=\"\"", "150", 0},
      {"milliseconds", "StartTime=\"10:00:00.500\" EndDate=\"2026-12-14\" EndTime=\"10:00:01.000\"", "1", 200},
  };
  for (const Case& c : cases) {
    AccountingPublication publication;
    // The start date is common to the cases; each case's text goes on from StartTime, so it must
    // be a run of complete attributes.
    publication.flowAttributes =
        std::string("StartDate=\"2026-12-14\" ") + c.times + " TotalInputMessages=\"" + c.messages + "\"";
    auto row = rowOf<zbn_zbntasmf_data_t>(*make(publication), 0);
    EXPECT_EQ(row.irate, c.rate) << c.what;
  }
  // Without stamp attributes the column is sixteen zeros, and the five messages still give a rate
  // of 0 because there is no interval.
  AccountingPublication empty;
  empty.flowAttributes = "TotalInputMessages=\"5\"";
  auto row = rowOf<zbn_zbntasmf_data_t>(*make(empty), 0);
  EXPECT_EQ(COL(row, sdttm), "0000000000000000");
  EXPECT_EQ(row.irate, 0);
}

// The start and end dates (10 characters) and times (15) are read by the
// positions of their fields; characters 10 to 12 of a time longer than 11
// are the milliseconds, whatever they are. A date or time too short for its
// fields gives the zero column.
TEST_F(AccountingSample, DatesAndTimesAreReadByPosition) {
  // In 10:00:00junk the j stands where the point would be, and characters 10 to 12, unk, land in
  // the millisecond digits. 10:00:00.1 has only ten characters, so its milliseconds are 000 and
  // not 100. Separators are not checked, so 2026/12/14 reads like 2026-12-14.
  struct Case {
    const char* date;
    const char* time;
    const char* column;
  } cases[] = {
      {"2026-12-14", "10:00:00", "1261214100000000"},
      {"2026-12-14", "10:00:00.250", "1261214100000250"},
      {"2026-12-14", "10:00:00.123456789", "1261214100000123"},
      {"2026-12-14junk", "10:00:00", "1261214100000000"},
      {"2026/12/14", "10-00-00", "1261214100000000"},
      {"2026-12-14", "10:00:00.1", "1261214100000000"},
      {"2026-12-14", "10:00:00junk", "1261214100000unk"},
      {"2026-12-14-and-a-long-tail-after-it", "10:00:00", "1261214100000000"},
      {"2026-12", "10:00:00", "0000000000000000"},
      {"2026-12-14", "10:00", "0000000000000000"},
  };
  for (const Case& c : cases) {
    AccountingPublication publication;
    // The same date and time serve as start and end, so one publication checks both columns.
    publication.flowAttributes = std::string("StartDate=\"") + c.date + "\" StartTime=\"" + c.time + "\" EndDate=\"" +
                                 c.date + "\" EndTime=\"" + c.time + "\" TotalInputMessages=\"5\"";
    auto row = rowOf<zbn_zbntasmf_data_t>(*make(publication), 0);
    EXPECT_EQ(COL(row, sdttm), c.column) << c.date << " " << c.time;
    EXPECT_EQ(COL(row, edttm), c.column) << c.date << " " << c.time;
  }
}

// The Number attribute decides how many threads there are, not the elements found: 3 is announced,
// two elements follow, and the third thread is made with default values.
TEST_F(AccountingSample, ThreeThreadsCountedWithTwoElementsGiveThreeRows) {
  AccountingPublication publication;
  publication.threads =
      "<Threads Number=\"3\"><ThreadStatistics Number=\"1\" TotalNumberOfInputMessages=\"10\" "
      "TotalElapsedTime=\"10\" TotalCPUTime=\"4\" CPUTimeWaitingForInputMessage=\"1\" "
      "ElapsedTimeWaitingForInputMessage=\"2\" TotalSizeOfInputMessages=\"1000\" MaximumSizeOfInputMessages=\"200\" "
      "MinimumSizeOfInputMessages=\"50\"/><ThreadStatistics Number=\"2\" TotalNumberOfInputMessages=\"140\"/></Threads>";
  auto sample = make(publication);
  EXPECT_EQ(sample->threads().size(), 3u);
  // The entry made without an element keeps thread number 0; it does not take its position, 3.
  EXPECT_EQ(sample->threads()[2]->values.Number, 0u);
  bool logged = false;
  // Other messages may be logged as well, so the key is searched for instead of expecting a single
  // message.
  for (const auto& m : capture_.messages()) logged = logged || m.key == "zbnaxmlr.012";
  EXPECT_TRUE(logged) << "the missing element is logged";

  zbn_zbntasth_data_t row;
  std::memset(&row, 0, sizeof row);
  // The row is prepared for kind 1 once, before the walk. Every call of the walk then fills this
  // same buffer, so a row's columns must be checked before the next call.
  sample->setDataInRow(&row, 1);
  // A zeroed cursor means the start of the walk. Each call moves it on and returns 1 with a row or
  // 0 at the end; a thread filter of -1 lets all threads through.
  accountingDataHandle cursor{};
  std::vector<int32_t> numbers;
  while (sample->getAccountingData(&row, 1, &cursor, nullptr, nullptr, -1) == 1) {
    numbers.push_back(row.thnum);
    if (row.thnum == 1) {
      EXPECT_EQ(row.totm, 10);
      EXPECT_EQ(row.tote, 10);
      EXPECT_EQ(row.totc, 4);
      EXPECT_EQ(row.waitc, 1);
      EXPECT_EQ(row.waite, 2);
      EXPECT_EQ(row.tots, 1000);
      EXPECT_EQ(row.maxs, 200);
      EXPECT_EQ(row.mins, 50);
      EXPECT_EQ(COL(row, tote_s), "0:000:010");
      EXPECT_EQ(COL(row, totc_s), "0:000:004");
      EXPECT_EQ(COL(row, waitc_s), "0:000:001");
      EXPECT_EQ(COL(row, waite_s), "0:000:002");
      EXPECT_EQ(COL(row, tots_s), "1,000");
      EXPECT_EQ(COL(row, maxs_s), "200");
      EXPECT_EQ(COL(row, mins_s), "50");
      // The averages use the thread's own 10 messages: 10 / 10 = 1 for elapsed time and 1000 / 10
      // = 100 for size.
      EXPECT_EQ(row.avge, 1);
      EXPECT_EQ(row.avgc, 0);  // 0.4
      EXPECT_EQ(row.avgs, 100);
      EXPECT_EQ(COL(row, avgs_s), "100");
      EXPECT_EQ(row.irate, 17);  // 10 over a minute: 16.67
      // The thread's bytes over the flow's interval of one minute: 1000 * 100,000 / 60,000 =
      // 1,666.67, rounded to 1667.
      EXPECT_EQ(row.brate, 1667);
      EXPECT_EQ(COL(row, rcode), "MajorInterval");
      EXPECT_EQ(row.samph, 77);
    }
  }
  EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 0}));
  // The cursor is cleared by hand so that the second walk, now with a filter on the thread number,
  // starts from the first thread.
  std::memset(&cursor, 0, sizeof cursor);
  numbers.clear();
  while (sample->getAccountingData(&row, 1, &cursor, nullptr, nullptr, 2) == 1) numbers.push_back(row.thnum);
  EXPECT_EQ(numbers, (std::vector<int32_t>{2})) << "thread filter 2";
}

// A count that is not a number falls back to the elements present, here two. A readable count is
// believed even without elements, so it is cut to kMaxAccountingChildren; otherwise one attribute
// could ask for four billion nodes.
TEST_F(AccountingSample, AnUnreadableNumberCountsTheElementsAndCountsAreBounded) {
  AccountingPublication publication;
  publication.threads = "<Threads Number=\"many\"><ThreadStatistics Number=\"1\"/><ThreadStatistics/></Threads>";
  publication.nodes = "<Nodes Number=\"4000000000\"/>";
  auto sample = make(publication);
  EXPECT_EQ(sample->threadCount(), 2u);
  EXPECT_EQ(sample->nodeCount(), kMaxAccountingChildren);
  // The list is really filled up to the bound, so the count and the list size stay equal.
  EXPECT_EQ(sample->nodes().size(), kMaxAccountingChildren);
}

TEST_F(AccountingSample, NodeAndTerminalRows) {
  AccountingPublication publication;
  // The first node carries every attribute and two terminals; the second has only its label, type
  // and invocations, which shows that a node without terminals still gets a node row.
  publication.nodes =
      "<Nodes Number=\"2\"><NodeStatistics Label=\"IN\" Type=\"VXInput\" TotalElapsedTime=\"900\" "
      "MaximumElapsedTime=\"30\" MinimumElapsedTime=\"3\" TotalCPUTime=\"450\" MaximumCPUTime=\"20\" "
      "MinimumCPUTime=\"1\" CountOfInvocations=\"150\" NumberOfInputTerminals=\"1\" NumberOfOutputTerminals=\"2\">"
      "<TerminalStatistics Label=\"out\" Type=\"Output\" CountOfInvocations=\"149\"/>"
      "<TerminalStatistics Label=\"failure\" Type=\"Output\" CountOfInvocations=\"1\"/></NodeStatistics>"
      "<NodeStatistics Label=\"Compute\" Type=\"Compute\" CountOfInvocations=\"150\"/></Nodes>";
  auto sample = make(publication);
  // Node rows.
  zbn_zbntasnd_data_t node;
  std::memset(&node, 0, sizeof node);
  sample->setDataInRow(&node, 2);
  accountingDataHandle cursor{};
  ASSERT_EQ(sample->getAccountingData(&node, 2, &cursor, nullptr, nullptr, -1), 1);
  EXPECT_EQ(COL(node, unode_labl), "IN");
  EXPECT_EQ(COL(node, node_label), "IN");
  EXPECT_EQ(COL(node, node_type), "VXInput");
  const int32_t numbers[] = {node.tote, node.maxe, node.mine, node.totc, node.maxc,
                             node.minc, node.invc, node.trmi, node.trmo};
  const int32_t expected[] = {900, 30, 3, 450, 20, 1, 150, 1, 2};
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(numbers[i], expected[i]) << "node column " << i;
  EXPECT_EQ(COL(node, tote_s), "0:000:900");
  EXPECT_EQ(COL(node, maxe_s), "0:000:030");
  EXPECT_EQ(COL(node, mine_s), "0:000:003");
  EXPECT_EQ(COL(node, totc_s), "0:000:450");
  EXPECT_EQ(COL(node, maxc_s), "0:000:020");
  EXPECT_EQ(COL(node, minc_s), "0:000:001");
  // Node averages divide by CountOfInvocations, not by the flow's messages: 900 / 150 = 6 and 450
  // / 150 = 3.
  EXPECT_EQ(node.avge, 6);
  EXPECT_EQ(COL(node, avge_s), "0:000:006");
  EXPECT_EQ(node.avgc, 3);
  EXPECT_EQ(COL(node, avgc_s), "0:000:003");
  EXPECT_EQ(node.irate, 250);
  // The same cursor goes on to the second node, and the call after it returns 0.
  ASSERT_EQ(sample->getAccountingData(&node, 2, &cursor, nullptr, nullptr, -1), 1);
  EXPECT_EQ(COL(node, node_label), "Compute");
  EXPECT_EQ(sample->getAccountingData(&node, 2, &cursor, nullptr, nullptr, -1), 0);
  // Terminal rows: the node without terminals gives none.
  zbn_zbntastr_data_t terminal;
  std::memset(&terminal, 0, sizeof terminal);
  sample->setDataInRow(&terminal, 3);
  // The cursor was used for the node rows, so it is cleared before it serves the terminal rows.
  std::memset(&cursor, 0, sizeof cursor);
  std::vector<std::string> labels;
  while (sample->getAccountingData(&terminal, 3, &cursor, nullptr, nullptr, -1) == 1) {
    // Each terminal row also carries the label of its node, so the pair shows that terminals are
    // walked under the right node and in publication order.
    labels.push_back(COL(terminal, node_label) + "/" + COL(terminal, term_label));
    if (COL(terminal, term_label) == "out") {
      EXPECT_EQ(COL(terminal, uterm_labl), "out");
      EXPECT_EQ(COL(terminal, unode_labl), "IN");
      EXPECT_EQ(COL(terminal, term_type), "Output");
      EXPECT_EQ(terminal.invc, 149);
      EXPECT_EQ(terminal.irate, 248);  // 248.33
    }
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"IN/out", "IN/failure"}));
  // The two text arguments filter by node label and terminal label. A filter that matches nothing
  // ends the walk at once with 0.
  std::memset(&cursor, 0, sizeof cursor);
  EXPECT_EQ(sample->getAccountingData(&terminal, 3, &cursor, "none", nullptr, -1), 0) << "no node matches";
  std::memset(&cursor, 0, sizeof cursor);
  // With both filters set, the first terminal, out, is passed over and only failure is returned;
  // the next call finds no more.
  ASSERT_EQ(sample->getAccountingData(&terminal, 3, &cursor, "IN", "failure", -1), 1);
  EXPECT_EQ(COL(terminal, term_label), "failure");
  EXPECT_EQ(sample->getAccountingData(&terminal, 3, &cursor, "IN", "failure", -1), 0);
}

// The holds depend only on the sample's marks and query times, so no document is posted. The two
// holds start out opposite: a sample not yet read by history is held, one not yet read on demand
// is not.
TEST_F(AccountingSample, HoldsAndMarks) {
  MessageFlowSample sample(1, "S");
  EXPECT_EQ(sample.holdForHistoryQuery(4, 500), 1) << "never read by history";
  EXPECT_EQ(sample.holdForCurrentQuery(180, 500), 0) << "never read on demand";
  // The limit itself still counts: 580 - 400 = 180 is held, 581 - 400 = 181 is not.
  sample.setLastQueryTime(400);
  EXPECT_EQ(sample.holdForCurrentQuery(180, 580), 1);
  EXPECT_EQ(sample.holdForCurrentQuery(180, 581), 0);
  sample.setHistoryDone(0);
  // 9 is not one of the row kinds 0 to 3; marking it has no effect, and asking for it gives 0.
  sample.setHistoryDone(9);
  // With 2 as first argument the hold lasts 120 seconds after the last history read, so it ends
  // between 1120 and 1121. With 1, a single read is enough and the hold is gone even in the same
  // second.
  sample.setLastHistoryQuery(1000);
  EXPECT_EQ(sample.isHistoryDone(0), 1);
  EXPECT_EQ(sample.isHistoryDone(9), 0);
  EXPECT_EQ(sample.holdForHistoryQuery(2, 1120), 1);
  EXPECT_EQ(sample.holdForHistoryQuery(2, 1121), 0);
  EXPECT_EQ(sample.holdForHistoryQuery(1, 1000), 0);
}

}  // namespace
}  // namespace zbn
