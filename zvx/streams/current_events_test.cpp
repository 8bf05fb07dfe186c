// The open-event list: the pairing of opening and closing events, the
// channel-stopped filter, ids, and the duplicate test, over event messages
// built in the test process.
#include "zvx/streams/current_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zvx/access/manager_summary.h"
#include "zvx/model/testing/model_test_support.h"
#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message_queue.h"
#include "zvx/streams/testing/history_test_bed.h"
#include "zvx/streams/testing/event_test_support.h"

namespace zvx {
namespace {

using testing::AddString;
using testing::EventHeader;

// One event message: reason, queue manager, resource (parameter resourceParm),
// connection name, reason qualifier and error id when given.
struct Ev {
  // The only member without a default, so Ev{reason} is a complete event for Q1 on QM1.
  long reason;
  const char* resource = "Q1";
  const char* qmgr = "QM1";
  long resourceParm = 2016;
  // Null leaves the parameter out of the message, while "" still adds one with no name in it; the
  // pairing table has a closing event of each kind.
  const char* connection = nullptr;
  // As with errorId, 0 means that no parameter is added, so a message carrying an explicit zero
  // cannot be built from an Ev.
  long qualifier = 0;
  long errorId = 0;
};

// Equal input gives byte-for-byte equal messages in separate buffers. The duplicate tests depend
// on that, so nothing that varies between calls, such as a clock or a counter, may go into the
// message.
std::unique_ptr<PCFMessage> build(const Ev& ev) {
  EventHeader header;
  header.reason = static_cast<int32_t>(ev.reason);
  auto event = testing::NewEvent(header);
  AddString(*event, 2015, ev.qmgr, 48);
  // Channel names are 20 characters wide in the message, queue names 48.
  AddString(*event, ev.resourceParm, ev.resource, ev.resourceParm == 3501 ? 20 : 48);
  if (ev.connection != nullptr) AddString(*event, 3506, ev.connection, 264);
  if (ev.qualifier != 0) event->NewParameter(1020, ev.qualifier);
  if (ev.errorId != 0) event->NewParameter(1013, ev.errorId);
  return event;
}

// Switches the resource parameter to 3501; without that the name would go out as a queue name
// under 2016.
Ev channel(long reason, const char* name, const char* connection = nullptr, long qualifier = 0, long errorId = 0) {
  Ev ev{reason};
  ev.resource = name;
  ev.resourceParm = 3501;
  ev.connection = connection;
  ev.qualifier = qualifier;
  ev.errorId = errorId;
  return ev;
}

// Keeps the default parameter 2016 and takes a queue manager, so that equal queue names on two
// managers can be told apart.
Ev queue(long reason, const char* name, const char* qmgr = "QM1") {
  Ev ev{reason};
  ev.resource = name;
  ev.qmgr = qmgr;
  return ev;
}

class CurrentEventsTest : public ::testing::Test {
 protected:
  // Connection, queue list and command server are null, which is enough for opening, closing and
  // looking up events. ProcessQNotFullEvents and IsQueueNotFull are not called by the tests on
  // this fixture; a test that needs them must supply real collaborators.
  CurrentEventsTest() : processor_(std::make_unique<CurrentEventProcessor>(nullptr, &messages_, nullptr, &summary_, nullptr)) {}

  // One event pass over the given events.
  void pass(const std::vector<Ev>& events) {
    // The list takes over each message here and frees it in clearAndDestroy below, so the next
    // pass sees only its own events.
    for (const Ev& ev : events) messages_.list.append(build(ev).release());
    processor_->MaintainCurrentEvents();
    messages_.list.clearAndDestroy();
  }
  // The open events as "type/reset/resource[/connection]", oldest first.
  std::vector<std::string> open() const {
    std::vector<std::string> out;
    for (int i = 0; i < processor_->GetCurEventCount(); ++i) {
      const AGFCurEvent* event = processor_->GetCurEvent(i);
      const AGFEventData& data = event->GetEventData();
      std::string text = std::to_string(data.GetEventType()) + "/" + std::to_string(event->GetResetEventType()) + "/" +
                         data.GetResourceName();
      // The manager is written only when it is not QM1, which keeps the usual rows short:
      // "2224/2225/Q1" against "2224/2225/Q1@QM2".
      if (data.GetQManagerName()[0] != '\0' && std::string(data.GetQManagerName()) != "QM1")
        text += std::string("@") + data.GetQManagerName();
      // For a stopped channel this is the connection name, as in "2283/2282/CH1/hostB".
      if (data.GetSubRname()[0] != '\0') text += std::string("/") + data.GetSubRname();
      out.push_back(text);
    }
    return out;
  }

  PCFMessageQueue messages_;
  ZVX_GetManager_Data summary_;
  // Declared last and so destroyed first, because it holds pointers to messages_ and summary_.
  std::unique_ptr<CurrentEventProcessor> processor_;
};

struct PairingCase {
  const char* name;
  std::vector<Ev> events;
  // Compared as a whole vector, so the opening order of the remaining events counts as well as
  // their content.
  std::vector<std::string> open;
};

// An event normally closes those whose reset type equals its own reason, but depth low (2225) also
// closes queue full, whose reset type is 1002053. In that row the six events open five entries;
// 2225 for Q1 on QM1 removes the first and the third, and Q2 and the two QM2 entries stay in their
// old order.
TEST_F(CurrentEventsTest, EventsOpenAndCloseByThePairingTable) {
  const std::vector<PairingCase> cases = {
      {"queue full opens", {queue(2053, "Q1")}, {"2053/1002053/Q1"}},
      {"depth high opens", {queue(2224, "Q1")}, {"2224/2225/Q1"}},
      {"depth low closes high and full of its queue and manager only",
       {queue(2053, "Q1"), queue(2053, "Q2"), queue(2224, "Q1"), queue(2224, "Q1", "QM2"), queue(2053, "Q1", "QM2"),
        queue(2225, "Q1")},
       {"2053/1002053/Q2", "2224/2225/Q1@QM2", "2053/1002053/Q1@QM2"}},
      {"service interval high and OK", {queue(2226, "Q1"), queue(2226, "Q2"), queue(2227, "Q1")}, {"2226/2227/Q2"}},
      {"service OK does not close depth high", {queue(2224, "Q1"), queue(2227, "Q1")}, {"2224/2225/Q1"}},
      {"channel not activated and activated",
       {channel(2296, "CH1"), channel(2296, "CH2"), channel(2295, "CH1")},
       {"2296/2295/CH2"}},
      {"bridge stopped and started", {channel(2126, "BR1"), channel(2125, "BR1")}, {}},
      {"channel started with a connection name closes only that connection",
       {channel(2283, "CH1", "hostA"), channel(2283, "CH1", "hostB"), channel(2283, "CH2", "hostA"),
        channel(2282, "CH1", "hostA")},
       {"2283/2282/CH1/hostB", "2283/2282/CH2/hostA"}},
      {"channel started without a connection name closes every stop of the channel",
       {channel(2283, "CH1", "hostA"), channel(2283, "CH1", "hostB"), channel(2283, "CH2", "hostA"),
        channel(2282, "CH1")},
       {"2283/2282/CH2/hostA"}},
      {"channel started with a blank connection name closes every stop of the channel",
       {channel(2283, "CH1", "hostA"), channel(2282, "CH1", "")},
       {}},
      {"an unknown reason changes nothing", {queue(2053, "Q1"), queue(2035, "Q1")}, {"2053/1002053/Q1"}},
      {"a closing event without its opener changes nothing", {queue(2225, "Q1"), channel(2282, "CH1")}, {}},
      {"the reset type must match", {queue(2053, "Q1"), queue(2227, "Q1")}, {"2053/1002053/Q1"}},
      {"a trailing-blank name still matches", {queue(2224, "Q1"), queue(2225, "Q1  ")}, {}},
  };
  for (const PairingCase& c : cases) {
    // A new processor starts with an empty list, so no row sees events left open by the row
    // before.
    processor_ = std::make_unique<CurrentEventProcessor>(nullptr, &messages_, nullptr, &summary_, nullptr);
    pass(c.events);
    EXPECT_EQ(open(), c.open) << c.name;
  }
}

struct FilterCase {
  const char* name;
  std::vector<Ev> events;
  // The number of events open after the pass, not the number of messages accepted in some later
  // pass.
  int opened;
};

// Both copies of a duplicate arrive in one pass, so the first must already be in the list when the
// second is examined. Qualifier 7 gets past both the duplicate test and the error id test. The
// error id counts by its last four hex digits: 0x20009514 is skipped, while 0x95140000 has the
// same digits in its upper half and opens an event.
TEST_F(CurrentEventsTest, TheChannelStoppedFilterSkipsDuplicatesAndSomeErrors) {
  const std::vector<FilterCase> cases = {
      {"qualifier 7 with a duplicate", {channel(2283, "CH1", "h", 7), channel(2283, "CH1", "h", 7)}, 2},
      {"another qualifier with a duplicate", {channel(2283, "CH1", "h", 6), channel(2283, "CH1", "h", 6)}, 1},
      {"no qualifier with a duplicate", {channel(2283, "CH1", "h"), channel(2283, "CH1", "h")}, 1},
      {"error id ending 9514", {channel(2283, "CH1", "h", 6, 0x20009514)}, 0},
      {"error id ending 9519", {channel(2283, "CH1", "h", 6, 0x00019519)}, 0},
      {"error id ending 9514 stopped by the user", {channel(2283, "CH1", "h", 7, 0x20009514)}, 1},
      {"error id ending 9515", {channel(2283, "CH1", "h", 6, 0x20009515)}, 1},
      {"9514 not at the end", {channel(2283, "CH1", "h", 6, 0x95140000)}, 1},
      {"error id 0", {channel(2283, "CH1", "h", 6, 0)}, 1},
      {"a different message is no duplicate", {channel(2283, "CH1", "h", 6), channel(2283, "CH1", "g", 6)}, 2},
  };
  for (const FilterCase& c : cases) {
    processor_ = std::make_unique<CurrentEventProcessor>(nullptr, &messages_, nullptr, &summary_, nullptr);
    pass(c.events);
    EXPECT_EQ(processor_->GetCurEventCount(), c.opened) << c.name;
  }
}

TEST_F(CurrentEventsTest, IdsCountFromZeroPerProcessor) {
  // Q1's two events take numbers 0 and 1, and depth low closes both, so the event of the second
  // pass gets number 2 although the list was empty.
  pass({queue(2053, "Q1"), queue(2224, "Q1"), queue(2225, "Q1")});
  pass({queue(2053, "Q2")});
  // Stops the test here on a wrong count, since the next lines use the event without a null check.
  ASSERT_EQ(processor_->GetCurEventCount(), 1);
  EXPECT_STREQ(processor_->GetCurEvent(0)->GetID(), "C0000002") << "closed events keep their numbers";
  // A trailing blank in the id asked for does not count as a difference.
  EXPECT_EQ(processor_->GetCurEvent(0)->IsEventID("C0000002 "), 1);
  EXPECT_EQ(processor_->GetCurEvent(0)->IsEventID("C0000001"), 0);
  EXPECT_EQ(processor_->GetCurEvent(1), nullptr);
  EXPECT_EQ(processor_->GetCurEvent(-1), nullptr);

  // The counter belongs to the processor, so numbering starts again at 0 with a new one.
  processor_ = std::make_unique<CurrentEventProcessor>(nullptr, &messages_, nullptr, &summary_, nullptr);
  pass({queue(2053, "Q1"), queue(2053, "Q2")});
  EXPECT_STREQ(processor_->GetCurEvent(0)->GetID(), "C0000000");
  EXPECT_STREQ(processor_->GetCurEvent(1)->GetID(), "C0000001");
}

TEST_F(CurrentEventsTest, AnOpenEventKeepsAByteCopyOfItsMessage) {
  // A second message built from the same input stands in for the one that pass() destroys, and
  // serves as the reference for the comparison.
  auto message = build(queue(2053, "Q1"));
  pass({queue(2053, "Q1")});
  ASSERT_EQ(processor_->GetCurEventCount(), 1);
  const PCFMessage* copy = processor_->GetCurEvent(0)->GetPCFRef();
  // The lengths must agree before memcmp reads that many bytes from both messages.
  ASSERT_EQ(copy->DataLength(), message->DataLength());
  EXPECT_EQ(std::memcmp(copy->Address(), message->Address(), static_cast<size_t>(message->DataLength())), 0);
  // Read as exactly 8 characters, the width of the date field in a message descriptor, which has
  // no terminating NUL.
  EXPECT_EQ(std::string(const_cast<PCFMessage*>(copy)->PutDate(), 8), "20261213");
  // This message was never in the list, so a match shows that contents are compared and not
  // addresses.
  EXPECT_EQ(processor_->IsEventQueued(message.get()), 1);
  auto other = build(queue(2053, "Q2"));
  EXPECT_EQ(processor_->IsEventQueued(other.get()), 0);
}

TEST_F(CurrentEventsTest, DeleteCurrentEventClosesEveryMatchThroughTheWholeList) {
  // The matches sit at positions 0, 2 and 3. The two neighbours at the end would expose a loop
  // that steps forward after erasing and so passes over the next entry.
  pass({queue(2053, "Q1"), queue(2053, "Q2"), queue(2053, "Q1"), queue(2053, "Q1")});
  auto closing = build(queue(1002053, "Q1"));
  // The closing event is handed over directly and never enters the list; its queue and manager
  // names select what is closed.
  processor_->DeleteCurrentEvent(kQueueNotFullReason, AGFEventData(closing.get()));
  EXPECT_EQ(open(), std::vector<std::string>{"2053/1002053/Q2"});
}

struct ReplyCase {
  const char* name;
  int32_t compCode;
  int32_t reason;
  // Three events are opened, two of them for Q1: 1 means that only Q2 is left, 3 that nothing was
  // closed.
  int stillOpen;
  bool logged;
};

// One reply to the re-enabling command closes every queue-full event of its
// queue; a rejected one keeps them, unless the queue no longer exists.
TEST_F(CurrentEventsTest, TheReplyToTheReenablingCommandClosesTheQueueFullEvents) {
  testing::HistoryTestBed history;
  const ReplyCase cases[] = {
      {"good reply", 0, 0, 1, false},
      {"rejected", 2, 2035, 3, true},
      {"queue no longer exists", 2, 2085, 1, true},
  };
  for (const ReplyCase& c : cases) {
    processor_ = std::make_unique<CurrentEventProcessor>(nullptr, &messages_, nullptr, &summary_, nullptr);
    pass({queue(2053, "Q1"), queue(2053, "Q2"), queue(2053, "Q1")});
    // Empties the captured log, so that the search below sees only what handling the reply wrote.
    history.takeMessages();
    auto notFull = build(queue(kQueueNotFullReason, "Q1"));
    AlterQMaxDepthEvent command("Q1", notFull.get(), processor_.get(), 60);
    auto reply = testing::NewReply({.command = 8, .compCode = c.compCode, .reason = c.reason});
    // The reply carries the command's own request id, so it arrives as the answer to this command.
    auto received = testing::Received(*reply, command.RequestId(), "VXADMIN ");
    // Process returns 1 for a rejected reply too, so the outcome shows only in the open events and
    // the log.
    EXPECT_EQ(command.Process(*received), 1) << c.name;
    EXPECT_EQ(processor_->GetCurEventCount(), c.stillOpen) << c.name;
    const std::vector<std::string> logged = history.takeMessages();
    const bool found = std::any_of(logged.begin(), logged.end(),
                                   [](const std::string& line) { return line.find("ZVXMI109E") != std::string::npos; });
    EXPECT_EQ(found, c.logged) << c.name;
  }
}

TEST_F(CurrentEventsTest, TheReenablingCommandNamesTheQueue) {
  auto notFull = build(queue(kQueueNotFullReason, "APP.Q"));
  AlterQMaxDepthEvent command("APP.Q", notFull.get(), processor_.get(), 60);
  // The caller owns the message that PCFCommand returns.
  std::unique_ptr<PCFMessage> pcf(command.PCFCommand());
  ASSERT_NE(pcf, nullptr);
  EXPECT_EQ(pcf->Command(), 8);
  // Exactly the three parameters looked up below; a change command alters the attributes it names,
  // so an extra one would alter the queue further.
  EXPECT_EQ(pcf->NumberParameters(), 3);
  PCFMessageIterator found(pcf.get());
  ASSERT_TRUE(pcf->FindStruc(kPCFString, 2016, &found));
  // The string has a counted length that may include padding, so only the first five characters
  // are compared.
  EXPECT_EQ(std::string(found.Strings(), static_cast<size_t>(found.StringLength())).substr(0, 5), "APP.Q");
  ASSERT_TRUE(pcf->FindStruc(kPCFInteger, 20, &found));
  EXPECT_EQ(found.Value(), 1);
  ASSERT_TRUE(pcf->FindStruc(kPCFInteger, 42, &found));
  EXPECT_EQ(found.Value(), 1);
}

}  // namespace
}  // namespace zvx
