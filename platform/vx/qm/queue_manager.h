// One queue manager's objects, messages, connections and handles: the internal queue
// API. The socket server calls it for every application request; components inside
// the queue-manager process (a command server) connect and call it the same way.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vx/qm/accounting.h"
#include "vx/qm/statistics.h"
#include "vx/qm/error_log.h"
#include "vx/qm/journal.h"
#include "vx/qm/objects.h"
#include "vx/qm/pcf.h"
#include "vx/vxc.h"

namespace vx::qm {

struct Result {
  VXLONG cc = VXCC_OK;
  VXLONG rc = VXRC_NONE;
};

struct ConnectionInfo {
  std::string user;         // from the peer's credentials or the authenticated client
  std::string application;  // program name
  int32_t pid = 0;
  std::string binding;      // "server", "client" or "internal"
};

// Reporting view of the run-time state.
struct HandleReport {
  int32_t connection;
  VXHOBJ handle;
  std::string object;  // resolved queue name, or the queue manager's name
  VXLONG options;
};
struct ConnectionReport {
  int32_t connection;
  ConnectionInfo info;
  int uncommitted;
  std::vector<HandleReport> handles;
};

// Fault switches set at run time (test support).
struct Faults {
  bool broken = false;       // calls on existing connections fail with 2009
  bool quiescing = false;    // as a controlled stop: 2161
  bool stopping = false;     // as an immediate stop: 2162
  bool unavailable = false;  // connects fail with 2059
  bool diskFull = false;     // every durable write fails, as on a full disk
  VXLONG putFailReason = 0;  // puts fail with this reason
  std::string putFailQueue;  // ... only on this queue when not empty
  VXLONG openFailReason = 0;  // opens fail with this reason
  std::string openFailQueue;  // ... only of this object when not empty
  VXLONG inquireFailReason = 0;  // inquiries fail with this reason
  std::string inquireFailQueue;  // ... only of this queue when not empty
  bool npmClassFails = false;    // queue inquiries of the non-persistent message class fail with 2067
};

enum class RunState { Running, Quiescing, Stopping };

// Work counters, read by benchmarks and tests to count operations rather than time them.
struct WorkCounts {
  uint64_t gets = 0;              // get calls of applications (not those of the queue manager's own components)
  uint64_t messagesExamined = 0;  // messages looked at by gets, browses and expiry sweeps
};

// Run-time state of objects that the queue API does not drive itself: channel
// instances and listeners, set by the start and stop commands and the scenario control.
struct ChannelInstance {
  VXLONG status = 0;
  AttrMap values;  // counters and other status attributes by parameter identifier
  std::string startDate, startTime;
};
struct ListenerState {
  VXLONG status = 0;
  int32_t pid = 0;
  std::string startDate, startTime;
};
// A channel's instances by connection name; "" is the instance that uses the
// connection name of the channel's definition.
using ChannelInstances = std::map<std::string, ChannelInstance>;
struct RuntimeState {
  std::map<std::string, ChannelInstances> channels;  // by channel name
  std::map<std::string, ListenerState> listeners;
  std::string startDate, startTime;                  // of the queue manager
  std::string queueSharingGroup;                     // set by the scenario control; empty: none
  // The file holding the target's key that each link channel authenticates with (scenario control).
  std::map<std::string, std::string> channelKeyFiles;
  // Starts (true) or stops a channel that is a real link; called under the queue
  // manager's lock, so it only signals. Empty when the process runs no links.
  std::function<void(const std::string& channel, bool start)> links;
};

// When a change of the definitions reaches the disk: before it is answered, or (a
// script run's statements) with the operating system before it is answered, which
// keeps it if the queue manager dies, and on disk at the end of the run.
enum class Durability { EachChange, Deferred };

// The administrative view of everything, valid while QueueManager::administer runs.
struct AdminState {
  QMgrAttributes& qmgr;
  std::map<std::string, Queue>& queues;
  Definitions& definitions;
  RuntimeState& runtime;
  std::vector<ConnectionReport> connections;
  // Records the definition as it now is (or its deletion); false when that could not
  // be made durable, and the caller then undoes its change and fails with 2102.
  std::function<bool(const DefinitionKey&)> save;
  ErrorLog* errorLog;  // null when the queue manager keeps none
};

class QueueManager {
 public:
  // Takes over loaded definitions; messageDir holds the persistent messages.
  QueueManager(QMgrAttributes attributes, std::map<std::string, Queue> queues, std::string definitionsFile,
               std::string messageDir, Definitions definitions = Definitions{});

  // Calls. Each returns completion code and reason; a cancelled() that turns true
  // ends a waiting get (the caller went away).
  Result connect(const ConnectionInfo& info, int32_t& connection);
  Result disconnect(int32_t connection, bool normal);  // abnormal: backs out
  Result open(int32_t connection, VXOD& od, VXLONG options, VXHOBJ& handle);
  Result close(int32_t connection, VXHOBJ& handle, VXLONG options);
  Result get(int32_t connection, VXHOBJ handle, VXMD& md, VXGMO& gmo, VXLONG bufferLength,
             std::vector<uint8_t>& data, VXLONG& dataLength, const std::function<bool()>& cancelled);
  Result put(int32_t connection, VXHOBJ handle, VXMD& md, VXPMO& pmo, const uint8_t* data, VXLONG length);
  Result put1(int32_t connection, VXOD& od, VXMD& md, VXPMO& pmo, const uint8_t* data, VXLONG length);
  Result inquire(int32_t connection, VXHOBJ handle, const std::vector<VXLONG>& selectors, std::vector<VXLONG>& ints,
                 std::vector<char>& chars);
  Result commit(int32_t connection);
  Result backout(int32_t connection);
  // Ends the accounting interval of every connection now (scenario control).
  void endAccountingInterval();
  // Ends the statistics interval now (scenario control).
  void endStatisticsInterval();

  // Control.
  void setFaults(const Faults& faults);
  Faults faults() const;
  void requestStop(RunState state);  // Quiescing or Stopping
  RunState state() const;
  int connectionCount() const;
  // Waits (on the platform clock) until no connection is left or the timeout passes.
  bool waitForNoConnections(double seconds);
  // Writes definitions and persistent messages.
  bool save();
  // Writes the definitions file whole and empties the journal of changes (at start).
  bool compactDefinitions();
  // Puts changes recorded with Durability::Deferred on disk.
  bool syncDefinitions();

  std::vector<ConnectionReport> connections() const;
  WorkCounts workCounts() const;
  // True when the user holds the right ("dsp", "chg", ...), owns the queue manager or is root.
  bool authorizedFor(const std::string& user, const std::string& right) const;
  const std::string& name() const { return attributes_.name; }
  // The error log the queue manager writes its entries to (not owned); none by default.
  void setErrorLog(ErrorLog* log) { errorLog_ = log; }
  ErrorLog* errorLog() const { return errorLog_; }

  // Runs f on the administrative view under the queue manager's lock; f must not call
  // back into the queue manager.
  // A channel instance entering or leaving RUNNING raises a channel event.
  template <typename F>
  auto administer(F&& f, Durability durability = Durability::EachChange) {
    std::lock_guard<std::mutex> lock(mutex_);
    AdminState state = adminState(durability);
    const RunningChannels running = runningChannelsLocked();
    auto result = f(state);
    channelEventsLocked(running);
    changed_.notify_all();
    return result;
  }
  // Puts an event message on the queue (a local queue; nothing otherwise).
  void putEvent(const std::string& queue, const pcf::Message& event, bool otherByteOrder) {
    std::lock_guard<std::mutex> lock(mutex_);
    putEventLocked(queue, event, otherByteOrder);
    changed_.notify_all();
  }
  // The platform clock in milliseconds, and today's date and time as the middleware shows them.
  static int64_t clockMs();
  static void stamp(std::string& date, std::string& time);

 private:
  struct Handle {
    int32_t connection = 0;
    std::string queue;  // resolved local queue, or the queue definition for inquiry (empty: queue manager)
    std::string opened;  // the name the handle was opened with (alias, remote, ...)
    VXLONG objectType = VXOT_Q;
    VXLONG options = 0;
    std::string alternateUser;
    bool haveCursor = false;
    std::pair<int64_t, uint64_t> cursor{0, 0};  // ordering key of the message under the browse cursor
    bool cursorValid = false;               // the message under the cursor is still on the queue
    // Where the next browse starts looking: after this message (under the cursor, or the
    // one before it once it was removed); none means from the first message.
    std::optional<std::list<Message>::iterator> cursorAfter;
    VXMD savedContext{};
    bool haveContext = false;
    // Remote queue: where puts go.
    std::string remoteQueue, remoteQMgr;
  };
  struct Connection {
    ConnectionInfo info;
    std::map<VXHOBJ, Handle> handles;
    VXHOBJ nextHandle = 1;
    int uncommitted = 0;
    accounting::ConnectionUse accounting;
  };
  statistics::Interval statistics_;
  // The counters each channel instance had when the last statistics interval ended.
  std::map<statistics::InstanceKey, statistics::ChannelCounters> channelCountersBefore_;

  // The calls themselves; the public calls count them for accounting (accounting_calls.cpp).
  Result connectCall(const ConnectionInfo& info, int32_t& connection);
  Result disconnectCall(int32_t connection, bool normal);
  Result openCall(int32_t connection, VXOD& od, VXLONG options, VXHOBJ& handle);
  Result closeCall(int32_t connection, VXHOBJ& handle, VXLONG options);
  Result getCall(int32_t connection, VXHOBJ handle, VXMD& md, VXGMO& gmo, VXLONG bufferLength,
                 std::vector<uint8_t>& data, VXLONG& dataLength, const std::function<bool()>& cancelled);
  Result putCall(int32_t connection, VXHOBJ handle, VXMD& md, VXPMO& pmo, const uint8_t* data, VXLONG length);
  Result put1Call(int32_t connection, VXOD& od, VXMD& md, VXPMO& pmo, const uint8_t* data, VXLONG length);
  Result inquireCall(int32_t connection, VXHOBJ handle, const std::vector<VXLONG>& selectors, std::vector<VXLONG>& ints,
                     std::vector<char>& chars);
  Result commitCall(int32_t connection);
  Result backoutCall(int32_t connection);
  // The connection whose calls are counted (not the queue manager's own); null otherwise.
  Connection* accountedLocked(int32_t connection);
  accounting::QueueUse& queueUseLocked(std::map<std::string, accounting::QueueUse>& uses, const std::string& queue);
  // Writes the messages of the interval when it is over (or forced) and starts the next one.
  void accountingIntervalLocked(Connection& conn, bool force, bool disconnected, bool normal);
  // Puts a message on an administration queue (accounting, statistics) when it is a local queue with room.
  void putAdminLocked(const char* queue, const pcf::Message& message);
  // Where a counted call goes: the connection's accounting, then the statistics
  // interval; each with the named queue's counters (none for an empty name).
  struct Tally {
    accounting::Counts* counts;
    accounting::QueueUse* queue;
  };
  std::array<Tally, 2> talliesLocked(Connection& conn, const std::string& queue);
  // Statistics (statistics_calls.cpp): writes the messages of the interval when
  // it is over (or forced) and starts the next one.
  void statisticsIntervalLocked(bool force);
  void noteDepthLocked(const std::string& queue);
  int32_t applicationConnectionsLocked() const;
  std::vector<statistics::ChannelGroup> channelGroupsLocked();

  // Events (events.cpp).
  using RunningChannels = std::set<std::pair<std::string, std::string>>;  // channel, connection name
  enum class DepthChange { Put, Got, Refused };
  void putEventLocked(const std::string& queue, const pcf::Message& event, bool otherByteOrder);
  void raisePerformanceEvent(Queue& q, VXLONG reason);
  // The performance event a change of the queue's depth raises, when enabled.
  void depthEventsLocked(Queue& q, DepthChange change);
  RunningChannels runningChannelsLocked() const;
  void channelEventsLocked(const RunningChannels& before);

  AdminState adminState(Durability durability);
  std::vector<ConnectionReport> connectionsLocked() const;
  Result checkCall(int32_t connection, bool failIfQuiescing, Connection*& conn);
  bool authorized(const std::string& user, const std::string& right) const;
  Result resolveForOpen(Connection& conn, VXOD& od, VXLONG options, Handle& h);
  Result createDynamic(int32_t connection, VXOD& od, const Queue& model, VXHOBJ handle, std::string& created);
  Result putMessage(Connection& conn, int32_t connection, Handle& h, VXMD& md, VXPMO& pmo, const uint8_t* data,
                    VXLONG length, VXHOBJ handleId);
  void removeHandle(int32_t connection, Connection& conn, VXHOBJ handle, VXLONG closeOptions);
  void endUnitOfWork(int32_t connection, bool commit);
  void expire(Queue& q);
  // Removes a message; browse cursors standing on it move to the message before it.
  std::list<Message>::iterator eraseMessage(Queue& q, std::list<Message>::iterator at);
  std::list<Message>::iterator browseStart(Queue& q, const Handle& h, bool afterCursor);
  void placeCursor(Queue& q, Handle& h, std::list<Message>::iterator at);
  // Every write that makes a change durable goes through writeDurably: false when it
  // failed (or a full disk is simulated), and the caller then undoes the change in
  // memory and fails with 2102, so nothing half-made stays behind.
  bool writeDurably(const std::function<bool()>& write);
  bool persist(Queue& q);
  bool recordDefinition(const DefinitionKey& key, bool sync);
  bool compactDefinitionsLocked();
  void fillQMgrIdentity(VXMD& md, const Connection& conn, const Handle& h) const;
  void generateId(VXBYTE* out);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  QMgrAttributes attributes_;
  std::map<std::string, Queue> queues_;
  Definitions definitions_;
  RuntimeState runtime_;
  int64_t startedMs_ = 0;
  std::string definitionsFile_, messageDir_;
  DefinitionsJournal journal_;
  std::map<int32_t, Connection> connections_;
  int32_t nextConnection_ = 1;
  uint64_t nextSequence_ = 1;
  uint64_t idCounter_ = 0;
  uint64_t idBase_ = 0;
  RunState state_ = RunState::Running;
  Faults faults_;
  ErrorLog* errorLog_ = nullptr;
  WorkCounts counts_;
  // The handles open for browsing on each queue (by name), whose cursors a removal may move.
  std::map<std::string, std::set<Handle*>> browsers_;
};

}  // namespace vx::qm
