// The procedural interface on the application side, shared by both bindings: each
// call becomes one request frame on the connection's socket and one reply frame.
#include <errno.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "clock/clock.h"
#include "vx/names.h"
#include "vx/transport.h"
#include "vx/vxc.h"
#include "vx/wire.h"

namespace {

struct Connection {
  std::mutex mutex;  // one call at a time on a connection
  int fd = -1;
  std::string qmgrName;
  // The thread that made it and the name it asked for: a second VXCONN of that
  // thread for that name gets it back.
  uint64_t thread = 0;
  std::string requested;
};

std::mutex tableMutex;
std::map<VXHCONN, std::shared_ptr<Connection>> table;
VXHCONN nextHandle = 1;

// This thread's number, never reused. A plain number: a thread's objects with
// destructors are gone at exit before static ones, whose destructors may still
// connect and disconnect.
uint64_t thisThread() {
  static std::atomic<uint64_t> next{1};
  thread_local uint64_t number = 0;
  if (number == 0) number = next++;
  return number;
}

// The connection this thread made for the name, or 0.
VXHCONN threadConnection(const std::string& name) {
  std::lock_guard<std::mutex> lock(tableMutex);
  for (const auto& [handle, c] : table)
    if (c->thread == thisThread() && c->requested == name) return handle;
  return 0;
}

std::shared_ptr<Connection> lookup(VXHCONN hconn) {
  std::lock_guard<std::mutex> lock(tableMutex);
  auto it = table.find(hconn);
  return it == table.end() ? nullptr : it->second;
}

void set(VXLONG* cc, VXLONG* rc, VXLONG c, VXLONG r) {
  if (cc != nullptr) *cc = c;
  if (rc != nullptr) *rc = r;
}

// Sends one request and reads its reply. On a lost socket the connection is closed for
// good and every later call on it reports a broken connection.
// A queue manager that does not answer a call within its wait plus this
// heartbeat (on the platform clock, yet at least the floor of a wait on another
// process) counts as gone, as a client's heartbeat finds a hung one: its
// connection breaks, so that nobody waiting on it (an agent that stops) waits
// for ever.
constexpr std::chrono::seconds kHeartbeat{300};

int replyPatienceMs(std::chrono::milliseconds wait) {
  const auto patience =
      std::max<std::chrono::nanoseconds>(agf::realDuration(kHeartbeat + wait), agf::kProcessWaitFloor);
  return static_cast<int>(std::min<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(patience).count(),
                                            std::numeric_limits<int>::max()));
}

// waitMs: how long the queue manager may wait before it answers (a get's wait
// interval, clock milliseconds); negative for a call it may wait on for ever.
bool exchange(Connection& c, uint32_t op, const std::vector<uint8_t>& body, vx::wire::Frame& reply,
              const void* tail = nullptr, size_t tailLength = 0, VXLONG waitMs = 0) {
  if (c.fd < 0) return false;
  vx::wire::ReadTimeouts patience;
  if (waitMs >= 0) {
    patience.firstByteMs = replyPatienceMs(std::chrono::milliseconds(waitMs));
    patience.restMs = replyPatienceMs(std::chrono::milliseconds(0));
  }
  if (vx::wire::writeFrame(c.fd, op, body.data(), body.size(), tail, tailLength) &&
      vx::wire::readFrame(c.fd, reply, vx::wire::kMaxBody, patience))
    return true;
  close(c.fd);
  c.fd = -1;
  return false;
}

// The reply body begins with the reason; the frame code is the completion code.
bool replyCodes(vx::wire::Reader& r, const vx::wire::Frame& reply, VXLONG* cc, VXLONG* rc) {
  VXLONG reason = 0;
  if (!r.get(reason)) return false;
  set(cc, rc, static_cast<VXLONG>(reply.code), reason);
  return true;
}

// Runs a call that needs a connection; fills cc/rc for the failures before the reply.
template <typename Fn>
void withConnection(VXHCONN hconn, VXLONG* cc, VXLONG* rc, Fn fn) {
  auto c = lookup(hconn);
  if (!c) return set(cc, rc, VXCC_FAILED, VXRC_HCONN_ERROR);
  std::lock_guard<std::mutex> lock(c->mutex);
  if (c->fd < 0) return set(cc, rc, VXCC_FAILED, VXRC_CONNECTION_BROKEN);
  if (!fn(*c)) set(cc, rc, VXCC_FAILED, VXRC_CONNECTION_BROKEN);
}

}  // namespace

extern "C" {

void VXCONN(const char* qmgrName, VXHCONN* hconn, VXLONG* compCode, VXLONG* reason) {
  if (hconn == nullptr) return set(compCode, reason, VXCC_FAILED, VXRC_HCONN_ERROR);
  std::string name = qmgrName != nullptr ? vx::fieldText(qmgrName, VX_Q_MGR_NAME_LENGTH) : "";
  if (VXHCONN known = threadConnection(name); known != 0) {
    auto existing = lookup(known);
    if (existing && existing->fd >= 0) {
      *hconn = known;
      return set(compCode, reason, VXCC_WARNING, VXRC_ALREADY_CONNECTED);
    }
    // A broken connection does not block a new one.
    std::lock_guard<std::mutex> lock(tableMutex);
    if (existing) existing->requested.clear();
  }
  VXLONG why = 0;
  // A connect to a queue manager that takes no connections is given up on as a call
  // it does not answer.
  vx::binding::Transport t = vx::binding::openTransport(name, why, replyPatienceMs(std::chrono::milliseconds(0)));
  if (t.fd < 0) {
    *hconn = 0;
    return set(compCode, reason, VXCC_FAILED, why);
  }
  char fields[48 + 28 + 12 + vx::wire::kKeyLength];
  vx::setField(fields, 48, t.qmgrName);
  vx::setField(fields + 48, 28, program_invocation_short_name);
  vx::setField(fields + 76, 12, vx::currentUserName());
  vx::setField(fields + 88, vx::wire::kKeyLength, t.key);
  int32_t pid = getpid();
  vx::wire::Writer w;
  w.bytes(fields, sizeof fields).put(pid);
  auto c = std::make_shared<Connection>();
  c->fd = t.fd;
  c->qmgrName = t.qmgrName;
  c->thread = thisThread();
  c->requested = name;
  vx::wire::Frame reply;
  vx::wire::Reader r(reply.body);
  VXLONG cc = VXCC_FAILED, rc = VXRC_Q_MGR_NOT_AVAILABLE;
  if (exchange(*c, vx::wire::kConn, w.data(), reply)) {
    r = vx::wire::Reader(reply.body);
    if (!replyCodes(r, reply, &cc, &rc)) cc = VXCC_FAILED, rc = VXRC_CONNECTION_BROKEN;
  }
  if (cc == VXCC_FAILED) {
    if (c->fd >= 0) close(c->fd);
    *hconn = 0;
    return set(compCode, reason, cc, rc);
  }
  std::lock_guard<std::mutex> lock(tableMutex);
  *hconn = nextHandle++;
  table[*hconn] = c;
  set(compCode, reason, cc, rc);
}

void VXDISC(VXHCONN* hconn, VXLONG* compCode, VXLONG* reason) {
  if (hconn == nullptr) return set(compCode, reason, VXCC_FAILED, VXRC_HCONN_ERROR);
  std::shared_ptr<Connection> c;
  {
    std::lock_guard<std::mutex> lock(tableMutex);
    auto it = table.find(*hconn);
    if (it == table.end()) return set(compCode, reason, VXCC_FAILED, VXRC_HCONN_ERROR);
    c = it->second;
    table.erase(it);
  }
  std::lock_guard<std::mutex> lock(c->mutex);
  *hconn = 0;
  if (c->fd < 0) return set(compCode, reason, VXCC_FAILED, VXRC_CONNECTION_BROKEN);
  vx::wire::Frame reply;
  if (!exchange(*c, vx::wire::kDisc, {}, reply)) return set(compCode, reason, VXCC_FAILED, VXRC_CONNECTION_BROKEN);
  vx::wire::Reader r(reply.body);
  if (!replyCodes(r, reply, compCode, reason)) set(compCode, reason, VXCC_FAILED, VXRC_CONNECTION_BROKEN);
  close(c->fd);
  c->fd = -1;
}

void VXOPEN(VXHCONN hconn, VXOD* objDesc, VXLONG options, VXHOBJ* hobj, VXLONG* compCode, VXLONG* reason) {
  if (objDesc == nullptr) return set(compCode, reason, VXCC_FAILED, VXRC_OD_ERROR);
  if (hobj == nullptr) return set(compCode, reason, VXCC_FAILED, VXRC_HOBJ_ERROR);
  withConnection(hconn, compCode, reason, [&](Connection& c) {
    vx::wire::Writer w;
    w.put(*objDesc).put(options);
    vx::wire::Frame reply;
    if (!exchange(c, vx::wire::kOpen, w.data(), reply)) return false;
    vx::wire::Reader r(reply.body);
    VXHOBJ h = 0;
    VXOD od;
    if (!replyCodes(r, reply, compCode, reason) || !r.get(h) || !r.get(od)) return false;
    *objDesc = od;
    *hobj = h;
    return true;
  });
}

void VXCLOSE(VXHCONN hconn, VXHOBJ* hobj, VXLONG options, VXLONG* compCode, VXLONG* reason) {
  if (hobj == nullptr) return set(compCode, reason, VXCC_FAILED, VXRC_HOBJ_ERROR);
  withConnection(hconn, compCode, reason, [&](Connection& c) {
    vx::wire::Writer w;
    w.put(*hobj).put(options);
    vx::wire::Frame reply;
    if (!exchange(c, vx::wire::kClose, w.data(), reply)) return false;
    vx::wire::Reader r(reply.body);
    if (!replyCodes(r, reply, compCode, reason)) return false;
    if (reply.code != VXCC_FAILED) *hobj = 0;
    return true;
  });
}

void VXGET(VXHCONN hconn, VXHOBJ hobj, VXMD* msgDesc, VXGMO* getMsgOpts, VXLONG bufferLength, void* buffer,
           VXLONG* dataLength, VXLONG* compCode, VXLONG* reason) {
  if (msgDesc == nullptr) return set(compCode, reason, VXCC_FAILED, VXRC_MD_ERROR);
  if (getMsgOpts == nullptr) return set(compCode, reason, VXCC_FAILED, VXRC_GMO_ERROR);
  if (bufferLength < 0) return set(compCode, reason, VXCC_FAILED, VXRC_BUFFER_LENGTH_ERROR);
  if (bufferLength > 0 && buffer == nullptr) return set(compCode, reason, VXCC_FAILED, VXRC_BUFFER_ERROR);
  if (dataLength == nullptr) return set(compCode, reason, VXCC_FAILED, VXRC_DATA_LENGTH_ERROR);
  withConnection(hconn, compCode, reason, [&](Connection& c) {
    vx::wire::Writer w;
    w.put(hobj).put(*msgDesc).put(*getMsgOpts).put(bufferLength);
    vx::wire::Frame reply;
    const bool waits = (getMsgOpts->Options & VXGMO_WAIT) != 0;
    const VXLONG wait = !waits ? 0 : getMsgOpts->WaitInterval == VXWI_UNLIMITED ? -1 : getMsgOpts->WaitInterval;
    if (!exchange(c, vx::wire::kGet, w.data(), reply, nullptr, 0, wait)) return false;
    vx::wire::Reader r(reply.body);
    VXMD md;
    VXGMO gmo;
    VXLONG total = 0, returned = 0;
    if (!replyCodes(r, reply, compCode, reason) || !r.get(md) || !r.get(gmo) || !r.get(total) || !r.get(returned))
      return false;
    if (returned < 0 || returned > bufferLength) return false;
    const uint8_t* data = r.view(static_cast<size_t>(returned));
    if (data == nullptr) return false;
    if (returned > 0) std::memcpy(buffer, data, static_cast<size_t>(returned));
    *msgDesc = md;
    *getMsgOpts = gmo;
    *dataLength = total;
    return true;
  });
}

void VXPUT(VXHCONN hconn, VXHOBJ hobj, VXMD* msgDesc, VXPMO* putMsgOpts, VXLONG bufferLength, const void* buffer,
           VXLONG* compCode, VXLONG* reason) {
  if (msgDesc == nullptr) return set(compCode, reason, VXCC_FAILED, VXRC_MD_ERROR);
  if (putMsgOpts == nullptr) return set(compCode, reason, VXCC_FAILED, VXRC_PMO_ERROR);
  if (bufferLength < 0) return set(compCode, reason, VXCC_FAILED, VXRC_BUFFER_LENGTH_ERROR);
  if (bufferLength > 0 && buffer == nullptr) return set(compCode, reason, VXCC_FAILED, VXRC_BUFFER_ERROR);
  withConnection(hconn, compCode, reason, [&](Connection& c) {
    vx::wire::Writer w;
    w.put(hobj).put(*msgDesc).put(*putMsgOpts).put(bufferLength);
    vx::wire::Frame reply;
    if (!exchange(c, vx::wire::kPut, w.data(), reply, buffer, static_cast<size_t>(bufferLength))) return false;
    vx::wire::Reader r(reply.body);
    VXMD md;
    VXPMO pmo;
    if (!replyCodes(r, reply, compCode, reason) || !r.get(md) || !r.get(pmo)) return false;
    *msgDesc = md;
    *putMsgOpts = pmo;
    return true;
  });
}

void VXPUT1(VXHCONN hconn, VXOD* objDesc, VXMD* msgDesc, VXPMO* putMsgOpts, VXLONG bufferLength,
            const void* buffer, VXLONG* compCode, VXLONG* reason) {
  if (objDesc == nullptr) return set(compCode, reason, VXCC_FAILED, VXRC_OD_ERROR);
  if (msgDesc == nullptr) return set(compCode, reason, VXCC_FAILED, VXRC_MD_ERROR);
  if (putMsgOpts == nullptr) return set(compCode, reason, VXCC_FAILED, VXRC_PMO_ERROR);
  if (bufferLength < 0) return set(compCode, reason, VXCC_FAILED, VXRC_BUFFER_LENGTH_ERROR);
  if (bufferLength > 0 && buffer == nullptr) return set(compCode, reason, VXCC_FAILED, VXRC_BUFFER_ERROR);
  withConnection(hconn, compCode, reason, [&](Connection& c) {
    vx::wire::Writer w;
    w.put(*objDesc).put(*msgDesc).put(*putMsgOpts).put(bufferLength);
    vx::wire::Frame reply;
    if (!exchange(c, vx::wire::kPut1, w.data(), reply, buffer, static_cast<size_t>(bufferLength))) return false;
    vx::wire::Reader r(reply.body);
    VXOD od;
    VXMD md;
    VXPMO pmo;
    if (!replyCodes(r, reply, compCode, reason) || !r.get(od) || !r.get(md) || !r.get(pmo)) return false;
    *objDesc = od;
    *msgDesc = md;
    *putMsgOpts = pmo;
    return true;
  });
}

void VXINQ(VXHCONN hconn, VXHOBJ hobj, VXLONG selectorCount, const VXLONG* selectors, VXLONG intAttrCount,
           VXLONG* intAttrs, VXLONG charAttrLength, char* charAttrs, VXLONG* compCode, VXLONG* reason) {
  if (selectorCount < 0 || selectorCount > vx::wire::kMaxSelectors || (selectorCount > 0 && selectors == nullptr))
    return set(compCode, reason, VXCC_FAILED, VXRC_SELECTOR_COUNT_ERROR);
  if (intAttrCount < 0 || intAttrCount > vx::wire::kMaxSelectors || (intAttrCount > 0 && intAttrs == nullptr))
    return set(compCode, reason, VXCC_FAILED, VXRC_INT_ATTR_COUNT_ERROR);
  if (charAttrLength < 0 || charAttrLength > vx::wire::kMaxCharAttrLength || (charAttrLength > 0 && charAttrs == nullptr))
    return set(compCode, reason, VXCC_FAILED, VXRC_CHAR_ATTR_LENGTH_ERROR);
  withConnection(hconn, compCode, reason, [&](Connection& c) {
    vx::wire::Writer w;
    w.put(hobj).put(selectorCount).put(intAttrCount).put(charAttrLength);
    w.bytes(selectors, sizeof(VXLONG) * static_cast<size_t>(selectorCount));
    vx::wire::Frame reply;
    if (!exchange(c, vx::wire::kInq, w.data(), reply)) return false;
    vx::wire::Reader r(reply.body);
    if (!replyCodes(r, reply, compCode, reason)) return false;
    if (r.atEnd()) return true;  // failed before any attribute was produced
    const uint8_t* ints = r.view(sizeof(VXLONG) * static_cast<size_t>(intAttrCount));
    const uint8_t* chars = r.view(static_cast<size_t>(charAttrLength));
    if (ints == nullptr || chars == nullptr) return false;
    if (intAttrCount > 0) std::memcpy(intAttrs, ints, sizeof(VXLONG) * static_cast<size_t>(intAttrCount));
    if (charAttrLength > 0) std::memcpy(charAttrs, chars, static_cast<size_t>(charAttrLength));
    return true;
  });
}

static void simpleCall(uint32_t op, VXHCONN hconn, VXLONG* compCode, VXLONG* reason) {
  withConnection(hconn, compCode, reason, [&](Connection& c) {
    vx::wire::Frame reply;
    if (!exchange(c, op, {}, reply)) return false;
    vx::wire::Reader r(reply.body);
    return replyCodes(r, reply, compCode, reason);
  });
}

void VXCMIT(VXHCONN hconn, VXLONG* compCode, VXLONG* reason) { simpleCall(vx::wire::kCmit, hconn, compCode, reason); }
void VXBACK(VXHCONN hconn, VXLONG* compCode, VXLONG* reason) { simpleCall(vx::wire::kBack, hconn, compCode, reason); }

}  // extern "C"
