// The public calls of the queue manager: each runs the call itself and counts
// it for the caller's accounting and for the queue manager's statistics; the
// queue manager's own connections are not counted.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "vx/names.h"
#include "vx/qm/events.h"
#include "vx/qm/queue_manager.h"

namespace vx::qm {

namespace {

// Any one of these bits makes get count the call as a browse instead of a get that takes the
// message off the queue.
constexpr VXLONG kBrowseOptions = VXGMO_BROWSE_FIRST | VXGMO_BROWSE_NEXT | VXGMO_BROWSE_MSG_UNDER_CURSOR;

// Index into the two-element counters: 1 for persistent messages, 0 for every other value. The
// arrays thus read {not persistent, persistent}.
int persistence(VXLONG value) { return value == VXPER_PERSISTENT ? 1 : 0; }

// A warning still counts as a success, except the one for a truncated message that failed, which
// get adds to the failures.
bool succeeded(const Result& r) {
  return r.cc == VXCC_OK || (r.cc == VXCC_WARNING && r.rc != VXRC_TRUNCATED_MSG_FAILED);
}

// The put date "YYYYMMDD" and time "HHMMSSTH" (UTC) of a descriptor in milliseconds; -1 when unreadable.
int64_t putTimeMs(const VXMD& md) {
  // Year, month, day, hour, minute, second and hundredths, in the order of parts. The descriptor's
  // fields are read by fixed length, so they need no terminating null.
  int fields[7] = {};
  const struct {
    const char* text;
    int length;
  } parts[] = {{md.PutDate, 4}, {md.PutDate + 4, 2}, {md.PutDate + 6, 2}, {md.PutTime, 2},
               {md.PutTime + 2, 2}, {md.PutTime + 4, 2}, {md.PutTime + 6, 2}};
  for (int i = 0; i < 7; ++i) {
    for (int c = 0; c < parts[i].length; ++c) {
      const char digit = parts[i].text[c];
      // One blank or other non-digit makes the whole time unreadable. The caller then takes the
      // time on the queue as 0.
      if (digit < '0' || digit > '9') return -1;
      // Builds the number digit by digit: "2024" goes 2, 20, 202, 2024.
      fields[i] = fields[i] * 10 + (digit - '0');
    }
  }
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so 2024 is stored as 124 and March as 2.
  tm.tm_year = fields[0] - 1900;
  tm.tm_mon = fields[1] - 1;
  tm.tm_mday = fields[2];
  tm.tm_hour = fields[3];
  tm.tm_min = fields[4];
  tm.tm_sec = fields[5];
  // timegm reads the fields as UTC, where mktime would apply the local time zone. The last two
  // digits are hundredths of a second, so 45 adds 450 ms.
  return static_cast<int64_t>(timegm(&tm)) * 1000 + fields[6] * 10;
}

// Counts one call under its object type. A type outside the counters gives element -1 and is
// skipped, which keeps the index inside the array.
void count(int32_t* counters, VXLONG objectType) {
  const int e = accounting::element(objectType);
  if (e >= 0) ++counters[e];
}

}  // namespace

// Finds the connection to count a call for; the caller must hold mutex_. Intervals that are due
// end here, before the caller counts, so the call falls into the new interval. The statistics
// interval is checked even for a connection that is unknown or internal, for which the result is
// nullptr. The pointer refers into connections_, so it must not be used after the lock is
// released.
QueueManager::Connection* QueueManager::accountedLocked(int32_t connection) {
  statisticsIntervalLocked(false);
  auto it = connections_.find(connection);
  if (it == connections_.end() || it->second.info.binding == "internal") return nullptr;
  accountingIntervalLocked(it->second, false, false, false);
  return &it->second;
}

// Finds or creates the entry of a queue in one interval's map. The definition is copied only when
// the entry is created, so a later change of the queue shows up in the next interval. A name
// without a definition keeps the defaults of QueueUse. The reference survives further insertions,
// since a std::map does not move its elements.
accounting::QueueUse& QueueManager::queueUseLocked(std::map<std::string, accounting::QueueUse>& uses,
                                                   const std::string& queue) {
  auto [it, added] = uses.try_emplace(queue);
  if (added) {
    if (auto q = queues_.find(queue); q != queues_.end()) {
      it->second.queueType = q->second.type;
      it->second.definitionType = q->second.definitionType;
      it->second.createDate = q->second.creationDate;
      it->second.createTime = q->second.creationTime;
    }
  }
  return it->second;
}

// Gives the two places where each call is counted: the connection's own interval and the
// statistics of the whole queue manager. The callers loop over both, so one body keeps them in
// step. With an empty queue name the queue pointers are null and only the totals are counted. With
// a name the entry is created in both maps, even if the call failed.
std::array<QueueManager::Tally, 2> QueueManager::talliesLocked(Connection& conn, const std::string& queue) {
  accounting::Counts& own = conn.accounting.counts;
  accounting::Counts& all = statistics_.calls;
  if (queue.empty()) return {Tally{&own, nullptr}, Tally{&all, nullptr}};
  return {Tally{&own, &queueUseLocked(own.queues, queue)}, Tally{&all, &queueUseLocked(all.queues, queue)}};
}

// Appends a message straight to a local queue, without going through put, so that accounting
// messages are not counted as puts themselves. If the queue is not defined or not local the
// message is dropped and the caller is not told.
void QueueManager::putAdminLocked(const char* queue, const pcf::Message& message) {
  auto found = queues_.find(queue);
  if (found == queues_.end() || !found->second.isLocal()) return;
  Queue& q = found->second;
  // A message that finds the queue full is lost.
  if (static_cast<VXLONG>(q.messages.size()) >= q.maxDepth) return;
  Message m = events::eventMessage(message, false, attributes_.ccsid);
  std::memcpy(m.md.Format, VXFMT_ADMIN, 8);
  generateId(m.md.MsgId);
  m.sequence = nextSequence_++;
  q.messages.push_back(std::move(m));
  // Done by hand because the message did not pass through put; the highest depth is taken after
  // the append, so it includes this message.
  ++q.enqueued;
  q.highDepth = std::max(q.highDepth, static_cast<int>(q.messages.size()));
  changed_.notify_all();
}

// Ends the connection's interval if it is due or force is set: writes the messages that are
// switched on, then starts the counts again. The caller holds mutex_. disconnected and normal are
// only passed on to the messages.
void QueueManager::accountingIntervalLocked(Connection& conn, bool force, bool disconnected, bool normal) {
  accounting::ConnectionUse& use = conn.accounting;
  const int64_t now = clockMs();
  const int64_t seconds = events::intAttribute(attributes_.extra, accounting::kAcctInterval, 1800);
  // The attribute is in seconds and the clock in milliseconds: with 1800 the interval lasts until
  // 1800000 ms have passed. With 0 every unforced check ends it as well.
  if (!force && now - use.intervalStartMs < seconds * 1000) return;
  accounting::Ending end{attributes_.name, attributes_.commandLevel, "", "", disconnected, normal};
  stamp(end.endDate, end.endTime);
  if (events::intAttribute(attributes_.extra, accounting::kAcctVXI, accounting::kAcctOff) == accounting::kAcctOn) {
    // The number goes up before the message is built, so the first message carries 1. It goes up
    // even if putAdminLocked drops the message, which leaves a gap in the numbers on the queue.
    ++use.sequence;
    putAdminLocked(accounting::kAccountingQueue, accounting::vxiMessage(use, end));
  }
  if (events::intAttribute(attributes_.extra, accounting::kAcctQueues, accounting::kAcctOff) == accounting::kAcctOn) {
    std::map<std::string, accounting::QueueUse> accounted;
    for (const auto& [name, q] : use.counts.queues) {
      auto defined = queues_.find(name);
      // The queue's own setting decides, and kAcctQMgr defers to the queue manager, whose switch
      // is known to be on here. A queue deleted during the interval has no setting left and is
      // still reported.
      const VXLONG setting = defined == queues_.end()
                                 ? accounting::kAcctQMgr
                                 : events::intAttribute(defined->second.extra, accounting::kAcctQueues,
                                                        accounting::kAcctQMgr);
      if (setting == accounting::kAcctQMgr || setting == accounting::kAcctOn) accounted.emplace(name, q);
    }
    // Without a queue to report there is no message, and no sequence number is used up.
    if (!accounted.empty()) {
      ++use.sequence;
      putAdminLocked(accounting::kAccountingQueue, accounting::queueMessage(use, end, accounted));
    }
  }
  // Cleared whatever the switches say, so counts gathered while accounting is off do not turn up
  // in a later message. The new interval starts at the very date and time the old one ended.
  use.counts = accounting::Counts{};
  use.intervalStartMs = now;
  use.intervalDate = end.endDate;
  use.intervalTime = end.endTime;
}

// Ends the interval of every application connection at once, due or not. The connections stay
// connected, so the messages do not describe a disconnection.
void QueueManager::endAccountingInterval() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [id, conn] : connections_)
    if (conn.info.binding != "internal") accountingIntervalLocked(conn, true, false, false);
}

// Runs connectCall before taking mutex_, then counts the outcome and prepares the connection's
// accounting. A refused connection has no entry to prepare and shows only in connectFails.
Result QueueManager::connect(const ConnectionInfo& info, int32_t& connection) {
  const Result r = connectCall(info, connection);
  std::lock_guard<std::mutex> lock(mutex_);
  statisticsIntervalLocked(false);
  if (info.binding != "internal") {
    if (r.cc != VXCC_OK) {
      ++statistics_.connectFails;
    } else {
      ++statistics_.connects;
      statistics_.highestConnections = std::max(statistics_.highestConnections, applicationConnectionsLocked());
    }
  }
  if (r.cc != VXCC_OK) return r;
  auto it = connections_.find(connection);
  if (it == connections_.end()) return r;
  accounting::ConnectionUse& use = it->second.accounting;
  // Unique per connection: the queue manager's name and start and the connection's number.
  std::memcpy(use.id, "AVXC", 4);
  // Layout of the 24 bytes: 0 to 3 the fixed text, 4 to 15 the queue manager's name, 16 to 23 the
  // unique number in the machine's byte order.
  setField(reinterpret_cast<char*>(use.id) + 4, 12, attributes_.name);
  const uint64_t unique = idBase_ + static_cast<uint64_t>(connection);
  std::memcpy(use.id + 16, &unique, 8);
  use.application = info.application;
  use.user = info.user;
  use.pid = info.pid;
  stamp(use.connectDate, use.connectTime);
  // The first interval starts with the connection itself.
  use.intervalDate = use.connectDate;
  use.intervalTime = use.connectTime;
  use.intervalStartMs = clockMs();
  return r;
}

// Writes the final messages before disconnectCall runs, while the connection's entry and its
// counts can still be found. If the interval is also due, accountedLocked first writes the
// messages of that interval, and the forced end then adds a second set that describes the
// disconnection.
Result QueueManager::disconnect(int32_t connection, bool normal) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Connection* conn = accountedLocked(connection)) {
      accountingIntervalLocked(*conn, true, true, normal);
      ++statistics_.disconnects[normal ? statistics::kDisconnectNormal : statistics::kDisconnectImplicit];
    }
  }
  return disconnectCall(connection, normal);
}

// Counts the open after the call, since the handle exists only then. The queue name comes from the
// handle and not from the descriptor. A failed open has no handle, so it is counted by object type
// alone.
Result QueueManager::open(int32_t connection, VXOD& od, VXLONG options, VXHOBJ& handle) {
  const Result r = openCall(connection, od, options, handle);
  std::lock_guard<std::mutex> lock(mutex_);
  Connection* conn = accountedLocked(connection);
  if (conn == nullptr) return r;
  std::string queue;
  if (r.cc != VXCC_FAILED) {
    auto h = conn->handles.find(handle);
    if (h != conn->handles.end() && h->second.objectType == VXOT_Q) queue = h->second.queue;
  }
  for (const Tally& t : talliesLocked(*conn, queue)) {
    if (r.cc == VXCC_FAILED) {
      count(t.counts->openFails, od.ObjectType);
      continue;
    }
    count(t.counts->opens, od.ObjectType);
    if (t.queue != nullptr) {
      ++t.queue->opens;
      stamp(t.queue->openDate, t.queue->openTime);
    }
  }
  return r;
}

Result QueueManager::close(int32_t connection, VXHOBJ& handle, VXLONG options) {
  VXLONG objectType = 0;
  // Type and queue are read before the call, because a successful close takes away the handle they
  // are read from. The lock is released again before closeCall runs.
  std::string queue;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto c = connections_.find(connection); c != connections_.end()) {
      if (auto h = c->second.handles.find(handle); h != c->second.handles.end())
        objectType = h->second.objectType, queue = h->second.queue;
    }
  }
  const Result r = closeCall(connection, handle, options);
  std::lock_guard<std::mutex> lock(mutex_);
  Connection* conn = accountedLocked(connection);
  // Type 0 means that the handle was not found before the call, so there is nothing to count it
  // under.
  if (conn == nullptr || objectType == 0) return r;
  // An empty name keeps talliesLocked from creating a queue entry: failed closes are counted by
  // object type only.
  if (r.cc == VXCC_FAILED || objectType != VXOT_Q) queue.clear();
  for (const Tally& t : talliesLocked(*conn, queue)) {
    if (r.cc == VXCC_FAILED) {
      count(t.counts->closeFails, objectType);
      continue;
    }
    count(t.counts->closes, objectType);
    if (t.queue != nullptr) {
      ++t.queue->closes;
      stamp(t.queue->closeDate, t.queue->closeTime);
    }
  }
  return r;
}

// Runs the get, then counts it as a browse or a get, split by the persistence of the message
// returned. Failures are counted per queue too, if the handle leads to a queue.
Result QueueManager::get(int32_t connection, VXHOBJ handle, VXMD& md, VXGMO& gmo, VXLONG bufferLength,
                         std::vector<uint8_t>& data, VXLONG& dataLength, const std::function<bool()>& cancelled) {
  const Result r = getCall(connection, handle, md, gmo, bufferLength, data, dataLength, cancelled);
  std::lock_guard<std::mutex> lock(mutex_);
  Connection* conn = accountedLocked(connection);
  if (conn == nullptr) return r;
  const bool browse = gmo.Options & kBrowseOptions;
  std::string queue;
  auto h = conn->handles.find(handle);
  if (h != conn->handles.end() && h->second.objectType == VXOT_Q) queue = h->second.queue;
  if (!queue.empty()) noteDepthLocked(queue);
  const int p = persistence(md.Persistence);
  const int32_t size = dataLength;
  int32_t onQueue = 0;
  // Only a message taken off the queue has a time on it. A put time ahead of the clock gives 0 and
  // not a negative time. A message got 1500 ms after its put counts 1500000 microseconds; the cap
  // of INT32_MAX is reached after about 35.8 minutes.
  if (succeeded(r) && !browse) {
    const int64_t put = putTimeMs(md);
    const int64_t micros = put < 0 ? 0 : std::max<int64_t>(0, clockMs() - put) * 1000;
    onQueue = static_cast<int32_t>(std::min<int64_t>(micros, INT32_MAX));
  }
  for (const Tally& t : talliesLocked(*conn, queue)) {
    accounting::Counts& c = *t.counts;
    accounting::QueueUse* q = t.queue;
    if (!succeeded(r)) {
      ++(browse ? c.browseFails : c.getFails);
      if (q != nullptr) ++(browse ? q->browseFails : q->getFails);
      continue;
    }
    ++(browse ? c.browses : c.gets)[p];
    (browse ? c.browseBytes : c.getBytes)[p] += size;
    if (q == nullptr) continue;
    int32_t* counted = browse ? q->browses : q->gets;
    // addSize needs the count before this message to tell the first size from later ones, so it
    // must run before the counter goes up.
    accounting::addSize((browse ? q->browseMin : q->getMin)[p], (browse ? q->browseMax : q->getMax)[p], counted[p],
                        size);
    ++counted[p];
    (browse ? q->browseBytes : q->getBytes)[p] += size;
    if (!browse) {
      // gets[p] already includes this message, hence the minus 1.
      accounting::addSize(q->onQueueMin[p], q->onQueueMax[p], q->gets[p] - 1, onQueue);
      q->onQueueSum[p] += onQueue;
    }
  }
  return r;
}

// Counts a put under the queue of its handle. A handle that is unknown or not for a queue still
// counts in the totals.
Result QueueManager::put(int32_t connection, VXHOBJ handle, VXMD& md, VXPMO& pmo, const uint8_t* data,
                         VXLONG length) {
  const Result r = putCall(connection, handle, md, pmo, data, length);
  std::lock_guard<std::mutex> lock(mutex_);
  Connection* conn = accountedLocked(connection);
  if (conn == nullptr) return r;
  std::string queue;
  auto h = conn->handles.find(handle);
  if (h != conn->handles.end() && h->second.objectType == VXOT_Q) queue = h->second.queue;
  if (!queue.empty()) noteDepthLocked(queue);
  const int p = persistence(md.Persistence);
  for (const Tally& t : talliesLocked(*conn, queue)) {
    accounting::Counts& c = *t.counts;
    accounting::QueueUse* q = t.queue;
    if (r.cc == VXCC_FAILED) {
      ++c.putFails;
      if (q != nullptr) ++q->putFails;
      continue;
    }
    ++c.puts[p];
    c.putBytes[p] += length;
    if (q != nullptr) {
      // put and put1 share the smallest and largest size, so the count before is the sum of both:
      // after 2 puts and 1 put1 it is 3. With puts alone, a first put after a put1 would pass for
      // the first message.
      accounting::addSize(q->putMin[p], q->putMax[p], q->puts[p] + q->put1s[p], length);
      ++q->puts[p];
      q->putBytes[p] += length;
    }
  }
  return r;
}

Result QueueManager::put1(int32_t connection, VXOD& od, VXMD& md, VXPMO& pmo, const uint8_t* data, VXLONG length) {
  const Result r = put1Call(connection, od, md, pmo, data, length);
  std::lock_guard<std::mutex> lock(mutex_);
  Connection* conn = accountedLocked(connection);
  if (conn == nullptr) return r;
  // There is no handle to ask. A successful call reports the queue it resolved to; after a failure
  // only the name the caller gave is left.
  std::string queue = fieldText(r.cc == VXCC_FAILED ? od.ObjectName : pmo.ResolvedQName);
  // A name without a definition here gets no queue entry, so the call is counted in the totals
  // only.
  if (queues_.count(queue) == 0) queue.clear();
  if (!queue.empty()) noteDepthLocked(queue);
  const int p = persistence(md.Persistence);
  for (const Tally& t : talliesLocked(*conn, queue)) {
    accounting::Counts& c = *t.counts;
    accounting::QueueUse* q = t.queue;
    if (r.cc == VXCC_FAILED) {
      ++c.put1Fails;
      if (q != nullptr) ++q->put1Fails;
      continue;
    }
    ++c.put1s[p];
    c.putBytes[p] += length;
    if (q != nullptr) {
      accounting::addSize(q->putMin[p], q->putMax[p], q->puts[p] + q->put1s[p], length);
      ++q->put1s[p];
      q->putBytes[p] += length;
    }
  }
  return r;
}

// Reads the object type from the handle before the call and counts by type alone: the empty queue
// name leaves the queue entries untouched.
Result QueueManager::inquire(int32_t connection, VXHOBJ handle, const std::vector<VXLONG>& selectors,
                             std::vector<VXLONG>& ints, std::vector<char>& chars) {
  VXLONG objectType = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto c = connections_.find(connection); c != connections_.end())
      if (auto h = c->second.handles.find(handle); h != c->second.handles.end()) objectType = h->second.objectType;
  }
  const Result r = inquireCall(connection, handle, selectors, ints, chars);
  std::lock_guard<std::mutex> lock(mutex_);
  Connection* conn = accountedLocked(connection);
  if (conn == nullptr || objectType == 0) return r;
  for (const Tally& t : talliesLocked(*conn, ""))
    count(r.cc == VXCC_FAILED ? t.counts->inquireFails : t.counts->inquires, objectType);
  return r;
}

// Commits belong to no queue, so only the totals change. A commit that ends with a warning counts
// as done.
Result QueueManager::commit(int32_t connection) {
  const Result r = commitCall(connection);
  std::lock_guard<std::mutex> lock(mutex_);
  if (Connection* conn = accountedLocked(connection))
    for (const Tally& t : talliesLocked(*conn, "")) ++(r.cc == VXCC_FAILED ? t.counts->commitFails : t.counts->commits);
  return r;
}

// Only backouts that did not fail are counted; Counts has no counter for failed ones.
Result QueueManager::backout(int32_t connection) {
  const Result r = backoutCall(connection);
  std::lock_guard<std::mutex> lock(mutex_);
  if (Connection* conn = accountedLocked(connection); conn != nullptr && r.cc != VXCC_FAILED)
    for (const Tally& t : talliesLocked(*conn, "")) ++t.counts->backouts;
  return r;
}

}  // namespace vx::qm
