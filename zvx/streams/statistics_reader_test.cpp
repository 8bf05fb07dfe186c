// The statistics reader against the stand-in queue manager: messages of other
// commands skipped, a browsing reader reading each message once, and the
// settings and command level that make a reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounting_test_support.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/streams/manager_streams.h"
#include "zvx/streams/statistics_cycle.h"
#include "zvx/streams/statistics_processor.h"
#include "zvx/streams/vxi_statistics.h"
#include "zvx/streams/testing/event_queue_bed.h"

namespace zvx {
namespace {

using testing::EventQueueBed;
using testing::PCFWriter;

// Repeats the name that the reader's own source keeps private; the two must stay equal, or the
// messages land where the reader does not look.
constexpr const char* kStatisticsQueue = "SYSTEM.ADMIN.STATISTICS.QUEUE";

MAGFExceptionHandler& errors() { return *MAGFExceptionHandler::Get(); }

class StatisticsReaderTest : public ::testing::Test {
 protected:
  // A message left by another test would change the counts, so the queue is emptied before a test
  // as well as after it.
  StatisticsReaderTest() { bed_.purge(kStatisticsQueue); }
  ~StatisticsReaderTest() override {
    // This body runs before the members are destroyed, so the bed can still be used. A pending
    // error is removed so that it cannot fail the next test.
    errors().Remove();
    bed_.purge(kStatisticsQueue);
  }

  // A message of the command told apart by its connection count.
  void putMessage(int command, int32_t connects) {
    PCFWriter p;
    p.string(2015, testing::kBedQM).interval("2026-12-14", "01.02.03", "2026-12-14", "01.03.03");
    p.integer(712, connects);
    auto message = testing::NewMessage(command, p);
    message->SetFormat("VXADMIN ");
    bed_.put(kStatisticsQueue, *message);
  }
  std::vector<int> connects() {
    std::vector<int> out;
    for (AGFAccountStatisticsBase* r : container_.VXIRecords().records())
      out.push_back(static_cast<AGFVXIStatistics*>(r)->conns);
    return out;
  }

  EventQueueBed bed_;
  AGFStatisticsContainer container_;
};

TEST_F(StatisticsReaderTest, ABrowsingReaderReadsEachMessageOnceAndSkipsOtherCommands) {
  putMessage(164, 1);
  putMessage(167, 2);
  putMessage(164, 3);
  AGFStatisticsProcessor reader(&bed_.connection(), kAccountingOpenBrowse, &bed_.resource(), &container_);
  ASSERT_TRUE(errors().IsOK());
  // The result 1 tells that something was read, not how much: three messages were read and two
  // became records.
  EXPECT_EQ(reader.CollectData(), 1);
  EXPECT_EQ(connects(), (std::vector<int>{1, 3})) << "the accounting message is skipped";
  EXPECT_EQ(reader.CollectData(), 0) << "nothing new";
  putMessage(164, 4);
  EXPECT_EQ(reader.CollectData(), 1);
  EXPECT_EQ(connects(), (std::vector<int>{1, 3, 4}));
  // All four are still on the queue, the skipped 167 among them, because the reader was opened to
  // browse.
  EXPECT_EQ(bed_.browse(kStatisticsQueue).size(), 4u) << "browsed messages stay";
  EXPECT_TRUE(errors().IsOK());
}

TEST_F(StatisticsReaderTest, SettingsAndCommandLevelMakeTheReader) {
  AGFVXManagerResource& resource = bed_.resource();
  ZVX_ManagerStreams streams;
  // The resource inquires its command level on the bed's connection, which it does not own.
  resource.Connection = &bed_.connection();
  // Below level 600 the count is set, 0 giving the default of 5, but no reader is made. With
  // STATISTICSINFO 0 nothing is touched and the 9 set in the loop stays. Both 1 and 2 make a
  // reader at level 600.
  const struct {
    const char* level;
    int32_t info, recent;
    unsigned recentSample;
    bool reader;
  } cases[] = {
      {"599", 2, 0, 5, false}, {"600", 0, 12, 9, false}, {"600", 2, 12, 12, true}, {"600", 1, 0, 5, true},
  };
  for (const auto& c : cases) {
    const auto altered = testing::SharedInstallation().run(
        "runvxsc", {testing::kBedQM}, std::string("ALTER QMGR CMDLEVEL(") + c.level + ")\n");
    ASSERT_EQ(altered.exitCode, 0) << altered.output;
    // Makes the resource take up the level just altered; otherwise the check would still see that
    // of the case before.
    resource.SetFunctionLevel();
    resource.STATISTICSINFO = c.info;
    resource.RECENTSTATISTICSSAMPLES = c.recent;
    streams.Statistics.setRecentSample(9);
    MakeStatisticsReader(resource, streams);
    EXPECT_EQ(streams.Statistics.RecentSample(), c.recentSample) << c.level << " " << c.info << " " << c.recent;
    EXPECT_EQ(streams.StatisticsReader != nullptr, c.reader) << c.level << " " << c.info << " " << c.recent;
    // Needed before the next case, because MakeStatisticsReader keeps an existing reader.
    streams.DeleteStatisticsReader();
    EXPECT_EQ(streams.StatisticsReader, nullptr);
  }
  resource.Connection = nullptr;
  resource.STATISTICSINFO = 0;
}

}  // namespace
}  // namespace zvx
