// Framework threads sample the accounting, statistics and error-log tables
// while a collection thread adds and trims accounting and statistics records
// and an error-log thread pushes and keeps entries: no deadlock, and every
// pushed entry reaches the standing request. (Pushed events racing situation
// requests are the dispatcher's own race test.)
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "accounting_test_support.h"
#include "zvx/access/origin_node.h"
#include "zvx/collectors/testing/collector_requests.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/streams/errlog_collector.h"
#include "zvx/streams/errlog_receiver.h"
#include "zvx/streams/manager_streams.h"
#include "zvx/streams/queue_accounting.h"
#include "zvx/streams/queue_statistics.h"
#include "zvx/streams/testing/errlog_test_bed.h"
#include "zvx/streams/vxi_accounting.h"
#include "zvx/streams/vxi_statistics.h"
#include "zvx_qmerrlog_agent.h"

namespace zvx {
namespace {

using testing::IntegerTerm;
using testing::PCFWriter;
using testing::SampledRequest;

// Rounds of the collection thread. Each round appends four records, two accounting and two
// statistics, so 150 rounds add 600.
constexpr int kRecords = 150;
// The error-log thread inserts this many entries, and the standing request must hold the same
// number of rows at the end.
constexpr int kEntries = 200;

void SamplesRaceRecordsAndErrorLogEntries();

// The parameters that start every record built here: a name, an interval of one minute and an
// application text.
PCFWriter header() {
  PCFWriter p;
  p.string(2015, "QM1").interval("2026-12-14", "10.15.30", "2026-12-14", "10.16.30").string(3024, "APP");
  return p;
}

// Parses a new message into a new heap record. The temporary message lives until the full
// expression ends, so it still exists while parsePCF reads it.
template <class Record>
Record* record(int command, const PCFWriter& parameters) {
  auto* made = new Record();
  made->parsePCF(testing::NewMessage(command, parameters).get());
  return made;
}

// Adds two groups after the common header, one for each queue. The inner writer is made anew in
// each pass, so the second group does not repeat the first queue's parameters. The caller chooses
// the group code: 8010 for accounting, 8011 for statistics.
PCFWriter queueGroups(int group) {
  PCFWriter p = header();
  for (const char* queue : {"Q.1", "Q.2"}) {
    PCFWriter g;
    g.string(2016, queue).integers(735, {1, 1});
    p.group(group, g);
  }
  return p;
}

// The collection thread's share: records added and trimmed under their own
// locks, one at a time, never with the resource lock.
void collect(ZVX_ManagerStreams& streams) {
  for (int i = 0; i < kRecords; ++i) {
    // Records are built and parsed before the lock is taken, so the exclusive lock covers just the
    // appends and the overdue check.
    auto* vxiAccounting = record<AGFVXIAccounting>(167, header());
    auto* queueAccounting = record<AGFQueueAccounting>(168, queueGroups(8010));
    streams.AccountingLock.get(LockExclusive, WaitForLock);
    streams.Accounting.appendVXIAccounting(vxiAccounting);
    streams.Accounting.appendQueueAccounting(queueAccounting);
    streams.Accounting.CheckOverdue();
    streams.AccountingLock.release(LockExclusive);
    auto* vxiStatistics = record<AGFVXIStatistics>(164, header());
    auto* queueStatistics = record<AGFQueueStatistics>(165, queueGroups(8011));
    streams.StatisticsLock.get(LockExclusive, WaitForLock);
    streams.Statistics.appendVXIStatistics(vxiStatistics);
    streams.Statistics.appendQueueStatistics(queueStatistics);
    streams.Statistics.CheckOverdue();
    streams.StatisticsLock.release(LockExclusive);
  }
}

TEST(StreamsConcurrency, SamplesRaceRecordsAndErrorLogEntries) {
  // The bed installs a log of its own and clears the process's at its end.
  Log* const processLog = Logger;
  // The body is a function of its own so that its local bed is destroyed before Logger is put
  // back. A failed ASSERT inside also returns from that function alone, so the pointer is still
  // restored.
  SamplesRaceRecordsAndErrorLogEntries();
  Logger = processLog;
}

void SamplesRaceRecordsAndErrorLogEntries() {
  testing::ErrLogBed bed;
  setErrorLogReceiver(zvx_qmerrlog_agent::emitEvent);
  testing::RegisterTables();
  auto* resource = new AGFVXManagerResource("QM1", "ZVX.TEST.REPLY");
  resource->Streams = new ZVX_ManagerStreams();
  pAGFVXManagerResource = resource;
  ZVX_SetOriginNode(new ZVX_Originnode_Data("QM1", "HOST1", 13, 1, 819));
  char name[] = "QM1";
  auto* errorLog = new ErrLogCollector(name);
  pErrLogCollector.store(errorLog);
  {
    // The standing request, open while the threads run. The enclosing block closes it before the
    // collector and the resource are deleted below.
    SampledRequest entries("QMERRLOG", 0, {}, 0, "ERRLOG_SIT");

    std::atomic<bool> running{true};
    std::vector<std::future<int>> samplers;
    const std::vector<std::pair<std::string, std::vector<testing::Term>>> tables = {
        {"QMQ_STAT", {IntegerTerm("QUERYTYPE", 1)}},
        {"QMVXIACCT", {IntegerTerm("QUERYTYPE", 1)}},
        {"QMQ_ACCT", {}},
        {"QMVXISTAT", {}},
        {"QMVXIMDET", {IntegerTerm("SAMPTYPE", 2)}},
        {"QMVXICDET", {IntegerTerm("SAMPTYPE", 1)}},
        {"QMERRLOG", {}},
    };
    for (int thread = 0; thread < 3; ++thread) {
      // The thread number is captured by value because the loop goes on changing its variable
      // while the sampler runs.
      samplers.push_back(std::async(std::launch::async, [&, thread] {
        int samples = 0;
        while (running.load()) {
          // Each sampler starts at a different table and then goes round all seven: thread 2
          // begins at index 2 (QMQ_ACCT) and at its sixth sample reaches (5 + 2) % 7 = 0,
          // QMQ_STAT.
          const auto& table = tables[static_cast<size_t>(samples + thread) % tables.size()];
          // A new request is made and closed for every sample, so creating and closing requests
          // races the writers too.
          SampledRequest request(table.first, 0, table.second);
          request.Sample();
          ++samples;
        }
        return samples;
      }));
    }
    std::thread collection([&] { collect(*resource->Streams); });
    std::thread errorLogThread([&] {
      for (int i = 0; i < kEntries; ++i) {
        auto* sample = new ErrorLogSample();
        sample->setMsgId("AVX1001");
        errorLog->insertSample(sample);
      }
    });
    collection.join();
    errorLogThread.join();
    // Cleared after both writers have joined, so that the samplers can overlap the whole of the
    // writing.
    running = false;
    for (auto& sampler : samplers) {
      // The timed wait reports a stuck sampler; get() alone would wait without limit and say
      // nothing. get() also rethrows an exception that ended a sampler.
      ASSERT_EQ(sampler.wait_for(std::chrono::seconds(120)), std::future_status::ready) << "a sampler hangs";
      EXPECT_GT(sampler.get(), 0);
    }
    EXPECT_EQ(entries.requester().rows.size(), static_cast<size_t>(kEntries)) << "every entry pushed";
  }
  // The receiver and the global pointers are cleared before the objects behind them are deleted.
  // Streams is deleted through resource, so it has to go first.
  setErrorLogReceiver(nullptr);
  pErrLogCollector.store(nullptr);
  delete errorLog;
  pAGFVXManagerResource = nullptr;
  delete resource->Streams;
  delete resource;
  ZVX_ReleaseOriginNode();
}

}  // namespace
}  // namespace zvx
