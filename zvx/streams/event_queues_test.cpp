// The event-queue readers against the stand-in queue manager: reading to the
// end, invalid messages, browsing, open retries, copies and queue statistics.
#include "zvx/streams/event_queues.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "clock/clock.h"
#include "zvx/model/queue_resource.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/vx_message.h"
#include "zvx/streams/testing/event_queue_bed.h"
#include "zvx/streams/testing/event_test_support.h"
#include "zvx/streams/testing/stop_after_get.h"
#include "zvx/streams/testing/unconvertible_message.h"

namespace zvx {
namespace {

using testing::AddString;
using testing::EventHeader;
using testing::EventQueueBed;
using testing::kBedQM;
using testing::kCopyQueue;
using testing::kPerfQueue;

// Saving the context lets a copy carry the original's put time, which EventsAreCopied compares.
constexpr long kRemove = VXOO_INPUT_EXCLUSIVE | VXOO_SAVE_ALL_CONTEXT;
constexpr long kBrowse = VXOO_BROWSE;

MAGFExceptionHandler& errors() { return *MAGFExceptionHandler::Get(); }

// GoogleTest makes a new fixture for each test, so each starts with its own bed_.
class EventQueueTest : public ::testing::Test {
 protected:
  // An event naming the queue, of the monitored queue manager unless another is given.
  void putEvent(const std::string& queue, EventHeader header = {}, const char* qmgr = kBedQM) {
    auto event = testing::NewEvent(header);
    AddString(*event, 2015, qmgr, 48);
    AddString(*event, 2016, queue, 48);
    // Three different values, so that StatisticsEventsUpdateTheirQueue can tell them apart: 5 is
    // the high-water mark, 3 the messages put and 2 those read.
    event->NewParameter(36, 5L);
    event->NewParameter(37, 3L);
    event->NewParameter(38, 2L);
    bed_.put(kPerfQueue, *event);
  }
  // The queue names (parameter 2016) of the cycle's event messages, in order.
  std::vector<std::string> passedOn() {
    std::vector<std::string> names;
    RWTPtrDlist<PCFMessage>& list = bed_.resource().EventMessages.list;
    for (size_t i = 0; i < list.entries(); ++i) {
      char name[49];
      list.at(i)->ResourceName(name, 48);
      PCFMessageIterator found(list.at(i));
      // Reads 48 characters because the tests pad the name to that width. An event without the
      // parameter shows as "?".
      names.push_back(list.at(i)->FindStruc(kPCFString, 2016, &found) ? std::string(found.Strings(), 48) : "?");
      // For a name of blanks alone the search gives npos, and npos + 1 is 0, so the whole string
      // is erased.
      names.back().erase(names.back().find_last_not_of(' ') + 1);
    }
    return names;
  }
  // Counts by browsing, which leaves the messages on the queue.
  size_t onQueue(const char* queue) { return bed_.browse(queue).size(); }
  // Takes the messages logged so far. Tests also call it before the step under test, to drop what
  // the set-up logged.
  std::vector<std::string> messages() { return bed_.history().takeMessages(); }

  EventQueueBed bed_;
};

// The order must survive in the cycle's list, and the dispatcher must hold one row for each of the
// ten events.
TEST_F(EventQueueTest, TenEventsAreReadInOrder) {
  std::vector<std::string> names;
  for (int i = 0; i < 10; ++i) {
    names.push_back("Q" + std::to_string(i));
    putEvent(names.back());
  }
  AGFEventQueue reader(&bed_.connection(), kPerfQueue, nullptr, kRemove);
  ASSERT_TRUE(errors().IsOK());
  EXPECT_EQ(reader.GetEvents(), 1);
  EXPECT_TRUE(errors().IsOK()) << "the end of the queue is cleared";
  EXPECT_EQ(passedOn(), names);
  EXPECT_EQ(pZVX_PureEvents->HeldRows(), 10u);
  EXPECT_EQ(onQueue(kPerfQueue), 0u);
}

TEST_F(EventQueueTest, AnEmptyQueueIsSilent) {
  AGFEventQueue reader(&bed_.connection(), kPerfQueue, nullptr, kRemove);
  messages();
  EXPECT_EQ(reader.GetEvents(), 0);
  EXPECT_TRUE(errors().IsOK());
  EXPECT_TRUE(messages().empty());
}

// The first call passes on A, meets BAD and returns 0, although A was handed on. The second call
// finds only B, as BAD is already off the queue.
TEST_F(EventQueueTest, ANonEventEndsThePassAndTheRestWaits) {
  struct Invalid {
    const char* name;
    EventHeader header;
  };
  // The first is refused for its type. The second has sequence number 2, which GetEvents accepts
  // only with reason 2368.
  const Invalid cases[] = {
      {"command type", {.type = 1}},
      {"second message", {.reason = 2053, .sequence = 2}},
  };
  for (const Invalid& c : cases) {
    // The bed serves both cases, so events left by the first would show up in the second's list.
    bed_.resource().EventMessages.list.clearAndDestroy();
    putEvent("A");
    putEvent("BAD", c.header);
    putEvent("B");
    AGFEventQueue reader(&bed_.connection(), kPerfQueue, nullptr, kRemove);
    messages();
    EXPECT_EQ(reader.GetEvents(), 0) << c.name;
    EXPECT_EQ(passedOn(), std::vector<std::string>{"A"}) << c.name;
    EXPECT_EQ(messages(), std::vector<std::string>{"ZVXMI206W Invalid event message encountered and ignored"})
        << c.name;
    EXPECT_EQ(reader.GetEvents(), 1) << c.name;
    EXPECT_EQ(passedOn(), (std::vector<std::string>{"A", "B"})) << c.name;
  }
}

// An event that gives one parameter twice is passed on like any other.
TEST_F(EventQueueTest, AnEventWithAParameterGivenTwiceIsPassedOn) {
  putEvent("A");
  auto twice = testing::NewEvent({});
  AddString(*twice, 2015, kBedQM, 48);
  AddString(*twice, 2016, "TWICE", 48);
  AddString(*twice, 2016, "OTHER", 48);
  bed_.put(kPerfQueue, *twice);
  putEvent("B");
  AGFEventQueue reader(&bed_.connection(), kPerfQueue, nullptr, kRemove);
  messages();
  EXPECT_EQ(reader.GetEvents(), 1);
  // The search finds the first 2016 of the event, hence "TWICE" and not "OTHER".
  EXPECT_EQ(passedOn(), (std::vector<std::string>{"A", "TWICE", "B"}));
  EXPECT_TRUE(messages().empty());
}

// With no parameter behind the header the message is treated like one of a wrong type: logged,
// dropped and answered with 0.
TEST_F(EventQueueTest, TheHeaderAloneIsNoEvent) {
  auto bare = testing::NewEvent({});
  bed_.put(kPerfQueue, *bare);
  AGFEventQueue reader(&bed_.connection(), kPerfQueue, nullptr, kRemove);
  messages();
  EXPECT_EQ(reader.GetEvents(), 0);
  EXPECT_EQ(messages(), std::vector<std::string>{"ZVXMI206W Invalid event message encountered and ignored"});
}

// Both messages have parameters, so the second meets the length condition that GetEvents sets for
// 2368.
TEST_F(EventQueueTest, TheSecondMessageOfAChangeEventIsPassedOn) {
  putEvent("OBJ", {.reason = 2368, .sequence = 1});
  putEvent("OBJ", {.reason = 2368, .sequence = 2});
  AGFEventQueue reader(&bed_.connection(), kPerfQueue, nullptr, kRemove);
  EXPECT_EQ(reader.GetEvents(), 1);
  EXPECT_EQ(passedOn(), (std::vector<std::string>{"OBJ", "OBJ"}));
}

TEST_F(EventQueueTest, BrowsingReadsEachEventOnce) {
  putEvent("A");
  putEvent("B");
  AGFEventQueue reader(&bed_.connection(), kPerfQueue, nullptr, kBrowse);
  EXPECT_EQ(reader.GetEvents(), 1);
  // The browse position stays behind B between calls, so nothing is read twice, and C is found
  // when it arrives.
  EXPECT_EQ(reader.GetEvents(), 0);
  putEvent("C");
  EXPECT_EQ(reader.GetEvents(), 1);
  EXPECT_EQ(passedOn(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(onQueue(kPerfQueue), 3u) << "the events stay";
}

TEST_F(EventQueueTest, AMissingQueueIsNeverRetried) {
  ASSERT_EQ(bed_.testSwitch({"openfail", "2085", kPerfQueue}), 0);
  AGFEventQueue reader(&bed_.connection(), kPerfQueue, nullptr, kRemove);
  EXPECT_EQ(reader.LastOpenReason(), 2085);
  // The failed open leaves its error registered in the global handler; it is removed so that it
  // cannot affect the calls below.
  errors().Remove();
  // From here an open would succeed, so only the remembered reason 2085 can keep the reader from
  // the waiting event.
  ASSERT_EQ(bed_.testSwitch({"openfail", "0"}), 0);
  putEvent("A");
  BSS1_Sleep(301);
  EXPECT_EQ(reader.GetEvents(), 0);
  BSS1_Sleep(301);
  EXPECT_EQ(reader.GetEvents(), 0);
  EXPECT_EQ(onQueue(kPerfQueue), 1u);
}

// The constructor's open fails and starts the 300 seconds. A call inside them returns 0 without
// trying, and the first call after them opens the queue and reads A.
TEST_F(EventQueueTest, AnExclusiveHolderIsRetriedAfterFiveMinutes) {
  putEvent("A");
  ASSERT_EQ(bed_.testSwitch({"openfail", "2042", kPerfQueue}), 0);
  AGFEventQueue reader(&bed_.connection(), kPerfQueue, nullptr, kRemove);
  EXPECT_EQ(reader.LastOpenReason(), 2042);
  errors().Remove();
  messages();
  EXPECT_EQ(reader.GetEvents(), 0);
  EXPECT_TRUE(messages().empty()) << "no open attempt before 300 seconds";
  ASSERT_EQ(bed_.testSwitch({"openfail", "0"}), 0);
  // One second more than kEventRetrySeconds.
  BSS1_Sleep(301);
  EXPECT_EQ(reader.GetEvents(), 1) << "opened and read in the same call";
  EXPECT_EQ(passedOn(), std::vector<std::string>{"A"});
}

TEST_F(EventQueueTest, EventsAreCopied) {
  putEvent("A");
  putEvent("B");
  // Browsed before the reader runs, because GetEvents takes the originals off the queue.
  const auto originals = bed_.browse(kPerfQueue);
  AGFEventQueue reader(&bed_.connection(), kPerfQueue, kCopyQueue, kRemove);
  EXPECT_EQ(reader.GetEvents(), 1);
  const auto copies = bed_.browse(kCopyQueue);
  ASSERT_EQ(copies.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // Message id, correlation id and put time must be the original's, not new ones made by the
    // put.
    EXPECT_EQ(std::memcmp(copies[i]->MsgId(), originals[i]->MsgId(), 24), 0) << i;
    EXPECT_EQ(std::memcmp(copies[i]->CorrelId(), originals[i]->CorrelId(), 24), 0) << i;
    EXPECT_EQ(std::memcmp(copies[i]->PutTime(), originals[i]->PutTime(), 8), 0) << i;
  }
}

// The first call gets A but cannot copy it, so A is held back and 0 returned. Once 300 seconds are
// over, the pending copy is made and only then is A passed on, with one copy and one row in the
// end.
TEST_F(EventQueueTest, AFailedCopyIsRetriedFiveMinutesLaterAndPassedOnOnce) {
  putEvent("A");
  AGFEventQueue reader(&bed_.connection(), kPerfQueue, kCopyQueue, kRemove);
  ASSERT_EQ(bed_.testSwitch({"putfail", "2053", kCopyQueue}), 0);
  messages();
  EXPECT_EQ(reader.GetEvents(), 0);
  EXPECT_TRUE(errors().IsOK()) << "the copy's error is logged and cleared";
  EXPECT_FALSE(messages().empty());
  EXPECT_EQ(reader.GetEvents(), 0);
  EXPECT_TRUE(messages().empty()) << "within 300 seconds nothing is tried";
  EXPECT_TRUE(passedOn().empty());
  ASSERT_EQ(bed_.testSwitch({"putfail", "0"}), 0);
  BSS1_Sleep(301);
  EXPECT_EQ(reader.GetEvents(), 1);
  EXPECT_EQ(passedOn(), std::vector<std::string>{"A"});
  EXPECT_EQ(onQueue(kCopyQueue), 1u);
  EXPECT_EQ(pZVX_PureEvents->HeldRows(), 1u);
}

// Unlike the end of the queue, a lost connection must still be registered after GetEvents, so that
// the caller sees it.
TEST_F(EventQueueTest, AConnectionLossStaysRegistered) {
  AGFEventQueue reader(&bed_.connection(), kPerfQueue, nullptr, kRemove);
  ASSERT_EQ(bed_.testSwitch({"broken", "on"}), 0);
  EXPECT_EQ(reader.GetEvents(), 0);
  EXPECT_EQ(errors().GetExpType(), ExpShutdown);
  errors().Remove();
}

TEST_F(EventQueueTest, AQuiescingAgentStopsReadingAndHandsNothingOnAgain) {
  putEvent("Q1");
  AGFEventQueue reader(&bed_.connection(), kPerfQueue, nullptr, kRemove);
  ASSERT_EQ(reader.GetEvents(), 1);
  putEvent("Q2");
  // Set between two calls, so the buffer still holds Q1 when the second call starts.
  MAGFExceptionHandler::Get()->SetShutdown();
  // Its gets return without a message while quiescing: the last event read
  // must not be handed on again (before, this pass never ended).
  const int result = reader.GetEvents();
  // The handler outlives this test, so the shutdown is taken back before the checks.
  MAGFExceptionHandler::Get()->InitSignals();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(pZVX_PureEvents->HeldRows(), 1u);
  EXPECT_EQ(onQueue(kPerfQueue), 1u) << "the second event stays for the next start";
  EXPECT_TRUE(errors().IsOK());
}

// A stop signal that comes while an event is got, after it was taken off the
// queue (and copied): the event is passed on, not lost; the next one stays on
// the queue for the next start.
TEST_F(EventQueueTest, AnEventTakenAsAStopComesIsPassedOn) {
  // The cast gives both list elements one type; a bare nullptr next to a string pointer would not
  // compile here.
  for (const char* copy : {static_cast<const char*>(nullptr), kCopyQueue}) {
    SCOPED_TRACE(copy == nullptr ? "no copy queue" : "copy queue");
    putEvent("Q1");
    putEvent("Q2");
    int result = -1;
    {
      // The block destroys the reader, which has the queue open for exclusive input, before the
      // queues are counted and purged.
      testing::StopAfterFirstGet<AGFEventQueue> reader(&bed_.connection(), kPerfQueue, copy, kRemove);
      ASSERT_TRUE(errors().IsOK());
      result = reader.GetEvents();
      EXPECT_EQ(errors().GetExpType(), ExpQuiesce) << "the stop stays registered";
      errors().Remove();
    }
    // The loop tests for a stop only before a get, so Q1 still counts as passed on and the result
    // is 1.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(passedOn(), std::vector<std::string>{"Q1"});
    EXPECT_EQ(onQueue(kPerfQueue), 1u);
    EXPECT_EQ(onQueue(kCopyQueue), copy == nullptr ? 0u : 1u);
    // Empties the list and both queues for the round with the copy queue.
    bed_.resource().EventMessages.list.clearAndDestroy();
    bed_.purge(kPerfQueue);
    bed_.purge(kCopyQueue);
  }
}

TEST_F(EventQueueTest, StatisticsEventsUpdateTheirQueue) {
  auto* queue = new QueueResource("STAT.Q", 1, 1, "", "", &bed_.resource(), 1);
  bed_.resource().Queues.insert(queue);
  // Only this event counts. The second names another queue manager, and the third has a reason
  // outside 2053 and 2224 to 2227.
  putEvent("STAT.Q", {.reason = 2224});
  putEvent("STAT.Q", {.reason = 2224}, "OTHER.QM");
  putEvent("STAT.Q", {.reason = 2282});
  AGFEventQueue reader(&bed_.connection(), kPerfQueue, nullptr, kRemove);
  EXPECT_EQ(reader.GetEvents(), 1);
  EXPECT_EQ(queue->Get_msg_put(), 3) << "once: the other queue manager's and the channel event do not count";
  EXPECT_EQ(queue->Get_msg_read(), 2);
  EXPECT_EQ(queue->Get_hwm_q_depth(), 5);
  EXPECT_EQ(passedOn().size(), 3u) << "all are passed on";
}

TEST_F(EventQueueTest, TheSetReadsEveryQueue) {
  // In the order in which the set builds its readers. Each event carries the name of the queue it
  // lies on, so the list of names shows the order of reading.
  const char* queues[] = {testing::kQmgrQueue, kPerfQueue, testing::kChannelQueue, testing::kLoggerQueue};
  for (const char* queue : queues) {
    auto event = testing::NewEvent({});
    AddString(*event, 2016, queue, 48);
    bed_.put(queue, *event);
  }
  AGFEventQueueSet set(&bed_.connection(), kRemove);
  ASSERT_EQ(set.Readers().size(), 4u);
  set.Collect();
  EXPECT_EQ(passedOn(), (std::vector<std::string>(std::begin(queues), std::end(queues))));
}

}  // namespace
}  // namespace zvx
