// The pushed-event dispatcher: the rows it makes of event messages, its
// delivery states on the scaled clock, its waiting list and the event log.
#include "zvx/streams/pure_events.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "clock/clock.h"
#include "zvx/streams/history_files.h"
#include "zvx/streams/testing/event_test_support.h"
#include "zvx/streams/testing/history_test_bed.h"
#include "zvx_qmeventp.h"

namespace zvx {
namespace {

using testing::AddString;
using testing::EventHeader;
using testing::Field;
using testing::NewEvent;
using testing::Padded;
using testing::PushedRows;
using testing::SituationRequest;

const char* kQM = "QM1";
const char* kHost = "host1";

// Gives each test a fresh dispatcher in the connected state with its event log in the test bed's
// directory. The dispatcher is also reachable through the global pointer, as in the agent, so code
// outside the fixture such as a situation request can find it.
class PureEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fixes the time zone, so that time stamps don't depend on the machine the test runs on.
    setenv("TZ", "UTC", 1);
    tzset();
    // The last argument 0 keeps a scale already set in the environment. With 0.01 the 120-second
    // wait takes 1.2 seconds of real time.
    setenv("AGF_TIME_SCALE", "0.01", 0);
    // Set before the dispatcher is made, so that it meets the test directory from the start.
    bed_.config().EventLogDir = bed_.dir();
    VXAGF_Initialized = 1;
    events_ = std::make_unique<ZVX_PureEvents>();
    pZVX_PureEvents = events_.get();
  }
  void TearDown() override {
    // Cleared before the object is deleted, so the global never points to a dead dispatcher.
    pZVX_PureEvents = nullptr;
    events_.reset();
    VXAGF_Initialized = 0;
  }

  // A queue-full event of the monitored queue manager.
  void raise(const char* queue = "Q1") {
    auto event = NewEvent({});
    // Names the monitored queue manager itself as origin, so the event counts as local.
    AddString(*event, 2015, kQM, 48);
    AddString(*event, 2016, queue, 48);
    events_->ProcessEvent(event.get(), kQM, kHost, 13);
  }

  struct Rows {
    zvx_qmeventp_data_t row;
    zvx_qmeventh_data_t record;
  };
  // Runs ParsePCF alone, without the delivery states or the event log. It supplies the two columns
  // that ParsePCF reads instead of filling.
  Rows parse(PCFMessage& event) {
    Rows rows;
    // Zeroed, so that a column left unset shows up as NULs and fails a comparison with
    // blank-padded text.
    std::memset(&rows, 0, sizeof rows);
    // Padded to the full 48 bytes because ParsePCF compares the complete fields to tell a local
    // event from a remote one.
    std::memcpy(rows.row.qmname, Padded(kQM, 48).data(), 48);
    std::memcpy(rows.row.host_name, Padded(kHost, 48).data(), 48);
    events_->ParsePCF(&event, &rows.row, &rows.record);
    return rows;
  }

  // One scaled second longer than the dispatcher's wait, so the deadline has surely come.
  static void waitForDeadline() { BSS1_Sleep(121); }

  // Declared before the dispatcher and therefore destroyed after it.
  testing::HistoryTestBed bed_;
  std::unique_ptr<ZVX_PureEvents> events_;
};

struct Parameter {
  long id;
  std::string text;  // a string parameter, blank padded to 48, unless value is used
  int value = 0;
  bool integer = false;
};
Parameter S(long id, const std::string& text) { return {id, text}; }
Parameter I(long id, int value) { return {id, "", value, true}; }

// One event and the columns expected from it. The strings are written unpadded and padded when
// compared.
struct ParseCase {
  const char* name;
  EventHeader header;
  std::vector<Parameter> parameters;
  std::string resource;  // ev_resrc, padded to 48
  std::string origin;    // orig_qmgr
  std::string host;      // orig_host
  int qualifier;
  int applType;
  std::string applName;  // padded to 28
};

TEST_F(PureEventsTest, ParsePCFFillsBothRows) {
  // 21 characters, longer than both the 9-byte and the 13-byte name buffers, so its end shows what
  // remains after an object name is laid over it: "ER.THAN.NINE" and "HAN.NINE".
  const std::string nine = "NAME.LONGER.THAN.NINE";
  // The cases cover the order rules as well as the values: 2002 and 2016 come in both orders, and
  // the object type comes before its name. Only reason 2368 yields a qualifier from the sequence
  // number, so the structure case with 2367 expects 0. Parameter 3506 of the channel case must
  // leave no trace.
  const ParseCase cases[] = {
      {"queue full", {}, {S(2015, kQM), S(2016, "Q1")}, "Q1", kQM, kHost, 0, -2, ""},
      {"another queue manager", {}, {S(2015, "QM2"), S(2016, "Q1")}, "Q1", "QM2", "REMOTE", 0, -2, ""},
      {"qualifier and application", {.reason = 2035},
       {S(2015, kQM), S(2016, "Q1"), I(1020, 5), I(1, 11), S(3024, "APPL")}, "Q1", kQM, kHost, 5, 11, "APPL"},
      {"2002 then 2016", {.reason = 2224}, {S(2002, "BASE"), S(2016, "Q2")}, "Q2", kQM, kHost, 0, -2, ""},
      {"2016 then 2002", {.reason = 2224}, {S(2016, "Q2"), S(2002, "BASE")}, "Q2", kQM, kHost, 0, -2, ""},
      {"process object", {.reason = 2368}, {I(1016, 3), S(2012, "PROC1"), S(2010, "OTHER")}, "PROC1", kQM, kHost,
       1000001, -2, ""},
      {"storage class object", {.reason = 2368, .sequence = 2}, {I(1016, 4), S(2010, nine), S(2022, "SC1")},
       "SC1      " + nine.substr(9), kQM, kHost, 1000002, -2, ""},
      {"queue-manager object", {.reason = 2368}, {S(3047, "QM9"), I(1016, 5), S(2010, "X")}, "QM9", "QM9", "REMOTE",
       1000001, -2, ""},
      {"structure object", {.reason = 2367}, {I(1016, 10), S(2010, nine), S(2039, "STRUC1")},
       "STRUC1       " + nine.substr(13), kQM, kHost, 0, -2, ""},
      {"channel", {.reason = 2283}, {S(2015, kQM), S(3501, "CH1"), S(3506, "10.0.0.1")}, "CH1", kQM, kHost, 0, -2,
       ""},
  };
  for (const ParseCase& c : cases) {
    auto event = NewEvent(c.header);
    for (const Parameter& p : c.parameters) {
      if (p.integer) {
        event->NewParameter(p.id, static_cast<long>(p.value));
      } else {
        // The application name is padded to its column's 28 bytes, the other strings to 48.
        AddString(*event, p.id, p.text, p.id == 3024 ? 28 : 48);
      }
    }
    const Rows rows = parse(*event);
    const zvx_qmeventp_data_t& r = rows.row;
    EXPECT_EQ(r.event_name, c.header.reason) << c.name;
    EXPECT_EQ(Field(r.ev_resrc, 48), Padded(c.resource, 48)) << c.name;
    EXPECT_EQ(Field(r.orig_qmgr, 48), Padded(c.origin, 48)) << c.name;
    EXPECT_EQ(Field(r.orig_host, 48), Padded(c.host, 48)) << c.name;
    EXPECT_EQ(r.event_qual, c.qualifier) << c.name;
    EXPECT_EQ(r.evap_type, c.applType) << c.name;
    EXPECT_EQ(Field(r.evap_name, 28), Padded(c.applName, 28)) << c.name;
    EXPECT_EQ(Field(r.evdat_time, 16), "1261213102030000") << c.name;
    const zvx_qmeventh_data_t& h = rows.record;
    // From here on the record is checked against the row, not against the table: both must carry
    // the same values.
    EXPECT_EQ(Field(h.ev_resrc, 48), Field(r.ev_resrc, 48)) << c.name;
    EXPECT_EQ(Field(h.orig_qmgr, 48), Field(r.orig_qmgr, 48)) << c.name;
    EXPECT_EQ(Field(h.orig_host, 48), Field(r.orig_host, 48)) << c.name;
    EXPECT_EQ(Field(h.evap_name, 28), Field(r.evap_name, 28)) << c.name;
    EXPECT_EQ(Field(h.evdat_time, 16), Field(r.evdat_time, 16)) << c.name;
    EXPECT_EQ(h.event_name, r.event_name) << c.name;
    EXPECT_EQ(h.evap_type, r.evap_type) << c.name;
    EXPECT_EQ(h.num_parms, r.event_qual) << c.name;
    EXPECT_EQ(h.ev_count, 1) << c.name;
    EXPECT_EQ(h.pcf_length, event->DataLength()) << c.name;
    // Holds for the complete message because each of these events is shorter than the 2048 bytes a
    // record keeps.
    EXPECT_EQ(std::memcmp(h.pcf_parms, event->Address(), event->DataLength()), 0) << c.name;
  }
}

TEST_F(PureEventsTest, ApplicationNameIsNotBlankedFirst) {
  auto event = NewEvent({.reason = 2035});
  AddString(*event, 3024, "LONGAPPNAME");
  // Arrives second and covers just the first 4 of the 11 characters already there.
  AddString(*event, 3050, "ABCD");
  EXPECT_EQ(Field(parse(*event).row.evap_name, 28), Padded("ABCDAPPNAME", 28));
}

TEST_F(PureEventsTest, TopicStringKeepsItsLastCharactersFromABoundary) {
  // Byte 13 (counted from 1) continues the character that byte 12 begins.
  std::string tail;
  // 47 single-byte characters: together with the 11 bytes and the two-byte character in front they
  // make 60. The last 48 bytes then begin in the middle of that character.
  for (int i = 0; i < 47; ++i) tail += static_cast<char>('a' + i % 26);
  const std::string topic = "0123456789A" + std::string("\xC3\xA9") + tail;
  ASSERT_EQ(topic.size(), 60u);
  auto event = NewEvent({.reason = 2295});
  AddString(*event, 2094, topic, 0, 1208);
  // The stray continuation byte is dropped, which leaves 47 bytes and one NUL.
  EXPECT_EQ(Field(parse(*event).row.ev_resrc, 48), tail + std::string(1, '\0'));

  auto empty = NewEvent({.reason = 2295});
  // Sets a resource first; otherwise the blanks could simply be the initial value.
  AddString(*empty, 2016, "Q1", 48);
  AddString(*empty, 2094, "", 0, 1208);
  EXPECT_EQ(Field(parse(*empty).row.ev_resrc, 48), Padded("", 48)) << "an empty topic blanks the resource";
}

TEST_F(PureEventsTest, LongMessageKeepsItsLengthAndFirstBytes) {
  auto event = NewEvent({});
  AddString(*event, 2015, kQM, 48);
  // The lengths add up to 3000: 36 for the message header, 20 + 48 for the first string parameter,
  // 20 for the fixed part of the second and 2876 for its text.
  AddString(*event, 2016, std::string(3000 - 36 - 68 - 20, 'x'));
  ASSERT_EQ(event->DataLength(), 3000);
  const Rows rows = parse(*event);
  EXPECT_EQ(rows.record.pcf_length, 3000);
  // Compares just the 2048 bytes that the record keeps of a longer message.
  EXPECT_EQ(std::memcmp(rows.record.pcf_parms, event->Address(), 2048), 0);
}

TEST_F(PureEventsTest, HeldRowsArePushedInOrderAfterTheDeadline) {
  // The real table is used here, so the test covers the way from the dispatcher through the
  // framework to the open requests.
  ASSERT_TRUE(testing::RegisterEventTable());
  setQMEventPush(zvx_qmeventp_manager::EventArrived);
  events_->SetInitWaitTime(0);  // the agent came online
  SituationRequest situation("EVENT_SIT");
  // Has no situation name: it isn't counted as an instance, yet receives rows once they are
  // pushed.
  SituationRequest plain("");
  ASSERT_NE(situation.request(), nullptr) << situation.error();
  EXPECT_EQ(events_->Instances(), 1) << "only a request with a situation counts";
  raise("Q1");
  raise("Q2");
  raise("Q3");
  EXPECT_EQ(events_->HeldRows(), 3u);
  // The deadline is set but still ahead, so the three rows must stay held although a situation is
  // open.
  EXPECT_EQ(events_->CheckInitWaitTime(), 0);
  EXPECT_EQ(situation.delivered(), 0);
  waitForDeadline();
  ASSERT_EQ(events_->CheckInitWaitTime(), 1);
  // Releases the held rows and, since a situation is open, switches to direct delivery.
  events_->PostInitSignalProcessor();
  EXPECT_EQ(situation.delivered(), 3);
  EXPECT_EQ(plain.delivered(), 3) << "every open request receives the rows";
  EXPECT_EQ(events_->DirectDelivery(), 1);
  raise("Q4");
  EXPECT_EQ(situation.delivered(), 4) << "direct delivery";
  // The push is global state; without this the next test would start with the table's push
  // installed.
  setQMEventPush(nullptr);
}

TEST_F(PureEventsTest, RowsArriveInOrderWithTheirIds) {
  PushedRows pushed;
  // Starts the wait; without a deadline the held rows would not be released.
  events_->SetInitWaitTime(0);
  events_->AddInstance();
  raise("Q1");
  raise("Q2");
  waitForDeadline();
  events_->PostInitSignalProcessor();
  raise("Q3");
  // Ids are given when an event is processed, not when it is pushed, so held and direct rows form
  // one sequence.
  EXPECT_EQ(pushed.ids(), (std::vector<std::string>{"H0000000", "H0000001", "H0000002"}));
  const auto rows = pushed.rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(Field(rows[1].ev_resrc, 48), Padded("Q2", 48));
  EXPECT_EQ(Field(rows[1].qmname, 48), Padded(kQM, 48));
  EXPECT_EQ(Field(rows[1].host_name, 48), Padded(kHost, 48));
}

TEST_F(PureEventsTest, WithoutSituationHeldRowsAreDroppedAndTheDispatcherGoesOff) {
  PushedRows pushed;
  events_->SetInitWaitTime(0);
  raise();
  waitForDeadline();
  // The deadline has come with no situation open, which drops the row and ends the holding.
  events_->PostInitSignalProcessor();
  EXPECT_TRUE(pushed.rows().empty());
  EXPECT_EQ(events_->Signalling(), 0);
  EXPECT_EQ(events_->HeldRows(), 0u);
  raise();
  EXPECT_EQ(events_->HeldRows(), 0u) << "Off: rows are only logged";

  events_->AddInstance();  // a situation starts: holding for the next 120 seconds
  // Only the state is checked here; the new deadline shows further down, where the row is released
  // after another wait.
  EXPECT_EQ(events_->Signalling(), 1);
  raise();
  EXPECT_EQ(events_->HeldRows(), 1u);
  waitForDeadline();
  ASSERT_EQ(events_->CheckInitWaitTime(), 1);
  events_->PostInitSignalProcessor();
  // The dropped event took H0000000 and the one that was only logged H0000001, so the first pushed
  // row bears the third id.
  EXPECT_EQ(pushed.ids(), std::vector<std::string>{"H0000002"});
}

TEST_F(PureEventsTest, TheLastSituationClosingHoldsNewRowsAgain) {
  PushedRows pushed;
  events_->SetInitWaitTime(0);
  // Counted twice: only the step from one instance to none may end direct delivery.
  events_->AddInstance();
  events_->AddInstance();
  waitForDeadline();
  events_->PostInitSignalProcessor();
  events_->RemoveInstance();
  EXPECT_EQ(events_->DirectDelivery(), 1) << "another situation is still open";
  raise();
  // Pushed at once, because one of the two situations is still open.
  EXPECT_EQ(pushed.rows().size(), 1u);
  events_->RemoveInstance();
  EXPECT_EQ(events_->DirectDelivery(), 0);
  raise();
  EXPECT_EQ(events_->HeldRows(), 1u);
  // The old deadline had already passed, so a 0 here proves that closing the last situation set a
  // new one.
  EXPECT_EQ(events_->CheckInitWaitTime(), 0) << "a new deadline 120 seconds ahead";
  waitForDeadline();
  events_->PostInitSignalProcessor();
  // Still the one row from before: the row held since the close was not pushed.
  EXPECT_EQ(pushed.rows().size(), 1u) << "no situation reopened: dropped";
  EXPECT_EQ(events_->Signalling(), 0);
}

TEST_F(PureEventsTest, OfflineClearsTheDeadlineAndKeepsTheRows) {
  PushedRows pushed;
  events_->SetInitWaitTime(0);
  events_->AddInstance();
  raise();
  // Removes the deadline itself, so no amount of waiting makes the rows due.
  events_->UnSetInitWaitTime();  // the agent went offline
  waitForDeadline();
  EXPECT_EQ(events_->CheckInitWaitTime(), 0);
  events_->PostInitSignalProcessor();
  // Neither pushed nor dropped: without a deadline the processor leaves the list alone.
  EXPECT_EQ(events_->HeldRows(), 1u);
  EXPECT_TRUE(pushed.rows().empty());
}

TEST_F(PureEventsTest, TheWaitingListHoldsAtMostAThousandRows) {
  PushedRows pushed;
  events_->SetInitWaitTime(0);
  events_->AddInstance();
  // One more than the list holds: ids H0000000 to H0001000 are made, and the oldest row gives way
  // to the last.
  for (int i = 0; i < 1001; ++i) raise();
  EXPECT_EQ(events_->HeldRows(), 1000u);
  const std::vector<std::string> messages = bed_.takeMessages();
  int full = 0;
  // Adds 1 for each message that starts with the id; rfind with position 0 tests the prefix only.
  for (const std::string& m : messages) full += m.rfind("ZVXMI182I", 0) == 0;
  EXPECT_EQ(full, 1);
  waitForDeadline();
  events_->PostInitSignalProcessor();
  const std::vector<std::string> ids = pushed.ids();
  ASSERT_EQ(ids.size(), 1000u);
  EXPECT_EQ(ids.front(), "H0000001") << "the first event rolled off";
  EXPECT_EQ(ids.back(), "H0001000");
}

TEST_F(PureEventsTest, ARefusedPushIsLogged) {
  // This push answers status 5 to each call but still records the rows it gets.
  PushedRows pushed(5);
  events_->SetInitWaitTime(0);
  events_->AddInstance();
  raise();
  waitForDeadline();
  // Discards what was logged so far, so the comparison below sees only the messages of the two
  // pushes.
  bed_.takeMessages();
  events_->PostInitSignalProcessor();
  // Goes out directly: a refused push does not take the dispatcher back to holding.
  raise();
  const std::vector<std::string> messages = bed_.takeMessages();
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "ZVXMI173E Event arrived from PostInitSignalProcessor, failed with status 5",
                          "ZVXMI173E Event arrived from ProcessEvent, failed with status 5"}));
  // One row for each of the two events; a refused row is neither held again nor pushed a second
  // time.
  EXPECT_EQ(pushed.rows().size(), 2u) << "not retried";
}

TEST_F(PureEventsTest, EveryEventIsLogged) {
  // No deadline or situation is set up, as logging doesn't depend on the delivery state.
  raise("Q1");
  raise("Q2");
  HistoryFiles log("QMEVENTH", HistoryReading{kEventLogRowLength});
  zvx_qmeventh_data_t record;
  std::vector<std::string> ids;
  // A result of 0 means a record was read; the loop ends at the first other answer.
  while (log.GetNextRow(&record) == 0) {
    ids.push_back(Field(record.event_id, 8));
    EXPECT_EQ(record.event_name, 2053);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"H0000000", "H0000001"}));
}

TEST_F(PureEventsTest, EventLogSizeZeroEndsTheLogAtTheFirstEvent) {
  // Changed after the fixture has made the dispatcher, so the zero takes effect when the first
  // event is to be logged.
  bed_.config().EventLogSize = 0;
  PushedRows pushed;
  events_->SetInitWaitTime(0);
  events_->AddInstance();
  waitForDeadline();
  events_->PostInitSignalProcessor();
  raise();
  EXPECT_FALSE(events_->EventLogOpen());
  HistoryFiles log("QMEVENTH", HistoryReading{kEventLogRowLength});
  zvx_qmeventh_data_t record;
  // 1 is the answer when there is no further row, here already at the first read.
  EXPECT_EQ(log.GetNextRow(&record), 1) << "no record written";
  EXPECT_EQ(pushed.rows().size(), 1u) << "delivery unaffected";
}

}  // namespace
}  // namespace zvx
