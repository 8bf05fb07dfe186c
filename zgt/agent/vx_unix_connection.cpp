/*
 * Runs the queue manager calls of the agent in a separate proxy process and carries each call over
 * a pair of pipes. One class serves both halves: the agent half locks the connection, writes an
 * operation code with its arguments and reads the results, while the proxy half loops over
 * requests, makes the real call and writes the results back. Items travel without any framing, so
 * both halves must move the same items, with the same sizes, in the same order. A failed exchange
 * therefore marks the connection broken for good. VX_VXCONN has to come first, since it starts the
 * proxy, and the destructor ends and collects it.
 */
#include "zgt/agent/vx_unix_connection.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "agf/bss1.h"
#include "agf/pfm1.h"
#include "agf/ras1.h"
#include "agf/ready_wait.h"
#include "agf/sig1.h"
#include "clock/clock.h"
#include "zgt/agent/agent_stop.h"
#include "zgt/agent/message_mask.h"
#include "zgt/framework/snap_hex.h"

namespace zgt {

namespace {

constexpr const char* kUnit = "ZGTCVXPI";
constexpr const char* kProxyProgram = "zgtcvxu1";
constexpr size_t kNameLength = 48;

RAS1_EPB tracePoint = RAS1_POINT(kUnit, "CMVXUnixConnection");

uint32_t traceFlags() { return RAS1_Sync(&tracePoint); }

// The first executable "zgtcvxu1" along the search path, found before the fork
// so that the child only executes it.
std::string findProxyProgram() {
  const char* path = std::getenv("PATH");
  std::string search = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The <= lets an empty last entry count: for "/a:" the second pass starts at 3, the size, and
  // looks in the current directory. For "/a" start becomes 3, past the size of 2, and the loop
  // ends.
  while (start <= search.size()) {
    size_t end = search.find(':', start);
    if (end == std::string::npos) end = search.size();
    std::string dir = search.substr(start, end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + kProxyProgram;
    struct stat info;
    // The regular-file test is needed because access with X_OK also succeeds for a directory that
    // can be searched.
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return {};
}

// Moves one item whole, retrying after interruptions. Returns the system error
// number, or -1 for an end of file, or 0 when the whole item moved.
int readWhole(int fd, void* buffer, size_t size) {
  // Blocks without a deadline. An end of file in the middle of an item gives -1 as well, which
  // cannot be mistaken for an error number because those are positive.
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t n = read(fd, out + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0) {
      return -1;
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

// The agent half's moves: each waits for the pipe at most until the deadline,
// so a proxy that stopped answering (stopped, or stuck in a call) cannot hold
// the calling thread for ever. 0 when the whole item moved, -1 for an end of
// file, ETIMEDOUT at the deadline, ECANCELED when the agent stops, or the system
// error number.
constexpr std::chrono::seconds kStopGrace{2};

// The deadline is a fixed point in time, so an item that moves in several pieces does not extend
// it. The descriptors are non-blocking: a read or write that finds the pipe not ready after all
// gives EAGAIN and goes back to waiting.
int moveWithin(int fd, uint8_t* data, size_t size, bool reading, std::chrono::steady_clock::time_point deadline) {
  size_t done = 0;
  while (done < size) {
    // A ready pipe still moves while the agent stops.
    const int waited = agf::awaitReady(fd, reading ? POLLIN : POLLOUT, deadline, ZGT_AgentStopping);
    if (waited != 0) return waited;
    const ssize_t n = reading ? read(fd, data + done, size - done) : write(fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0 && reading) {
      return -1;
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return errno;
    }
  }
  return 0;
}

// Used for the proxy's replies, which wait for the agent to read them for as long as it takes.
// Part of an item may already be in the pipe when this returns false.
bool writeWhole(int fd, const void* buffer, size_t size) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, in + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      return false;
    }
  }
  return true;
}

// Prints a masked copy, so credentials in the item stay out of the trace while the bytes that
// travel are left as they are.
void dumpItem(const void* data, size_t size, const char* format, pid_t pid) {
  char title[96];
  std::snprintf(title, sizeof title, format, static_cast<int>(pid));
  std::vector<uint8_t> shown = MaskCredentials(data, size);
  SnapHex(shown.data(), static_cast<int>(shown.size()), title, __FILE__, "CMVXUnixConnection", __LINE__);
}

// A SIGCHLD is taken without effect; any other signal handled here ends the proxy at once with
// status 0. _exit runs no destructors, so the disconnect in the destructor is skipped on this
// path.
void proxySignalHandler(int sig) {
  if (sig == SIGCHLD) return;
  if (traceFlags() & 0x01) RAS1_Printf(&tracePoint, __LINE__, "exiting the process, signal is %d", sig);
  _exit(0);
}

void traceExiting(pid_t pid) {
  RAS1_Printf(&tracePoint, __LINE__, "Process id = %i is exiting", static_cast<int>(pid));
}

}  // namespace

// A process whose parent has ended is normally handed to process 1, hence the lower bound of 2.
// Signal 0 delivers nothing and just tests whether the process can be signalled.
bool isParentAlive() {
  pid_t parent = getppid();
  return parent >= 2 && kill(parent, 0) == 0;
}

void InstallProxySignalHandling() {
  // The agent starts the proxy with the stop signals blocked (see startProxy):
  // one sent before this point waits for the handler instead of killing the
  // proxy. An ignore inherited from the agent stays, as the agent's does.
  for (int sig : {SIGTERM, SIGINT}) {
    if (SIG1_TakeSignal(sig, proxySignalHandler) == SIG1_NOT_TAKEN)
      RAS1_Printf(&tracePoint, __LINE__, "%s cannot be taken, errno %d", SIG1_SignalName(sig), errno);
  }
  // Writing a reply after the agent has closed its end raises SIGPIPE, which ends the proxy
  // through the same handler.
  PFM1_Signal(SIGPIPE, proxySignalHandler);
}

CMVXUnixConnection::CMVXUnixConnection() : lock_("CMVXUnixConnection") { Init(); }

// Zero stands for "no descriptor" here, and closeDescriptors relies on it.
void CMVXUnixConnection::Init() {
  requestRead_ = requestWrite_ = replyRead_ = replyWrite_ = 0;
  childPid_ = 0;
  connected_ = false;
  broken_ = false;
  ownPid_ = getpid();
}

CMVXUnixConnection::~CMVXUnixConnection() {
  // calls_ is set in ProcessCommands alone, so this disconnect belongs to the proxy half.
  // END_PROCESS clears connected_ after its own disconnect, which keeps this from making a second
  // one.
  if (connected_ && calls_ != nullptr) {
    VXLONG compCode = 0, reason = 0;
    calls_->disc(&hconn_, &compCode, &reason);
    connected_ = false;
  }
  if (isAgentSide()) {
    // The deadline left from the last call may have passed long ago. The new one covers both the
    // END_PROCESS write and the wait in reapProxy.
    callDeadline_ = agf::processDeadlineAfterSeconds(kVXProxyAnswerSeconds);
    // On a broken connection the proxy may be in the middle of reading an item and would take the
    // code for part of it, so closing the pipes has to do.
    if (!broken_) {
      VXLONG op = static_cast<VXLONG>(CMVXPipeOpCode::END_PROCESS);
      WriteToPipe(sizeof op, &op);
    }
    // Closing first lets a proxy that missed END_PROCESS see the end of its pipe.
    closeDescriptors();
    reapProxy();
  }
  // This is for the proxy half; on the agent's side the descriptors are already zero and nothing
  // is closed twice.
  closeDescriptors();
}

// SIGKILL also ends a stopped process, which would not act on a signal it has to handle itself.
// The child is not collected here; that is left to reapProxy.
void CMVXUnixConnection::endUnansweringProxy() {
  RAS1_Printf(&tracePoint, __LINE__, "Proxy process %i did not answer within %d seconds and is ended",
              static_cast<int>(childPid_), kVXProxyAnswerSeconds);
  kill(childPid_, SIGKILL);
}

void CMVXUnixConnection::reapProxy() {
  // A proxy that does not end on its own by the deadline (stopped, or stuck in
  // a call) is killed: the agent never waits for it without bound.
  for (;;) {
    int status = 0;
    const pid_t reaped = waitpid(childPid_, &status, WNOHANG);
    // An error other than an interruption, such as ECHILD, means there is no child left to wait
    // for.
    if (reaped == childPid_ || (reaped < 0 && errno != EINTR)) return;
    // A stopping agent gives the proxy a moment to end on its own.
    if (ZGT_AgentStopping()) callDeadline_ = std::min(callDeadline_, std::chrono::steady_clock::now() + kStopGrace);
    // While the agent stops, the deadline can only move closer: the first pass sets it at most two
    // seconds ahead, and later passes, with a later clock, keep that earlier time.
    if (reaped == 0 && std::chrono::steady_clock::now() >= callDeadline_) {
      endUnansweringProxy();
      // The process has just been sent SIGKILL, so this wait blocks; the loop is there for
      // interruptions alone.
      while (waitpid(childPid_, &status, 0) < 0 && errno == EINTR) {
      }
      return;
    }
    agf::pollPause(std::chrono::milliseconds(10));
  }
}

// Each field is zeroed after its close. Without that, a second call could close an unrelated file
// that has since been given the same number.
void CMVXUnixConnection::closeDescriptors() {
  for (int* fd : {&requestRead_, &requestWrite_, &replyRead_, &replyWrite_}) {
    if (*fd != 0) close(*fd);
    *fd = 0;
  }
}

// The same pair means opposite pipes on the two sides: the agent reads replies and writes
// requests, the proxy reads requests and writes replies.
void CMVXUnixConnection::setInputOutput(int readDescriptor, int writeDescriptor) {
  if (isAgentSide()) {
    replyRead_ = readDescriptor;
    requestWrite_ = writeDescriptor;
  } else {
    requestRead_ = readDescriptor;
    replyWrite_ = writeDescriptor;
  }
}

// The halves treat failure differently. For the agent one failure is final, while the proxy tries
// the item again from its first byte, up to ten times, as long as its parent is alive. The count
// starts anew for each item.
int CMVXUnixConnection::ReadFromPipe(size_t size, void* buffer) {
  if (isAgentSide()) {
    int error = moveWithin(replyRead_, static_cast<uint8_t*>(buffer), size, true, callDeadline_);
    if (error != 0) {
      RAS1_Printf(&tracePoint, __LINE__, "Parent Read Failed %d  process id = %i", error < 0 ? 0 : error,
                  static_cast<int>(ownPid_));
      // After a timeout the answer could still arrive and be read as the reply to a later call, so
      // the proxy is ended. An end of file or another error does not need that.
      if (error == ETIMEDOUT || error == ECANCELED) endUnansweringProxy();
      return 0;
    }
    if (traceFlags() & 0x08) dumpItem(buffer, size, "(R)Parent Contents of pipe follow for process id %i", ownPid_);
    return 1;
  }
  for (int failures = 0;;) {
    int error = readWhole(requestRead_, buffer, size);
    if (error == 0) break;
    RAS1_Printf(&tracePoint, __LINE__, "Child Read Failed %d  process id = %i", error < 0 ? 0 : error,
                static_cast<int>(ownPid_));
    if (!isParentAlive()) {
      traceExiting(ownPid_);
      return 0;
    }
    if (++failures == 10) {
      RAS1_Printf(&tracePoint, __LINE__, "Child read attempts failed, process %i is exiting",
                  static_cast<int>(ownPid_));
      return 0;
    }
  }
  if (traceFlags() & 0x08) dumpItem(buffer, size, "(R)Child Contents of pipe follow for process id %i", ownPid_);
  return 1;
}

// Returns 1 once the whole item is in the pipe, which does not mean that the other side has read
// it.
int CMVXUnixConnection::WriteToPipe(size_t size, const void* buffer) {
  if (isAgentSide()) {
    // The const is cast away just because moveWithin has one pointer for both directions; with
    // reading false it does not write through it.
    auto* data = static_cast<uint8_t*>(const_cast<void*>(buffer));
    const int error = moveWithin(requestWrite_, data, size, false, callDeadline_);
    if (error == ETIMEDOUT || error == ECANCELED) endUnansweringProxy();
    if (error != 0) return 0;
  } else if (!writeWhole(replyWrite_, buffer, size)) {
    return 0;
  }
  if (traceFlags() & 0x04) {
    dumpItem(buffer, size,
             isAgentSide() ? "(W)Parent Contents of pipe follow for process id %i"
                           : "(W)Child Contents of pipe follow for process id %i",
             ownPid_);
  }
  return 1;
}

// Zero can report the failure because the operation codes in use start at 1.
VXLONG CMVXUnixConnection::ReadOpCode() {
  VXLONG op = 0;
  return ReadFromPipe(sizeof op, &op) ? op : 0;
}

// ---- Agent half ----------------------------------------------------------------

namespace {

// A length or count the proxy accepts (it ends on any other).
bool withinLimit(VXLONG value, VXLONG limit) { return value >= 0 && value <= limit; }

// Holds the connection's lock exclusively for one whole call.
class ExclusiveHold {
 public:
  // Request and reply must stay together: if two threads mixed their items on the pipes, each
  // would read the other's results. The destructor releases the lock on every return path.
  explicit ExclusiveHold(CMLock& lock) : lock_(lock) { lock_.get(LockExclusive, LockWait); }
  ~ExclusiveHold() { lock_.release(LockExclusive); }
  ExclusiveHold(const ExclusiveHold&) = delete;
  ExclusiveHold& operator=(const ExclusiveHold&) = delete;

 private:
  CMLock& lock_;
};

}  // namespace

// Returns 0 so that a caller can mark the connection and leave in one statement. Later calls then
// fail without touching the pipes.
int CMVXUnixConnection::fail() {
  broken_ = true;
  return 0;
}

// Starts the proxy over three pipes: one for requests, one for replies and one that reports
// whether the exec worked. Each failure path closes what was opened so far, and the fields are set
// only after success, so a failed start leaves no child for the destructor to collect.
bool CMVXUnixConnection::startProxy(const char* name) {
  std::string program = findProxyProgram();
  if (program.empty()) {
    RAS1_Printf(&tracePoint, __LINE__, "Program zgtcvxu1 failed with rc=%d", ENOENT);
    return false;
  }
  int request[2], reply[2], status[2];
  // Close-on-exec keeps the ends out of other programs this process may start. A write end held
  // open elsewhere would hide the end of file that both halves depend on.
  if (pipe2(request, O_CLOEXEC) != 0) return false;
  if (pipe2(reply, O_CLOEXEC) != 0) {
    close(request[0]);
    close(request[1]);
    return false;
  }
  if (pipe2(status, O_CLOEXEC) != 0) {
    for (int fd : {request[0], request[1], reply[0], reply[1]}) close(fd);
    return false;
  }
  // Everything the child needs is built before the fork.
  char cutName[kNameLength + 1];
  // The caller's name must have 48 readable bytes, padded with blanks. "QM1" with its padding is
  // cut to "QM1" for the argument list, and a name that fills all 48 bytes ends at the added
  // terminator.
  std::memcpy(cutName, name, kNameLength);
  cutName[kNameLength] = '\0';
  if (char* blank = std::strchr(cutName, ' ')) *blank = '\0';
  char readText[16], writeText[16];
  // The child inherits the same descriptor numbers, so their text can be passed as arguments: read
  // end first, then write end.
  std::snprintf(readText, sizeof readText, "%d", request[0]);
  std::snprintf(writeText, sizeof writeText, "%d", reply[1]);
  char* const argv[] = {const_cast<char*>(kProxyProgram), cutName, readText, writeText, nullptr};

  // The proxy starts with the stop signals blocked: one sent before its main
  // takes them stays pending until then, instead of killing it before its
  // handlers are set (or going to this process's handler in the child).
  sigset_t stops, previousMask;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  // The mask is set before the fork because the child inherits it and keeps it through the exec.
  pthread_sigmask(SIG_BLOCK, &stops, &previousMask);
  pid_t child = fork();
  // Runs in the parent, also when the fork failed, so the calling thread gets its old mask back;
  // the child keeps the signals blocked.
  if (child != 0) pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  if (child == 0) {
    // Only async-signal-safe calls from here to the exec.
    fcntl(request[0], F_SETFD, 0);
    // With the flag cleared on its two ends, the child keeps just those through the exec. The
    // agent's ends and the status pipe close by themselves.
    fcntl(reply[1], F_SETFD, 0);
    // Returns only on failure, so what follows reports the error number through the status pipe.
    execv(program.c_str(), argv);
    int error = errno;
    ssize_t ignored = write(status[1], &error, sizeof error);
    (void)ignored;
    // _exit leaves out the exit handlers and buffered output copied from the agent, which would
    // otherwise run or be written a second time.
    _exit(127);
  }
  // The agent must drop its copies of the proxy's ends. With status[1] still open the read below
  // would not end after a good exec, and with reply[1] open the end of the proxy would not show as
  // an end of file.
  close(request[0]);
  close(reply[1]);
  close(status[1]);
  if (child < 0) {
    close(request[1]);
    close(reply[0]);
    close(status[0]);
    return false;
  }
  int error = 0;
  // A complete number means that the exec failed. A good exec closes the pipe instead, and the
  // read gives -1 for the end of file.
  bool execFailed = readWhole(status[0], &error, sizeof error) == 0;
  close(status[0]);
  if (execFailed) {
    RAS1_Printf(&tracePoint, __LINE__, "Program zgtcvxu1 failed with rc=%d", error);
    close(request[1]);
    close(reply[0]);
    int childStatus = 0;
    // Collects the child whose exec failed, so that it does not remain as a zombie.
    while (waitpid(child, &childStatus, 0) < 0 && errno == EINTR) {
    }
    return false;
  }
  childPid_ = child;
  requestWrite_ = request[1];
  replyRead_ = reply[0];
  // The agent's ends move within a deadline (see moveWithin); the proxy's stay blocking.
  for (int fd : {requestWrite_, replyRead_}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return true;
}

// Items of size 0 are skipped, and readItems does the same on the other side. A PUT of length 0
// therefore sends its length and no data at all.
int CMVXUnixConnection::writeItems(std::initializer_list<PipeItem> items) {
  for (const PipeItem& item : items) {
    if (item.size != 0 && !WriteToPipe(item.size, item.data)) {
      // The proxy cannot reply: the agent side is gone and the proxy ends.
      if (!isAgentSide()) traceExiting(ownPid_);
      return 0;
    }
  }
  return 1;
}

// Results go straight into the caller's storage, so when a later item fails the earlier ones have
// already been overwritten.
int CMVXUnixConnection::readItems(std::initializer_list<PipeSlot> slots) {
  for (const PipeSlot& slot : slots)
    if (slot.size != 0 && !ReadFromPipe(slot.size, slot.data)) return 0;
  return 1;
}

// One deadline covers the whole call, from the operation code to the last result. The proxy must
// answer with the items of `reply`, then the completion code, then the reason. traceFormat has to
// take exactly those two codes.
int CMVXUnixConnection::exchange(CMVXPipeOpCode op, std::initializer_list<PipeItem> request,
                                 std::initializer_list<PipeSlot> reply, VXLONG* compCode, VXLONG* reason,
                                 const char* traceFormat) {
  VXLONG code = static_cast<VXLONG>(op);
  callDeadline_ = agf::processDeadlineAfterSeconds(kVXProxyAnswerSeconds);
  // The chain stops at the first failure and leaves the pipes at an unknown position, which is why
  // the connection cannot be used again.
  if (!WriteToPipe(sizeof code, &code) || !writeItems(request) || !readItems(reply) ||
      !readItems({{sizeof *compCode, compCode}, {sizeof *reason, reason}})) {
    if (op == CMVXPipeOpCode::GET) RAS1_Printf(&tracePoint, __LINE__, "VX_VXGET failed to ReadFromPipe");
    return fail();
  }
  if (traceFlags() & 0x10) RAS1_Printf(&tracePoint, __LINE__, traceFormat, *compCode, *reason);
  return 1;
}

int CMVXUnixConnection::VX_VXCONN(const char* name, VXHCONN* hconn, VXLONG* compCode, VXLONG* reason) {
  ExclusiveHold hold(lock_);
  // The codes are left unset here, so the caller has to look at the result before reading them.
  // The same holds for the other calls when they return 0, apart from a proxy that could not be
  // started.
  if (broken_) return 0;
  // Only the first connect starts a proxy; a later one on the same object sends CONNECT to the
  // process that is already running.
  if (!isAgentSide()) {
    if (!startProxy(name)) {
      *compCode = VXCC_FAILED;
      *reason = VXRC_UNEXPECTED_ERROR;
      return fail();
    }
    BSS1_Sleep(1);
  }
  return exchange(CMVXPipeOpCode::CONNECT, {{kNameLength, name}}, {{sizeof *hconn, hconn}}, compCode, reason,
                  "CompCode %d ReasonCode %d");
}

// A call before VX_VXCONN counts as a failure and marks the connection broken, so a VX_VXCONN
// after it returns 0 too. The handle is not sent: the proxy uses the one it keeps and returns its
// value after the disconnect.
int CMVXUnixConnection::VX_VXDISC(VXHCONN* hconn, VXLONG* compCode, VXLONG* reason) {
  ExclusiveHold hold(lock_);
  if (broken_ || !isAgentSide()) return fail();
  return exchange(CMVXPipeOpCode::DISCONNECT, {}, {{sizeof *hconn, hconn}}, compCode, reason,
                  "CompCode %d ReasonCode %d");
}

// The connection handle is unnamed because the proxy works with its own. The object handle travels
// both ways, so the caller sees any change the close makes to it.
int CMVXUnixConnection::VX_VXCLOSE(VXHCONN, VXHOBJ* hobj, VXLONG options, VXLONG* compCode, VXLONG* reason) {
  ExclusiveHold hold(lock_);
  if (broken_ || !isAgentSide()) return fail();
  return exchange(CMVXPipeOpCode::CLOSE, {{sizeof *hobj, hobj}, {sizeof options, &options}},
                  {{sizeof *hobj, hobj}}, compCode, reason, "CompCode %d ReasonCode %d");
}

int CMVXUnixConnection::VX_VXOPEN(VXHCONN, VXOD* objDesc, VXLONG options, VXHOBJ* hobj, VXLONG* compCode,
                                  VXLONG* reason) {
  ExclusiveHold hold(lock_);
  if (broken_ || !isAgentSide()) return fail();
  // The descriptor is sent and read back into the same place, since the call may update it.
  return exchange(CMVXPipeOpCode::OPEN, {{sizeof *objDesc, objDesc}, {sizeof options, &options}},
                  {{sizeof *objDesc, objDesc}, {sizeof *hobj, hobj}}, compCode, reason,
                  "OPEN CompCode %d ReasonCode %d");
}

int CMVXUnixConnection::VX_VXGET(VXHCONN, VXHOBJ hobj, VXMD* msgDesc, VXGMO* getMsgOpts, VXLONG bufferLength,
                                 void* buffer, VXLONG* dataLength, VXLONG* compCode, VXLONG* reason) {
  ExclusiveHold hold(lock_);
  // The length is checked before anything is written, because the proxy ends on one out of range.
  // A refused length still marks the connection broken.
  if (broken_ || !isAgentSide() || !withinLimit(bufferLength, kVXPipeMaxDataLength)) return fail();
  size_t bufferSize = static_cast<size_t>(bufferLength);
  // The full buffer comes back whatever the message size: with a 4096-byte buffer and a 10-byte
  // message, 4096 bytes travel, followed by the data length of 10.
  return exchange(CMVXPipeOpCode::GET,
                  {{sizeof hobj, &hobj},
                   {sizeof *msgDesc, msgDesc},
                   {sizeof *getMsgOpts, getMsgOpts},
                   {sizeof bufferLength, &bufferLength}},
                  {{sizeof *msgDesc, msgDesc},
                   {sizeof *getMsgOpts, getMsgOpts},
                   {bufferSize, buffer},
                   {sizeof *dataLength, dataLength}},
                  compCode, reason, "GET CompCode %d ReasonCode %d");
}

int CMVXUnixConnection::VX_VXPUT(VXHCONN, VXHOBJ hobj, VXMD* msgDesc, VXPMO* putMsgOpts, VXLONG dataLength,
                                 const void* data, VXLONG* compCode, VXLONG* reason) {
  ExclusiveHold hold(lock_);
  if (broken_ || !isAgentSide() || !withinLimit(dataLength, kVXPipeMaxDataLength)) return fail();
  // The length goes ahead of the data so that the proxy knows how much to read.
  return exchange(CMVXPipeOpCode::PUT,
                  {{sizeof hobj, &hobj},
                   {sizeof *msgDesc, msgDesc},
                   {sizeof *putMsgOpts, putMsgOpts},
                   {sizeof dataLength, &dataLength},
                   {static_cast<size_t>(dataLength), data}},
                  {{sizeof *msgDesc, msgDesc}, {sizeof *putMsgOpts, putMsgOpts}}, compCode, reason,
                  "CompCode %d ReasonCode %d");
}

int CMVXUnixConnection::VX_VXINQ(VXHCONN, VXHOBJ hobj, VXLONG selectorCount, const VXLONG* selectors,
                                 VXLONG intAttrCount, VXLONG* intAttrs, VXLONG charAttrLength, char* charAttrs,
                                 VXLONG* compCode, VXLONG* reason) {
  ExclusiveHold hold(lock_);
  if (broken_ || !isAgentSide() || !withinLimit(selectorCount, kVXPipeMaxInquiryCount) ||
      !withinLimit(intAttrCount, kVXPipeMaxInquiryCount) || !withinLimit(charAttrLength, kVXPipeMaxDataLength))
    return fail();
  // Lengths travel in bytes, and the proxy divides by 4 again: 3 selectors are sent as 12. The
  // products are formed after the limit checks, from counts already known to be in range.
  VXLONG selectorBytes = 4 * selectorCount;
  VXLONG intBytes = 4 * intAttrCount;
  // The integer and character areas are sent as well as received, so the call in the proxy starts
  // from the caller's contents and both areas return at full size.
  return exchange(CMVXPipeOpCode::INQ,
                  {{sizeof hobj, &hobj},
                   {sizeof selectorBytes, &selectorBytes},
                   {static_cast<size_t>(selectorBytes), selectors},
                   {sizeof intBytes, &intBytes},
                   {static_cast<size_t>(intBytes), intAttrs},
                   {sizeof charAttrLength, &charAttrLength},
                   {static_cast<size_t>(charAttrLength), charAttrs}},
                  {{static_cast<size_t>(intBytes), intAttrs}, {static_cast<size_t>(charAttrLength), charAttrs}},
                  compCode, reason, "CompCode %d ReasonCode %d");
}

int CMVXUnixConnection::VX_VXCMIT(VXHCONN, VXLONG* compCode, VXLONG* reason) {
  ExclusiveHold hold(lock_);
  if (broken_ || !isAgentSide()) return fail();
  // The operation code is the whole request, and the two result codes are the whole reply.
  return exchange(CMVXPipeOpCode::VXCMIT, {}, {}, compCode, reason, "CompCode %d ReasonCode %d");
}

int CMVXUnixConnection::VX_VXBACK(VXHCONN, VXLONG* compCode, VXLONG* reason) {
  ExclusiveHold hold(lock_);
  if (broken_ || !isAgentSide()) return fail();
  return exchange(CMVXPipeOpCode::VXBACK, {}, {}, compCode, reason, "CompCode %d ReasonCode %d");
}

// ---- Proxy half ----------------------------------------------------------------

bool CMVXUnixConnection::refuse(const char* what, VXLONG value) {
  // The refused length tells how much would follow, so the rest of the request can no longer be
  // located in the pipe. The false returned here ends the command loop.
  RAS1_Printf(&tracePoint, __LINE__, "Invalid %s %d in request, process %i is exiting", what, value,
              static_cast<int>(ownPid_));
  return false;
}

// These two come last in a reply, where exchange reads them after the other items.
bool CMVXUnixConnection::replyCodes(VXLONG compCode, VXLONG reason) {
  return writeItems({{sizeof compCode, &compCode}, {sizeof reason, &reason}});
}

int CMVXUnixConnection::ProcessCommands(const VXProxyCalls& calls) {
  // Just the address is kept, and the destructor may still use it, so the table of calls must
  // outlive this object.
  calls_ = &calls;
  for (;;) {
    VXLONG op = 0;
    if (!ReadFromPipe(sizeof op, &op)) return 0;
    if (op == 0) {
      if (!isParentAlive()) {
        traceExiting(ownPid_);
        return 0;
      }
      continue;
    }
    // Codes outside 1 to 11, and 7, are passed over without an answer.
    if (op < 1 || op > 11 || op == 7) continue;
    // A request that fails has traced why the proxy ends.
    if (!serve(static_cast<CMVXPipeOpCode>(op))) return 0;
    // Serving END_PROCESS succeeds like any other request, so the loop needs this test to stop.
    if (op == static_cast<VXLONG>(CMVXPipeOpCode::END_PROCESS)) return 0;
  }
}

// Reads the arguments of one request, makes the call and sends the reply. A queue call that fails
// is still a served request, reported through its codes; false means that the pipe failed or a
// length was refused. The connection handle stays in hconn_ between requests.
bool CMVXUnixConnection::serve(CMVXPipeOpCode op) {
  bool traced = (traceFlags() & 0x10) != 0;
  int pid = static_cast<int>(ownPid_);
  VXLONG compCode = 0, reason = 0;
  switch (op) {
    case CMVXPipeOpCode::CONNECT: {
      if (traced) RAS1_Printf(&tracePoint, __LINE__, "CONNECT process %i", pid);
      std::memset(qmgrName_, 0, sizeof qmgrName_);
      if (!ReadFromPipe(kNameLength, qmgrName_)) return false;
      calls_->conn(qmgrName_, &hconn_, &compCode, &reason);
      if (!writeItems({{sizeof hconn_, &hconn_}}) || !replyCodes(compCode, reason)) return false;
      if (traced) {
        std::string name(qmgrName_);
        size_t first = name.find_first_not_of(' ');
        // Trims blanks at both ends for the trace: "QM1   " has its first non-blank at 0 and its
        // last at 2, which keeps 3 characters. A name of blanks alone becomes empty.
        name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(' ') - first + 1);
        RAS1_Printf(&tracePoint, __LINE__, "CONNECT to qmgr %s process %i %d %d\n", name.c_str(), pid, compCode,
                    reason);
      }
      // Set just for reason 0, so that the destructor disconnects only after a connect without
      // complaint.
      if (reason == 0) connected_ = true;
      return true;
    }
    case CMVXPipeOpCode::DISCONNECT:
      if (traced) RAS1_Printf(&tracePoint, __LINE__, "DISCONNECT process %i", pid);
      calls_->disc(&hconn_, &compCode, &reason);
      if (!writeItems({{sizeof hconn_, &hconn_}}) || !replyCodes(compCode, reason)) return false;
      if (traced) RAS1_Printf(&tracePoint, __LINE__, "DISCONNECT process %i  %d %d\n", pid, compCode, reason);
      return true;
    case CMVXPipeOpCode::CLOSE:
      if (traced) RAS1_Printf(&tracePoint, __LINE__, "CLOSE process %i", pid);
      if (!readItems({{sizeof hobj_, &hobj_}, {sizeof options_, &options_}})) return false;
      calls_->close(hconn_, &hobj_, options_, &compCode, &reason);
      if (!writeItems({{sizeof hobj_, &hobj_}}) || !replyCodes(compCode, reason)) return false;
      if (traced) RAS1_Printf(&tracePoint, __LINE__, "CLOSE process %i %d %d\n", pid, compCode, reason);
      return true;
    case CMVXPipeOpCode::OPEN:
      if (traced) RAS1_Printf(&tracePoint, __LINE__, "OPEN process %i", pid);
      if (!readItems({{sizeof od_, &od_}, {sizeof options_, &options_}})) return false;
      calls_->open(hconn_, &od_, options_, &hobj_, &compCode, &reason);
      if (!writeItems({{sizeof od_, &od_}, {sizeof hobj_, &hobj_}}) || !replyCodes(compCode, reason)) return false;
      if (traced) RAS1_Printf(&tracePoint, __LINE__, "OPEN process %i %d %d\n", pid, compCode, reason);
      return true;
    case CMVXPipeOpCode::GET:
      if (traced) RAS1_Printf(&tracePoint, __LINE__, "GET process %i", pid);
      return serveGet(traced);
    case CMVXPipeOpCode::PUT:
      if (traced) RAS1_Printf(&tracePoint, __LINE__, "PUT process %i", pid);
      return servePut(traced);
    case CMVXPipeOpCode::INQ:
      if (traced) RAS1_Printf(&tracePoint, __LINE__, "INQ process %i", pid);
      return serveInquiry(traced);
    case CMVXPipeOpCode::VXCMIT:
      if (traced) RAS1_Printf(&tracePoint, __LINE__, "VXCMIT process %i", pid);
      calls_->cmit(hconn_, &compCode, &reason);
      if (!replyCodes(compCode, reason)) return false;
      if (traced) RAS1_Printf(&tracePoint, __LINE__, "VXCMIT process %i %d %d\n", pid, compCode, reason);
      return true;
    case CMVXPipeOpCode::VXBACK:
      if (traced) RAS1_Printf(&tracePoint, __LINE__, "VXBACK process %i", pid);
      calls_->back(hconn_, &compCode, &reason);
      if (!replyCodes(compCode, reason)) return false;
      if (traced) RAS1_Printf(&tracePoint, __LINE__, "VXBACK process %i %d %d\n", pid, compCode, reason);
      return true;
    case CMVXPipeOpCode::END_PROCESS:
      if (traced) RAS1_Printf(&tracePoint, __LINE__, "END_PROCESS process %i", pid);
      // No reply is written, since the agent closes its ends right after sending this code.
      calls_->disc(&hconn_, &compCode, &reason);
      connected_ = false;
      if (traced) RAS1_Printf(&tracePoint, __LINE__, "VXDISC process %i %d %d\n", pid, compCode, reason);
      traceExiting(ownPid_);
      return true;
  }
  return true;
}

bool CMVXUnixConnection::serveGet(bool traced) {
  VXLONG bufferLength = 0, dataLength = 0, compCode = 0, reason = 0;
  if (!readItems({{sizeof hobj_, &hobj_}, {sizeof md_, &md_}, {sizeof gmo_, &gmo_}}) ||
      !ReadFromPipe(sizeof bufferLength, &bufferLength))
    return false;
  // Checked before the vector is made, so the length in the request cannot ask for more memory
  // than the limit.
  if (bufferLength < 0 || bufferLength > kVXPipeMaxDataLength) return refuse("buffer length", bufferLength);
  std::vector<uint8_t> buffer(static_cast<size_t>(bufferLength));
  // For length 0 the call gets a null pointer, because data() of an empty vector need not be one.
  calls_->get(hconn_, hobj_, &md_, &gmo_, bufferLength, bufferLength != 0 ? buffer.data() : nullptr, &dataLength,
              &compCode, &reason);
  // The vector starts filled with zeros, so bytes the call does not write go back as zeros.
  if (!writeItems({{sizeof md_, &md_}, {sizeof gmo_, &gmo_}, {buffer.size(), buffer.data()},
                   {sizeof dataLength, &dataLength}}) ||
      !replyCodes(compCode, reason))
    return false;
  if (traced) RAS1_Printf(&tracePoint, __LINE__, "GET process %i %d %d", static_cast<int>(ownPid_), compCode, reason);
  return true;
}

bool CMVXUnixConnection::servePut(bool traced) {
  VXLONG dataLength = 0, compCode = 0, reason = 0;
  if (!readItems({{sizeof hobj_, &hobj_}, {sizeof md_, &md_}, {sizeof pmo_, &pmo_}}) ||
      !ReadFromPipe(sizeof dataLength, &dataLength))
    return false;
  // A refusal leaves the message data unread in the pipe, where it would be taken for operation
  // codes if the loop went on.
  if (dataLength < 0 || dataLength > kVXPipeMaxDataLength) return refuse("data length", dataLength);
  std::vector<uint8_t> data(static_cast<size_t>(dataLength));
  if (!readItems({{data.size(), data.data()}})) return false;
  calls_->put(hconn_, hobj_, &md_, &pmo_, dataLength, dataLength != 0 ? data.data() : nullptr, &compCode, &reason);
  if (!writeItems({{sizeof md_, &md_}, {sizeof pmo_, &pmo_}}) || !replyCodes(compCode, reason)) return false;
  if (traced) RAS1_Printf(&tracePoint, __LINE__, "PUT process %i %d %d\n", static_cast<int>(ownPid_), compCode, reason);
  return true;
}

// The areas come one after another, each behind its own length, so each must be checked and read
// in full before the next length can be found.
bool CMVXUnixConnection::serveInquiry(bool traced) {
  VXLONG selectorBytes = 0, intBytes = 0, charLength = 0, compCode = 0, reason = 0;
  if (!ReadFromPipe(sizeof hobj_, &hobj_) || !ReadFromPipe(sizeof selectorBytes, &selectorBytes)) return false;
  // The length must be a whole number of 4-byte values: 12 gives 3 selectors, 10 is refused.
  if (selectorBytes < 0 || selectorBytes % 4 != 0 || selectorBytes / 4 > kVXPipeMaxInquiryCount)
    return refuse("selector length", selectorBytes);
  std::vector<VXLONG> selectors(static_cast<size_t>(selectorBytes / 4));
  if (!readItems({{static_cast<size_t>(selectorBytes), selectors.data()}}) ||
      !ReadFromPipe(sizeof intBytes, &intBytes))
    return false;
  if (intBytes < 0 || intBytes % 4 != 0 || intBytes / 4 > kVXPipeMaxInquiryCount)
    return refuse("integer length", intBytes);
  std::vector<VXLONG> ints(static_cast<size_t>(intBytes / 4));
  if (!readItems({{static_cast<size_t>(intBytes), ints.data()}}) || !ReadFromPipe(sizeof charLength, &charLength))
    return false;
  if (charLength < 0 || charLength > kVXPipeMaxDataLength) return refuse("character length", charLength);
  std::vector<char> chars(static_cast<size_t>(charLength));
  if (!readItems({{chars.size(), chars.data()}})) return false;
  calls_->inq(hconn_, hobj_, selectorBytes / 4, selectors.empty() ? nullptr : selectors.data(), intBytes / 4,
              ints.empty() ? nullptr : ints.data(), charLength, chars.empty() ? nullptr : chars.data(), &compCode,
              &reason);
  // Sends back as many bytes as came in for each area, which is what VX_VXINQ waits for even when
  // the inquiry itself failed.
  if (!writeItems({{static_cast<size_t>(intBytes), ints.data()}, {chars.size(), chars.data()}}) ||
      !replyCodes(compCode, reason))
    return false;
  if (traced) RAS1_Printf(&tracePoint, __LINE__, "INQ process %i %d %d\n", static_cast<int>(ownPid_), compCode, reason);
  return true;
}

}  // namespace zgt
