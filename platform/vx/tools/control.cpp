#include "vx/tools/control.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "clock/clock.h"
#include "vx/qmgr_lock.h"
#include "vx/unix_socket.h"

namespace vx::control {
namespace {

// A queue manager answers an administrative request at once; one that does not
// (stopped, say) is given up on after this long (platform clock).
constexpr double kAnswerSeconds = 60;

}  // namespace

State stateOf(const QMgrFiles& files) {
  if (runningQueueManager(files) != 0) return State::Running;
  std::ifstream in(files.statusFile);
  std::string line;
  std::getline(in, line);
  return line.empty() || line == "Ended normally" ? State::Ended : State::EndedUnexpectedly;
}

std::string stateText(const QMgrFiles& files) {
  switch (stateOf(files)) {
    case State::Running: {
      std::ifstream in(files.statusFile);
      std::string line;
      std::getline(in, line);
      return line == "Quiescing" ? "Quiescing" : line == "Ending immediately" ? "Ending immediately" : "Running";
    }
    case State::Ended: return "Ended normally";
    default: return "Ended unexpectedly";
  }
}

void say(msg::Id id, std::initializer_list<std::string_view> args) { std::puts(msg::text(id, args).c_str()); }

bool mayManage(const QMgrFiles& files) {
  struct stat st {};
  if (stat(files.dir.c_str(), &st) != 0) return true;  // nothing there yet to protect
  return geteuid() == 0 || st.st_uid == geteuid();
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

AdminSession::AdminSession(const QMgrFiles& files) : fd_(connectUnixSocket(files.socket)) {}

AdminSession::~AdminSession() {
  if (fd_ >= 0) close(fd_);
}

bool AdminSession::send(wire::AdminCommand command, int32_t value, const std::string& text, VXLONG& compCode,
                        VXLONG& reason, std::string* replyText) {
  if (fd_ < 0) return false;
  wire::Writer w;
  w.put(static_cast<int32_t>(command)).put(value).bytes(text.data(), text.size());
  wire::Frame reply;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      agf::processDeadlineAfterSeconds(kAnswerSeconds) - std::chrono::steady_clock::now());
  const int bound = static_cast<int>(left.count());
  if (!wire::writeFrame(fd_, wire::kAdmin, w.data().data(), w.data().size()) ||
      !wire::readFrame(fd_, reply, 16 * 1048576, {bound, bound})) {
    close(fd_);
    fd_ = -1;
    return false;
  }
  wire::Reader r(reply.body);
  compCode = static_cast<VXLONG>(reply.code);
  if (!r.get(reason)) return false;
  if (replyText != nullptr) replyText->assign(reply.body.begin() + 4, reply.body.end());
  return true;
}

bool sendAdmin(const QMgrFiles& files, wire::AdminCommand command, int32_t value, const std::string& text,
               VXLONG& compCode, VXLONG& reason, std::string* replyText) {
  AdminSession session(files);
  return session.send(command, value, text, compCode, reason, replyText);
}

ServerCounters serverCounters(const QMgrFiles& files) {
  VXLONG cc = 0, reason = 0;
  std::string text;
  ServerCounters c;
  if (sendAdmin(files, wire::kAdminCounters, 0, "", cc, reason, &text) && cc == VXCC_OK)
    std::sscanf(text.c_str(), "gets=%llu examined=%llu replies=%llu", &c.gets, &c.examined, &c.replies);
  return c;
}

bool waitUntilEnded(const QMgrFiles& files, double seconds) {
  auto deadline = agf::processDeadlineAfterSeconds(seconds);
  // Until the holder has let go of the lock, not merely until it no longer
  // looks like a queue manager: a start right after must be able to take it.
  // (The callers have seen the queue manager running: the holder is its process.)
  const pid_t holder = lockHolder(files);
  while (holder != 0 && lockHolder(files) == holder) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    agf::pollPause(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace vx::control
