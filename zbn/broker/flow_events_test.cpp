// The flow-event sub-collector: the order in which a read's records are
// signalled, the columns of the rows, the grace period for an empty shared
// memory and its re-arming by broker events, overrunning passes, clean-up
// while the thread sleeps, and events written into a real segment by a
// monitoring node in another process, pushed and retained.
#include "zbn/broker/flow_events.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clock/clock.h"
#include "rw/rwtime.h"
#include "vx/vxc.h"
#include "zbn/broker/testing/known_broker_collector.h"
#include "zbn/runtime/testing/message_capture.h"
#include "zbn/model/testing/model_root.h"

// Handed to posix_spawn in runWriter, so the writer process inherits the AGF_TIME_SCALE set below
// and runs on the same clock scale.
extern char** environ;

namespace zbn {
namespace {

// This program's clock: a 300-second grace period lasts 3 seconds.
const bool kClockSet = [] { return setenv("AGF_TIME_SCALE", "0.01", 1) == 0; }();

// Measured on the steady clock, which the scale does not touch: 30 real seconds are 3000 on the
// scaled clock, ample for a grace period of 300.
constexpr auto kRealWait = std::chrono::seconds(30);

class TestBrokerCollector : public testing::KnownBrokerCollector {
 public:
  TestBrokerCollector(char* name, int flowEventInterval)
      : KnownBrokerCollector(name, name, 1, nullptr, flowEventInterval, 60, 10, 20) {}
};

// Counts its passes and can hold one, or make it last, for the tests.
class ObservedFlowEvents : public ZBN_MFlow_Events {
 public:
  using ZBN_MFlow_Events::ZBN_MFlow_Events;
  // Runs on the sub-collector's thread and is read without a lock, so it has to be set before
  // initialize starts that thread.
  std::function<void(unsigned long)> beforePass;
  // Raised after the real pass returns, so a value of n means that n passes are complete, with
  // their messages logged and their rows kept.
  std::atomic<int> passes{0};

 protected:
  void readPass(unsigned long now, zbn_zbntflev_data_t* row) override {
    if (beforePass) beforePass(now);
    ZBN_MFlow_Events::readPass(now, row);
    ++passes;
  }
};

// Polls every 5 milliseconds and returns as soon as the condition holds. The condition is tested
// before the deadline, so one that is already true succeeds without a sleep.
bool waitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kRealWait;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The same clock that run reads, so values from here can be compared with the time passed to
// readPass.
unsigned long clockSeconds() { return RWTime::now().seconds(); }

// Takes the full width, padding included, because the columns carry no terminator.
std::string column(const char* field, size_t width) { return std::string(field, width); }

// Walks the ring with a cursor local to the call, starting from -1, until the collector returns 0.
// Each call therefore begins at the first row again, which lets the tests poll the row count.
std::vector<zbn_zbntflev_data_t> retainedRows(ZBN_Broker_Collector& collector) {
  std::vector<zbn_zbntflev_data_t> rows;
  zbn_zbntflev_data_t row;
  int first = -1;
  int current = 0;
  while (collector.getNextFlowEvent(&row, &first, &current) != 0) rows.push_back(row);
  return rows;
}

// Picks out one message by its ID. The number given to logMessage is part of it: 85 appears as
// ZBNA085W, 122 as ZBNA122E and 123 as ZBNA123W.
std::vector<testing::LoggedMessage> messagesWithId(const testing::MessageCapture& capture, const std::string& id) {
  std::vector<testing::LoggedMessage> found;
  for (const testing::LoggedMessage& message : capture.messages()) {
    if (message.id == id) found.push_back(message);
  }
  return found;
}

// An event record as getEvents joins it, with the given event time.
struct EventValues {
  // Left at 0 for a record without an event time, for which the column is expected to be sixteen
  // zeros.
  uint32_t time = 0;
  int thread = 0;
  std::string putApplName;
  std::string putDate;
  std::string putTime;
};

// Joins a template, which carries the names and the message text, with data that carries the
// descriptor, thread and time. The fixed parts are the same for each record, so the tests vary
// only what EventValues holds.
std::unique_ptr<ZBN_EVIR> eventRecord(const EventValues& values) {
  ZBN_String group("EG1");
  ZBN_String flow("FLOW1");
  ZBN_String node("Compute1");
  ZBN_String message("Exception caught");
  ZBN_EVTR eventTemplate(&group, &flow, &node, ZBN_NT_OTHER, &message);
  VXMD descriptor{};
  // Gives recognisable bytes: the message ID runs from 00 to 17 hexadecimal, and the correlation
  // ID from F0 to FF and then from F0 to F7.
  for (int i = 0; i < 24; ++i) {
    descriptor.MsgId[i] = static_cast<unsigned char>(i);
    descriptor.CorrelId[i] = static_cast<unsigned char>(0xF0 + (i % 16));
  }
  descriptor.PutApplType = 6;
  // Copies at most the width of the field and leaves the rest zero from the initialisation. A
  // value that fills its field has no terminator, which is the case terminatedCopy is there for.
  std::memcpy(descriptor.PutApplName, values.putApplName.data(), std::min<size_t>(values.putApplName.size(), 28));
  std::memcpy(descriptor.PutDate, values.putDate.data(), std::min<size_t>(values.putDate.size(), 8));
  std::memcpy(descriptor.PutTime, values.putTime.data(), std::min<size_t>(values.putTime.size(), 8));
  ZBN_EVDR data(&descriptor, values.thread);
  // The event time as the plug-in stamped it: rewritten in the record's bytes.
  std::vector<unsigned char> bytes(static_cast<size_t>(data.size()));
  data.put(bytes.data());
  // The qualified call writes only the base part and returns the position after it, where the
  // event time is the first field. The bytes are then read back into a second record that has the
  // wanted time.
  unsigned char* fields = static_cast<unsigned char*>(data.ZBN_Record::put(bytes.data()));
  std::memcpy(fields, &values.time, sizeof values.time);
  ZBN_EVDR timed;
  timed.get(bytes.data(), bytes.data() + bytes.size());
  return std::make_unique<ZBN_EVIR>(&eventTemplate, &timed);
}

class FlowEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without the scale the waits of these tests would run in real time, a grace period lasting
    // 300 seconds, so a failed setenv stops each test here.
    ASSERT_TRUE(kClockSet);
    testing::ModelRoot::get();
  }
  testing::MessageCapture capture_;
  // A writable array, because the collector's constructor takes a char pointer.
  char name_[8] = "BRK1";
};

// Calls processEventSample directly, without a thread, and reads the order of signalling back from
// the collector's ring.
TEST_F(FlowEvents, RecordsAreSignalledInEventTimeOrder) {
  struct Case {
    const char* name;
    std::vector<uint32_t> stored;
    std::vector<uint32_t> signalled;
  } cases[] = {
      {"wrapped after three", {100, 105, 110, 50, 60}, {50, 60, 100, 105, 110}},
      {"wrapped after one", {100, 90, 95}, {90, 95, 100}},
      {"in order", {10, 20, 30}, {10, 20, 30}},
      {"equal times never split", {70, 70, 70}, {70, 70, 70}},
      {"equal then lower", {70, 70, 40}, {40, 70, 70}},
      {"only the first drop splits", {50, 60, 10, 20, 5}, {10, 20, 5, 50, 60}},
  };
  for (const Case& c : cases) {
    TestBrokerCollector collector(name_, 15);
    ZBN_MFlow_Events events(&collector);
    ZBN_Ordered_Record_Set set;
    std::vector<std::unique_ptr<ZBN_EVIR>> records;
    for (size_t i = 0; i < c.stored.size(); ++i) {
      // The index travels as the thread number, so a retained row can be traced back to its record
      // even where two records have equal times.
      records.push_back(eventRecord({c.stored[i], static_cast<int>(i), "", "", ""}));
      set.insert(records.back().get());
    }
    zbn_zbntflev_data_t row;
    std::memset(&row, ' ', sizeof row);
    events.processEventSample(&set, &row);
    std::vector<uint32_t> order;
    for (const zbn_zbntflev_data_t& retained : retainedRows(collector)) order.push_back(c.stored[retained.thread]);
    EXPECT_EQ(order, c.signalled) << c.name;
    // Empties the set without deleting the records, which belong to the unique pointers in
    // records; destroying them here would free them twice.
    set.clear();
  }
}

TEST_F(FlowEvents, AnEmptyReadSignalsNothing) {
  TestBrokerCollector collector(name_, 15);
  ZBN_MFlow_Events events(&collector);
  ZBN_Ordered_Record_Set set;
  zbn_zbntflev_data_t row;
  // The row is left uninitialised on purpose of the call's contract: a set without entries returns
  // before the row is touched.
  events.processEventSample(&set, &row);
  EXPECT_TRUE(retainedRows(collector).empty());
}

// Builds the expected 16-character stamp from a UTC moment, in the local zone of the machine, so
// the test holds in whatever zone it runs. The year is counted from 1900: in a UTC zone 14
// December 2026 12:34:56 gives 1261214123456000.
std::string localStamp(int year, int month, int day, int hour, int minute, int second) {
  struct tm utc {};
  utc.tm_year = year - 1900;
  utc.tm_mon = month - 1;
  utc.tm_mday = day;
  utc.tm_hour = hour;
  utc.tm_min = minute;
  utc.tm_sec = second;
  const time_t moment = timegm(&utc);
  struct tm local {};
  localtime_r(&moment, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%03d%02d%02d%02d%02d%02d000", local.tm_year, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

TEST_F(FlowEvents, RowColumnsComeFromTheRecordAndItsTemplate) {
  const uint32_t eventTime = 2177452800u + 86400u;  // 2 January 1970 00:00 UTC on the 1901 scale
  struct Case {
    const char* name;
    EventValues values;
    std::string flevTime;
    std::string putTime;
    std::string putAppl;
  } cases[] = {
      {"all fields",
       {eventTime, 7, "payroll", "20261214", "12345678"},
       localStamp(1970, 1, 2, 0, 0, 0),
       localStamp(2026, 12, 14, 12, 34, 56),
       "payroll" + std::string(21, ' ')},
      {"no put application", {eventTime, 8, "", "20261214", "12345678"}, localStamp(1970, 1, 2, 0, 0, 0),
       localStamp(2026, 12, 14, 12, 34, 56), std::string(28, ' ')},
      {"no put date", {eventTime, 9, "x", "", "12345678"}, localStamp(1970, 1, 2, 0, 0, 0), std::string(16, '0'),
       "x" + std::string(27, ' ')},
      {"no put time", {eventTime, 9, "x", "20261214", ""}, localStamp(1970, 1, 2, 0, 0, 0), std::string(16, '0'),
       "x" + std::string(27, ' ')},
      {"no event time", {0, 10, "x", "20261214", "12345678"}, std::string(16, '0'),
       localStamp(2026, 12, 14, 12, 34, 56), "x" + std::string(27, ' ')},
  };
  for (const Case& c : cases) {
    TestBrokerCollector collector(name_, 15);
    ZBN_MFlow_Events events(&collector);
    zbn_zbntflev_data_t row;
    // Filled with a letter instead of blanks, so that a column left unwritten or not padded to its
    // width shows up in the comparisons below.
    std::memset(&row, 'Z', sizeof row);
    auto record = eventRecord(c.values);
    events.signalEvent(record.get(), &row);
    const std::vector<zbn_zbntflev_data_t> rows = retainedRows(collector);
    ASSERT_EQ(rows.size(), 1u) << c.name;
    const zbn_zbntflev_data_t& kept = rows[0];
    EXPECT_EQ(column(kept.flev_dttm, 16), c.flevTime) << c.name;
    EXPECT_EQ(column(kept.put_dttm, 16), c.putTime) << c.name;
    EXPECT_EQ(column(kept.put_appl, 28), c.putAppl) << c.name;
    // 24 bytes become 48 hexadecimal digits in upper case, which fill the column exactly.
    EXPECT_EQ(column(kept.message_id, 48), "000102030405060708090A0B0C0D0E0F1011121314151617") << c.name;
    EXPECT_EQ(column(kept.correl_id, 48), "F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFFF0F1F2F3F4F5F6F7") << c.name;
    EXPECT_EQ(column(kept.flev_msg, 256), "Exception caught" + std::string(240, ' ')) << c.name;
    EXPECT_EQ(column(kept.uflev_msg, 16), "Exception caught") << c.name;
    EXPECT_EQ(column(kept.exec_group, 256), "EG1" + std::string(253, ' ')) << c.name;
    EXPECT_EQ(column(kept.umsg_flow, 5), "FLOW1") << c.name;
    EXPECT_EQ(column(kept.node_label, 8), "Compute1") << c.name;
    EXPECT_EQ(column(kept.unode_labl, 8), "Compute1") << c.name;
    EXPECT_EQ(kept.node_type, ZBN_NT_OTHER) << c.name;
    EXPECT_EQ(kept.thread, c.values.thread) << c.name;
    EXPECT_EQ(kept.put_atype, 6) << c.name;
    EXPECT_EQ(column(kept.broker, 4), "ZZZZ") << "the fixed columns are the thread's: " << c.name;
  }
}

TEST_F(FlowEvents, APassLongerThanTheIntervalIsReported) {
  TestBrokerCollector collector(name_, 15);
  ObservedFlowEvents events(&collector);
  std::atomic<bool> once{false};
  std::atomic<unsigned long> passStart{0};
  std::atomic<unsigned long> passEnd{0};
  events.beforePass = [&](unsigned long start) {
    // Only the first pass is held; the later ones run at their normal speed, so the thread can go
    // on to its second pass.
    if (once.exchange(true)) return;
    passStart = start;
    while (clockSeconds() < start + 20) agf::sleepFor(std::chrono::milliseconds(20));
    passEnd = clockSeconds();
  };
  ASSERT_EQ(events.initialize(), 0);
  ASSERT_TRUE(capture_.waitForMessages(1));
  ASSERT_TRUE(waitUntil([&] { return events.passes.load() >= 2; })) << "the next pass starts at once";
  events.cleanup();
  const auto overruns = messagesWithId(capture_, "ZBNA085W");
  ASSERT_GE(overruns.size(), 1u);
  // "BRK1 15 N": N is 5 on an idle machine; the thread reads the clock a
  // little after the pass, never before its end.
  const std::string& text = overruns[0].text;
  const size_t at = text.find("BRK1 15 ");
  ASSERT_NE(at, std::string::npos) << text;
  // The 8 skipped characters are the broker name, the interval and the blanks after them; what
  // follows is the lateness.
  const unsigned long late = std::stoul(text.substr(at + 8));
  EXPECT_GE(late, 5u) << text;
  // A loaded machine can stretch the pass, so the bound follows the measured length. If the pass
  // ended 27 seconds after its start, at least 12 must be reported.
  EXPECT_GE(late, passEnd.load() - passStart.load() - 15) << text;
}

// The stop wakes the thread: it does not wait out an interval of a day (864
// seconds of real time here).
TEST_F(FlowEvents, CleanupWhileTheThreadSleepsEndsItAtOnceAndTheDestructorWaits) {
  TestBrokerCollector collector(name_, 86400);
  // On the heap, so that the test chooses when the destructor runs and can look at the thread's
  // state before it.
  auto* events = new ObservedFlowEvents(&collector);
  ASSERT_EQ(events->initialize(), 0);
  // One finished pass puts the thread in its wait or just ahead of it; both cases must end at
  // once.
  ASSERT_TRUE(waitUntil([&] { return events->passes.load() == 1; }));
  events->cleanup();
  // Checked before the delete, because the destructor would wait for the thread anyway and hide a
  // stop that did not wake it.
  EXPECT_TRUE(waitUntil([&] { return events->ZBN_Thread::getStatus() == ZBN_Thread::kNotRunning; }))
      << "the thread still waits out its interval";
  delete events;  // waits for the thread
  // An overrun is the only message tolerated; an ordinary stop logs nothing.
  EXPECT_EQ(capture_.messages().size(), messagesWithId(capture_, "ZBNA085W").size());
}

TEST_F(FlowEvents, NoThreadStartsAfterCleanupAndNoneIsWaitedFor) {
  TestBrokerCollector collector(name_, 15);
  auto* events = new ObservedFlowEvents(&collector);
  // Comes before initialize here, so cleanedUp_ is already set when the start is attempted.
  // initialize still returns 0, since no thread is not an error of construction.
  events->cleanup();
  EXPECT_EQ(events->initialize(), 0);
  delete events;
  SUCCEED() << "nothing started, nothing waited for";
  // Neither initialised nor cleaned up: started_ is false, and the delete must return without
  // waiting.
  auto* never = new ZBN_MFlow_Events(&collector);
  delete never;
}

TEST_F(FlowEvents, ABrokerNeverActiveIsNeverRead) {
  TestBrokerCollector collector(name_, 15);
  collector.active = 0;
  // A UUID is present, so the missing attachment can only come from the broker being inactive.
  collector.uuid = "11111111-2222-3333-4444-000000000001";
  collector.refresh();
  ObservedFlowEvents events(&collector);
  ASSERT_EQ(events.initialize(), 0);
  // Four intervals of 15 seconds on the scaled clock, about 0.6 seconds of real time, in which run
  // would have made several passes.
  agf::sleepFor(std::chrono::seconds(60));
  events.cleanup();
  EXPECT_EQ(events.passes.load(), 0);
  EXPECT_EQ(events.isAttached(), 0);
}

// Builds a blank-padded row with an unterminated type, the form in which processEvent has to
// recognise it.
zbn_zbntbrev_data_t brokerEventRow(const char* type, int desc1) {
  zbn_zbntbrev_data_t row;
  std::memset(&row, ' ', sizeof row);
  std::memcpy(row.brev_type, type, std::strlen(type));
  row.brev_desc1 = desc1;
  return row;
}

TEST_F(FlowEvents, AnEmptySharedMemoryIsGivenUpAfterTheGracePeriodUntilReArmed) {
  TestBrokerCollector collector(name_, 15);
  collector.uuid = "11111111-2222-3333-4444-000000000002";
  collector.refresh();
  ObservedFlowEvents events(&collector);
  ASSERT_EQ(events.initialize(), 0);
  ASSERT_TRUE(capture_.waitForMessages(1));
  // The attempts find an empty area until a pass more than 300 seconds after the start of the
  // grace ends it; the attempt after that one logs the warning and gives up.
  ASSERT_TRUE(waitUntil([&] { return events.hasGivenUp() == 1; }));
  const int passesWhenGivenUp = events.passes.load();
  // Three more passes go by while given up, which would have shown as further warnings if attach
  // were still being called.
  ASSERT_TRUE(waitUntil([&] { return events.passes.load() >= passesWhenGivenUp + 3; }));
  std::vector<testing::LoggedMessage> warnings = messagesWithId(capture_, "ZBNA123W");
  ASSERT_EQ(warnings.size(), 1u) << "once, then no further attempts";
  EXPECT_NE(warnings[0].text.find("BRK1 9504"), std::string::npos) << warnings[0].text;
  // Only passes that a loaded machine made longer than the interval may add a message.
  EXPECT_EQ(capture_.messages().size(), 1u + messagesWithId(capture_, "ZBNA085W").size());

  struct Case {
    const char* name;
    const char* type;
    int desc1;
    int retained;
    bool reArms;
  } cases[] = {
      {"retained status of the broker", "Status", 2, 1, false},
      {"status of an execution group", "Status", 1, 0, false},
      {"another event", "Deployment", 2, 0, false},
      {"retained configuration", "Configuration", 0, 1, true},
      {"live status of the broker", "Status", 2, 0, true},
  };
  // The rows that must not re-arm come first, while the sub-collector is still given up. Each
  // re-arming row waits for the next giving up, so the following row starts from the same state.
  for (const Case& c : cases) {
    zbn_zbntbrev_data_t row = brokerEventRow(c.type, c.desc1);
    events.processEvent(&row, nullptr, nullptr, c.retained);
    EXPECT_EQ(events.hasGivenUp(), c.reArms ? 0 : 1) << c.name;
    EXPECT_EQ(events.isInGracePeriod(), c.reArms ? 1 : 0) << c.name;
    if (c.reArms) {
      // Attempts start again: a new grace period, then a second warning.
      ASSERT_TRUE(waitUntil([&] { return events.hasGivenUp() == 1; })) << c.name;
    }
  }
  events.cleanup();
  // The first warning and one for each of the two rows that re-arm.
  EXPECT_EQ(messagesWithId(capture_, "ZBNA123W").size(), 3u);
}

// Shared memory that cannot be used (here a key file of another user) is
// tried again, and logged, at every reading pass that meets it.
TEST_F(FlowEvents, ARefusedSharedMemoryIsLoggedOnEveryFailedAttempt) {
  if (geteuid() != 0) GTEST_SKIP() << "the other user's key file is made as root";
  TestBrokerCollector collector(name_, 15);
  const std::string uuid = "11111111-2222-3333-4444-000000000004";
  collector.uuid = uuid;
  collector.refresh();
  const std::string keyFile = testing::ModelRoot::get().tempDirectory() + uuid + ".zbncshme";
  // Makes the key file and gives it to another user; the result tells whether both steps left the
  // file as the test needs it.
  auto refuse = [&] {
    testing::ModelRoot::writeFile(keyFile, "");
    return chown(keyFile.c_str(), 65534, 65534) == 0;
  };
  ASSERT_TRUE(refuse());
  // Passes 0 to 3 refused, pass 4 usable (an empty area, dropped again within
  // the grace period), passes 5 on refused again, with a broker event that
  // keeps the attempts going whatever the time.
  std::atomic<int> pass{0};
  // Gathers the outcome of the file changes made on the reading thread, to be checked on the
  // test's own thread once the other has ended.
  std::atomic<bool> changed{true};
  {
    ObservedFlowEvents events(&collector);
    events.beforePass = [&](unsigned long) {
      // The number of this pass, counted from 0 as it begins, whereas passes counts the finished
      // ones.
      const int p = pass++;
      if (p == 4) changed = unlink(keyFile.c_str()) == 0;
      if (p == 5) {
        // The live status event restarts the grace from now, so the empty area met in pass 4 can
        // never lead to giving up and end the attempts.
        zbn_zbntbrev_data_t row = brokerEventRow("Status", 2);
        events.processEvent(&row, nullptr, nullptr, 0);
        changed = changed && refuse();
      }
    };
    ASSERT_EQ(events.initialize(), 0);
    ASSERT_TRUE(waitUntil([&] { return events.passes.load() >= 4; }));
    EXPECT_GE(messagesWithId(capture_, "ZBNA122E").size(), 4u) << "one for each of the first four passes";
    ASSERT_TRUE(waitUntil([&] { return events.passes.load() >= 9; }));
    events.cleanup();
  }  // the thread has ended: every pass it began is done
  EXPECT_TRUE(changed.load());
  std::vector<testing::LoggedMessage> errors = messagesWithId(capture_, "ZBNA122E");
  // With 9 passes begun, 8 errors are expected: pass 4 found the file gone and logged nothing.
  EXPECT_EQ(errors.size(), static_cast<size_t>(pass.load() - 1)) << "one for each pass but the usable one";
  for (const testing::LoggedMessage& error : errors) {
    EXPECT_EQ(error.key, "zbnaflev.002");
    EXPECT_NE(error.text.find("BRK1 301"), std::string::npos) << error.text;
  }
  // The segment test further down uses the same UUID, and so the same key file path; a file left
  // behind with a foreign owner would be in its way.
  unlink(keyFile.c_str());
}

// Runs the monitoring node of the test broker in a process of its own.
int runWriter(const std::string& uuid, const std::string& label, int events) {
  std::string program = ZBNAFLEV_WRITER;
  std::string count = std::to_string(events);
  // The pointers lead into strings that live until the function returns. The casts are needed
  // because argv takes pointers to non-const characters.
  char* argv[] = {program.data(), const_cast<char*>(uuid.c_str()), const_cast<char*>(label.c_str()), count.data(),
                  nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FlowEvents, DataArrivingWithinTheGracePeriodIsReadWithoutAMessage) {
  TestBrokerCollector collector(name_, 15);
  const std::string uuid = "11111111-2222-3333-4444-000000000003";
  collector.uuid = uuid;
  collector.refresh();
  // The broker's own attachment keeps the segment while the node's process
  // comes and goes.
  ZBN_String uuidText(uuid.c_str());
  ZBN_String label("BRK1");
  ZBN_Resource_ID id(&uuidText, &label);
  ZBN_Broker brokerSide(&id);
  ASSERT_TRUE(brokerSide.OK());
  ObservedFlowEvents events(&collector);
  // The pass 200 seconds after the broker became active waits for the node.
  std::mutex mutex;
  std::condition_variable changed;
  bool reached = false;
  bool released = false;
  unsigned long firstPass = 0;
  // Runs on the reading thread. With passes every 15 seconds the first one held is at about 210
  // seconds, still inside the grace of 300. Once released is set, later passes go straight
  // through.
  events.beforePass = [&](unsigned long now) {
    std::unique_lock<std::mutex> hold(mutex);
    if (firstPass == 0) firstPass = now;
    if (now < firstPass + 200 || released) return;
    reached = true;
    changed.notify_all();
    changed.wait(hold, [&] { return released; });
  };
  ASSERT_EQ(events.initialize(), 0);
  {
    std::unique_lock<std::mutex> hold(mutex);
    ASSERT_TRUE(changed.wait_for(hold, kRealWait, [&] { return reached; }));
  }
  // A count of 0 brings in the node without an event, which is enough for the area to be no longer
  // empty and for the held pass to attach.
  ASSERT_EQ(runWriter(uuid, "BRK1", 0), 0);
  // Read while the pass is still held, so the next increase is that very pass and not an earlier
  // one.
  const int passesBeforeRelease = events.passes.load();
  {
    std::lock_guard<std::mutex> hold(mutex);
    released = true;
  }
  changed.notify_all();
  ASSERT_TRUE(waitUntil([&] { return events.passes.load() > passesBeforeRelease; }));
  ASSERT_EQ(events.isAttached(), 1);
  // Posted only after the attachment, so the three events are read as new ones through the view
  // already in place.
  ASSERT_EQ(runWriter(uuid, "BRK1", 3), 0);
  // Rows are counted in the ring, the last stop in signalEvent, so three rows mean that the events
  // went through the whole path.
  ASSERT_TRUE(waitUntil([&] { return retainedRows(collector).size() == 3; }))
      << retainedRows(collector).size() << " rows; " << ::testing::PrintToString(capture_.ids()) << (capture_.messages().empty() ? "" : capture_.messages().back().text);
  events.cleanup();
  // The held pass overran its interval (ZBNA085W); the area is never reported.
  EXPECT_TRUE(messagesWithId(capture_, "ZBNA123W").empty());
  EXPECT_TRUE(messagesWithId(capture_, "ZBNA122E").empty());
  for (const zbn_zbntflev_data_t& row : retainedRows(collector)) {
    // The columns that run fills once for the thread, here seen blank-padded to their full width
    // on each row.
    EXPECT_EQ(column(row.broker, 256), "BRK1" + std::string(252, ' '));
    EXPECT_EQ(column(row.ubroker, 256), "BRK1" + std::string(252, ' '));
    EXPECT_EQ(column(row.originnode, 128), std::string(128, ' ')) << "no subnode";
    EXPECT_EQ(column(row.node_label, 5), "node1");
    EXPECT_EQ(column(row.flev_msg, 24), "node raised an exception");
    EXPECT_EQ(column(row.put_appl, 6), "writer");
  }
}

// The broker's segment is opened to others and made again, long after the
// broker became active: the thread reads through the new segment, whose
// first passes find it empty without giving up on it.
TEST_F(FlowEvents, EventsOfASegmentMadeAgainAreRead) {
  TestBrokerCollector collector(name_, 15);
  const std::string uuid = "11111111-2222-3333-4444-000000000004";
  collector.uuid = uuid;
  collector.refresh();
  ZBN_String uuidText(uuid.c_str());
  ZBN_String label("BRK1");
  ZBN_Resource_ID id(&uuidText, &label);
  auto brokerSide = std::make_unique<ZBN_Broker>(&id);
  ASSERT_TRUE(brokerSide->OK());
  ObservedFlowEvents events(&collector);
  ASSERT_EQ(events.initialize(), 0);
  ASSERT_EQ(runWriter(uuid, "BRK1", 0), 0);
  // Attached before any event is posted, so both events that follow are read through the old
  // segment.
  ASSERT_TRUE(waitUntil([&] { return events.isAttached() == 1; }));
  ASSERT_EQ(runWriter(uuid, "BRK1", 2), 0);
  ASSERT_TRUE(waitUntil([&] { return retainedRows(collector).size() == 2; }));
  // The grace of the broker's start is long over.
  agf::sleepFor(std::chrono::seconds(ZBN_MFlow_Events::kGracePeriod + 1));

  const std::string keyFile = testing::ModelRoot::get().tempDirectory() + uuid + ".zbncshme";
  // Finds the segment by the key made from its key file. Size 0 and no flags only look up an
  // existing segment and create none, so -1 means it is not there.
  const int old = shmget(ftok(keyFile.c_str(), 1), 0, 0);
  ASSERT_NE(old, -1);
  shmid_ds opened{};
  ASSERT_EQ(shmctl(old, IPC_STAT, &opened), 0);
  opened.shm_perm.mode = 0666;
  ASSERT_EQ(shmctl(old, IPC_SET, &opened), 0);
  brokerSide = std::make_unique<ZBN_Broker>(&id);  // finds it opened: removes it and makes it again
  ASSERT_TRUE(brokerSide->OK());
  // A removed System V segment lives on until its last user detaches. The query fails only then,
  // which shows that the thread has dropped its view of the old segment.
  ASSERT_TRUE(waitUntil([&] { return shmctl(old, IPC_STAT, &opened) != 0; })) << "the thread still holds the old one";
  ASSERT_EQ(runWriter(uuid, "BRK1", 0), 0);
  ASSERT_TRUE(waitUntil([&] { return events.isAttached() == 1; }));
  ASSERT_EQ(runWriter(uuid, "BRK1", 3), 0);
  // Two rows from the old segment and three from the new: the ring belongs to the collector and
  // keeps its rows across the change of segment.
  EXPECT_TRUE(waitUntil([&] { return retainedRows(collector).size() == 5; })) << retainedRows(collector).size();
  events.cleanup();
  EXPECT_TRUE(messagesWithId(capture_, "ZBNA123W").empty()) << "the new segment had its grace";
}

}  // namespace
}  // namespace zbn
