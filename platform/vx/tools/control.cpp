#include "vx/tools/control.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/pidfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "agf/host_path.h"
#include "clock/clock.h"
#include "vx/files.h"
#include "vx/qmgr_lock.h"
#include "vx/unix_socket.h"

namespace vx::control {
namespace {

constexpr const char* kEndedNormally = "Ended normally";

}  // namespace

State stateOf(const QMgrFiles& files) {
  if (runningQueueManager(files) != 0) return State::Running;
  const std::string line = readFirstLine(files.statusFile);
  return line.empty() || line == kEndedNormally ? State::Ended : State::EndedUnexpectedly;
}

Phase phaseOf(const QMgrFiles& files) {
  if (runningQueueManager(files) == 0) return Phase::Down;
  const std::string line = readFirstLine(files.statusFile);
  if (line == "Starting") return Phase::Starting;
  if (line == "Quiescing" || line == "Ending immediately") return Phase::Ending;
  // Written after its connections are closed and its socket is gone, just before
  // the process ends.
  if (line == kEndedNormally) return Phase::Down;
  return Phase::Serving;
}

State stateOnceEnded(const QMgrFiles& files) {
  const pid_t holder = runningQueueManager(files);
  if (holder != 0 && phaseOf(files) == Phase::Down) waitUntilEnded(files, kAnswerSeconds, holder);
  return stateOf(files);
}

std::string stateText(const QMgrFiles& files) {
  switch (phaseOf(files)) {
    case Phase::Starting: return "Starting";
    case Phase::Serving: return "Running";
    case Phase::Ending: return readFirstLine(files.statusFile);
    case Phase::Down: break;
  }
  return stateOf(files) == State::EndedUnexpectedly ? "Ended unexpectedly" : kEndedNormally;
}

void say(msg::Id id, std::initializer_list<std::string_view> args) { std::puts(msg::text(id, args).c_str()); }

bool mayManage(const QMgrFiles& files) {
  struct stat st {};
  if (stat(files.dir.c_str(), &st) != 0) return true;  // nothing there yet to protect
  return geteuid() == 0 || st.st_uid == geteuid();
}

Identity identityOf(uid_t uid, gid_t fallbackGid) {
  Identity who{uid, fallbackGid, {fallbackGid}};
  if (const passwd* user = getpwuid(uid)) {
    who.gid = user->pw_gid;
    int count = 16;
    who.groups.resize(static_cast<size_t>(count));
    while (getgrouplist(user->pw_name, user->pw_gid, who.groups.data(), &count) < 0)
      who.groups.resize(static_cast<size_t>(count));
    who.groups.resize(static_cast<size_t>(count));
  }
  return who;
}

std::optional<Identity> installationUser() {
  if (geteuid() != 0) return std::nullopt;
  const std::string ini = AGF_HostPath(kIniFile);
  struct stat st {};
  if (stat(ini.substr(0, ini.rfind('/')).c_str(), &st) == 0 && st.st_uid != 0) return identityOf(st.st_uid, st.st_gid);
  return std::nullopt;
}

std::optional<Identity> fileWorkUser(const QMgrFiles& files) {
  if (geteuid() != 0) return std::nullopt;
  if (std::optional<Identity> user = installationUser()) return user;
  struct stat st {};
  if (lstat(files.dir.c_str(), &st) == 0 && st.st_uid != 0) return identityOf(st.st_uid, st.st_gid);
  return std::nullopt;
}

ActingAs::ActingAs(const std::optional<Identity>& who) {
  if (!who) return;
  savedGid_ = getegid();
  savedGroups_.resize(static_cast<size_t>(getgroups(0, nullptr)));
  savedGroups_.resize(static_cast<size_t>(std::max(0, getgroups(static_cast<int>(savedGroups_.size()), savedGroups_.data()))));
  switched_ = true;
  if (setgroups(who->groups.size(), who->groups.data()) != 0 || setegid(who->gid) != 0 || seteuid(who->uid) != 0)
    reason_ = msg::text(msg::kNotActingAsOwner, {std::to_string(who->uid), std::strerror(errno)});
}

ActingAs::~ActingAs() {
  if (!switched_) return;
  // Back to root: should that fail, nothing more may be done in the caller's name.
  if (seteuid(0) != 0 || setegid(savedGid_) != 0 || setgroups(savedGroups_.size(), savedGroups_.data()) != 0) _exit(kFailed);
}

bool lockStillHeld(const InstallationLock& lock) {
  if (lock.stillHeld()) return true;
  say(msg::kNoInstallationLock, {AGF_HostPath(kIniLockFile) + ": it was removed or replaced meanwhile"});
  return false;
}

int findManaged(const std::string& name, QMgrStanza& stanza) {
  auto found = lookupQMgr(name);
  if (!found) {
    say(msg::kDoesNotExist);
    return kNotAvailable;
  }
  stanza = *found;
  if (!mayManage(filesFor(stanza))) {
    say(msg::kNotAuthorized);
    return kNotAuthorized;
  }
  return kOk;
}

AdminSession::AdminSession(const QMgrFiles& files, Reach reach) : files_(files) {
  // A starting process listens only once it has loaded its definitions (and the
  // requests it then takes are answered once it serves). A stopped one that has as
  // many connections waiting as it queues holds a connect: within the bound too.
  const auto deadline = agf::processDeadlineAfterSeconds(kAnswerSeconds);
  for (bool said = false; (fd_ = connectUnixSocket(files.socket, agf::realMillisecondsUntil(deadline))) < 0;) {
    unreached_ = phaseOf(files);
    if (reach == Reach::AtOnce || unreached_ == Phase::Down || unreached_ == Phase::Ending ||
        std::chrono::steady_clock::now() >= deadline)
      return;
    if (unreached_ == Phase::Starting && !said) {
      say(msg::kStartAwaited, {files.qmgrName});
      std::fflush(stdout);
      said = true;
    }
    agf::pollPause(std::chrono::milliseconds(20));
  }
  unreached_.reset();
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0) peer_ = peer.pid;
}

AdminSession::~AdminSession() {
  if (fd_ >= 0) close(fd_);
}

bool AdminSession::send(wire::AdminCommand command, int32_t value, const std::string& text, VXLONG& compCode,
                        VXLONG& reason, std::string* replyText) {
  if (replyText != nullptr) replyText->clear();
  return send(command, value, text, compCode, reason, [replyText](std::string_view piece) {
    if (replyText != nullptr) replyText->append(piece);
  });
}

namespace {

// The queue manager answers a connection past its limit at once with a reply
// of reason 2025 and closes it; no request it takes is answered so.
bool limitRefusal(const wire::Frame& reply) {
  wire::Reader r(reply.body);
  VXLONG reason = 0;
  return reply.code == static_cast<uint32_t>(VXCC_FAILED) && r.get(reason) && reason == VXRC_MAX_CONNS_LIMIT_REACHED;
}

}  // namespace

bool AdminSession::send(wire::AdminCommand command, int32_t value, const std::string& text, VXLONG& compCode,
                        VXLONG& reason, const std::function<void(std::string_view)>& onText) {
  if (fd_ < 0) return false;
  wire::Writer w;
  w.put(static_cast<int32_t>(command)).put(value).bytes(text.data(), text.size());
  const int bound = agf::realMillisecondsUntil(agf::processDeadlineAfterSeconds(kAnswerSeconds));
  const auto broken = [this] {
    close(fd_);
    fd_ = -1;
    return false;
  };
  wire::Frame reply;
  if (!wire::writeFrame(fd_, wire::kAdmin, w.data().data(), w.data().size())) {
    // Closed before the request could go: its refusal may be there to read.
    limitReached_ = wire::readFrame(fd_, reply, 64, {bound, bound}) && limitRefusal(reply);
    return broken();
  }
  // The pieces of a long text first (wire.h), then the reply itself.
  for (;;) {
    if (!wire::readFrame(fd_, reply, wire::kReplyPieceBytes + 4, {bound, bound})) return broken();
    if (reply.code != wire::kReplyPiece) break;
    onText(std::string_view(reinterpret_cast<const char*>(reply.body.data()), reply.body.size()));
  }
  if (limitRefusal(reply)) {
    limitReached_ = true;
    return broken();
  }
  wire::Reader r(reply.body);
  compCode = static_cast<VXLONG>(reply.code);
  if (!r.get(reason)) return broken();
  onText(std::string_view(reinterpret_cast<const char*>(reply.body.data()) + 4, reply.body.size() - 4));
  return true;
}

bool sendAdmin(const QMgrFiles& files, wire::AdminCommand command, int32_t value, const std::string& text,
               VXLONG& compCode, VXLONG& reason, std::string* replyText) {
  AdminSession session(files);
  return session.send(command, value, text, compCode, reason, replyText);
}

int AdminSession::sayNotReached(msg::Id noAnswer) const {
  if (limitReached_) {
    say(msg::kConnectionLimit, {files_.qmgrName, std::to_string(VXRC_MAX_CONNS_LIMIT_REACHED)});
    return kFailed;
  }
  // Once the process connected to has ended, what holds the lock now never had the request.
  Phase phase = Phase::Down;
  if (unreached_) phase = *unreached_;
  else if (peer_ == 0 || runningQueueManager(files_) == peer_) phase = phaseOf(files_);
  if (phase == Phase::Down || phase == Phase::Ending) {
    say(msg::kNotActive);
    return kNotAvailable;
  }
  say(noAnswer, {files_.qmgrName});
  return kFailed;
}

bool endingReason(VXLONG reason) { return reason == VXRC_Q_MGR_QUIESCING || reason == VXRC_Q_MGR_STOPPING; }

ServerCounters serverCounters(const QMgrFiles& files) {
  VXLONG cc = 0, reason = 0;
  std::string text;
  ServerCounters c;
  if (sendAdmin(files, wire::kAdminCounters, 0, "", cc, reason, &text) && cc == VXCC_OK)
    std::sscanf(text.c_str(), "gets=%llu examined=%llu replies=%llu", &c.gets, &c.examined, &c.replies);
  return c;
}

bool waitUntilEnded(const QMgrFiles& files, double seconds, pid_t holder) {
  auto deadline = agf::processDeadlineAfterSeconds(seconds);
  // Until the holder has let go of the lock, not merely until it no longer
  // looks like a queue manager: a start right after must be able to take it.
  // (The callers have seen the queue manager running: the holder is its process.)
  if (holder == 0) holder = lockHolder(files);
  while (holder != 0 && lockHolder(files) == holder) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    agf::pollPause(std::chrono::milliseconds(20));
  }
  return true;
}

bool killQueueManager(const QMgrFiles& files, pid_t holder) {
  // The signal goes through a descriptor of the process, taken before the check, so
  // that it cannot reach another process that was given the number meanwhile.
  const int process = pidfd_open(holder, 0);
  if (process >= 0) {
    if (runningQueueManager(files) == holder) pidfd_send_signal(process, SIGKILL, nullptr, 0);
    close(process);
  }
  return waitUntilEnded(files, 60, holder);
}

}  // namespace vx::control
