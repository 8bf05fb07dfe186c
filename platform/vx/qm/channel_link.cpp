/*
 * Carries messages from local transmission queues over loopback TCP to other queue managers, with
 * one thread for each started link. A thread in run repeats the same round until it is stopped:
 * target reads the definition, connectTarget authenticates, moveMessages gets and delivers,
 * waitRetry pauses. A message is got under syncpoint and committed only once deliver has the
 * target's acceptance or deadLetter has stored it locally, so a failed link leaves it queued.
 * Command threads and link threads share the Link fields under mutex_. The queue manager's lock is
 * taken before mutex_, so code holding mutex_ must not call administer.
 */
#include "vx/qm/channel_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "clock/clock.h"
#include "vx/names.h"
#include "vx/put_stamp.h"
#include "vx/qm/error_log.h"
#include "vx/vxpcf.h"
#include "vx/wire.h"

namespace vx::qm {
namespace {

constexpr VXLONG kConnectionName = 3506, kXmitQueue = 3505, kChannelType = 1511, kShortRetrySeconds = 1504;
// Bytes of the version 1 descriptor that follows the VXXQH header in a transmission-queue message;
// deliver takes whatever comes after it as message data.
constexpr size_t kMD1Length = 324;
// How long a link waits for a message before it looks again at whether it is stopped
// (platform clock, milliseconds).
constexpr VXLONG kGetWaitMs = 1000;
// Real time a target may take to answer one request before the link counts as failed.
constexpr int kAnswerWaitMs = 60000;

std::string attributeText(const AdminObject& o, VXLONG id) {
  auto it = o.attributes.find(id);
  return it == o.attributes.end() ? "" : it->second.trimmed();
}

VXLONG attributeValue(const AdminObject& o, VXLONG id, VXLONG otherwise) {
  auto it = o.attributes.find(id);
  return it == o.attributes.end() ? otherwise : it->second.value;
}

// The target's key: the first line of the key file, exactly the key's length.
std::string readKey(const std::string& path) {
  // A missing or unreadable file leaves the line empty, and a line that is too long or too short
  // is turned into an empty key as well, so callers need only one test.
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line.size() == wire::kKeyLength ? line : "";
}

// Reasons that mean the local queue manager is going away. The link then ends instead of retrying,
// since there is nothing left to get messages from.
bool failedLocally(VXLONG reason) {
  return reason == VXRC_Q_MGR_QUIESCING || reason == VXRC_Q_MGR_STOPPING || reason == VXRC_CONNECTION_BROKEN;
}

}  // namespace

std::optional<int> loopbackPort(const std::string& connectionName) {
  size_t open = connectionName.find('(');
  if (open == std::string::npos || connectionName.size() < open + 3 || connectionName.back() != ')') return {};
  std::string host = connectionName.substr(0, open);
  if (host != "127.0.0.1" && host != "localhost") return {};
  std::string digits = connectionName.substr(open + 1, connectionName.size() - open - 2);
  // Five digits at most keep std::stoi within int; a value such as 99999 still converts and is
  // then refused by the range check.
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return {};
  int port = std::stoi(digits);
  if (port <= 0 || port > 65535) return {};
  return port;
}

bool isLinkChannel(const AdminObject& channel) {
  VXLONG type = attributeValue(channel, kChannelType, 0);
  return (type == VXCHT_SENDER || type == VXCHT_SERVER) && loopbackPort(attributeText(channel, kConnectionName));
}

ChannelLinks::ChannelLinks(QueueManager& qm) : qm_(qm) {
  qm_.administer([this](AdminState& s) {
    // The hook captures this, so it has to be removed before the object goes, which the destructor
    // does first.
    s.runtime.links = [this](const std::string& channel, bool start) { start ? this->start(channel) : stop(channel); };
    return 0;
  });
}

ChannelLinks::~ChannelLinks() {
  // Removing the hook under the queue manager's lock comes first: after it no command can start
  // another link while the existing ones are being ended.
  qm_.administer([](AdminState& s) {
    s.runtime.links = nullptr;
    return 0;
  });
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Each link gets the same signals as in stop. Moving the unique_ptr leaves the Link at its
    // address, so the reference its thread holds stays valid.
    for (auto& [name, link] : links_) {
      link->stopping = true;
      if (link->fd >= 0) shutdown(link->fd, SHUT_RDWR);
      link->wake.notify_all();
      ended_.push_back(std::move(link));
    }
    links_.clear();
  }
  // Joined without mutex_, because the threads need that lock to see the stop and to mark
  // themselves finished; holding it here would deadlock.
  for (auto& link : ended_)
    if (link->thread.joinable()) link->thread.join();
}

void ChannelLinks::start(const std::string& channel) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = links_.find(channel);
  if (it != links_.end()) {
    if (!it->second->stopping && !it->second->finished) return;  // already started
    // The old thread may still be running on its Link, and destroying a joinable std::thread
    // terminates the process, so the Link is kept until the destructor joins it.
    ended_.push_back(std::move(it->second));
    links_.erase(it);
  }
  auto link = std::make_unique<Link>();
  Link& l = *link;
  links_[channel] = std::move(link);
  // The channel name is copied into the thread, while the Link is referenced: it is owned through
  // a pointer, so changes to the map do not move it.
  l.thread = std::thread([this, channel, &l] { run(channel, l); });
}

void ChannelLinks::stop(const std::string& channel) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = links_.find(channel);
  if (it == links_.end()) return;
  // The flag alone would not wake a blocked thread: shutdown ends a connect or read on the socket,
  // and the notify ends a retry wait. The entry stays in the map, where a later start finds it and
  // replaces it.
  it->second->stopping = true;
  if (it->second->fd >= 0) shutdown(it->second->fd, SHUT_RDWR);
  it->second->wake.notify_all();
}

bool ChannelLinks::stopping(const Link& link) {
  std::lock_guard<std::mutex> lock(mutex_);
  return link.stopping;
}

void ChannelLinks::setStatus(const std::string& channel, const Link& link, VXLONG status) {
  // Under the queue manager's lock, where a STOP CHANNEL also marks the link stopping:
  // a link that is being stopped never overwrites the STOPPED status.
  qm_.administer([&](AdminState& s) {
    // A deleted channel is left alone too, as the lookup below would otherwise create a runtime
    // instance for a channel that has no definition.
    if (stopping(link) || s.definitions.objects[ObjectKind::Channel].count(channel) == 0) return 0;
    ChannelInstance& i = s.runtime.channels[channel][""];
    // Repeated failures keep the first RETRYING time and add no further log entries.
    if (i.status == status) return 0;
    logChannelTransition(s.errorLog, channel, "", i.status, status);
    i.status = status;
    QueueManager::stamp(i.startDate, i.startTime);
    return 0;
  });
}

bool ChannelLinks::waitRetry(Link& link, double seconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The flag is checked before and after each wakeup, so a stop that came before the wait returns
  // at once and a spurious wakeup does not cut the interval short.
  link.wake.wait_until(lock, agf::deadlineAfterSeconds(seconds), [&] { return link.stopping; });
  return !link.stopping;
}

// Read afresh before each attempt, so a changed connection name, transmission queue or key file
// takes effect at the next connect. No result means the channel is gone or no longer a link, and
// the thread ends.
std::optional<ChannelLinks::Target> ChannelLinks::target(const std::string& channel) {
  return qm_.administer([&](AdminState& s) -> std::optional<Target> {
    auto& channels = s.definitions.objects[ObjectKind::Channel];
    auto def = channels.find(channel);
    if (def == channels.end() || !isLinkChannel(def->second)) return std::nullopt;
    Target t;
    t.port = *loopbackPort(attributeText(def->second, kConnectionName));
    t.xmitQueue = attributeText(def->second, kXmitQueue);
    // At least one second, so that an interval of 0 does not turn the retry loop into a busy loop;
    // 60 applies when the attribute is absent.
    t.retrySeconds = std::max<VXLONG>(1, attributeValue(def->second, kShortRetrySeconds, 60));
    auto key = s.runtime.channelKeyFiles.find(channel);
    if (key != s.runtime.channelKeyFiles.end()) t.keyFile = key->second;
    return t;
  });
}

void ChannelLinks::run(const std::string& channel, Link& link) {
  for (;;) {
    std::optional<Target> t = target(channel);
    if (!t || stopping(link)) break;
    int fd = connectTarget(channel, link, *t);
    if (fd >= 0) {
      setStatus(channel, link, VXCHS_RUNNING);
      Moved moved = moveMessages(channel, link, fd, t->xmitQueue);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Forgotten before the close: the number may be reused by another descriptor at once, and
        // a stop must not shut that one down.
        link.fd = -1;
      }
      close(fd);
      if (moved == Moved::Stopped) break;
    }
    // The target is down, refused the link or failed: the messages wait on the
    // transmission queue until a later attempt gets through.
    setStatus(channel, link, VXCHS_RETRYING);
    if (!waitRetry(link, t->retrySeconds)) break;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Lets a later start replace this link even when no stop was asked for.
  link.finished = true;
}

int ChannelLinks::connectTarget(const std::string& channel, Link& link, const Target& t) {
  std::string key = readKey(t.keyFile);
  if (key.empty()) return -1;  // without the target's key the link cannot authenticate
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  {
    // Left where a stop finds it, so that a stop also ends a connect or an answer being waited for.
    std::lock_guard<std::mutex> lock(mutex_);
    // A stop that came before the socket was stored here found fd at -1 and had nothing to shut
    // down, so the flag is checked under the same lock that publishes the socket.
    if (link.stopping) {
      close(fd);
      return -1;
    }
    link.fd = fd;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(t.port));
  // The host text is not resolved; loopbackPort accepted only the two loopback names, and both
  // lead here.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (ok) {
    int one = 1;
    // Each request waits for its answer, so small frames should leave at once instead of being
    // held back to be combined.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Four fixed-width fields back to back, at offsets 0, 48, 76 (48 + 28) and 88 (76 + 12); the
    // process id is written after them.
    char fields[48 + 28 + 12 + wire::kKeyLength];
    setField(fields, 48, "");
    setField(fields + 48, 28, channel);
    setField(fields + 76, 12, currentUserName());
    setField(fields + 88, wire::kKeyLength, key);
    const int32_t pid = getpid();
    wire::Writer w;
    w.bytes(fields, sizeof fields).put(pid);
    explicit_bzero(fields, sizeof fields);
    explicit_bzero(key.data(), key.size());
    wire::Frame reply;
    ok = wire::writeFrame(fd, wire::kConn, w.data().data(), w.data().size()) &&
         wire::readFrame(fd, reply, 4096, wire::ReadTimeouts{kAnswerWaitMs, kAnswerWaitMs}) &&
         reply.code != static_cast<uint32_t>(VXCC_FAILED);
  }
  if (ok) return fd;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    link.fd = -1;
  }
  close(fd);
  return -1;
}

ChannelLinks::Moved ChannelLinks::moveMessages(const std::string& channel, Link& link, int fd,
                                               const std::string& xmitQueue) {
  ConnectionInfo info;
  info.user = currentUserName();
  info.application = channel;
  info.pid = getpid();
  info.binding = "internal";
  int32_t connection = 0;
  Result r = qm_.connect(info, connection);
  if (r.cc == VXCC_FAILED) return failedLocally(r.rc) ? Moved::Stopped : Moved::LinkFailed;
  VXOD od = VXOD_DEFAULT;
  setField(od.ObjectName, xmitQueue);
  VXHOBJ handle = 0;
  r = qm_.open(connection, od, VXOO_INPUT_SHARED | VXOO_FAIL_IF_QUIESCING, handle);
  // The result for the ways out that set nothing else: a failed open, and a target found gone
  // while idle.
  Moved moved = r.cc == VXCC_FAILED && failedLocally(r.rc) ? Moved::Stopped : Moved::LinkFailed;
  while (r.cc != VXCC_FAILED) {
    if (stopping(link)) {
      moved = Moved::Stopped;
      break;
    }
    VXMD md = VXMD_DEFAULT;
    VXGMO gmo = VXGMO_DEFAULT;
    // The syncpoint keeps the message recoverable until commit, and the wait is short so that an
    // idle link regularly checks its socket.
    gmo.Options = VXGMO_WAIT | VXGMO_SYNCPOINT | VXGMO_FAIL_IF_QUIESCING;
    gmo.WaitInterval = kGetWaitMs;
    std::vector<uint8_t> data;
    VXLONG length = 0;
    r = qm_.get(connection, handle, md, gmo, static_cast<VXLONG>(wire::kMaxBody - 4096), data, length,
                [&] { return stopping(link); });
    if (r.cc == VXCC_FAILED) {
      if (r.rc == VXRC_NO_MSG_AVAILABLE) {
        // Idle: the target sends nothing unasked, so a readable socket means it went away.
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) != 0) break;
        // Clears the failed result of the empty get; without this the loop condition would end a
        // healthy idle link.
        r = Result{};
        continue;
      }
      moved = failedLocally(r.rc) ? Moved::Stopped : Moved::LinkFailed;
      break;
    }
    if (!deliver(fd, channel, connection, md, data)) {
      // Returns the message to the transmission queue for the next attempt.
      qm_.backout(connection);
      // A stop shuts the socket down and so makes deliver fail too; only the flag tells it from a
      // link failure.
      moved = stopping(link) ? Moved::Stopped : Moved::LinkFailed;
      break;
    }
    qm_.commit(connection);
  }
  qm_.disconnect(connection, false);
  return moved;
}

bool ChannelLinks::deliver(int fd, const std::string&, int32_t connection, const VXMD& md,
                           const std::vector<uint8_t>& data) {
  // A transmission-queue message: the header, the descriptor as it was put, the data.
  if (std::memcmp(md.Format, VXFMT_XMIT_Q_HEADER, 8) != 0 || data.size() < sizeof(VXXQH) + kMD1Length ||
      std::memcmp(data.data(), "XQH ", 4) != 0 || std::memcmp(data.data() + sizeof(VXXQH), "MD  ", 4) != 0)
    return deadLetter(connection, md, data, VXRC_FORMAT_ERROR);
  VXXQH xqh;
  std::memcpy(&xqh, data.data(), sizeof xqh);
  VXMD inner = VXMD_DEFAULT;
  // Only the version 1 part is overwritten; later fields keep their defaults, and the version is
  // set to match what was copied.
  std::memcpy(&inner, data.data() + sizeof xqh, kMD1Length);
  inner.Version = VXMD_VERSION_1;
  VXOD od = VXOD_DEFAULT;
  std::memcpy(od.ObjectName, xqh.RemoteQName, sizeof od.ObjectName);
  std::memcpy(od.ObjectQMgrName, xqh.RemoteQMgrName, sizeof od.ObjectQMgrName);
  // The descriptor and its context travel as they are; the message keeps its identifier.
  VXPMO pmo = VXPMO_DEFAULT;
  pmo.Options = VXPMO_NO_SYNCPOINT | VXPMO_SET_ALL_CONTEXT;
  const uint8_t* body = data.data() + sizeof xqh + kMD1Length;
  // Cannot go below zero, since the format check above requires both headers to be there in full.
  const size_t length = data.size() - sizeof xqh - kMD1Length;
  wire::Writer w;
  w.put(od).put(inner).put(pmo).put(static_cast<VXLONG>(length));
  wire::Frame reply;
  if (!wire::writeFrame(fd, wire::kPut1, w.data().data(), w.data().size(), body, length) ||
      !wire::readFrame(fd, reply, 4096, wire::ReadTimeouts{kAnswerWaitMs, kAnswerWaitMs}))
    return false;
  wire::Reader r(reply.body);
  VXLONG reason = 0;
  if (!r.get(reason)) return false;
  // A warning counts as accepted; only a failed completion leads on to the reason.
  if (reply.code != static_cast<uint32_t>(VXCC_FAILED)) return true;
  // A full queue or an ending target: the message waits for a later attempt.
  if (reason == VXRC_Q_FULL || reason == VXRC_Q_MGR_QUIESCING || reason == VXRC_Q_MGR_STOPPING ||
      reason == VXRC_CONNECTION_BROKEN)
    return false;
  // Any other reason, such as an unknown queue, is taken as specific to this message, which is set
  // aside so that it does not hold up those behind it.
  return deadLetter(connection, md, data, reason);
}

bool ChannelLinks::deadLetter(int32_t connection, const VXMD& md, const std::vector<uint8_t>& data, VXLONG reason) {
  const std::string queue = qm_.administer([](AdminState& s) { return s.qmgr.deadLetterQueue; });
  // Without a dead-letter queue the caller backs the message out and it stays where it was.
  if (queue.empty()) return false;
  // The header tells where the message was going and why it did not get there.
  VXDLH dlh{};
  std::memcpy(dlh.StrucId, "DLH ", 4);
  dlh.Version = 1;
  dlh.Reason = reason;
  // Checked again because deliver also sends messages here whose header was malformed; the
  // destination names then stay zero.
  if (data.size() >= sizeof(VXXQH) && std::memcmp(data.data(), "XQH ", 4) == 0) {
    VXXQH xqh;
    std::memcpy(&xqh, data.data(), sizeof xqh);
    std::memcpy(dlh.DestQName, xqh.RemoteQName, sizeof dlh.DestQName);
    std::memcpy(dlh.DestQMgrName, xqh.RemoteQMgrName, sizeof dlh.DestQMgrName);
  }
  // These describe the data behind the new header, while the outer descriptor is changed below to
  // describe the header itself.
  dlh.Encoding = md.Encoding;
  dlh.CodedCharSetId = md.CodedCharSetId;
  std::memcpy(dlh.Format, md.Format, sizeof dlh.Format);
  dlh.PutApplType = VXAT_UNIX;
  setField(dlh.PutApplName, "avxzxma0 channel");
  stampPutDateTime(dlh.PutDate, dlh.PutTime);
  std::vector<uint8_t> out(sizeof dlh);
  std::memcpy(out.data(), &dlh, sizeof dlh);
  // The message is kept whole, including its transmission header and inner descriptor.
  out.insert(out.end(), data.begin(), data.end());
  VXMD dead = md;
  std::memcpy(dead.Format, VXFMT_DEAD_LETTER_HEADER, sizeof dead.Format);
  dead.Encoding = VXENC_NATIVE;
  VXOD od = VXOD_DEFAULT;
  setField(od.ObjectName, queue);
  VXPMO pmo = VXPMO_DEFAULT;
  pmo.Options = VXPMO_SYNCPOINT | VXPMO_SET_ALL_CONTEXT;  // committed with the get
  return qm_.put1(connection, od, dead, pmo, out.data(), static_cast<VXLONG>(out.size())).cc != VXCC_FAILED;
}

}  // namespace vx::qm
