/*
 * Runs one thread that carries messages between the queue manager and the core. Each turn makes
 * sure of a connection, puts what send() has queued, empties the control queue and then waits
 * briefly for one command. outgoing_ passes messages to that thread under the mutex, and drained_
 * tells stop() when they are taken or the connection is gone.
 */
#include "broker/admin/face.h"

#include <set>

#include <cstring>

#include "broker/host.h"
#include "clock/clock.h"
#include "vx/names.h"
#include "vx/vxc.h"

namespace broker::admin {
namespace {

constexpr auto kReconnectInterval = std::chrono::seconds(5);
// While no command arrives the thread sits in this get, so a longer wait also delays queued
// messages and control messages.
constexpr VXLONG kGetWaitMs = 100;  // real time: how long a get waits before the next queue

void log(int32_t type, const std::string& text) {
  writeLog(type, "qfnbroker", 0, "admin", "AdminFace", 0, text);
}

bool connectionLost(VXLONG reason) {
  return reason == VXRC_CONNECTION_BROKEN || reason == VXRC_Q_MGR_NOT_AVAILABLE || reason == VXRC_Q_MGR_QUIESCING ||
         reason == VXRC_Q_MGR_STOPPING;
}

}  // namespace

AdminFace::AdminFace(std::string qmgr, AdminCore& core) : qmgr_(std::move(qmgr)), core_(core) {}

AdminFace::~AdminFace() { stop(); }

// The flag is cleared before the thread starts, as one left over from stop() would end run() at
// once.
void AdminFace::start() {
  if (thread_.joinable()) return;
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
}

void AdminFace::stop() {
  if (!thread_.joinable()) return;
  {
    // What was handed over goes out first (the broker's "Stopped" among it), while
    // the queue manager is there.
    std::unique_lock<std::mutex> lock(mutex_);
    // Without a connection the wait ends at once and queued messages stay unsent.
    drained_.wait_until(lock, agf::processDeadlineAfterSeconds(10),
                        [&] { return outgoing_.empty() || !connected_; });
  }
  stopping_ = true;
  // outgoing_ can already be empty while run() still puts the batch it took; joining lets that
  // batch finish, since putAll() does not look at stopping_.
  thread_.join();
}

// Only queues the messages, so the caller does not wait for puts; they keep their order until the
// thread is connected.
void AdminFace::send(std::vector<Outgoing> messages) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Outgoing& m : messages) outgoing_.push_back(std::move(m));
}

// A nonzero hconn_ has to mean that both queues are open too, so a failed open drops the
// connection again. reported_ keeps repeated attempts to one error line until a connection
// succeeds.
bool AdminFace::ensureConnected() {
  if (hconn_ != 0) return true;
  char name[VX_Q_MGR_NAME_LENGTH];
  vx::setField(name, qmgr_);
  VXLONG cc = 0, reason = 0;
  VXHCONN h = 0;
  VXCONN(name, &h, &cc, &reason);
  if (cc == VXCC_FAILED) {
    if (!reported_) log(CCI_LOG_ERROR, "cannot connect to " + qmgr_ + ": reason " + std::to_string(reason));
    reported_ = true;
    return false;
  }
  hconn_ = h;
  for (auto [queue, handle] : {std::pair{kAdminQueue, &adminQ_}, std::pair{kControlQueue, &controlQ_}}) {
    VXOD od = VXOD_DEFAULT;
    vx::setField(od.ObjectName, queue);
    VXOPEN(hconn_, &od, VXOO_INPUT_SHARED | VXOO_FAIL_IF_QUIESCING, handle, &cc, &reason);
    if (cc == VXCC_FAILED) {
      if (!reported_) log(CCI_LOG_ERROR, std::string("cannot open ") + queue + ": reason " + std::to_string(reason));
      reported_ = true;
      disconnect();
      return false;
    }
  }
  if (reported_) log(CCI_LOG_INFORMATION, "connected again to " + qmgr_);
  reported_ = false;
  connected_ = true;
  return true;
}

// Works without a connection too, as run() calls it at its end. The handle is zeroed whatever
// VXDISC returns, because the other methods take zero as disconnected.
void AdminFace::disconnect() {
  VXLONG cc = 0, reason = 0;
  if (hconn_ != 0) VXDISC(&hconn_, &cc, &reason);
  hconn_ = 0;
  adminQ_ = controlQ_ = 0;
  connected_ = false;
  drained_.notify_all();
}

void AdminFace::putAll(std::vector<Outgoing>& messages) {
  // Queues whose subscriptions were dropped in this turn: their other messages go nowhere.
  std::set<std::pair<std::string, std::string>> gone;
  for (Outgoing& m : messages) {
    if (hconn_ == 0) return;
    if (m.publication && gone.count({m.queue, m.qmgr}) != 0) continue;
    VXOD od = VXOD_DEFAULT;
    vx::setField(od.ObjectName, m.queue);
    vx::setField(od.ObjectQMgrName, m.qmgr);
    VXPMO pmo = VXPMO_DEFAULT;
    pmo.Options = VXPMO_NO_SYNCPOINT | VXPMO_NEW_MSG_ID | VXPMO_FAIL_IF_QUIESCING;
    VXLONG cc = 0, reason = 0;
    VXPUT1(hconn_, &od, &m.md, &pmo, static_cast<VXLONG>(m.data.size()), m.data.data(), &cc, &reason);
    if (cc == VXCC_FAILED && m.publication && reason == VXRC_UNKNOWN_OBJECT_NAME) {
      // The subscriber's queue is gone: its subscriptions go too, so the log says it once.
      gone.insert({m.queue, m.qmgr});
      const size_t dropped = core_.dropSubscriptionsTo(m.queue, m.qmgr);
      log(CCI_LOG_WARNING, "cannot put to " + m.queue + ": reason " + std::to_string(reason) + "; " +
                               std::to_string(dropped) + " subscriptions to it dropped");
    } else if (cc == VXCC_FAILED) {
      // A subscriber whose queue is full or not open to the broker loses that message; the broker goes on.
      log(CCI_LOG_WARNING, "cannot put to " + m.queue + ": reason " + std::to_string(reason));
      if (connectionLost(reason)) disconnect();
    }
  }
}

// Gets and answers one message of a queue; true when there was one.
bool AdminFace::serveOne(const char* queue, bool command) {
  VXMD md = VXMD_DEFAULT;
  VXGMO gmo = VXGMO_DEFAULT;
  // Only the command queue waits; the control queue is polled, since run() calls again until it is
  // empty.
  gmo.Options = VXGMO_NO_SYNCPOINT | VXGMO_FAIL_IF_QUIESCING | VXGMO_ACCEPT_TRUNCATED_MSG |
                (command ? VXGMO_WAIT : 0);
  gmo.WaitInterval = command ? kGetWaitMs : 0;
  std::string buffer(64 * 1024, '\0');
  VXLONG length = 0, cc = 0, reason = 0;
  VXGET(hconn_, command ? adminQ_ : controlQ_, &md, &gmo, static_cast<VXLONG>(buffer.size()), buffer.data(), &length,
        &cc, &reason);
  // Tested before the completion code, because this message has left the queue and still has to be
  // handed to the core.
  if (reason == VXRC_TRUNCATED_MSG_ACCEPTED) {
    // Too large for the broker: answered as a command it cannot read.
    length = 0;
    log(CCI_LOG_WARNING, std::string("a message longer than 64 KiB on ") + queue + " is not read");
  } else if (cc == VXCC_FAILED) {
    // An empty queue is the normal case. Another failure drops the connection, so the next turn
    // opens both queues afresh.
    if (reason != VXRC_NO_MSG_AVAILABLE) {
      if (connectionLost(reason)) log(CCI_LOG_WARNING, "connection to " + qmgr_ + " lost: reason " + std::to_string(reason));
      else log(CCI_LOG_ERROR, std::string("cannot get from ") + queue + ": reason " + std::to_string(reason));
      disconnect();
    }
    return false;
  }
  length = std::min<VXLONG>(std::max<VXLONG>(length, 0), static_cast<VXLONG>(buffer.size()));
  std::string_view data(buffer.data(), static_cast<size_t>(length));
  std::vector<Outgoing> out = command ? core_.onCommand(md, data) : core_.onControl(md, data);
  if (command) {
    // The command is already carried out; the delay holds back its reply and publications, and
    // this thread's other work with them.
    double delay = core_.replyDelaySeconds();
    // On the platform clock, ended early when the broker stops.
    const auto until = agf::deadlineAfterSeconds(delay);
    while (delay > 0 && !stopping_ && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  putAll(out);
  return true;
}

void AdminFace::run() {
  while (!stopping_) {
    if (!ensureConnected()) {
      auto until = agf::deadlineAfter(kReconnectInterval);
      while (!stopping_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    std::vector<Outgoing> out;
    {
      // Moved out under the lock and put after it, so slow puts do not hold up send().
      std::lock_guard<std::mutex> lock(mutex_);
      out.assign(std::make_move_iterator(outgoing_.begin()), std::make_move_iterator(outgoing_.end()));
      outgoing_.clear();
    }
    putAll(out);
    drained_.notify_all();
    if (hconn_ == 0) continue;
    // Registrations already waiting take effect before the next command, so their subscribers can
    // get the publications it causes.
    while (hconn_ != 0 && !stopping_ && serveOne(kControlQueue, false)) {
    }
    if (hconn_ != 0 && !stopping_) serveOne(kAdminQueue, true);
  }
  disconnect();
}

}  // namespace broker::admin
