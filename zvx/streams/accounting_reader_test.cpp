// The accounting reader against the stand-in queue manager: open retries,
// removing and browsing reads, messages without a start and of other
// commands, a lost connection, and the command level that makes a reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounting_test_support.h"
#include "agf/bss1.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/streams/accounting_cycle.h"
#include "zvx/streams/as_processor.h"
#include "zvx/streams/manager_streams.h"
#include "zvx/streams/queue_accounting.h"
#include "zvx/streams/vxi_accounting.h"
#include "zvx/streams/testing/event_queue_bed.h"
#include "zvx/streams/testing/stop_after_get.h"
#include "zvx/streams/testing/unconvertible_message.h"

namespace zvx {
namespace {

using testing::EventQueueBed;
using testing::PCFWriter;

constexpr const char* kAccountingQueue = "SYSTEM.ADMIN.ACCOUNTING.QUEUE";

MAGFExceptionHandler& errors() { return *MAGFExceptionHandler::Get(); }

class AccountingReaderTest : public ::testing::Test {
 protected:
  AccountingReaderTest() { bed_.purge(kAccountingQueue); }
  ~AccountingReaderTest() override {
    bed_.testSwitch({"clear"});
    errors().Remove();
    bed_.purge(kAccountingQueue);
  }

  // A VXI accounting message of the application (or one without a start date).
  void putMessage(const std::string& application, bool withStart = true, int command = 167,
                  const char* startDate = "2026-12-14", const char* secondApplication = nullptr) {
    PCFWriter p;
    p.string(2015, testing::kBedQM);
    if (withStart) p.string(2711, startDate);
    p.string(2712, "01.02.03").string(2707, "2026-12-14").string(2708, "01.03.03").string(3024, application);
    if (secondApplication != nullptr) p.string(3024, secondApplication);
    auto message = testing::NewMessage(command, p);
    message->SetFormat("VXADMIN ");
    bed_.put(kAccountingQueue, *message);
  }
  std::vector<std::string> applications() {
    std::vector<std::string> out;
    for (AGFAccountStatisticsBase* r : container_.VXIRecords().records())
      out.push_back(static_cast<AGFVXIAccounting*>(r)->applicationName);
    return out;
  }
  size_t onQueue() { return bed_.browse(kAccountingQueue).size(); }

  EventQueueBed bed_;
  AGFAccountingContainer container_;
};

TEST_F(AccountingReaderTest, AnEmptyQueueGivesNothingAndLeavesNoError) {
  AGFAccountingProcessor reader(&bed_.connection(), kAccountingOpenRemove, &bed_.resource(), &container_);
  ASSERT_TRUE(errors().IsOK());
  EXPECT_EQ(reader.CollectData(), 0);
  EXPECT_TRUE(errors().IsOK());
  EXPECT_EQ(container_.VXIRecords().entries(), 0u);
}

TEST_F(AccountingReaderTest, AMessageWithoutAStartIsReadAndDropped) {
  putMessage("A");
  putMessage("B", false);
  putMessage("C");
  AGFAccountingProcessor reader(&bed_.connection(), kAccountingOpenRemove, &bed_.resource(), &container_);
  EXPECT_EQ(reader.CollectData(), 1);
  EXPECT_EQ(applications(), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(onQueue(), 0u);
  EXPECT_TRUE(errors().IsOK());
}

// The start is read as its Part reads it (the first 10 characters, numbers
// as "%d"), and a parameter given twice is no reason to drop a message: a
// later one overwrites the field.
TEST_F(AccountingReaderTest, AMessageIsKeptWithTextAfterItsStartOrAParameterTwice) {
  putMessage("A");
  putMessage("B", true, 167, "2026-12-14x");
  putMessage("C", true, 167, "2026-12-14", "D");
  putMessage("E");
  AGFAccountingProcessor reader(&bed_.connection(), kAccountingOpenRemove, &bed_.resource(), &container_);
  EXPECT_EQ(reader.CollectData(), 1);
  EXPECT_EQ(applications(), (std::vector<std::string>{"A", "B", "D", "E"}));
  EXPECT_EQ(onQueue(), 0u);
  EXPECT_TRUE(errors().IsOK());
}

// A message that cannot be converted comes back in its own encoding and
// character set; the messages after it are still converted to the agent's
// own, not to those the reused message object kept from it.
TEST_F(AccountingReaderTest, MessagesAfterOneThatCannotBeConvertedAreConvertedToTheAgents) {
  std::vector<std::string> expected;
  for (const testing::Unconvertible& c : testing::kUnconvertible) {
    expected.insert(expected.end(), {"A", "C"});
    putMessage("A");
    PCFWriter p;
    p.string(2015, testing::kBedQM).string(3024, "ODD");
    auto odd = testing::NewMessage(167, p);
    testing::makeUnconvertible(*odd, c);
    bed_.put(kAccountingQueue, *odd);
    putMessage("C");
    AGFAccountingProcessor reader(&bed_.connection(), kAccountingOpenRemove, &bed_.resource(), &container_);
    EXPECT_EQ(reader.CollectData(), 1) << c.name;
    EXPECT_EQ(applications(), expected) << c.name;
    EXPECT_EQ(onQueue(), 0u) << c.name;
    EXPECT_TRUE(errors().IsOK()) << c.name;
  }
}

TEST_F(AccountingReaderTest, BrowsingSeesEachMessageOnce) {
  putMessage("A");
  AGFAccountingProcessor reader(&bed_.connection(), kAccountingOpenBrowse, &bed_.resource(), &container_);
  EXPECT_EQ(reader.CollectData(), 1);
  EXPECT_EQ(reader.CollectData(), 0);
  putMessage("B");
  EXPECT_EQ(reader.CollectData(), 1);
  EXPECT_EQ(applications(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(onQueue(), 2u) << "the messages stay";
}

TEST_F(AccountingReaderTest, AQuiescingAgentStopsReading) {
  putMessage("A");
  AGFAccountingProcessor reader(&bed_.connection(), kAccountingOpenRemove, &bed_.resource(), &container_);
  ASSERT_EQ(reader.CollectData(), 1);
  putMessage("B");
  MAGFExceptionHandler::Get()->SetShutdown();
  // Its gets return without a message while quiescing: the last message read
  // must not be collected again (before, this call never returned).
  const int result = reader.CollectData();
  MAGFExceptionHandler::Get()->InitSignals();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(applications(), (std::vector<std::string>{"A"}));
  EXPECT_EQ(onQueue(), 1u);
}

// A stop signal that comes while a message is got, after it was taken off
// the queue: the message is collected, not lost; the next stays on the queue.
TEST_F(AccountingReaderTest, AMessageTakenAsAStopComesIsCollected) {
  putMessage("A");
  putMessage("B");
  int result = -1;
  {
    testing::StopAfterFirstGet<AGFAccountingProcessor> reader(&bed_.connection(), kAccountingOpenRemove,
                                                              &bed_.resource(), &container_);
    ASSERT_TRUE(errors().IsOK());
    result = reader.CollectData();
    EXPECT_EQ(errors().GetExpType(), ExpQuiesce) << "the stop stays registered";
    errors().Remove();
  }
  EXPECT_EQ(result, 1);
  EXPECT_EQ(applications(), (std::vector<std::string>{"A"}));
  EXPECT_EQ(onQueue(), 1u);
}

TEST_F(AccountingReaderTest, OtherCommandsAreDropped) {
  putMessage("S", true, 166);
  putMessage("A", true, 168);
  AGFAccountingProcessor reader(&bed_.connection(), kAccountingOpenRemove, &bed_.resource(), &container_);
  EXPECT_EQ(reader.CollectData(), 1);
  EXPECT_EQ(container_.VXIRecords().entries(), 0u);
  EXPECT_EQ(container_.QueueRecords().entries(), 1u);
  EXPECT_EQ(onQueue(), 0u);
}

TEST_F(AccountingReaderTest, AQueueInUseIsTriedAgainAfterFiveMinutes) {
  putMessage("A");
  ASSERT_EQ(bed_.testSwitch({"openfail", "2042", kAccountingQueue}), 0);
  AGFAccountingProcessor reader(&bed_.connection(), kAccountingOpenRemove, &bed_.resource(), &container_);
  EXPECT_EQ(reader.VXOpenError(), 1);
  errors().Remove();
  // Still in use: whether or not 300 seconds passed on a loaded machine, nothing is read.
  EXPECT_EQ(reader.CollectData(), 0);
  EXPECT_TRUE(errors().IsOK());
  ASSERT_EQ(bed_.testSwitch({"openfail", "0"}), 0);
  EXPECT_EQ(onQueue(), 1u);
  BSS1_Sleep(301);
  EXPECT_EQ(reader.CollectData(), 1) << "opened and read in the same call";
  EXPECT_EQ(applications(), std::vector<std::string>{"A"});
}

TEST_F(AccountingReaderTest, AnUnlistedOpenFailureIsNeverRetried) {
  putMessage("A");
  ASSERT_EQ(bed_.testSwitch({"openfail", "2035", kAccountingQueue}), 0);
  AGFAccountingProcessor reader(&bed_.connection(), kAccountingOpenRemove, &bed_.resource(), &container_);
  errors().Remove();
  ASSERT_EQ(bed_.testSwitch({"openfail", "0"}), 0);
  BSS1_Sleep(301);
  EXPECT_EQ(reader.CollectData(), 0);
  EXPECT_TRUE(errors().IsOK());
  BSS1_Sleep(301);
  EXPECT_EQ(reader.CollectData(), 0);
  EXPECT_EQ(onQueue(), 1u);
}

TEST_F(AccountingReaderTest, ALostConnectionStaysRegistered) {
  putMessage("A");
  AGFAccountingProcessor reader(&bed_.connection(), kAccountingOpenRemove, &bed_.resource(), &container_);
  ASSERT_EQ(bed_.testSwitch({"broken", "on"}), 0);
  EXPECT_EQ(reader.CollectData(), 0);
  EXPECT_EQ(errors().GetExpType(), ExpShutdown) << "a connection loss is left for the collection thread";
  errors().Remove();
  ASSERT_EQ(bed_.testSwitch({"broken", "off"}), 0);
}

TEST_F(AccountingReaderTest, ACommandLevelBelow600MakesNoReader) {
  AGFVXManagerResource& resource = bed_.resource();
  ZVX_ManagerStreams streams;
  resource.ACCOUNTINGINFO = 1;
  resource.RECENTACCOUNTINGSAMPLES = 0;
  // The resource inquires its command level on the bed's connection, which it does not own.
  resource.Connection = &bed_.connection();
  const struct {
    const char* level;
    bool reader;
  } cases[] = {{"599", false}, {"600", true}};
  for (const auto& c : cases) {
    const auto altered =
        testing::SharedInstallation().run("runvxsc", {testing::kBedQM}, std::string("ALTER QMGR CMDLEVEL(") + c.level + ")\n");
    ASSERT_EQ(altered.exitCode, 0) << altered.output;
    resource.SetFunctionLevel();
    streams.Accounting.setRecentSample(9);
    MakeAccountingReader(resource, streams);
    EXPECT_EQ(streams.Accounting.RecentSample(), 5u) << c.level;
    EXPECT_EQ(streams.AccountingReader != nullptr, c.reader) << c.level;
    streams.DeleteConnectionMembers();
  }
  resource.Connection = nullptr;
  resource.ACCOUNTINGINFO = 0;
}

}  // namespace
}  // namespace zvx
