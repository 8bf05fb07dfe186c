// The generated members of the table bindings, run against the framework
// stand-in: column descriptions of all tables, filter terms, row insertion,
// pushed rows, the trace dump and registration.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "open_request.h"
#include "table_probes.h"
#include "zvx/tables/expected_layouts.h"
#include "zvxtest_testnl_agent.h"
#include "zvx_rnodests.h"

namespace {

// Probes and expected tables are walked in step by index, so the two lists must agree in order as
// well as in length. A wrong name ends the test at once, because every later comparison would be
// made against another table's layout.
TEST(TableBinding, ColumnDescriptionsOfEveryTableMatchTheirLayouts) {
  const auto probes = zvxTableProbes();
  ASSERT_EQ(probes.size(), std::size(kExpectedTables));
  for (size_t t = 0; t < probes.size(); ++t) {
    const ExpectedTable& expected = kExpectedTables[t];
    SCOPED_TRACE(expected.table);
    ASSERT_STREQ(probes[t].table, expected.table);
    std::unique_ptr<qnagf> request = probes[t].make();
    EXPECT_EQ(request->RowSize(), static_cast<unsigned long>(expected.rowSize));
    EXPECT_EQ(request->AllocationDefault(), static_cast<unsigned long>(expected.allocation));
    ASSERT_EQ(request->NumColumns(), expected.columnCount);
    for (int i = 0; i < expected.columnCount; ++i) {
      SCOPED_TRACE(i);
      ColumnInfo info{};
      ASSERT_EQ(request->GetColumnInfo(&info, i), 0);
      EXPECT_STREQ(info.name, expected.columns[i].name);
      EXPECT_EQ(info.offset, expected.columns[i].offset);
      EXPECT_EQ(info.length, expected.columns[i].length);
      EXPECT_EQ(info.type, expected.columns[i].type);
    }
    // These are the two indexes next to the valid range of 0 to columnCount - 1. The info is
    // filled with recognizable values first, to show that a refused call changes none of its
    // fields.
    for (int outside : {-1, expected.columnCount}) {
      ColumnInfo info{"untouched", 1, 2, 3};
      EXPECT_EQ(request->GetColumnInfo(&info, outside), 0x21060007) << outside;
      EXPECT_STREQ(info.name, "untouched");
      EXPECT_EQ(info.offset, 1);
      EXPECT_EQ(info.length, 2);
      EXPECT_EQ(info.type, 3);
    }
  }
}

// Text columns are padded with blanks and have no terminator, hence the fill before the copy:
// "QM1" becomes three letters and 45 blanks in the 48-byte qmname. The length is not checked, so
// the name must fit the column. The count is set after the fill, which would otherwise leave
// blanks in it.
zvxtest_testnl_data_t testnlRow(const char* qmname, int nlcount) {
  zvxtest_testnl_data_t row;
  std::memset(&row, ' ', sizeof row);
  std::memcpy(row.qmname, qmname, std::strlen(qmname));
  row.nlcount = nlcount;
  return row;
}

// An unknown name gives 0, just as a failed comparison does. The last two cases therefore pass the
// value that matches QMNAME, so that only the name can be the cause of the 0.
TEST(TableBinding, ColumnIsExceptionFindsColumnsByTheirUpperCaseName) {
  TableProbe<zvxtest_testnl_base> request;
  zvxtest_testnl_data_t row = testnlRow("QM1", 42);
  char* bytes = reinterpret_cast<char*>(&row);
  char qm1[] = "QM1";
  char qm2[] = "QM2";
  int32_t fortyTwo = 42;
  int32_t seven = 7;
  struct Case {
    const char* what;
    const char* column;
    char* value;
    int expected;
  } cases[] = {
      {"text column, equal", "QMNAME", qm1, 1},
      {"text column, different", "QMNAME", qm2, 0},
      {"integer column, equal", "NLCOUNT", reinterpret_cast<char*>(&fortyTwo), 1},
      {"integer column, different", "NLCOUNT", reinterpret_cast<char*>(&seven), 0},
      {"lower-case name", "qmname", qm1, 0},
      {"unknown name", "NO_SUCH_COLUMN", qm1, 0},
  };
  for (const Case& c : cases) {
    // Both sides are reduced to true or false, so the test accepts any nonzero answer as a match.
    EXPECT_EQ(request.ColumnIsException(bytes, const_cast<char*>(c.column), INTF_EQ, c.value) != 0, c.expected != 0)
        << c.what;
  }
}

// The two values straddle the sign bit: unsigned, 2147483648 is greater than 2147483647, but read
// as signed the column would be -2147483648 and the comparison would fail.
TEST(TableBinding, ColumnIsExceptionComparesUnsignedColumnsAsUnsigned) {
  TableProbe<zvx_rnodests_base> request;
  zvx_rnodests_data_t row{};
  row.sampleno = 0x80000000u;
  uint32_t big = 0x7FFFFFFFu;
  char name[] = "SAMPLENO";
  EXPECT_NE(request.ColumnIsException(reinterpret_cast<char*>(&row), name, INTF_GT, reinterpret_cast<char*>(&big)), 0);
}

// Registers TESTNL with the framework once; returns the table's name.
const char* registeredTestTable() {
  // A local static is initialized on the first call only, so later calls reuse the stored result.
  // The check below still runs on each call, so a failed registration is reported in every test
  // that needs the table.
  static const int registered = zvxtest_testnl_init();
  EXPECT_EQ(registered, 0);
  return zvxtest_testnl_table;
}

// A request of TESTNL opened as the framework opens one for a requester.
struct OpenRequest {
  // The request is taken from opened, so opened must stay declared before it. A fatal assertion
  // cannot be used in a constructor; a failed open is only recorded here, and a test that has to
  // stop checks request itself.
  explicit OpenRequest(int dispatchAnswer, const std::vector<FilterTermText>& terms = {})
      : opened(registeredTestTable(), dispatchAnswer, terms),
        request(static_cast<zvxtest_testnl_agent*>(opened.request())) {
    EXPECT_NE(request, nullptr) << opened.error();
  }
  OpenedRequest opened;
  zvxtest_testnl_agent* request;
};

// Runs body inside a use of the request, where rows can be inserted.
template <class Body>
void withinUse(qnagf* request, Body body) {
  // A fatal assertion inside body leaves only the lambda, so Drop still ends the use. If no use is
  // obtained, body is not run at all.
  qnagf* use = qnagf::UseHandle(request->Handle());
  ASSERT_NE(use, nullptr);
  body();
  use->Drop();
}

// The framework hands ColumnIsException an integer term's value as 4 bytes
// and a text term's value as terminated text.
TEST(TableBinding, FilterTermsAsTheFrameworkDeliversThem) {
  // Each row has a different nlcount, which lets the expected lists name rows by that number.
  // Several terms must all hold: with QM1 and a count above 1, rows 1 and -4 fail on the count and
  // row 2 on the name, which leaves 3.
  zvxtest_testnl_data_t rows[4] = {testnlRow("QM1", 1), testnlRow("QM2", 2), testnlRow("QM1", 3),
                                 testnlRow("QM1", -4)};
  const struct {
    const char* what;
    std::vector<FilterTermText> terms;
    std::vector<int> depths;
  } cases[] = {
      {"no terms", {}, {1, 2, 3, -4}},
      {"text equal", {{"QMNAME", INTF_EQ, "QM1"}}, {1, 3, -4}},
      {"text not equal", {{"QMNAME", INTF_NE, "QM1"}}, {2}},
      {"integer range", {{"NLCOUNT", INTF_GE, "2"}, {"NLCOUNT", INTF_LE, "3"}}, {2, 3}},
      {"negative integer", {{"NLCOUNT", INTF_LT, "0"}}, {-4}},
      {"text and integer", {{"QMNAME", INTF_EQ, "QM1"}, {"NLCOUNT", INTF_GT, "1"}}, {3}},
  };
  for (const auto& c : cases) {
    // A new request for each case keeps rows of an earlier case out of the result.
    OpenRequest open(0, c.terms);
    ASSERT_NE(open.request, nullptr) << c.what;
    withinUse(open.request, [&] {
      EXPECT_EQ(open.request->AddData(rows, 4), 0) << c.what;
      std::vector<int> depths;
      for (int i = 0; i < open.request->NumDataItems(); ++i) depths.push_back(open.request->_get_value_nlcount(i));
      EXPECT_EQ(depths, c.depths) << c.what;
    });
  }
}

TEST(TableBinding, AddDataInsertsRowsThatPassTheFilter) {
  OpenRequest open(0);
  zvxtest_testnl_agent* request = open.request;
  zvxtest_testnl_data_t rows[3] = {testnlRow("QM1", 1), testnlRow("QM2", 2), testnlRow("QM1", 3)};
  char wanted[] = "QM1";
  // A nonzero answer from the hook lets the row in, so the result of ColumnIsException can be
  // returned as it is.
  request->filterHook = [&](zvxtest_testnl_agent* self, char* row) {
    return self->ColumnIsException(row, const_cast<char*>("QMNAME"), INTF_EQ, wanted);
  };
  withinUse(request, [&] {
    // The empty call comes first, while the counters are still 0, to show that it reaches neither
    // the filter nor the insert.
    EXPECT_EQ(request->AddData(rows, 0), 0);
    EXPECT_EQ(request->filterCalls, 0);
    EXPECT_EQ(request->NumDataItems(), 0);

    EXPECT_EQ(request->AddData(rows, 3), 0);
    EXPECT_EQ(request->filterCalls, 3);
    EXPECT_EQ(request->insertCalls, 2);
    ASSERT_EQ(request->NumDataItems(), 2);
    EXPECT_EQ(request->_get_value_nlcount(0), 1);
    // Held rows are numbered without gaps: the third input row gets index 1 because the second was
    // rejected.
    EXPECT_EQ(request->_get_value_nlcount(1), 3);
    EXPECT_EQ(std::string(request->_get_value_qmname(1), 3), "QM1");
  });
}

TEST(TableBinding, AddDataStopsAtTheFirstFailedInsert) {
  OpenRequest open(0);
  zvxtest_testnl_agent* request = open.request;
  zvxtest_testnl_data_t rows[3] = {testnlRow("QM1", 1), testnlRow("QM1", 2), testnlRow("QM1", 3)};
  request->insertHook = [&](char* row) {
    // insertCalls already includes the current call, so 2 means the second row. The qualified name
    // calls the base insert directly instead of coming back through the hook.
    return request->insertCalls == 2 ? 77 : request->zvxtest_testnl_base::InsertRow(row);
  };
  withinUse(request, [&] {
    EXPECT_EQ(request->AddData(rows, 3), 77);
    // Rows are filtered and inserted one at a time, so the failure on row 2 also keeps row 3 from
    // the filter. Row 1 stays held.
    EXPECT_EQ(request->filterCalls, 2) << "the third row is not tested";
    EXPECT_EQ(request->insertCalls, 2);
    ASSERT_EQ(request->NumDataItems(), 1);
    EXPECT_EQ(request->_get_value_nlcount(0), 1);
  });
}

TEST(TableBinding, CheckDataIndexAcceptsHeldRowsOnly) {
  OpenRequest open(0);
  zvxtest_testnl_data_t row = testnlRow("QM1", 1);
  withinUse(open.request, [&] {
    ASSERT_EQ(open.request->AddData(&row, 1), 0);
    // With one row held, 0 is the only valid index; 1 equals the row count and is already outside.
    EXPECT_EQ(open.request->CheckDataIndex(0), 1);
    EXPECT_EQ(open.request->CheckDataIndex(1), 0);
    EXPECT_EQ(open.request->CheckDataIndex(-1), 0);
    EXPECT_EQ(open.request->GetRow(0), open.request->Data(0));
  });
}

// Any request still open would receive the event, so this test relies on OpenedRequest closing its
// request when a test ends.
TEST(TableBinding, AddDataToEventWithoutRequestsReturnsZero) {
  zvxtest_testnl_data_t row = testnlRow("QM1", 1);
  EXPECT_EQ(zvxtest_testnl_manager::EventArrived(&row, 1), 0);
}

// One requester answers 5 and the other 0. The success does not hide the failure in the result,
// and the failure does not keep either request from getting both rows.
TEST(TableBinding, AddDataToEventReturnsTheLastFailedDispatch) {
  OpenRequest first(5);
  OpenRequest second(0);
  zvxtest_testnl_data_t rows[2] = {testnlRow("QM1", 1), testnlRow("QM2", 2)};
  EXPECT_EQ(zvxtest_testnl_manager::EventArrived(rows, 2), 5);
  EXPECT_EQ(first.opened.delivered(), 2);
  EXPECT_EQ(second.opened.delivered(), 2);
  EXPECT_EQ(first.request->NumDataItems(), 0) << "pushed rows are not kept";
}

// Puts the table back into the state before its init, for the test's duration.
class WithoutManager {
 public:
  WithoutManager() : kept_(zvxtest_testnl_static_manager) { zvxtest_testnl_static_manager = nullptr; }
  ~WithoutManager() { zvxtest_testnl_static_manager = kept_; }

 private:
  zvxtest_testnl_manager* kept_;
};

TEST(TableBinding, EventArrivedBeforeInitDeliversNothing) {
  OpenRequest open(0);
  // Declared after the request, because opening needs the manager. Destruction runs in reverse, so
  // the manager is back before the request is closed.
  WithoutManager before;
  zvxtest_testnl_data_t row = testnlRow("QM1", 1);
  EXPECT_EQ(zvxtest_testnl_manager::EventArrived(&row, 1), 0);
  EXPECT_EQ(open.opened.delivered(), 0);
}

TEST(TableBinding, RegistrationWithoutManagerReturnsNoManager) {
  WithoutManager before;
  EXPECT_EQ(zvxtest_testnl_register_manager(nullptr), 0x21060002);
  EXPECT_EQ(zvxtest_testnl_static_manager, nullptr);
}

// Tracing is set for this table's unit just for the dump and set again right after it. The texts
// are copied into strings, so the result stays usable once the capture is gone.
std::vector<std::string> dumpOf(qnagf& request) {
  agf::TraceCapture capture;
  EXPECT_EQ(RAS1_Configure("zvxtest_testnl:0x10"), 0);
  request.PrintSelf();
  RAS1_Configure("*:0x80");
  std::vector<std::string> lines;
  for (const agf::TraceRecord& record : capture.records()) lines.push_back(record.text);
  return lines;
}

TEST(TableBinding, PrintSelfWithoutRowsWritesTheHeaderOnly) {
  OpenRequest open(0);
  std::vector<std::string> lines = dumpOf(*open.request);
  ASSERT_EQ(lines.size(), 5u);
  char header[64];
  std::snprintf(header, sizeof header, "zvxtest_testnl_base @%p <", static_cast<void*>(open.request));
  // The object's address differs from run to run, so the expected start is formatted from the
  // request itself. Searching backwards from position 0 tests for a prefix only.
  EXPECT_EQ(lines[0].rfind(header, 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "\t::appl=ZVX,table=TESTNL,interval=0,samptype=0");
  EXPECT_EQ(lines[2], "\t_data {");
  EXPECT_EQ(lines[3], "\t\tcount=0, allocated=0, allocSize=5");
  EXPECT_EQ(lines[4], "}");
}

TEST(TableBinding, PrintSelfDumpsEveryColumnOfEveryRow) {
  OpenRequest open(0);
  zvxtest_testnl_data_t row = testnlRow("QM1", 42);
  withinUse(open.request, [&] {
    ASSERT_EQ(open.request->AddData(&row, 1), 0);
    std::vector<std::string> lines = dumpOf(*open.request);
    // Five lines frame the dump, two braces enclose the row and nine lines show its columns, 16 in
    // all. The first column is at index 5, so column k, counted from 0, is at 5 + k: nlcount is
    // column 6.
    ASSERT_EQ(lines.size(), 5u + 2u + 9u);
    // Space is taken in steps of allocSize, so a single row already brings the allocation to 5.
    EXPECT_EQ(lines[3], "\t\tcount=1, allocated=5, allocSize=5");
    EXPECT_EQ(lines[4], "\t\t{");
    EXPECT_EQ(lines[5], "\t\toriginnode=\"" + std::string(128, ' ') + "\"");
    EXPECT_EQ(lines[6], "\t\tqmname=\"QM1" + std::string(45, ' ') + "\"");
    EXPECT_EQ(lines[5 + 6], "\t\tnlcount=42");
    EXPECT_EQ(lines[5 + 3], "\t\tnamelist=\"" + std::string(48, ' ') + "\"");
    EXPECT_EQ(lines[5 + 9], "\t\t}");
    EXPECT_EQ(lines.back(), "}");
  });
}

}  // namespace
