// Reading history files back: the header decides where the table's part of a
// record lies; a header that does not describe the caller's row gives no
// rows. The three readers keep the rows their filters select.
#include "zvx/streams/history_readers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "zvx/streams/testing/history_test_bed.h"

namespace zvx {
namespace {

using testing::HistoryHeader;
using testing::HistoryRecord;
using testing::HistoryTestBed;
using testing::WriteFile;

// Builds small history files in a scratch directory, opens them through the readers and compares
// layout, rows and logged messages with tables of cases. The fixture points QNAGF_HIST_DIR at that
// directory before a test body runs; a test then writes the header as the table name plus .hdr and
// the data under the bare table name, and only afterwards constructs a reader. The first three
// tests drive HistoryFiles row by row. The filter tests store each row's index in one of its
// integer columns, so an expected list of indexes checks both the selection and the file order.
constexpr int32_t kQueueRow = sizeof(zvx_qmq_lh_data_t);

// Every byte becomes a blank, integers and any padding included, so numeric columns are not zero.
// With no byte left unset, whole rows can be written out and compared with memcmp.
template <class Row>
Row blankRow() {
  Row row;
  std::memset(&row, ' ', sizeof row);
  return row;
}

// Pads with blanks and cuts text that is too long; no terminator is stored. Q.FIRST in a 48-byte
// column becomes 7 characters and 41 blanks, the form in which the readers compare origin nodes.
void fill(char* column, size_t width, const char* text) {
  std::memset(column, ' ', width);
  std::memcpy(column, text, std::min(width, std::strlen(text)));
}

// A 128-character origin node, as collectors hold it.
std::string origin(const char* name) { return name + std::string(128 - std::strlen(name), ' '); }

class HistoryReader : public ::testing::Test {
 protected:
  // Must run before any reader or writer is constructed, since the tests pass them only a table
  // name and no directory.
  void SetUp() override { setenv("QNAGF_HIST_DIR", bed_.dir().c_str(), 1); }
  std::string path(const std::string& name) const { return bed_.dir() + "/" + name; }

  // A new fixture object is made for each test, so files and messages of one test do not reach the
  // next.
  HistoryTestBed bed_;
};

TEST_F(HistoryReader, TheHeaderPlacesTheTablePart) {
  zvx_qmq_lh_data_t first = blankRow<zvx_qmq_lh_data_t>(), second = blankRow<zvx_qmq_lh_data_t>();
  fill(first.qname, 48, "Q.FIRST");
  fill(second.qname, 48, "Q.SECOND");
  const std::string queueRecords = HistoryRecord(&first, kQueueRow) + HistoryRecord(&second, kQueueRow);
  // The table part runs from its first column to the next descriptor outside the table: 632 - 20 =
  // 612 bytes, the size of the row. The last descriptor ends the record: 636 + 4 = 640.
  const std::string queueHeader = HistoryHeader({"TMZDIFF(int,0,4)", "WRITETIME(char,4,16)",
                                                 "QMQ_LH.originnode(char,20,128)", "QMQ_LH.qmname(char,148,48)",
                                                 "SAMPLES(int,632,4)", "INTERVAL(int,636,4)"});
  // The table's columns first: the table part starts at 0 and the record holds only it and SAMPLES.
  std::string leading(kQueueRow + 4, '\0');
  // One record of 612 + 4 = 616 bytes. With the table part at 0, qname moves from 196 to 176, as
  // the case's header says.
  std::memcpy(leading.data(), &first, kQueueRow);
  const struct {
    const char* name;
    // No value means the file is not created, which differs from an empty one: an empty data file
    // still yields the layout 20, 612 and 640 with no rows, while a missing one leaves all three
    // at 0.
    std::optional<std::string> header, data;
    int32_t offset, length, record;
    size_t rows;
    // Tells whether the header message is expected; a missing data file gives no rows but logs
    // nothing.
    bool message;
  } cases[] = {
      {"agent's own layout", queueHeader, queueRecords, 20, kQueueRow, 640, 2, false},
      {"first descriptor a table column",
       HistoryHeader({"QMQ_LH.originnode(char,0,128)", "QMQ_LH.qname(char,176,48)", "SAMPLES(int,612,4)"}), leading,
       0, kQueueRow, 616, 1, false},
      {"descriptors on lines and blanks",
       "TMZDIFF(int,0,4) WRITETIME(char,4,16)\nQMQ_LH.originnode(char,20,128)\n SAMPLES(int,632,4)\tINTERVAL(int,636,4)",
       queueRecords, 20, kQueueRow, 640, 2, false},
      {"partial last record", queueHeader, queueRecords.substr(0, 640 + 639), 20, kQueueRow, 640, 1, false},
      {"empty data file", queueHeader, std::string(), 20, kQueueRow, 640, 0, false},
      {"missing header", {}, queueRecords, 0, 0, 0, 0, true},
      {"missing data file", queueHeader, {}, 0, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    // Files of the previous case would otherwise stand in for those that a case wants missing. The
    // result is ignored because there may be nothing to remove.
    std::remove(path("QMQ_LH").c_str());
    std::remove(path("QMQ_LH.hdr").c_str());
    if (c.header) WriteFile(path("QMQ_LH.hdr"), *c.header);
    if (c.data) WriteFile(path("QMQ_LH"), *c.data);
    // Drops messages left from earlier steps, because the list taken after the case is compared as
    // a whole.
    bed_.takeMessages();
    std::vector<std::string> names;
    {
      // The inner scope destroys the reader before the next case removes and rewrites its files.
      HistoryFiles reader("QMQ_LH", HistoryReading{kQueueRow});
      EXPECT_EQ(reader.TablePartOffset(), c.offset) << c.name;
      EXPECT_EQ(reader.TablePartLength(), c.length) << c.name;
      EXPECT_EQ(reader.RecordLength(), c.record) << c.name;
      zvx_qmq_lh_data_t row;
      while (reader.GetNextRow(&row) == 0) names.emplace_back(row.qname, 8);
    }
    EXPECT_EQ(names.size(), c.rows) << c.name;
    if (!names.empty()) {
      // Eight characters take in the blank after Q.FIRST; a table part placed even one byte off
      // would give a different string.
      EXPECT_EQ(names[0], "Q.FIRST ") << c.name;
    }
    const std::vector<std::string> expected =
        c.message ? std::vector<std::string>{"ZVXMI184E Error in opening " + path("QMQ_LH.hdr") + " file"}
                  : std::vector<std::string>{};
    EXPECT_EQ(bed_.takeMessages(), expected) << c.name;
  }
}

// The test writes no files itself, so the header that the reader needs has to come from the
// writer.
TEST_F(HistoryReader, TheEventLogReadsBackWhatTheWriterWrote) {
  // A plain int32_t row size selects the writing constructor and HistoryReading the reading one.
  HistoryFiles writer("QMEVENTH", int32_t{sizeof(zvx_qmeventh_data_t)});
  zvx_qmeventh_data_t written = blankRow<zvx_qmeventh_data_t>();
  for (int32_t i = 0; i < 3; ++i) {
    // The changing count makes the three rows distinct, so a repeated, lost or swapped row shows
    // up in the comparison.
    written.ev_count = i;
    writer.PutRow(&written);
  }
  // The writer is still alive here, so its rows must be in the file without waiting for its
  // destructor.
  HistoryFiles reader("QMEVENTH", HistoryReading{sizeof(zvx_qmeventh_data_t)});
  EXPECT_EQ(reader.TablePartOffset(), 20);
  EXPECT_EQ(reader.TablePartLength(), 2488);
  // 20 bytes before the table part, 2488 of row and 8 after it.
  EXPECT_EQ(reader.RecordLength(), 2516);
  zvx_qmeventh_data_t row;
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(reader.GetNextRow(&row), 0) << i;
    written.ev_count = i;
    EXPECT_EQ(std::memcmp(&row, &written, sizeof row), 0) << i;
  }
  // A result of 1 marks the end of the rows; 0 means that a row was delivered.
  EXPECT_EQ(reader.GetNextRow(&row), 1);
}

TEST_F(HistoryReader, MalformedHeadersGiveNoRows) {
  // Valid as it stands, with offset 20, table part 612 and record 640. The first case only adds
  // blanks up to 2048 bytes, so length alone makes it fail.
  const std::string sound = "TMZDIFF(int,0,4)\tQMQ_LH.a(char,20,612)\tSAMPLES(int,632,4)\tINTERVAL(int,636,4)";
  // The numeric cases break one bound each: SAMPLES at 10 gives a table part of 10 - 20 = -10
  // bytes, X ends the record at byte 4, BIG ends it at 4200, and SAMPLES at 620 leaves 600 bytes
  // where the row has 612.
  const struct {
    const char* name;
    std::string header;
  } cases[] = {
      {"longer than 2047 bytes", sound + std::string(2048 - sound.size(), ' ')},
      {"empty", ""},
      {"not a descriptor", "TMZDIFF(int,0,4)\tgarbage\tQMQ_LH.a(char,20,612)\tSAMPLES(int,632,4)"},
      {"no closing parenthesis", "TMZDIFF(int,0,4)\tQMQ_LH.a(char,20,612\tSAMPLES(int,632,4)"},
      {"text after the descriptor", "QMQ_LH.a(char,20,612)x\tSAMPLES(int,632,4)"},
      {"offset not a number", "QMQ_LH.a(char,x,612)\tSAMPLES(int,632,4)"},
      {"number beyond 32 bits", "QMQ_LH.a(char,20,612)\tSAMPLES(int,99999999999,4)"},
      {"no type", "QMQ_LH.a(,20,612)\tSAMPLES(int,632,4)"},
      {"no name", "(char,20,612)\tSAMPLES(int,632,4)"},
      {"table columns last", "TMZDIFF(int,0,4)\tQMQ_LH.a(char,20,612)"},
      {"no table column", "TMZDIFF(int,0,4)\tSAMPLES(int,632,4)"},
      {"negative table length", "QMQ_LH.a(char,20,612)\tSAMPLES(int,10,4)\tINTERVAL(int,636,4)"},
      {"negative offset", "QMQ_LH.a(char,-4,612)\tSAMPLES(int,608,4)\tINTERVAL(int,612,4)"},
      {"negative length", "QMQ_LH.a(char,20,612)\tSAMPLES(int,632,4)\tINTERVAL(int,636,-4)"},
      {"table part outside the record", "QMQ_LH.a(char,20,612)\tSAMPLES(int,632,4)\tX(int,0,4)"},
      {"record length 0", "QMQ_LH.a(char,0,612)\tSAMPLES(int,612,4)\tZ(int,0,0)"},
      {"record over 4096 bytes", "QMQ_LH.a(char,20,612)\tSAMPLES(int,632,4)\tBIG(char,4000,200)"},
      {"table part not the row", "QMQ_LH.a(char,20,600)\tSAMPLES(int,620,4)\tINTERVAL(int,624,4)"},
  };
  const zvx_qmq_lh_data_t row = blankRow<zvx_qmq_lh_data_t>();
  // The data stays the same and holds two whole records, so a read that yields nothing must be due
  // to the header.
  WriteFile(path("QMQ_LH"), HistoryRecord(&row, kQueueRow) + HistoryRecord(&row, kQueueRow));
  for (const auto& c : cases) {
    WriteFile(path("QMQ_LH.hdr"), c.header);
    bed_.takeMessages();
    {
      HistoryFiles reader("QMQ_LH", HistoryReading{kQueueRow});
      zvx_qmq_lh_data_t out;
      EXPECT_EQ(reader.GetNextRow(&out), 1) << c.name;
      EXPECT_EQ(reader.RecordLength(), 0) << c.name;
      // A second opening of the same header, this time through a filtering reader, which adds its
      // own message to the log.
      QueueHistoryFiles queues(origin("QM1").c_str(), "", "0000000000000000", "9999999999999999");
      EXPECT_EQ(queues.entries(), 0u) << c.name;
    }
    const std::vector<std::string> messages = bed_.takeMessages();
    // One message for each of the two openings. The assertion ends the test on a wrong count,
    // before messages[0] could index an empty list.
    ASSERT_EQ(messages.size(), 2u) << c.name;
    EXPECT_EQ(messages[0], "ZVXMI184E Error in opening " + path("QMQ_LH.hdr") + " file") << c.name;
  }
}

// Times are compared byte by byte, so they need 16 characters each. These three differ only in the
// ninth, 0, 1 and 2, and therefore sort in the order of their names.
const char* const kT1 = "1261201100000000";
const char* const kT2 = "1261201110000000";
const char* const kT3 = "1261201120000000";
// Sorts below the three times as kAll sorts above them; together they form a span that lets every
// stored row through.
const char* const kNone = "0000000000000000";
const char* const kAll = "9999999999999999";

TEST_F(HistoryReader, EventLogFilters) {
  // The order matters: the position of an entry here is the number that the expected lists use.
  const struct {
    const char* node;
    const char* id;
    const char* time;
  } stored[] = {{"QM1", "H0000001", kT1}, {"QM1", "H0000001", kT2}, {"QM1", "H0000002", kT2},
                {"QM2", "H0000001", kT1}, {"QM1", "H0000003", kT3}};
  WriteFile(path("QMEVENTH.hdr"), kEventLogHeader);
  std::string data;
  // The bound is the number of stored entries and has to change with them.
  for (int32_t i = 0; i < 5; ++i) {
    zvx_qmeventh_data_t row = blankRow<zvx_qmeventh_data_t>();
    fill(row.originnode, 128, stored[i].node);
    // Copies exactly the column's width without the terminator, so ids must have 8 characters and
    // times 16.
    std::memcpy(row.event_id, stored[i].id, 8);
    std::memcpy(row.evdat_time, stored[i].time, 16);
    row.ev_count = i;
    data += HistoryRecord(&row, sizeof row);
  }
  WriteFile(path("QMEVENTH"), data);
  const struct {
    const char* name;
    const char* node;
    // Null selects by time span. With an id, the from-time must match exactly and the to-time
    // plays no part: H0000002 is stored only at kT2, so asking for it at kT1 finds nothing.
    const char* id;
    const char* from;
    const char* to;
    std::vector<int32_t> rows;
  } cases[] = {
      {"id at its time", "QM1", "H0000001", kT1, nullptr, {0}},
      {"same id at another time", "QM1", "H0000001", kT2, nullptr, {1}},
      {"id at no stored time", "QM1", "H0000002", kT1, nullptr, {}},
      {"span with both ends on rows", "QM1", nullptr, kT1, kT2, {0, 1, 2}},
      {"span of one instant", "QM1", nullptr, kT2, kT2, {1, 2}},
      {"span to the end", "QM1", nullptr, kT2, kAll, {1, 2, 4}},
      {"other origin node", "QM2", nullptr, kNone, kAll, {3}},
      {"unknown origin node", "QM9", nullptr, kNone, kAll, {}},
  };
  for (const auto& c : cases) {
    // The padded node is a temporary that dies with this statement. That suffices because the
    // constructor does all the reading and filtering and the reader keeps only row copies.
    EventHistoryFiles reader(origin(c.node).c_str(), c.id, c.from, c.to);
    std::vector<int32_t> rows;
    for (size_t i = 0; i < reader.entries(); ++i) rows.push_back(reader.at(i)->ev_count);
    EXPECT_EQ(rows, c.rows) << c.name;
  }
}

TEST_F(HistoryReader, ChannelHistoryFilters) {
  const struct {
    const char* node;
    const char* channel;
    const char* connection;
    const char* job;
    const char* time;
  } stored[] = {{"QM1", "CH.A", "host(1414)", "JOB1", kT1},
                {"QM1", "CH.AB", "other(1415)", "JOB2", kT2},
                {"QM1", "CH.B", "host(1416)", "JOB1", kT3},
                {"QM2", "CH.A", "host(1414)", "JOB1", kT1}};
  // The table part takes 952 - 20 = 932 bytes and the record ends at 956 + 4 = 960.
  WriteFile(path("QMCH_LH.hdr"), HistoryHeader({"TMZDIFF(int,0,4)", "WRITETIME(char,4,16)",
                                                "QMCH_LH.originnode(char,20,128)", "SAMPLES(int,952,4)",
                                                "INTERVAL(int,956,4)"}));
  std::string data;
  for (int32_t i = 0; i < 4; ++i) {
    zvx_qmch_lh_data_t row = blankRow<zvx_qmch_lh_data_t>();
    fill(row.originnode, 128, stored[i].node);
    fill(row.chname, 20, stored[i].channel);
    fill(row.chconnam, 264, stored[i].connection);
    fill(row.mcajobnm, 28, stored[i].job);
    std::memcpy(row.sdate_time, stored[i].time, 16);
    // Carries the row's index, which the loop over the cases reads back through at().
    row.chstatus = i;
    data += HistoryRecord(&row, sizeof row);
  }
  WriteFile(path("QMCH_LH"), data);
  // One character more than the 20 of the channel column, so beginsWith rejects it on length
  // before comparing any bytes.
  const std::string longName(21, 'C');
  const struct {
    const char* name;
    const char* channel;
    const char* connection;
    const char* job;
    const char* from;
    const char* to;
    // Filters combine with a logical and: CH. fits rows 0 to 2, JOB1 leaves 0 and 2, and
    // host(1416) leaves only 2. Row 3 belongs to QM2 and is never expected, since every case asks
    // for QM1.
    std::vector<int32_t> rows;
  } cases[] = {
      {"empty names", "", "", "", kNone, kAll, {0, 1, 2}},
      {"channel prefix", "CH.A", "", "", kNone, kAll, {0, 1}},
      {"connection prefix", "", "host", "", kNone, kAll, {0, 2}},
      {"job prefix", "", "", "JOB2", kNone, kAll, {1}},
      {"all three", "CH.", "host(1416)", "JOB1", kNone, kAll, {2}},
      {"span ends included", "", "", "", kT1, kT2, {0, 1}},
      {"span of one instant", "", "", "", kT3, kT3, {2}},
      {"over-long channel prefix", longName.c_str(), "", "", kNone, kAll, {}},
  };
  for (const auto& c : cases) {
    // The three names share one type, so a swapped pair would still compile; the order is channel,
    // connection, job.
    ChannelHistoryFiles reader(origin("QM1").c_str(), c.channel, c.connection, c.job, c.from, c.to);
    std::vector<int32_t> rows;
    for (size_t i = 0; i < reader.entries(); ++i) rows.push_back(reader.at(i)->chstatus);
    EXPECT_EQ(rows, c.rows) << c.name;
  }
}

TEST_F(HistoryReader, QueueHistoryFilters) {
  const struct {
    const char* node;
    const char* queue;
    const char* time;
  } stored[] = {{"QM1", "Q.A", kT1}, {"QM1", "Q.AB", kT2}, {"QM1", "Q.B", kT3}, {"QM2", "Q.A", kT2}};
  WriteFile(path("QMQ_LH.hdr"), HistoryHeader({"TMZDIFF(int,0,4)", "WRITETIME(char,4,16)",
                                               "QMQ_LH.originnode(char,20,128)", "SAMPLES(int,632,4)",
                                               "INTERVAL(int,636,4)"}));
  std::string data;
  for (int32_t i = 0; i < 4; ++i) {
    zvx_qmq_lh_data_t row = blankRow<zvx_qmq_lh_data_t>();
    fill(row.originnode, 128, stored[i].node);
    fill(row.qname, 48, stored[i].queue);
    std::memcpy(row.sdate_time, stored[i].time, 16);
    row.qcurdep = i;
    data += HistoryRecord(&row, sizeof row);
  }
  WriteFile(path("QMQ_LH"), data);
  // One character longer than the 48-byte queue column, which no row can match.
  const std::string longName(49, 'Q');
  // 3 + 45 = 48 characters fill the column, turning the prefix test into an exact match: the
  // fourth byte is a blank, so Q.AB drops out although the bare prefix Q.A accepts it.
  const std::string fullWidth = "Q.A" + std::string(45, ' ');
  const struct {
    const char* name;
    const char* node;
    const char* queue;
    const char* from;
    const char* to;
    std::vector<int32_t> rows;
  } cases[] = {
      {"every queue", "QM1", "", kNone, kAll, {0, 1, 2}},
      {"prefix matches longer names", "QM1", "Q.A", kNone, kAll, {0, 1}},
      {"a whole padded column", "QM1", fullWidth.c_str(), kNone, kAll, {0}},
      {"span ends included", "QM1", "", kT1, kT2, {0, 1}},
      {"span of one instant", "QM1", "", kT2, kT2, {1}},
      {"other origin node", "QM2", "", kNone, kAll, {3}},
      {"over-long prefix", "QM1", longName.c_str(), kNone, kAll, {}},
  };
  for (const auto& c : cases) {
    // An empty queue name leaves the choice to node and time alone, so the span cases test both
    // inclusive ends without help from the name.
    QueueHistoryFiles reader(origin(c.node).c_str(), c.queue, c.from, c.to);
    std::vector<int32_t> rows;
    for (size_t i = 0; i < reader.entries(); ++i) rows.push_back(reader.at(i)->qcurdep);
    EXPECT_EQ(rows, c.rows) << c.name;
  }
}

}  // namespace
}  // namespace zvx
