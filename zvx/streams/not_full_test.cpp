// Whether a full queue emptied, against the stand-in queue manager: monitored
// queues by their last sample, unmonitored ones through an inquiry, and the
// queue-not-full event with its re-enabling command in a sample cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zvx/access/get_manager.h"
#include "zvx/access/manager_summary.h"
#include "zvx/model/queue_resource.h"
#include "zvx/model/sample.h"
#include "zvx/model/system_command.h"
#include "zvx/model/testing/model_test_support.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/streams/current_events.h"
#include "zvx/streams/testing/event_queue_bed.h"
#include "zvx/streams/testing/event_test_support.h"

namespace zvx {
namespace {

using testing::AddString;
using testing::EventHeader;
using testing::kBedQM;

// Must stay the same name as the first DEFINE below, because the command server object gets this
// queue for its replies.
constexpr char kReplyQueue[] = "ZVX.NF.REPLY";
// NF.LOCAL gets no messages here and so has room, while NF.FULL can hold just one. The aliases
// lead to a queue with room, a full queue and another alias.
constexpr char kObjects[] =
    "DEFINE QLOCAL(ZVX.NF.REPLY)\n"
    "DEFINE QLOCAL(NF.LOCAL) MAXDEPTH(2) QDPMAXEV(DISABLED)\n"
    "DEFINE QLOCAL(NF.FULL) MAXDEPTH(1)\n"
    "DEFINE QALIAS(NF.ALIAS) TARGET(NF.LOCAL)\n"
    "DEFINE QALIAS(NF.ALIAS.FULL) TARGET(NF.FULL)\n"
    "DEFINE QALIAS(NF.ALIAS.ALIAS) TARGET(NF.ALIAS)\n";

// The command server and the test objects, once per test program.
void prepareQueueManager() {
  // The initialiser of a static local runs on the first call only, so later tests reuse the
  // objects instead of defining them again.
  static const bool prepared = [] {
    vx::test::Installation& installation = testing::SharedInstallation();
    const vx::test::RunResult defined = installation.run("runvxsc", {kBedQM}, kObjects);
    EXPECT_EQ(defined.exitCode, 0) << defined.output;
    const vx::test::RunResult started = installation.run("strvxcsv", {kBedQM});
    EXPECT_EQ(started.exitCode, 0) << started.output;
    // One message brings NF.FULL to its maximum depth of 1.
    const vx::test::RunResult put = installation.run("vxsput", {"NF.FULL", kBedQM}, "one\n");
    EXPECT_EQ(put.exitCode, 0) << put.output;
    return true;
  }();
  (void)prepared;
}

// The header keeps its default time, which the sample cases below take to be 10203040. Another
// queue manager's name makes an event that is not the bed's own.
std::unique_ptr<PCFMessage> queueFull(const char* queue, const char* qmgr = kBedQM) {
  auto event = testing::NewEvent(EventHeader{});
  AddString(*event, 2015, qmgr, 48);
  AddString(*event, 2016, queue, 48);
  return event;
}

// A queue's reply to the display command, put at the given time.
std::unique_ptr<PCFMessage> queueReply(const char* name, long type, const char* putTime, long depth, long maxDepth,
                                       const char* base = nullptr) {
  auto reply = testing::NewReply({.command = 13});
  reply->NewParameter(2016, testing::Padded(name, 48).c_str());
  reply->NewParameter(20, type);
  // A negative depth or maximum leaves that parameter out, so -1 stands for a reply that lacks it.
  if (depth >= 0) reply->NewParameter(3, depth);
  if (maxDepth >= 0) reply->NewParameter(15, maxDepth);
  if (base != nullptr) reply->NewParameter(2002, testing::Padded(base, 48).c_str());
  // The date is the same in each reply, which leaves the put time to decide whether a sample is
  // later than the event.
  reply->SetPutDate("20261213", 8);
  reply->SetPutTime(putTime, 8);
  return reply;
}

class NotFullTest : public ::testing::Test {
 protected:
  NotFullTest() {
    prepareQueueManager();
    // Removes errors left from before, so that the check below sees only what building the command
    // server registers.
    MAGFExceptionHandler::Get()->Remove();
    server_ = std::make_unique<SystemCommandServer>("SYSTEM.ADMIN.COMMAND.QUEUE", kReplyQueue, nullptr,
                                                    &bed_.connection());
    EXPECT_TRUE(MAGFExceptionHandler::Get()->IsOK());
    newProcessor();
  }
  ~NotFullTest() override {
    // The processor was given a plain pointer to the server, so it goes first. Both were built on
    // the connection of bed_, which is destroyed only after this body. Errors registered on the
    // way are removed last, so none reach the next test.
    processor_.reset();
    server_.reset();
    MAGFExceptionHandler::Get()->Remove();
  }
  void newProcessor() {
    processor_ = std::make_unique<CurrentEventProcessor>(&bed_.connection(), &bed_.resource().EventMessages,
                                                         &bed_.resource().Queues, &ZVX_ManagerSummary(), server_.get());
  }
  // A monitored queue; without a reply it has no sample yet.
  void monitor(const char* name, long type, std::unique_ptr<PCFMessage> reply) {
    auto* queue = new QueueResource(name, type, 0, "", "", &bed_.resource(), 0);
    if (reply != nullptr) {
      // The sample gets the reply as a plain pointer, so the unique_ptr has to give it up here.
      Sample sample(reply.release());
      queue->ApplySample(sample);
    }
    bed_.resource().Queues.insert(queue);
  }
  // Each question also checks that no error stays registered, even where the inquiry itself is
  // made to fail.
  int notFull(const char* queue) {
    auto event = queueFull(queue);
    const int result = processor_->IsQueueNotFull(queue, *event);
    EXPECT_TRUE(MAGFExceptionHandler::Get()->IsOK()) << queue << ": no error stays registered";
    return result;
  }
  // One event pass with the given queue-full events.
  void pass(std::vector<std::unique_ptr<PCFMessage>> events) {
    // The processor was built with the address of this message list, so events reach it by being
    // appended here. Emptying the list afterwards keeps a later pass from meeting the same events
    // again.
    for (auto& event : events) bed_.resource().EventMessages.list.append(event.release());
    processor_->MaintainCurrentEvents();
    bed_.resource().EventMessages.list.clearAndDestroy();
  }
  // Taking the messages empties the history, so a call counts only lines logged since the call
  // before, whichever id that one asked for. The id may be a prefix: "ZVXMI" also counts lines
  // with "ZVXMI109E".
  int logged(const char* id) {
    const std::vector<std::string> messages = bed_.history().takeMessages();
    return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                          [id](const std::string& line) { return line.find(id) != std::string::npos; }));
  }
  std::string display(const char* queue) {
    const std::string script = std::string("DISPLAY QUEUE(") + queue + ") QDPMAXEV\n";
    return testing::SharedInstallation().run("runvxsc", {kBedQM}, script).output;
  }

  testing::EventQueueBed bed_;
  std::unique_ptr<SystemCommandServer> server_;
  std::unique_ptr<CurrentEventProcessor> processor_;
};

// A sample shows room only if it is later than the event and its depth is below its maximum. In
// the first case 10203041 is after 10203040 and 1 is below 5, which gives 1. An equal time is not
// enough, and neither is a depth of 5 out of 5.
TEST_F(NotFullTest, AMonitoredLocalQueueIsJudgedByItsLastSample) {
  struct Case {
    const char* name;
    const char* putTime;
    long depth, maxDepth;
    int notFull;
  } cases[] = {
      {"sampled after the event, room left", "10203041", 1, 5, 1},
      {"sampled before the event", "10203039", 1, 5, 0},
      {"sampled at the event's time", "10203040", 1, 5, 0},
      {"sampled after the event, still full", "10203041", 5, 5, 0},
      {"no maximum depth in the sample", "10203041", 1, -1, 0},
  };
  for (const Case& c : cases) {
    // Each case starts with an empty list, so a sample of MON.Q from the case before cannot
    // answer.
    bed_.resource().Queues.clearAndDestroy();
    monitor("MON.Q", 1, queueReply("MON.Q", 1, c.putTime, c.depth, c.maxDepth));
    EXPECT_EQ(notFull("MON.Q"), c.notFull) << c.name;
  }
  bed_.resource().Queues.clearAndDestroy();
  monitor("MON.Q", 1, nullptr);
  EXPECT_EQ(notFull("MON.Q"), 0) << "a sample without a reply counts as full";
}

TEST_F(NotFullTest, AMonitoredAliasIsJudgedByItsBaseOnce) {
  monitor("MON.BASE", 1, queueReply("MON.BASE", 1, "10203041", 0, 5));
  monitor("MON.ALIAS", 3, queueReply("MON.ALIAS", 3, "10203041", -1, -1, "MON.BASE"));
  monitor("MON.ALIAS2", 3, queueReply("MON.ALIAS2", 3, "10203041", -1, -1, "MON.ALIAS"));
  monitor("MON.SELF", 3, queueReply("MON.SELF", 3, "10203041", -1, -1, "MON.SELF"));
  monitor("MON.NOBASE", 3, queueReply("MON.NOBASE", 3, "10203041", -1, -1));
  EXPECT_EQ(notFull("MON.ALIAS"), 1);
  EXPECT_EQ(notFull("MON.ALIAS2"), 0) << "an alias of an alias is not followed";
  EXPECT_EQ(notFull("MON.SELF"), 0);
  EXPECT_EQ(notFull("MON.NOBASE"), 0);
}

// The resource's queue list is empty here, so the queue manager has to be asked. A queue that does
// not exist counts as not full and is not logged; other open failures count as full and are.
TEST_F(NotFullTest, AnUnmonitoredQueueIsInquired) {
  struct Case {
    const char* queue;
    int notFull;
    int logged;
  } cases[] = {
      {"NF.LOCAL", 1, 0},
      {"NF.FULL", 0, 0},
      {"NF.ALIAS", 1, 0},
      {"NF.ALIAS.FULL", 0, 0},
      {"NF.NO.SUCH.Q", 1, 0},
      // The queue manager refuses to open an alias of an alias: an open failure that is logged.
      {"NF.ALIAS.ALIAS", 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(notFull(c.queue), c.notFull) << c.queue;
    EXPECT_EQ(logged("ZVXMI"), c.logged) << c.queue;
  }
}

TEST_F(NotFullTest, InquiryFailuresFollowTheirReason) {
  ASSERT_EQ(bed_.testSwitch({"inqfail", "2052", "NF.LOCAL"}), 0);
  EXPECT_EQ(notFull("NF.LOCAL"), 1) << "a deleted queue counts as not full";
  EXPECT_EQ(logged("ZVXMI"), 0);
  ASSERT_EQ(bed_.testSwitch({"inqfail", "2035", "NF.LOCAL"}), 0);
  EXPECT_EQ(notFull("NF.LOCAL"), 0);
  EXPECT_GE(logged("ZVXMI"), 1) << "another failure is logged";
  EXPECT_EQ(notFull("NF.FULL"), 0) << "only the named queue fails";
  // Reason 0 ends the forced failure, after which NF.LOCAL is again judged by its real depth.
  ASSERT_EQ(bed_.testSwitch({"inqfail", "0"}), 0);
  EXPECT_EQ(notFull("NF.LOCAL"), 1);
}

TEST_F(NotFullTest, AGoodReplyReenablesTheEventAndClosesBothEvents) {
  // The effect of the command is visible only if the attribute starts at 0. This test leaves it at
  // 1 in the shared queue manager, so it needs newly defined objects.
  ASSERT_NE(display("NF.LOCAL").find("QDPMAXEV(0)"), std::string::npos) << display("NF.LOCAL");
  std::vector<std::unique_ptr<PCFMessage>> events;
  events.push_back(queueFull("NF.LOCAL"));
  events.push_back(queueFull("NF.LOCAL"));
  events.push_back(queueFull("NF.FULL"));
  events.push_back(queueFull("NF.LOCAL", "OTHER.QM"));
  pass(std::move(events));
  processor_->ProcessQNotFullEvents();
  // Both NF.LOCAL events are closed, which leaves two of the four. This is an assertion because
  // the lines below read entries 0 and 1.
  ASSERT_EQ(processor_->GetCurEventCount(), 2);
  EXPECT_STREQ(processor_->GetCurEvent(0)->GetEventData().GetResourceName(), "NF.FULL");
  EXPECT_STREQ(processor_->GetCurEvent(1)->GetEventData().GetQManagerName(), "OTHER.QM")
      << "another queue manager's event is never tested";
  EXPECT_NE(display("NF.LOCAL").find("QDPMAXEV(1)"), std::string::npos);
}

TEST_F(NotFullTest, ARejectedReplyRaisesTheEventAgainInTheNextCycle) {
  // A unique_ptr cannot be copied out of an initializer list, so the vector is filled with
  // push_back.
  pass([] {
    std::vector<std::unique_ptr<PCFMessage>> events;
    events.push_back(queueFull("NF.LOCAL"));
    return events;
  }());
  ASSERT_EQ(bed_.testSwitch({"csvfail", "2035"}), 0);
  // The count is ignored; the call only empties the history, so that the later count starts from
  // nothing.
  logged("ZVXMI");
  // Each cycle finds room in NF.LOCAL and sends the command. The rejection keeps the event open,
  // so the second cycle sends it again.
  processor_->ProcessQNotFullEvents();
  processor_->ProcessQNotFullEvents();
  EXPECT_EQ(processor_->GetCurEventCount(), 1);
  EXPECT_EQ(logged("ZVXMI109E"), 2) << "one rejected command in each cycle";
  ASSERT_EQ(bed_.testSwitch({"csvfail", "0"}), 0);
  processor_->ProcessQNotFullEvents();
  EXPECT_EQ(processor_->GetCurEventCount(), 0);
}

// NF.GONE is never defined, so it counts as not full and the command is sent. This rejection
// closes the event, unlike the one in the test before, and the second cycle has nothing left to
// send.
TEST_F(NotFullTest, ADeletedQueueIsClosedAfterOneRejectedCommand) {
  pass([] {
    std::vector<std::unique_ptr<PCFMessage>> events;
    events.push_back(queueFull("NF.GONE"));
    return events;
  }());
  logged("ZVXMI");
  processor_->ProcessQNotFullEvents();
  EXPECT_EQ(processor_->GetCurEventCount(), 0);
  EXPECT_EQ(logged("ZVXMI109E"), 1);
  processor_->ProcessQNotFullEvents();
  EXPECT_EQ(logged("ZVXMI109E"), 0) << "nothing is sent again";
}

}  // namespace
}  // namespace zvx
