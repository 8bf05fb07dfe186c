/*
 * Listens on a local socket and on a loopback TCP port and gives each admitted connection a thread
 * that reads frames and turns them into queue manager calls. start must succeed before serve
 * launches acceptLoop, which passes new sockets to admit; the connection's own serve then sends
 * its frames to handleAdmin, handleConnect or handleCall. run blocks until requestStop, and
 * closeConnections wakes the threads and waits for their end. The client set, the connection and
 * thread counts and the requested stop are changed under mutex_, and cv_ announces a stop request
 * or a finished thread.
 */
#include "vx/qm/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "clock/clock.h"
#include "vx/files.h"
#include "vx/messages.h"
#include "vx/names.h"
#include "vx/qm/catalog.h"
#include "vx/qm/events.h"
#include "vx/qm/script.h"
#include "vx/unix_socket.h"

namespace vx::qm {
namespace {

// Each random byte becomes two hex digits (10 gives 0a), which is why half the key length is read.
// A failed open or a short read gives an empty string, and start treats that as an error.
std::string randomKey() {
  unsigned char bytes[wire::kKeyLength / 2];
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  bool ok = fd >= 0 && read(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes);
  if (fd >= 0) close(fd);
  if (!ok) return "";
  std::string hex;
  char two[3];
  for (unsigned char b : bytes) std::snprintf(two, sizeof two, "%02x", b), hex += two;
  return hex;
}

// Collects the differences over the full length instead of stopping at the first, so the time
// taken does not tell how many leading characters matched. Two empty keys do not count as equal.
bool sameKey(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The completion code travels as the frame's code; the body begins with the reason, followed by
// rest. The tail is handed to writeFrame separately, so that message data need not be copied into
// the writer first.
bool reply(int fd, VXLONG cc, VXLONG rc, const wire::Writer& rest = wire::Writer(), const void* tail = nullptr,
           size_t tailLength = 0) {
  wire::Writer w;
  w.put(rc).bytes(rest.data().data(), rest.data().size());
  return wire::writeFrame(fd, static_cast<uint32_t>(cc), w.data().data(), w.data().size(), tail, tailLength);
}

// An administrative reply with its text, in pieces when the text is long (wire.h).
bool replyText(int fd, VXLONG cc, VXLONG rc, const std::string& text) {
  // Only text beyond one piece is sent ahead; the remainder goes out with the codes in the final
  // reply. A text of two and a half pieces gives two piece frames and a reply with the last half,
  // and a text of exactly one piece needs no piece frame.
  size_t at = 0;
  for (; text.size() - at > wire::kReplyPieceBytes; at += wire::kReplyPieceBytes)
    if (!wire::writeFrame(fd, wire::kReplyPiece, text.data() + at, wire::kReplyPieceBytes)) return false;
  wire::Writer rest;
  rest.bytes(text.data() + at, text.size() - at);
  return reply(fd, cc, rc, rest);
}

// True when the peer closed its end (checked while a get waits).
bool peerGone(int fd) {
  // The timeout of 0 makes this a look and not a wait. POLLRDHUP also reports a peer that closed
  // only its sending side.
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  if (p.revents & (POLLHUP | POLLRDHUP | POLLERR)) return true;
  char c;
  // Peeking leaves the byte in the socket for the next readFrame. A result of 0 means an orderly
  // end; waiting data gives 1.
  return recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// Answers a connection that will not be served and closes it; what the peer already
// sent is read first, so that the close does not reset the connection under the answer.
void refuse(int fd, VXLONG reason) {
  // Takes over fd: it is closed on return. The reading below does not wait for more data, because
  // admit calls this on the accept thread and a silent peer would hold up new connections.
  reply(fd, VXCC_FAILED, reason);
  shutdown(fd, SHUT_WR);
  char sink[4096];
  while (recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
  }
  close(fd);
}

// Converts clock seconds to real milliseconds. The result is at least 1, even where 0.0004 s
// truncates to 0, so it cannot be taken for the -1 that serve passes once a connection has
// authenticated; the upper bound keeps the cast from overflowing.
int realMs(double clockSeconds, int minimumMs) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(agf::realDurationSeconds(clockSeconds)).count();
  return static_cast<int>(std::clamp<int64_t>(ms, std::max(minimumMs, 1), INT32_MAX));
}

}  // namespace

ServerLimits serverLimitsFromEnvironment() {
  ServerLimits limits;
  const char* text = std::getenv("VXMAXCONNS");
  if (text != nullptr) {
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    // The whole text must be a number from 1 to 65536; with "0", "100x" or an empty text the
    // default stays.
    if (*text != '\0' && *end == '\0' && n > 0 && n <= 65536) limits.maxConnections = static_cast<int>(n);
  }
  return limits;
}

Server::Server(QueueManager& qm, QMgrFiles files, ServerLimits limits)
    : qm_(qm), files_(std::move(files)), limits_(std::move(limits)) {}

// The threads have to be gone before the descriptors are closed, since acceptLoop polls them. A
// descriptor can still be negative when start failed early or was not called.
Server::~Server() {
  closeConnections();
  for (int fd : {unixFd_, tcpFd_, wakeFds_[0], wakeFds_[1]})
    if (fd >= 0) close(fd);
}

// Stops at the first failure and leaves what is already open to the destructor. The order matters
// to clients: the key file is written before anything listens, and the port file only once the
// port accepts connections.
bool Server::start(std::string& error) {
  // The result of mkdir is not checked because the directory may already exist. chmod then
  // corrects the mode of an existing one and fails if there is no directory at all.
  mkdir(files_.ipcDir.c_str(), 0700);
  if (chmod(files_.ipcDir.c_str(), 0700) != 0) {
    error = "cannot prepare " + files_.ipcDir;
    return false;
  }
  // Every start makes a new key, so a client has to read the key file again after a restart.
  key_ = randomKey();
  if (key_.empty() || !replaceFile(files_.keyFile, key_ + "\n", 0600)) {
    error = "cannot write the client key";
    return false;
  }
  unixFd_ = listenUnixSocket(files_.socket);
  if (unixFd_ < 0) {
    error = "cannot listen on " + files_.socket;
    return false;
  }
  tcpFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Lets the bind to the last port succeed while connections of the previous run are still in
  // TIME_WAIT.
  int one = 1;
  if (tcpFd_ >= 0) setsockopt(tcpFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Bound to loopback, so the port cannot be reached from other hosts.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port of the last run when it is free, so that the links of other queue
  // managers that name it reach this one again after a restart; any port otherwise.
  std::ifstream last(files_.lastPortFile);
  long lastPort = 0;
  // A port of 0 serves twice: it asks the system for a free port, and it marks that a bind is
  // still to be done. If the last port is taken, setting it back to 0 makes the condition below
  // bind again.
  if (last >> lastPort && lastPort > 0 && lastPort < 65536) {
    addr.sin_port = htons(static_cast<uint16_t>(lastPort));
    if (tcpFd_ >= 0 && bind(tcpFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) addr.sin_port = 0;
  }
  // With a valid socket, a nonzero sin_port here means that the first bind succeeded and the
  // second is skipped. getsockname then fetches the port that was really given, which is the one
  // written to the files.
  socklen_t length = sizeof addr;
  // The system's largest backlog, as for the local socket.
  if (tcpFd_ < 0 || (addr.sin_port == 0 && bind(tcpFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ||
      listen(tcpFd_, SOMAXCONN) != 0 || getsockname(tcpFd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    error = "cannot open the client listener";
    return false;
  }
  const std::string port = std::to_string(ntohs(addr.sin_port)) + "\n";
  if (!replaceFile(files_.portFile, port, 0644) ||
      (!files_.lastPortFile.empty() && !replaceFile(files_.lastPortFile, port, 0644))) {
    error = "cannot write " + files_.portFile;
    return false;
  }
  // closeConnections writes to this pipe to get the accept thread out of a poll that has no
  // timeout.
  if (pipe2(wakeFds_, O_CLOEXEC) != 0) {
    error = "cannot make a pipe";
    return false;
  }
  return true;
}

// The thread is counted after it has started, so a start that throws leaves the count as it was.
// It can be detached because closeConnections waits for the count to reach zero instead of
// joining.
void Server::serve() {
  std::thread([this] { acceptLoop(); }).detach();
  std::lock_guard<std::mutex> lock(mutex_);
  ++threads_;
}

void Server::acceptLoop() {
  for (;;) {
    pollfd p[3] = {{unixFd_, POLLIN, 0}, {tcpFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    // A failed poll, for instance one interrupted by a signal, is simply repeated.
    if (poll(p, 3, -1) < 0) continue;
    // Looked at before the listeners, so that no further connection is accepted once the end has
    // begun.
    if (p[2].revents != 0 || closing_) break;
    for (int i = 0; i < 2; ++i) {
      if (!(p[i].revents & POLLIN)) continue;
      int fd = accept4(p[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      bool local = i == 0;
      if (!local) {
        int one = 1;
        // Calls are short request and reply exchanges; without this option small frames could be
        // held back to be joined with later ones.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      }
      admit(fd, local);
    }
  }
  // Notified with the lock held: the waiter in closeConnections cannot go on, and the destructor
  // cannot finish, before this thread is done with the members.
  std::lock_guard<std::mutex> lock(mutex_);
  --threads_;
  cv_.notify_all();
}

// Serves the connection on a thread of its own, or refuses it when the socket's
// connections are at their limit or no thread can be had.
void Server::admit(int fd, bool local) {
  // The descriptor and the counts are entered before the thread starts and under one lock, so
  // closeConnections sees the connection even if its thread has not run yet.
  std::unique_lock<std::mutex> lock(mutex_);
  if (closing_) {
    close(fd);
    return;
  }
  // served_ is indexed by local, so each socket has its own limit and TCP clients cannot use up
  // the places of local programs. The lock is released before refuse, which does socket I/O.
  if (served_[local] >= limits_.maxConnections) {
    lock.unlock();
    refuse(fd, VXRC_MAX_CONNS_LIMIT_REACHED);
    return;
  }
  clients_.insert(fd);
  ++served_[local];
  ++threads_;
  // The lock is still held in the handler, so the entries are taken back before another thread can
  // see them. fd is still open at that point, and the peer gets an answer.
  try {
    limits_.startThread([this, fd, local] { serve(fd, local); });
  } catch (const std::exception& e) {
    clients_.erase(fd);
    --served_[local];
    --threads_;
    lock.unlock();
    std::fprintf(stderr, "%s\n", msg::text(msg::kQMgrNoThread, {e.what()}).c_str());
    refuse(fd, VXRC_RESOURCE_PROBLEM);
  }
}

// Runs on the connection's own thread until the peer closes, a handler refuses a frame or
// closeConnections shuts the socket down. The cleanup after the loop runs in each of these cases.
void Server::serve(int fd, bool local) {
  bool allowed = true;
  if (local) {
    ucred cred{};
    socklen_t length = sizeof cred;
    // A local peer must run under this process's effective user or as root. For others the loop is
    // not entered, and the connection closes without an answer.
    allowed = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 &&
              (cred.uid == geteuid() || cred.uid == 0);
  }
  // 0 means not connected to the queue manager yet; handleConnect sets it through the reference.
  int32_t connection = 0;
  wire::Frame frame;
  const int frameMs = realMs(limits_.frameSeconds, limits_.minimumWaitMs);
  // Until a client-bindings connection has authenticated, only a connect request of
  // its exact size is read, and only for a limited time.
  auto readNext = [&] {
    const bool unauthenticated = !local && connection == 0;
    wire::ReadTimeouts timeouts{unauthenticated ? realMs(limits_.authenticateSeconds, limits_.minimumWaitMs) : -1, frameMs};
    return wire::readFrame(fd, frame, unauthenticated ? wire::kConnectBody : wire::kMaxBody, timeouts);
  };
  // Set by a script statement with deferred durability and cleared by a successful sync request,
  // both in handleAdmin.
  bool unsynced = false;
  while (allowed && readNext()) {
    bool keep = true;
    // Administrative frames need no connect first but are taken only from the local socket; over
    // TCP one ends the connection.
    if (frame.code == wire::kAdmin) {
      keep = local && handleAdmin(fd, frame, unsynced);
    } else if (connection == 0) {
      // Before the connect every other code ends the connection. Afterwards a second connect lands
      // in handleCall, which does not know it and ends the connection too.
      keep = frame.code == wire::kConn && handleConnect(fd, local, frame, connection);
    } else {
      // handleCall may clear keep through its reference, and the right side of && is read only
      // after the call, so both ways of ending are honoured.
      keep = handleCall(fd, connection, frame, keep) && keep;
    }
    if (!keep) break;
  }
  if (connection != 0) qm_.disconnect(connection, false);
  if (unsynced) qm_.syncDefinitions();  // a script run that ended without asking
  // The descriptor leaves clients_ and is closed under the same lock. Otherwise its number could
  // already belong to a new connection when closeConnections goes through the set, or when this
  // thread erases the entry.
  std::lock_guard<std::mutex> lock(mutex_);
  clients_.erase(fd);
  --served_[local];
  close(fd);
  --threads_;
  cv_.notify_all();
}

// True only if this call ended the command server; the log gets its line in that case alone.
bool Server::stopCommandServer() {
  const bool ended = commandServer_.stop();
  if (ended && qm_.errorLog() != nullptr) qm_.errorLog()->write(errlog::commandServerEnded(qm_.name()));
  return ended;
}

bool Server::controlCommandServer(int fd, bool start) {
  // An ending queue manager's command server is its end's to stop: the requester is
  // told that it ends, and nothing is started or stopped for it.
  if (const RunState state = qm_.state(); state != RunState::Running)
    return reply(fd, VXCC_FAILED, state == RunState::Quiescing ? VXRC_Q_MGR_QUIESCING : VXRC_Q_MGR_STOPPING);
  if (!start)
    // Answered once the server has ended; one that another request ended meanwhile
    // did not run for this one.
    return stopCommandServer() ? reply(fd, VXCC_OK, 0) : reply(fd, VXCC_FAILED, VXRC_NONE);
  VXLONG reason = 0;
  // The log line is written only for a real start; the reply carries whatever reason start left,
  // or 0.
  const bool started = commandServer_.start(reason);
  if (started && qm_.errorLog() != nullptr) qm_.errorLog()->write(errlog::commandServerStarted(qm_.name()));
  return reply(fd, started ? VXCC_OK : VXCC_FAILED, reason);
}

// Returns false for an unknown name and changes nothing. For the on/off switches any value except
// 0 means on; for putfail, openfail and inqfail the value is the reason and the argument the
// queue.
bool Server::setSwitch(const std::string& name, const std::string& argument, int32_t value) {
  if (name == "cmdlevel" || name == "platform") {
    // Definitions rather than faults: kept as an alteration of the queue manager is.
    return qm_.administer([&](AdminState& s) {
      VXLONG& field = name == "cmdlevel" ? s.qmgr.commandLevel : s.qmgr.platform;
      // If saving fails the old value is put back, so that memory does not differ from the stored
      // definitions.
      const VXLONG before = field;
      field = value;
      if (s.save(DefinitionKey::qmgr())) return true;
      field = before;
      return false;
    });
  }
  // Both sets are copied, changed in one field and written back whole, so the other switches keep
  // their settings.
  Faults f = qm_.faults();
  CommandServerSwitches c = commandServer_.switches();
  if (name == "broken") f.broken = value != 0;
  else if (name == "quiescing") f.quiescing = value != 0;
  else if (name == "stopping") f.stopping = value != 0;
  else if (name == "unavailable") f.unavailable = value != 0;
  else if (name == "diskfull") f.diskFull = value != 0;
  else if (name == "npmclassfail") f.npmClassFails = value != 0;
  else if (name == "putfail") f.putFailReason = value, f.putFailQueue = argument;
  else if (name == "openfail") f.openFailReason = value, f.openFailQueue = argument;
  else if (name == "inqfail") f.inquireFailReason = value, f.inquireFailQueue = argument;
  else if (name == "csvnoanswer") c.noAnswer = value != 0;
  else if (name == "csvdelay") c.delayMs = value;
  else if (name == "csvreverse") c.reverseOrder = value != 0;
  else if (name == "csvduplicate") c.duplicate = value != 0;
  else if (name == "csvformat") c.wrongFormat = value != 0;
  else if (name == "csvshort") c.shortReply = value != 0;
  else if (name == "csvfail") c.failReason = value;
  else if (name == "csvbyteorder") c.otherByteOrder = value != 0;
  else if (name == "csvccsid") c.ccsid = value;
  else if (name == "csvsetsize") c.textSetSize = value;
  else return false;
  qm_.setFaults(f);
  commandServer_.setSwitches(c);
  return true;
}

// "event QUEUE REASON [ITEM...]": one event message on the queue.
VXLONG Server::putScenarioEvent(const std::vector<std::string>& words) {
  std::string queue;
  pcf::Message event;
  bool otherByteOrder = false;
  const VXLONG refused = events::parseScenario(words, qm_.name(), queue, event, otherByteOrder);
  if (refused != VXRC_NONE) return refused;
  // A queue that exists but is not local gets the same reason as one that does not exist.
  const bool known = qm_.administer([&](AdminState& s) {
    auto found = s.queues.find(queue);
    return found != s.queues.end() && found->second.isLocal();
  });
  if (!known) return VXRC_UNKNOWN_OBJECT_NAME;
  qm_.putEvent(queue, event, otherByteOrder);
  return VXRC_NONE;
}

// "channel NAME [instance CONNAME] status STATUS | set PARAMETER VALUE | clear",
// "channel NAME keyfile PATH" (the target's key for a link),
// "listener NAME status STATUS": the run-time state that the agents report. Without
// "instance" the channel's own instance is meant, except that "clear" ends them all.
VXLONG Server::applyScenario(const std::string& text) {
  std::vector<std::string> w;
  // Splits at blanks; several in a row give no empty words, so "a  b" is two words.
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) w.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (w.size() == 1 && w[0] == "interval") {
    qm_.endAccountingInterval();
    qm_.endStatisticsInterval();
    return VXRC_NONE;
  }
  // A longer name does not match and ends as VXRC_OPTIONS_ERROR through the word count below. "-"
  // stands for no group, since the split above cannot produce an empty word.
  if (w.size() == 2 && w[0] == "qsgname" && w[1].size() <= 4) {
    qm_.administer([&](AdminState& s) { s.runtime.queueSharingGroup = w[1] == "-" ? "" : w[1]; return 0; });
    return VXRC_NONE;
  }
  // All remaining forms have at least three words, so w[1] and w[2] can be read from here on.
  if (w.size() < 3) return VXRC_OPTIONS_ERROR;
  if (w[0] == "event") return putScenarioEvent(w);
  // The whole word must be a decimal number that fits 32 bits; v is left alone otherwise. Overflow
  // is caught because strtoll stops at its limits, which lie outside this range.
  auto number = [](const std::string& t, VXLONG& v) {
    char* end = nullptr;
    long long n = std::strtoll(t.c_str(), &end, 10);
    if (t.empty() || *end != '\0' || n < INT32_MIN || n > INT32_MAX) return false;
    v = static_cast<VXLONG>(n);
    return true;
  };
  static const std::pair<const char*, VXLONG> kChannelStates[] = {
      {"INACTIVE", VXCHS_INACTIVE}, {"BINDING", VXCHS_BINDING},   {"STARTING", VXCHS_STARTING},
      {"RUNNING", VXCHS_RUNNING},   {"STOPPING", VXCHS_STOPPING}, {"RETRYING", VXCHS_RETRYING},
      {"STOPPED", VXCHS_STOPPED},   {"REQUESTING", VXCHS_REQUESTING}, {"PAUSED", VXCHS_PAUSED}};
  static const std::pair<const char*, VXLONG> kListenerStates[] = {
      {"STOPPED", 0}, {"STARTING", 1}, {"RUNNING", 2}, {"STOPPING", 3}};
  auto lookup = [](const auto& table, const std::string& word, VXLONG& v) {
    for (const auto& [name, value] : table)
      if (word == name) return v = value, true;
    return false;
  };
  return qm_.administer([&](AdminState& s) -> VXLONG {
    VXLONG v = 0, id = 0;
    if (w[0] == "channel") {
      if (s.definitions.objects[ObjectKind::Channel].count(w[1]) == 0) return VXRC_UNKNOWN_OBJECT_NAME;
      std::string connection;
      // at is the index of the verb: 2 for the channel's own instance, whose connection name is
      // empty, and 4 after "instance CONNAME". In "channel C1 instance H1 status RUNNING" the verb
      // is w[4], hence the check for five words.
      size_t at = 2;
      if (w[2] == "instance") {
        if (w.size() < 5) return VXRC_OPTIONS_ERROR;
        connection = w[3];
        at = 4;
      }
      const std::string& verb = w[at];
      if (verb == "clear" && w.size() == at + 1) {
        // Clearing a channel that has no instances succeeds. The transitions are logged before the
        // erase, as they need the old status of each instance.
        auto instances = s.runtime.channels.find(w[1]);
        if (instances == s.runtime.channels.end()) return VXRC_NONE;
        for (const auto& [conn, instance] : instances->second)
          if (at == 2 || conn == connection) logChannelTransition(s.errorLog, w[1], conn, instance.status, 0);
        if (at == 2) return s.runtime.channels.erase(instances), VXRC_NONE;
        instances->second.erase(connection);
        // The channel's entry goes with its last instance, so a clear leaves no empty map behind.
        if (instances->second.empty()) s.runtime.channels.erase(instances);
        return VXRC_NONE;
      }
      if (verb == "keyfile" && at == 2 && w.size() == 4) {
        s.runtime.channelKeyFiles[w[1]] = w[3];  // only the path: the key itself is read when the link connects
        return VXRC_NONE;
      }
      // Creates the instance if it is not there yet, so the first status or set brings it into
      // being.
      ChannelInstance& c = s.runtime.channels[w[1]][connection];
      if (verb == "status" && w.size() == at + 2 && lookup(kChannelStates, w[at + 1], v)) {
        // Has to come before the assignment, because the log line takes the old status as well as
        // the new one.
        logChannelTransition(s.errorLog, w[1], connection, c.status, v);
        c.status = v;
        // Stamped once for each instance; later status changes keep the first start time.
        if (c.startDate.empty()) QueueManager::stamp(c.startDate, c.startTime);
        return VXRC_NONE;
      }
      if (verb == "set" && w.size() == at + 3 && number(w[at + 1], id)) {
        const AttrSpec* attr = findAttribute(Layout::ChannelStatus, id);
        if (attr == nullptr) return VXRC_SELECTOR_ERROR;
        const std::string& value = w[at + 2];
        // The attribute's kind in the catalog decides the form. A string is taken as it is, an Int
        // needs a number, and the remaining kinds get a list with the number twice: 5 becomes 5,5.
        if (attr->kind == AttrKind::String) c.values[id] = pcf::Parameter::string(id, value);
        else if (number(value, v)) c.values[id] = attr->kind == AttrKind::Int ? pcf::Parameter::integer(id, v)
                                                                            : pcf::Parameter::integerList(id, {v, v});
        else return VXRC_OPTIONS_ERROR;
        return VXRC_NONE;
      }
    } else if (w[0] == "listener" && w[2] == "status" && w.size() == 4 && lookup(kListenerStates, w[3], v)) {
      if (s.definitions.objects[ObjectKind::Listener].count(w[1]) == 0) return VXRC_UNKNOWN_OBJECT_NAME;
      ListenerState& l = s.runtime.listeners[w[1]];
      l.status = v;
      // Only a listener in state 2, RUNNING in the table above, has a process id, and it is that
      // of this process. The start time is renewed by every status change here, unlike a
      // channel's.
      l.pid = v == 2 ? static_cast<int32_t>(getpid()) : 0;
      QueueManager::stamp(l.startDate, l.startTime);
      return VXRC_NONE;
    }
    return VXRC_OPTIONS_ERROR;
  });
}

// The body holds two 32-bit numbers, command and value, and then the text. False ends the
// connection and is returned when the numbers are missing or an answer cannot be written; other
// errors are answered, and the connection goes on.
bool Server::handleAdmin(int fd, const wire::Frame& frame, bool& unsynced) {
  wire::Reader r(frame.body);
  int32_t command = 0, value = 0;
  if (!r.get(command) || !r.get(value)) return false;
  // 8 is the size of the two numbers just read; as both reads succeeded, the subtraction cannot go
  // below zero.
  size_t rest = frame.body.size() - 8;
  if (rest > wire::kMaxAdminText) {
    // Refused with an answer: the requester goes on with its next request.
    if (command != wire::kAdminScript) return reply(fd, VXCC_FAILED, VXRC_OPTIONS_ERROR);
    std::string out = msg::text(msg::kStatementTooLong, {std::to_string(rest), std::to_string(wire::kMaxAdminText)}) + "\n";
    return replyText(fd, VXCC_FAILED, VXRCCF_CFH_COMMAND_ERROR, out);
  }
  std::string text(reinterpret_cast<const char*>(r.view(rest)), rest);
  switch (command) {
    case wire::kAdminPing:
      return reply(fd, VXCC_OK, 0);
    case wire::kAdminStop:
      if (value < wire::kStopControlled || value > wire::kStopPreemptive) return reply(fd, VXCC_FAILED, VXRC_OPTIONS_ERROR);
      {
        // In force before the requester has its answer; the main thread is woken
        // after it, so that the end does not close this connection first.
        std::lock_guard<std::mutex> lock(mutex_);
        // putEndInForce needs mutex_ held. The block closes before requestStop, which locks the
        // same mutex and would otherwise wait for itself.
        putEndInForce(static_cast<wire::StopMode>(value));
      }
      reply(fd, VXCC_OK, 0);
      requestStop(static_cast<wire::StopMode>(value));
      return true;
    case wire::kAdminSetFault: {
      // "putfail Q1" splits into the switch putfail and the argument Q1. Without a blank the whole
      // text is the name and the argument stays empty.
      size_t space = text.find(' ');
      std::string argument = space == std::string::npos ? "" : text.substr(space + 1);
      if (!setSwitch(text.substr(0, space), argument, value)) return reply(fd, VXCC_FAILED, VXRC_OPTIONS_ERROR);
      return reply(fd, VXCC_OK, 0);
    }
    case wire::kAdminClearFaults:
      qm_.setFaults(Faults{});
      commandServer_.setSwitches(CommandServerSwitches{});
      return reply(fd, VXCC_OK, 0);
    case wire::kAdminStartCommandServer:
    case wire::kAdminStopCommandServer:
      return controlCommandServer(fd, command == wire::kAdminStartCommandServer);
    case wire::kAdminScript: {
      // The user comes from the socket's peer and not from the frame, so a requester cannot name
      // someone else. Only local connections reach this handler, which is why there is a peer to
      // ask.
      ucred cred{};
      socklen_t length = sizeof cred;
      getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length);
      const bool deferred = value == 1;
      ScriptResult result =
          runStatement(qm_, text, userNameOf(cred.uid), deferred ? Durability::Deferred : Durability::EachChange);
      // Only ever adds to what is owed: a later statement that saves at once does not clear the
      // mark of an earlier deferred one.
      unsynced |= deferred;
      std::string out;
      for (const std::string& m : result.messages) out += m + "\n";
      return replyText(fd, result.ok ? VXCC_OK : VXCC_FAILED, result.reason, out);
    }
    case wire::kAdminSync: {
      const bool synced = qm_.syncDefinitions();
      // After a failed sync the mark stays, and serve tries once more when the connection ends.
      unsynced &= !synced;
      return reply(fd, synced ? VXCC_OK : VXCC_FAILED, synced ? VXRC_NONE : VXRC_RESOURCE_PROBLEM);
    }
    case wire::kAdminCounters: {
      WorkCounts counts = qm_.workCounts();
      std::string out = "gets=" + std::to_string(counts.gets) + " examined=" + std::to_string(counts.messagesExamined) +
                        " replies=" + std::to_string(commandServer_.repliesPut());
      return replyText(fd, VXCC_OK, 0, out);
    }
    case wire::kAdminScenario: {
      VXLONG reason = text.starts_with("errlog ") && qm_.errorLog() != nullptr ? applyErrorLogControl(*qm_.errorLog(), text)
                                                                               : applyScenario(text);
      return reply(fd, reason == VXRC_NONE ? VXCC_OK : VXCC_FAILED, reason);
    }
    default:
      return reply(fd, VXCC_FAILED, VXRC_OPTIONS_ERROR);
  }
}

// The body is fixed: queue manager name (48), application (28), user (12) and key, then the
// process id. It has to match exactly, with nothing left over. The key therefore starts at 48 + 28
// + 12 = 88.
bool Server::handleConnect(int fd, bool local, const wire::Frame& frame, int32_t& connection) {
  wire::Reader r(frame.body);
  char fields[48 + 28 + 12 + wire::kKeyLength];
  int32_t pid = 0;
  if (!r.bytes(fields, sizeof fields) || !r.get(pid) || !r.atEnd()) return false;
  std::string name = fieldText(fields, 48);
  // An empty name is accepted and means this queue manager.
  if (!name.empty() && name != qm_.name()) {
    reply(fd, VXCC_FAILED, VXRC_Q_MGR_NAME_ERROR);
    return false;
  }
  ConnectionInfo info;
  info.application = fieldText(fields + 48, 28);
  info.pid = pid;
  if (local) {
    ucred cred{};
    socklen_t length = sizeof cred;
    getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length);
    // For a local program, user and process id come from the kernel and replace the process id in
    // the request. A client's user is taken from the request, but only after its key has matched.
    info.user = userNameOf(cred.uid);
    info.pid = cred.pid;
    info.binding = "server";
  } else {
    if (!sameKey(std::string(fields + 88, wire::kKeyLength), key_)) {
      reply(fd, VXCC_FAILED, VXRC_NOT_AUTHORIZED);
      return false;
    }
    info.user = fieldText(fields + 76, 12);
    info.binding = "client";
  }
  // connection is the variable of serve. If the answer below cannot be sent, serve still finds the
  // id there and disconnects it.
  Result result = qm_.connect(info, connection);
  wire::Writer w;
  if (!reply(fd, result.cc, result.rc, w)) return false;
  return result.cc != VXCC_FAILED;
}

// Has two ways to end a connection: returning false means a malformed frame or a failed write, so
// no answer reached the peer, while clearing keep means that the call was answered and nothing
// more will be served. Each case reads its body to the end before it calls the queue manager, so a
// malformed frame has no effect.
bool Server::handleCall(int fd, int32_t connection, const wire::Frame& frame, bool& keep) {
  wire::Reader r(frame.body);
  Result result;
  wire::Writer w;
  switch (frame.code) {
    case wire::kDisc:
      if (!r.atEnd()) return false;
      result = qm_.disconnect(connection, true);
      reply(fd, result.cc, result.rc);
      keep = false;
      return true;
    case wire::kOpen: {
      VXOD od;
      VXLONG options;
      if (!r.get(od) || !r.get(options) || !r.atEnd()) return false;
      VXHOBJ handle = 0;
      result = qm_.open(connection, od, options, handle);
      // The descriptor goes back behind the handle, in the state in which the call left it.
      w.put(handle).put(od);
      break;
    }
    case wire::kClose: {
      VXHOBJ handle;
      VXLONG options;
      if (!r.get(handle) || !r.get(options) || !r.atEnd()) return false;
      result = qm_.close(connection, handle, options);
      break;
    }
    case wire::kGet: {
      VXHOBJ handle;
      VXMD md;
      VXGMO gmo;
      VXLONG bufferLength;
      if (!r.get(handle) || !r.get(md) || !r.get(gmo) || !r.get(bufferLength) || !r.atEnd() || bufferLength < 0)
        return false;
      std::vector<uint8_t> data;
      VXLONG dataLength = 0;
      // The callback lets a waiting get notice that its program has gone, instead of waiting on
      // for a peer that cannot receive the message.
      result = qm_.get(connection, handle, md, gmo, bufferLength, data, dataLength, [fd] { return peerGone(fd); });
      VXLONG returned = static_cast<VXLONG>(data.size());
      w.put(md).put(gmo).put(dataLength).put(returned);
      // Answers here and not at the end of the function, because the message data goes out as the
      // frame's tail.
      if (!reply(fd, result.cc, result.rc, w, data.data(), data.size())) return false;
      keep = result.rc != VXRC_CONNECTION_BROKEN;
      return true;
    }
    case wire::kPut:
    case wire::kPut1: {
      VXHOBJ handle = 0;
      VXOD od;
      VXMD md;
      VXPMO pmo;
      VXLONG length;
      // The two requests differ only at the start: a put names an open handle, a put1 carries the
      // object descriptor. The rest of the body is read in common.
      bool ok = frame.code == wire::kPut ? r.get(handle) : r.get(od);
      if (!ok || !r.get(md) || !r.get(pmo) || !r.get(length) || length < 0) return false;
      // length must match the bytes that remain: too few give a null view, too many fail atEnd,
      // and either ends the connection.
      const uint8_t* data = r.view(static_cast<size_t>(length));
      if (data == nullptr || !r.atEnd()) return false;
      if (frame.code == wire::kPut) {
        result = qm_.put(connection, handle, md, pmo, data, length);
      } else {
        result = qm_.put1(connection, od, md, pmo, data, length);
        // For put1 the object descriptor comes first in the answer, in the same order as in the
        // request.
        w.put(od);
      }
      w.put(md).put(pmo);
      break;
    }
    case wire::kInq: {
      VXHOBJ handle;
      VXLONG count, intCount, charLength;
      if (!r.get(handle) || !r.get(count) || !r.get(intCount) || !r.get(charLength)) return false;
      // Checked before the vectors are made, so the numbers in a frame cannot demand allocations
      // beyond the wire limits.
      if (count < 0 || count > wire::kMaxSelectors || intCount < 0 || intCount > wire::kMaxSelectors ||
          charLength < 0 || charLength > wire::kMaxCharAttrLength)
        return false;
      std::vector<VXLONG> selectors(static_cast<size_t>(count));
      if (!r.bytes(selectors.data(), selectors.size() * sizeof(VXLONG)) || !r.atEnd()) return false;
      std::vector<VXLONG> ints(static_cast<size_t>(intCount), 0);
      std::vector<char> chars(static_cast<size_t>(charLength), ' ');
      result = qm_.inquire(connection, handle, selectors, ints, chars);
      // After a failure only the codes are sent; a warning still brings the values.
      if (result.cc != VXCC_FAILED) {
        w.bytes(ints.data(), ints.size() * sizeof(VXLONG));
        w.bytes(chars.data(), chars.size());
      }
      break;
    }
    case wire::kCmit:
    case wire::kBack:
      if (!r.atEnd()) return false;
      result = frame.code == wire::kCmit ? qm_.commit(connection) : qm_.backout(connection);
      break;
    default:
      return false;
  }
  // The common answer for the cases that left the switch with break. A broken connection is
  // reported to the peer first and ended afterwards.
  if (!reply(fd, result.cc, result.rc, w)) return false;
  keep = result.rc != VXRC_CONNECTION_BROKEN;
  return true;
}

// Returns the mode in force at the moment of waking. A stronger request may arrive later, and
// stopMode gives the current one.
wire::StopMode Server::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [&] { return stopRequested_; });
  return stopMode_;
}

void Server::requestStop(wire::StopMode mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The first request counts in any case, later ones only if their mode is higher: a preemptive
  // stop overrides a controlled one, but not the other way round.
  if (stopRequested_ && mode <= stopMode_) return;
  stopRequested_ = true;
  stopMode_ = mode;
  putEndInForce(mode);
  cv_.notify_all();
}

// The caller must hold mutex_. endInForce_ is kept apart from stopMode_ so that handleAdmin can
// put the end in force before its answer; the requestStop that follows with the same mode then
// only wakes the main thread.
void Server::putEndInForce(wire::StopMode mode) {
  // Once the connections are closed the end is past its states (the main thread
  // writes how it ended); the signal thread, woken as the process ends, changes nothing.
  if (closing_ || (endInForce_ && *endInForce_ >= mode)) return;
  endInForce_ = mode;
  const bool controlled = mode == wire::kStopControlled;
  qm_.requestStop(controlled ? RunState::Quiescing : RunState::Stopping);
  replaceFile(files_.statusFile, controlled ? "Quiescing\n" : "Ending immediately\n", 0644);
}

wire::StopMode Server::stopMode() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopMode_;
}

// closing_ is set first, so that admit turns newcomers away. The sockets are shut down and not
// closed, since each connection's thread closes its own; the shutdown ends their blocked reads.
// The wait releases the lock, which the threads need to sign off. A thread counted in threads_
// must not call this, as it would wait for itself.
void Server::closeConnections() {
  std::unique_lock<std::mutex> lock(mutex_);
  closing_ = true;
  if (wakeFds_[1] >= 0) {
    // The value does not matter: acceptLoop only sees that the pipe is readable and does not read
    // it.
    char c = 1;
    (void)!write(wakeFds_[1], &c, 1);
  }
  for (int fd : clients_) shutdown(fd, SHUT_RDWR);
  cv_.wait(lock, [&] { return threads_ == 0; });
}

}  // namespace vx::qm
