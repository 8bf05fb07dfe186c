// The generated members of the table bindings, run against the framework
// stand-in: column descriptions of all tables, filter terms, row insertion,
// pushed rows, the trace dump and registration.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agf/framework_internal.h"
#include "agf/ras1.h"
#include "zvx/tables/expected_layouts.h"
#include "zvx_qmanager_agent.h"
#include "zvx_qmanager.h"
#include "zvx_qmeventc.h"
#include "zvx_qmeventh.h"
#include "zvx_qmev_det.h"
#include "zvx_qmqueue.h"
#include "zvx_qmq_def.h"
#include "zvx_qmq_sh.h"
#include "zvx_qmq_lh.h"
#include "zvx_qmchannel.h"
#include "zvx_qmchans.h"
#include "zvx_qmch_sh.h"
#include "zvx_qmch_lh.h"
#include "zvx_qmch_def.h"
#include "zvx_qman_def.h"
#include "zvx_qmqueues.h"
#include "zvx_qmmsg_sum.h"
#include "zvx_qmmsg_det.h"
#include "zvx_qmmsg_data.h"
#include "zvx_qmmsg_del.h"
#include "zvx_qmmsg_ret.h"
#include "zvx_qmeventp.h"
#include "zvx_qmcommand.h"
#include "zvx_qmnamels.h"
#include "zvx_qmerrlog.h"
#include "zvx_qmmsg_stat.h"
#include "zvx_qmq_hdl_st.h"
#include "zvx_qmq_qu_st.h"
#include "zvx_rnodests.h"
#include "zvx_qmchan_st.h"
#include "zvx_qmconnapp.h"
#include "zvx_qmconnobj.h"
#include "zvx_qmcurstat.h"
#include "zvx_qmlsstatus.h"
#include "zvx_qmvxistat.h"
#include "zvx_qmvxiacct.h"
#include "zvx_qmq_acct.h"
#include "zvx_qmq_stat.h"
#include "zvx_qmch_stat.h"
#include "zvx_qmvximdet.h"
#include "zvx_qmvxicdet.h"
#include "zvx_qmactlog.h"
#include "zvx_qmq_data.h"
#include "zvx_qmch_data.h"

namespace {

// A request object of any table: the generated base with an empty sample.
template <class Base>
class Probe : public Base {
 public:
  Probe() : Base(nullptr, nullptr, nullptr) {}
  void TakeSample() override {}
};

struct ProbeMaker {
  const char* table;
  std::unique_ptr<qnagf> (*make)();
};

#define PROBE(name, n) \
  ProbeMaker { name, [] { return std::unique_ptr<qnagf>(new Probe<n##_base>); } }

const ProbeMaker kProbes[] = {
    PROBE("QMANAGER", zvx_qmanager),
    PROBE("QMEVENTC", zvx_qmeventc),
    PROBE("QMEVENTH", zvx_qmeventh),
    PROBE("QMEV_DET", zvx_qmev_det),
    PROBE("QMQUEUE", zvx_qmqueue),
    PROBE("QMQ_DEF", zvx_qmq_def),
    PROBE("QMQ_SH", zvx_qmq_sh),
    PROBE("QMQ_LH", zvx_qmq_lh),
    PROBE("QMCHANNEL", zvx_qmchannel),
    PROBE("QMCHANS", zvx_qmchans),
    PROBE("QMCH_SH", zvx_qmch_sh),
    PROBE("QMCH_LH", zvx_qmch_lh),
    PROBE("QMCH_DEF", zvx_qmch_def),
    PROBE("QMAN_DEF", zvx_qman_def),
    PROBE("QMQUEUES", zvx_qmqueues),
    PROBE("QMMSG_SUM", zvx_qmmsg_sum),
    PROBE("QMMSG_DET", zvx_qmmsg_det),
    PROBE("QMMSG_DATA", zvx_qmmsg_data),
    PROBE("QMMSG_DEL", zvx_qmmsg_del),
    PROBE("QMMSG_RET", zvx_qmmsg_ret),
    PROBE("QMEVENTP", zvx_qmeventp),
    PROBE("QMCOMMAND", zvx_qmcommand),
    PROBE("QMNAMELS", zvx_qmnamels),
    PROBE("QMERRLOG", zvx_qmerrlog),
    PROBE("QMMSG_STAT", zvx_qmmsg_stat),
    PROBE("QMQ_HDL_ST", zvx_qmq_hdl_st),
    PROBE("QMQ_QU_ST", zvx_qmq_qu_st),
    PROBE("RNODESTS", zvx_rnodests),
    PROBE("QMCHAN_ST", zvx_qmchan_st),
    PROBE("QMCONNAPP", zvx_qmconnapp),
    PROBE("QMCONNOBJ", zvx_qmconnobj),
    PROBE("QMCURSTAT", zvx_qmcurstat),
    PROBE("QMLSSTATUS", zvx_qmlsstatus),
    PROBE("QMVXISTAT", zvx_qmvxistat),
    PROBE("QMVXIACCT", zvx_qmvxiacct),
    PROBE("QMQ_ACCT", zvx_qmq_acct),
    PROBE("QMQ_STAT", zvx_qmq_stat),
    PROBE("QMCH_STAT", zvx_qmch_stat),
    PROBE("QMVXIMDET", zvx_qmvximdet),
    PROBE("QMVXICDET", zvx_qmvxicdet),
    PROBE("QMACTLOG", zvx_qmactlog),
    PROBE("QMQ_DATA", zvx_qmq_data),
    PROBE("QMCH_DATA", zvx_qmch_data),
};

TEST(TableBinding, ColumnDescriptionsOfEveryTableMatchTheirLayouts) {
  ASSERT_EQ(std::size(kProbes), std::size(kExpectedTables));
  for (size_t t = 0; t < std::size(kProbes); ++t) {
    const ExpectedTable& expected = kExpectedTables[t];
    SCOPED_TRACE(expected.table);
    ASSERT_STREQ(kProbes[t].table, expected.table);
    std::unique_ptr<qnagf> request = kProbes[t].make();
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

zvx_qmanager_data_t qmanagerRow(const char* qmname, int dlqDepth) {
  zvx_qmanager_data_t row;
  std::memset(&row, ' ', sizeof row);
  std::memcpy(row.qmname, qmname, std::strlen(qmname));
  row.dlq_depth = dlqDepth;
  return row;
}

TEST(TableBinding, ColumnIsExceptionFindsColumnsByTheirUpperCaseName) {
  Probe<zvx_qmanager_base> request;
  zvx_qmanager_data_t row = qmanagerRow("QM1", 42);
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
      {"integer column, equal", "DLQ_DEPTH", reinterpret_cast<char*>(&fortyTwo), 1},
      {"integer column, different", "DLQ_DEPTH", reinterpret_cast<char*>(&seven), 0},
      {"lower-case name", "qmname", qm1, 0},
      {"unknown name", "NO_SUCH_COLUMN", qm1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(request.ColumnIsException(bytes, const_cast<char*>(c.column), INTF_EQ, c.value) != 0, c.expected != 0)
        << c.what;
  }
}

TEST(TableBinding, ColumnIsExceptionComparesUnsignedColumnsAsUnsigned) {
  Probe<zvx_rnodests_base> request;
  zvx_rnodests_data_t row{};
  row.sampleno = 0x80000000u;
  uint32_t big = 0x7FFFFFFFu;
  char name[] = "SAMPLENO";
  EXPECT_NE(request.ColumnIsException(reinterpret_cast<char*>(&row), name, INTF_GT, reinterpret_cast<char*>(&big)), 0);
}

// A request of QMANAGER opened as the framework opens one, delivering its
// dispatched rows to a consumer whose answer the test chooses.
class Consumer : public agf::RowConsumer {
 public:
  explicit Consumer(int answer) : answer_(answer) {}
  int deliver(const char*, size_t count, size_t) override {
    delivered += static_cast<int>(count);
    return answer_;
  }
  int delivered = 0;

 private:
  int answer_;
};

zvx_qmanager_manager* qmanagerManager() {
  static const int registered = zvx_qmanager_init();
  EXPECT_EQ(registered, 0);
  return zvx_qmanager_static_manager;
}

struct OpenRequest {
  explicit OpenRequest(int dispatchAnswer) : consumer(std::make_shared<Consumer>(dispatchAnswer)) {
    detail.application = "ZVX";
    detail.table = "QMANAGER";
    detail.consumer = consumer;
    request = static_cast<zvx_qmanager_agent*>(qmanagerManager()->CreateQnagf(&detail, &context));
    agf::publishRequest(request);
  }
  ~OpenRequest() { agf::closeRequest(request); }
  RequestDetail detail;
  ContextInfo context;
  std::shared_ptr<Consumer> consumer;
  zvx_qmanager_agent* request = nullptr;
};

// Runs body inside a use of the request, where rows can be inserted.
template <class Body>
void withinUse(qnagf* request, Body body) {
  qnagf* use = qnagf::UseHandle(request->Handle());
  ASSERT_NE(use, nullptr);
  body();
  use->Drop();
}

TEST(TableBinding, AddDataInsertsRowsThatPassTheFilter) {
  OpenRequest open(0);
  zvx_qmanager_agent* request = open.request;
  zvx_qmanager_data_t rows[3] = {qmanagerRow("QM1", 1), qmanagerRow("QM2", 2), qmanagerRow("QM1", 3)};
  char wanted[] = "QM1";
  request->filterHook = [&](zvx_qmanager_agent* self, char* row) {
    return self->ColumnIsException(row, const_cast<char*>("QMNAME"), INTF_EQ, wanted);
  };
  withinUse(request, [&] {
    EXPECT_EQ(request->AddData(rows, 0), 0);
    EXPECT_EQ(request->filterCalls, 0);
    EXPECT_EQ(request->NumDataItems(), 0);

    EXPECT_EQ(request->AddData(rows, 3), 0);
    EXPECT_EQ(request->filterCalls, 3);
    EXPECT_EQ(request->insertCalls, 2);
    ASSERT_EQ(request->NumDataItems(), 2);
    EXPECT_EQ(request->_get_value_dlq_depth(0), 1);
    EXPECT_EQ(request->_get_value_dlq_depth(1), 3);
    EXPECT_EQ(std::string(request->_get_value_qmname(1), 3), "QM1");
  });
}

TEST(TableBinding, AddDataStopsAtTheFirstFailedInsert) {
  OpenRequest open(0);
  zvx_qmanager_agent* request = open.request;
  zvx_qmanager_data_t rows[3] = {qmanagerRow("QM1", 1), qmanagerRow("QM1", 2), qmanagerRow("QM1", 3)};
  request->insertHook = [&](char* row) {
    return request->insertCalls == 2 ? 77 : request->zvx_qmanager_base::InsertRow(row);
  };
  withinUse(request, [&] {
    EXPECT_EQ(request->AddData(rows, 3), 77);
    EXPECT_EQ(request->filterCalls, 2) << "the third row is not tested";
    EXPECT_EQ(request->insertCalls, 2);
    ASSERT_EQ(request->NumDataItems(), 1);
    EXPECT_EQ(request->_get_value_dlq_depth(0), 1);
  });
}

TEST(TableBinding, CheckDataIndexAcceptsHeldRowsOnly) {
  OpenRequest open(0);
  zvx_qmanager_data_t row = qmanagerRow("QM1", 1);
  withinUse(open.request, [&] {
    ASSERT_EQ(open.request->AddData(&row, 1), 0);
    EXPECT_EQ(open.request->CheckDataIndex(0), 1);
    EXPECT_EQ(open.request->CheckDataIndex(1), 0);
    EXPECT_EQ(open.request->CheckDataIndex(-1), 0);
    EXPECT_EQ(open.request->GetRow(0), open.request->Data(0));
  });
}

TEST(TableBinding, AddDataToEventWithoutRequestsReturnsZero) {
  zvx_qmanager_data_t row = qmanagerRow("QM1", 1);
  EXPECT_EQ(zvx_qmanager_manager::EventArrived(&row, 1), 0);
}

TEST(TableBinding, AddDataToEventReturnsTheLastFailedDispatch) {
  OpenRequest first(5);
  OpenRequest second(0);
  zvx_qmanager_data_t rows[2] = {qmanagerRow("QM1", 1), qmanagerRow("QM2", 2)};
  EXPECT_EQ(zvx_qmanager_manager::EventArrived(rows, 2), 5);
  EXPECT_EQ(first.consumer->delivered, 2);
  EXPECT_EQ(second.consumer->delivered, 2);
  EXPECT_EQ(first.request->NumDataItems(), 0) << "pushed rows are not kept";
}

// Puts the table back into the state before its init, for the test's duration.
class WithoutManager {
 public:
  WithoutManager() : kept_(zvx_qmanager_static_manager) { zvx_qmanager_static_manager = nullptr; }
  ~WithoutManager() { zvx_qmanager_static_manager = kept_; }

 private:
  zvx_qmanager_manager* kept_;
};

TEST(TableBinding, EventArrivedBeforeInitDeliversNothing) {
  OpenRequest open(0);
  WithoutManager before;
  zvx_qmanager_data_t row = qmanagerRow("QM1", 1);
  EXPECT_EQ(zvx_qmanager_manager::EventArrived(&row, 1), 0);
  EXPECT_EQ(open.consumer->delivered, 0);
}

TEST(TableBinding, RegistrationWithoutManagerReturnsNoManager) {
  WithoutManager before;
  EXPECT_EQ(zvx_qmanager_register_manager(nullptr), 0x21060002);
  EXPECT_EQ(zvx_qmanager_static_manager, nullptr);
}

std::vector<std::string> dumpOf(qnagf& request) {
  agf::TraceCapture capture;
  EXPECT_EQ(RAS1_Configure("zvx_qmanager:0x10"), 0);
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
  std::snprintf(header, sizeof header, "zvx_qmanager_base @%p <", static_cast<void*>(open.request));
  EXPECT_EQ(lines[0].rfind(header, 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "\t::appl=ZVX,table=QMANAGER,interval=0,samptype=0");
  EXPECT_EQ(lines[2], "\t_data {");
  EXPECT_EQ(lines[3], "\t\tcount=0, allocated=0, allocSize=90");
  EXPECT_EQ(lines[4], "}");
}

TEST(TableBinding, PrintSelfDumpsEveryColumnOfEveryRow) {
  OpenRequest open(0);
  zvx_qmanager_data_t row = qmanagerRow("QM1", 42);
  withinUse(open.request, [&] {
    ASSERT_EQ(open.request->AddData(&row, 1), 0);
    std::vector<std::string> lines = dumpOf(*open.request);
    ASSERT_EQ(lines.size(), 5u + 2u + 106u);
    EXPECT_EQ(lines[3], "\t\tcount=1, allocated=90, allocSize=90");
    EXPECT_EQ(lines[4], "\t\t{");
    EXPECT_EQ(lines[5], "\t\toriginnode=\"" + std::string(128, ' ') + "\"");
    EXPECT_EQ(lines[6], "\t\tqmname=\"QM1" + std::string(45, ' ') + "\"");
    EXPECT_EQ(lines[5 + 8], "\t\tdlq_depth=42");
    EXPECT_EQ(lines[5 + 105], "\t\tcommandq=\"" + std::string(48, ' ') + "\"");
    EXPECT_EQ(lines[5 + 106], "\t\t}");
    EXPECT_EQ(lines.back(), "}");
  });
}

}  // namespace
