// Input and output nodes over the middleware. Each flow thread has its own
// connection. An input node takes a message under syncpoint; output nodes of the
// same thread hold their puts until the message is finished, so that a message
// that ends in an exception leaves no output: it is moved to the failure queue
// ("failureQueueName"), or dropped without one. After a connection loss the
// thread connects again every 5 seconds (platform clock). A put that fails for a
// reason that passes with time (a full queue, a lost connection) backs the message
// out to its input queue; the thread then waits before its next message, longer
// after each failure up to 5 seconds, so that a flow whose output cannot take
// messages does not spin. A put that can never pass (a message longer than the
// queue allows, say) would hold the flow for ever that way: the message goes to
// the failure queue instead, with one log line, and the messages behind it flow.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "clock/clock.h"
#include "broker/flow/vx_nodes.h"
#include "vx/names.h"
#include "vx/vxc.h"

namespace broker {
namespace {

constexpr auto kReconnectInterval = std::chrono::seconds(5);
constexpr VXLONG kGetWaitMs = 500;
constexpr auto kFirstPutDelay = std::chrono::milliseconds(100);
constexpr auto kMaxPutDelay = std::chrono::seconds(5);
// The slice of a delay slept at once, so that a stop is seen soon.
constexpr auto kDelaySlice = std::chrono::milliseconds(200);

bool connectionLost(VXLONG reason) {
  return reason == VXRC_CONNECTION_BROKEN || reason == VXRC_Q_MGR_NOT_AVAILABLE || reason == VXRC_Q_MGR_QUIESCING ||
         reason == VXRC_Q_MGR_STOPPING;
}

// A put that failed for one of these reasons may pass when tried again later: the
// queue is full or put-inhibited for now, the queue manager is short of resources
// or busy, the connection or its handles went. Any other reason (a message longer
// than the queue or the queue manager allows, a descriptor the queue manager
// refuses, too many puts for one unit of work) fails the same way every time.
bool passesLater(VXLONG reason) {
  switch (reason) {
    case VXRC_Q_FULL:
    case VXRC_PUT_INHIBITED:
    case VXRC_RESOURCE_PROBLEM:
    case VXRC_STORAGE_NOT_AVAILABLE:
    case VXRC_OBJECT_IN_USE:
    case VXRC_HANDLE_NOT_AVAILABLE:
    case VXRC_HCONN_ERROR:
    case VXRC_HOBJ_ERROR:
    case VXRC_CALL_IN_PROGRESS:
    case VXRC_UNEXPECTED_ERROR:
      return true;
    default:
      return connectionLost(reason);
  }
}

std::string hexText(const VXBYTE* bytes, size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

struct PendingPut {
  VXHOBJ hobj;
  VXMD md;
  std::vector<uint8_t> data;
  std::string queue;
};

// The connection of one flow thread.
class Session {
 public:
  ~Session() { drop(); }

  // Connected, or false while the reconnect interval runs.
  bool ensure(const std::string& qmgr) {
    if (hconn_ != 0) return true;
    if (!registered_) {
      // Disconnected when the flow thread ends, while the binding's own state still exists.
      atFlowThreadEnd([this] { drop(); });
      registered_ = true;
    }
    if (std::chrono::steady_clock::now() < retryAt_) return false;
    char name[VX_Q_MGR_NAME_LENGTH];
    vx::setField(name, qmgr);
    VXLONG cc = 0, reason = 0;
    VXCONN(name, &hconn_, &cc, &reason);
    if (cc == VXCC_FAILED) {
      hconn_ = 0;
      retryAt_ = agf::deadlineAfter(kReconnectInterval);
      if (!reported_) logError("Session::ensure", "cannot connect to " + qmgr + ": reason " + std::to_string(reason));
      reported_ = true;
      return false;
    }
    if (reported_) logInfo("Session::ensure", "connected again to " + qmgr);
    reported_ = false;
    return true;
  }

  // After a failed call: a lost connection is dropped and retried later.
  void failed(VXLONG reason) {
    if (!connectionLost(reason)) return;
    logError("Session::failed", "connection lost: reason " + std::to_string(reason));
    drop();
    retryAt_ = agf::deadlineAfter(kReconnectInterval);
  }

  VXHOBJ open(const std::string& queue, const std::string& qmgr, VXLONG options, VXLONG& reason) {
    std::string key = std::to_string(options) + "|" + qmgr + "|" + queue;
    if (auto it = handles_.find(key); it != handles_.end()) return it->second;
    VXOD od = VXOD_DEFAULT;
    vx::setField(od.ObjectName, queue);
    vx::setField(od.ObjectQMgrName, qmgr);
    VXHOBJ hobj = 0;
    VXLONG cc = 0;
    VXOPEN(hconn_, &od, options, &hobj, &cc, &reason);
    if (cc == VXCC_FAILED) return -1;
    handles_[key] = hobj;
    return hobj;
  }

  // A put failed and its message was backed out: the next message waits a delay
  // that doubles with each failure in a row. Logged at the first failure only.
  void putFailed(const std::string& what) {
    if (failedPuts_++ == 0) {
      logError("InputNode::finish", what + "; the message goes back to its queue and is taken again after a delay "
                                           "that grows to 5 seconds");
      putDelay_ = kFirstPutDelay;
    } else {
      putDelay_ = std::min<std::chrono::nanoseconds>(putDelay_ * 2, kMaxPutDelay);
    }
    putRetryAt_ = agf::deadlineAfter(putDelay_);
  }

  void putPassed() {
    if (failedPuts_ == 0) return;
    logInfo("InputNode::finish", "puts pass again after " + std::to_string(failedPuts_) + " failed tries");
    failedPuts_ = 0;
  }

  // True while the delay after a failed put runs: sleeps a slice of it.
  bool delayed(const std::atomic<bool>& stopping) {
    if (failedPuts_ == 0 || std::chrono::steady_clock::now() >= putRetryAt_) return false;
    if (!stopping) agf::sleepFor(std::min<std::chrono::nanoseconds>(putDelay_, kDelaySlice));
    return true;
  }

  VXHCONN hconn() const { return hconn_; }
  bool inUnit = false;
  std::vector<PendingPut> pending;
  // The identifiers of the message taken in the unit, as the queue gave them,
  // and with its put time what tells it from any other.
  VXBYTE takenMsgId[24] = {};
  VXBYTE takenCorrelId[24] = {};
  std::string takenIdentity;

  void drop() {
    VXLONG cc = 0, reason = 0;
    if (hconn_ != 0) VXDISC(&hconn_, &cc, &reason);
    hconn_ = 0;
    handles_.clear();
    pending.clear();
    inUnit = false;
  }

 private:
  VXHCONN hconn_ = 0;
  std::map<std::string, VXHOBJ> handles_;
  std::chrono::steady_clock::time_point retryAt_{};
  uint64_t failedPuts_ = 0;
  std::chrono::nanoseconds putDelay_{0};
  std::chrono::steady_clock::time_point putRetryAt_{};
  bool reported_ = false;
  bool registered_ = false;
};

thread_local Session session;

[[noreturn]] void raise(const std::string& node, const std::string& what, VXLONG reason) {
  throw FlowError(FlowException{reason, "vx_nodes.cpp", node, what + ": reason " + std::to_string(reason)});
}

class InputNode : public SourceNode {
 public:
  InputNode(std::string queue, std::string failureQueue, std::string qmgr)
      : queue_(std::move(queue)), failureQueue_(std::move(failureQueue)), qmgr_(std::move(qmgr)) {}

  bool receive(CciMessageS& message, const std::atomic<bool>& stopping) override {
    if (session.delayed(stopping)) return false;
    if (!session.ensure(qmgr_)) {
      if (!stopping) agf::sleepFor(std::chrono::milliseconds(200));
      return false;
    }
    VXLONG reason = 0;
    VXHOBJ hobj = openInput(reason);
    if (hobj < 0) {
      if (!connectionLost(reason)) {
        logError("InputNode::receive", "cannot open " + queue_ + ": reason " + std::to_string(reason));
        agf::sleepFor(kReconnectInterval);
      }
      return false;
    }
    VXGMO gmo = VXGMO_DEFAULT;
    gmo.Options = VXGMO_WAIT | VXGMO_SYNCPOINT | VXGMO_FAIL_IF_QUIESCING;
    gmo.WaitInterval = kGetWaitMs;
    VXMD md = VXMD_DEFAULT;
    md.Version = VXMD_VERSION_2;
    if (take(hobj, gmo, md, message, reason)) {
      // Backed out by an instance whose put of it can never pass: it goes where it
      // would go from there, without running the flow again.
      if (std::string why = poisoned(session.takenIdentity); !why.empty()) {
        toFailureQueue(message, why);
        return false;
      }
      return true;
    }
    if (reason != VXRC_NO_MSG_AVAILABLE && !connectionLost(reason))
      logError("InputNode::receive", "get from " + queue_ + ": reason " + std::to_string(reason));
    return false;
  }

  void finish(CciMessageS& message, const FlowException* failure) override {
    if (failure != nullptr) {
      toFailureQueue(message, "");
      return;
    }
    VXLONG cc = 0, reason = 0;
    for (PendingPut& p : session.pending) {
      VXPMO pmo = VXPMO_DEFAULT;
      pmo.Options = VXPMO_SYNCPOINT | VXPMO_FAIL_IF_QUIESCING;
      VXPUT(session.hconn(), p.hobj, &p.md, &pmo, static_cast<VXLONG>(p.data.size()), p.data.data(), &cc, &reason);
      if (cc != VXCC_FAILED) continue;
      const std::string what = "put to " + p.queue + " failed: reason " + std::to_string(reason);
      if (passesLater(reason)) {
        // The whole message goes back to its queue and is taken again.
        backOut(what);
        return;
      }
      // Tried again it would fail again and hold every message behind it. The
      // unit (the get and the puts before this one) is undone, and the message,
      // taken again by itself, goes where failed messages go. It is marked first:
      // another instance of the flow may take it before the retake does.
      markPoisoned(session.takenIdentity, what);
      backOut("");
      if (retake(message)) toFailureQueue(message, what);
      return;
    }
    commit();
  }

 private:
  VXHOBJ openInput(VXLONG& reason) {
    VXHOBJ hobj = session.open(queue_, "", VXOO_INPUT_SHARED | VXOO_FAIL_IF_QUIESCING, reason);
    if (hobj < 0) session.failed(reason);
    return hobj;
  }

  // Gets a message under syncpoint straight into the thread's own message (the node
  // is shared by the flow's instances, so it keeps no buffer of its own); false
  // with the reason when none came.
  bool take(VXHOBJ hobj, VXGMO& gmo, const VXMD& wanted, CciMessageS& message, VXLONG& reason) {
    VXLONG cc = 0;
    size_t room = 65536;
    for (;;) {
      VXMD md = wanted;
      VXLONG length = 0;
      message.data.resize(room);
      VXGET(session.hconn(), hobj, &md, &gmo, static_cast<VXLONG>(room), message.data.data(), &length, &cc, &reason);
      if (reason == VXRC_TRUNCATED_MSG_FAILED && static_cast<size_t>(length) > room) {
        room = static_cast<size_t>(length);
        continue;
      }
      if (cc == VXCC_FAILED) {
        if (reason != VXRC_NO_MSG_AVAILABLE) session.failed(reason);
        return false;
      }
      message.md = md;
      message.data.resize(std::min<size_t>(static_cast<size_t>(length), room));
      std::memcpy(session.takenMsgId, md.MsgId, sizeof md.MsgId);
      std::memcpy(session.takenCorrelId, md.CorrelId, sizeof md.CorrelId);
      session.takenIdentity = identityOf(md);
      session.inUnit = true;
      return true;
    }
  }

  // After a backout: the same message, by its identifiers, under syncpoint and
  // without waiting; false when it is gone (another instance of the flow took it,
  // and fails it in its turn).
  bool retake(CciMessageS& message) {
    VXLONG reason = 0;
    VXHOBJ hobj = openInput(reason);
    if (hobj < 0) return false;
    VXGMO gmo = VXGMO_DEFAULT;
    gmo.Options = VXGMO_SYNCPOINT | VXGMO_FAIL_IF_QUIESCING;
    gmo.MatchOptions = VXMO_MATCH_MSG_ID | VXMO_MATCH_CORREL_ID;
    VXMD md = VXMD_DEFAULT;
    md.Version = VXMD_VERSION_2;
    std::memcpy(md.MsgId, session.takenMsgId, sizeof md.MsgId);
    std::memcpy(md.CorrelId, session.takenCorrelId, sizeof md.CorrelId);
    return take(hobj, gmo, md, message, reason);
  }

  // The message of the unit goes to the failure queue, or is dropped without one;
  // its outputs are not put. why, when not empty, is the put failure that sent it
  // here, logged with where the message went (an exception is logged by the flow).
  // A failure queue that refuses the message for now backs it out to be taken
  // again after a delay; one that refuses it for good drops it, logged, so that it
  // holds up nothing.
  void toFailureQueue(CciMessageS& message, const std::string& why) {
    session.pending.clear();
    const std::string identity = session.takenIdentity;
    const std::string which =
        "flow " + names.flow + ": message " + hexText(session.takenMsgId, sizeof session.takenMsgId);
    if (failureQueue_.empty()) {
      if (!why.empty()) logError("InputNode::finish", which + ": " + why + "; it is dropped: no failure queue");
      commit();
      forget(identity);
      return;
    }
    VXLONG cc = 0, reason = 0;
    VXHOBJ hobj = session.open(failureQueue_, "", VXOO_OUTPUT | VXOO_FAIL_IF_QUIESCING, reason);
    VXPMO pmo = VXPMO_DEFAULT;
    pmo.Options = VXPMO_SYNCPOINT | VXPMO_FAIL_IF_QUIESCING;
    if (hobj >= 0)
      VXPUT(session.hconn(), hobj, &message.md, &pmo, static_cast<VXLONG>(message.data.size()), message.data.data(),
            &cc, &reason);
    if (hobj >= 0 && cc != VXCC_FAILED) {
      if (!why.empty())
        logError("InputNode::finish", which + ": " + why + "; it goes to the failure queue " + failureQueue_);
      commit();
      forget(identity);
      return;
    }
    const std::string refused =
        "cannot put to the failure queue " + failureQueue_ + ": reason " + std::to_string(reason);
    if (passesLater(reason)) {
      backOut((why.empty() ? "" : why + "; ") + refused + "; the message stays on " + queue_);
      return;
    }
    logError("InputNode::finish", which + ": " + (why.empty() ? "" : why + "; ") + refused + "; it is dropped");
    commit();
    forget(identity);
  }

  // A message by its identifiers and put time, which the queue manager gives it.
  static std::string identityOf(const VXMD& md) {
    std::string id(reinterpret_cast<const char*>(md.MsgId), sizeof md.MsgId);
    id.append(reinterpret_cast<const char*>(md.CorrelId), sizeof md.CorrelId);
    id.append(md.PutDate, sizeof md.PutDate);
    id.append(md.PutTime, sizeof md.PutTime);
    return id;
  }

  void markPoisoned(const std::string& identity, const std::string& why) {
    std::lock_guard<std::mutex> lock(poisonedMutex_);
    // Bounded: each mark goes when its message has gone.
    if (poisoned_.size() >= kMaxPoisoned) poisoned_.erase(poisoned_.begin());
    poisoned_[identity] = why;
  }

  // The put failure of a marked message; empty for any other.
  std::string poisoned(const std::string& identity) {
    std::lock_guard<std::mutex> lock(poisonedMutex_);
    auto it = poisoned_.find(identity);
    return it == poisoned_.end() ? "" : it->second;
  }

  void forget(const std::string& identity) {
    std::lock_guard<std::mutex> lock(poisonedMutex_);
    poisoned_.erase(identity);
  }

  // Undoes the unit: the message goes back to its queue. what, when not empty, is
  // a failure that passes with time: the thread waits before its next message.
  void backOut(const std::string& what) {
    VXLONG cc = 0, reason = 0;
    if (!what.empty()) session.putFailed(what);
    session.pending.clear();
    session.inUnit = false;
    VXBACK(session.hconn(), &cc, &reason);
    if (cc == VXCC_FAILED) session.failed(reason);
  }

  void commit() {
    VXLONG cc = 0, reason = 0;
    session.pending.clear();
    session.inUnit = false;
    session.putPassed();
    VXCMIT(session.hconn(), &cc, &reason);
    if (cc == VXCC_FAILED) session.failed(reason);
  }

  static constexpr size_t kMaxPoisoned = 1024;

  std::string queue_, failureQueue_, qmgr_;
  // Shared by the flow's instances: the messages whose put can never pass, until
  // they have gone to the failure queue, with that failure.
  std::mutex poisonedMutex_;
  std::map<std::string, std::string> poisoned_;
};

class OutputNode : public CciNodeS {
 public:
  OutputNode(std::string queue, std::string targetQMgr, std::string qmgr)
      : queue_(std::move(queue)), targetQMgr_(std::move(targetQMgr)), qmgr_(std::move(qmgr)) {
    addTerminal("in", false);
    addTerminal("out", true);
  }

  void evaluate(CciMessageS& message) override {
    if (!session.ensure(qmgr_)) raise("ComOrvVXOutputNode::evaluate", "queue manager " + qmgr_ + " not available",
                                      VXRC_Q_MGR_NOT_AVAILABLE);
    VXLONG reason = 0, cc = 0;
    VXHOBJ hobj = session.open(queue_, targetQMgr_, VXOO_OUTPUT | VXOO_FAIL_IF_QUIESCING, reason);
    if (hobj < 0) {
      session.failed(reason);
      raise("ComOrvVXOutputNode::evaluate", "cannot open " + queue_, reason);
    }
    if (session.inUnit) {
      session.pending.push_back(PendingPut{hobj, message.md, message.data, queue_});
    } else {
      VXPMO pmo = VXPMO_DEFAULT;
      pmo.Options = VXPMO_NO_SYNCPOINT | VXPMO_FAIL_IF_QUIESCING;
      VXMD md = message.md;
      VXPUT(session.hconn(), hobj, &md, &pmo, static_cast<VXLONG>(message.data.size()), message.data.data(), &cc,
            &reason);
      if (cc == VXCC_FAILED) {
        session.failed(reason);
        raise("ComOrvVXOutputNode::evaluate", "put to " + queue_ + " failed", reason);
      }
    }
    if (propagate(findTerminal("out", true), message) == CCI_EXCEPTION) throw FlowError(*lastException());
  }

 private:
  std::string queue_, targetQMgr_, qmgr_;
};

std::string queueAttribute(const DeployObject& d, const char* name, std::string* error) {
  std::string q = d.value(name);
  if (!q.empty() && !vx::isValidName(q)) *error = std::string(name) + " " + q + " is not a valid queue name";
  return q;
}

}  // namespace

void addVxKinds(NodeKinds& kinds, const std::string& queueManager) {
  kinds["ComOrvVXInputNode"] = [queueManager](const DeployObject& d, std::string* error) -> std::unique_ptr<CciNodeS> {
    std::string queue = queueAttribute(d, "queueName", error);
    std::string failure = queueAttribute(d, "failureQueueName", error);
    if (!error->empty()) return nullptr;
    if (queue.empty()) {
      *error = "queueName is missing";
      return nullptr;
    }
    return std::make_unique<InputNode>(queue, failure, queueManager);
  };
  kinds["ComOrvVXOutputNode"] = [queueManager](const DeployObject& d, std::string* error) -> std::unique_ptr<CciNodeS> {
    std::string queue = queueAttribute(d, "queueName", error);
    std::string target = d.value("queueManagerName");
    if (!error->empty()) return nullptr;
    if (queue.empty()) {
      *error = "queueName is missing";
      return nullptr;
    }
    return std::make_unique<OutputNode>(queue, target, queueManager);
  };
}

}  // namespace broker
