#include "zbn/link/qmgr_connection.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "agf/error_output.h"
#include "agf/ras1.h"
#include "vx/ivx.h"
#include "zbn/runtime/agent_services.h"
#include "zbn/runtime/exception_handler.h"
#include "zbn/runtime/logger.h"
#include "zbn/link/mux_client.h"

namespace zbn {

namespace {

RAS1_EPB kTrace = RAS1_POINT("zbnaqcon", "ZBN_Qmgr_Connection");

constexpr const char* kChildProgram = "zbnaqmux";

// The program along the executable search path; the bare name when it is not
// found (the exec then fails in the child, as it would have).
std::string findChildProgram() {
  const char* path = std::getenv("PATH");
  std::string list = path != nullptr ? path : "";
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(start, end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + kChildProgram;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return kChildProgram;
}

// Between fork and exec only async-signal-safe calls: this writes the trace
// line of a failed exec straight to standard error, as far as it takes it at
// once, so that the child ends even when nobody reads that stream.
[[noreturn]] void execFailed(int error) {
  char line[64] = "Program Zbnaqmux failed with rc=";
  size_t n = sizeof "Program Zbnaqmux failed with rc=" - 1;
  char digits[12];
  int count = 0;
  unsigned value = static_cast<unsigned>(error);
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) line[n++] = digits[--count];
  line[n++] = '\n';
  line[n] = '\0';
  agf::writeWithoutWaiting(STDERR_FILENO, {line});
  _exit(127);
}

void logMessage(const char* key, int number, const char* types, auto... inserts) {
  if (pLogger != nullptr) pLogger->logMessage(key, 0, 0, number, types, inserts...);
}

}  // namespace

ZBN_Qmgr_Connection::ZBN_Qmgr_Connection(const char* qmgrName, const std::atomic<int>* stopping)
    : qmgrName(qmgrName != nullptr ? qmgrName : ""), stopping(stopping) {}

ZBN_Qmgr_Connection::~ZBN_Qmgr_Connection() {
  const bool heldSlot = qmgrObject != nullptr;
  delete qmgrObject;
  qmgrObject = nullptr;
  destroyParents();
  // Only a connection that took the in-process slot gives it back.
  if (heldSlot && unixProcessConnection == 0 && pZBNAgent != nullptr) pZBNAgent->resetQMProcessAvailable();
}

int ZBN_Qmgr_Connection::connect() {
  int result = 1;
  if (qmgrObject == nullptr && unixParents[0] == nullptr) {
    // Once a child-process connection, always one: the slot is asked for only once.
    int slot = unixProcessConnection == 0 && pZBNAgent != nullptr ? pZBNAgent->agentQMProcessAvailable() : 0;
    if (slot != 0) {
      qmgrObject = new (std::nothrow) IvxMgr(qmgrName);
      if (qmgrObject == nullptr) {
        if (pExcHndlr != nullptr) pExcHndlr->terminateOnNew("ZBN_Qmgr_Dispatcher__IvxQueueManager");
        if (pZBNAgent != nullptr) pZBNAgent->resetQMProcessAvailable();
        return 0;
      }
    } else {
      result = setupUnixConnection();
    }
  } else if (unixProcessConnection != 0 && childNeedsReplacing()) {
    // A fresh child, unless the receiver still holds the second pair.
    if (unixParents[1]->isAvailable()) {
      endChild();
      result = startChild();
    } else {
      lastRC = kNoChildAnswer;
      result = 0;
    }
  }
  if (unixParents[0] != nullptr && result != 0) {
    unixParents[0]->checkIfAvailable();
    result = unixParents[0]->connect();
    lastRC = unixParents[0]->getLastRC();
  }
  if (qmgrObject != nullptr && result != 0) {
    qmgrObject->setName(qmgrName);
    result = qmgrObject->connect() ? 1 : 0;
    lastRC = qmgrObject->reasonCode();
  }
  return result;
}

int ZBN_Qmgr_Connection::disconnect() {
  int result = 1;
  if (unixParents[0] != nullptr) {
    result = unixParents[0]->disconnect();
    lastRC = unixParents[0]->getLastRC();
  }
  if (qmgrObject != nullptr) {
    result = qmgrObject->disconnect() ? 1 : 0;
    lastRC = qmgrObject->reasonCode();
  }
  return result;
}

int ZBN_Qmgr_Connection::shutdownConnection() {
  int result = 1;
  for (ZBN_Qmgr_UnixParent* parent : unixParents)
    if (parent != nullptr && parent->shutdownConnection() == 0) result = 0;
  destroyParents();
  return result;
}

ZBN_Qmgr_UnixParent* ZBN_Qmgr_Connection::getAvailableUnixParent() {
  if (unixParents[1] != nullptr && unixParents[1]->checkIfAvailable()) return unixParents[1];
  return nullptr;
}

void ZBN_Qmgr_Connection::releaseUnixParent(ZBN_Qmgr_UnixParent* parent) {
  if (parent != nullptr) parent->resetAvailable();
}

int ZBN_Qmgr_Connection::setupUnixConnection() {
  unixProcessConnection = 1;
  for (ZBN_Qmgr_UnixParent*& parent : unixParents) {
    if (parent != nullptr) continue;
    parent = new (std::nothrow) ZBN_Qmgr_UnixParent(qmgrName, stopping);
    if (parent == nullptr) {
      if (pExcHndlr != nullptr) pExcHndlr->terminateOnNew("ZBN_Qmgr_Connection__ZBN_Qmgr_UnixParent");
      return 0;
    }
  }
  return startChild();
}

int ZBN_Qmgr_Connection::startChild() {
  if (pZBNAgent != nullptr) pZBNAgent->getAgentLock();
  int created = 0;
  for (int i = 0; i < 2; ++i) {
    created = unixParents[i]->createPipes();
    if (created == 0) break;
    if (RAS1_Sync(&kTrace) & RAS1_DETAIL) {
      RAS1_Printf(&kTrace, __LINE__,
                  "Queue manager %s -- connection %d - parent input pipe = %d, parent output pipe = %d\n", qmgrName,
                  i, unixParents[i]->getParentInputPipe(), unixParents[i]->getParentOutputPipe());
      RAS1_Printf(&kTrace, __LINE__, "Queue manager %s -- connection %d - child input pipe = %d, child output pipe = %d\n",
                  qmgrName, i, unixParents[i]->getChildInputPipe(), unixParents[i]->getChildOutputPipe());
    }
  }
  if (pZBNAgent != nullptr) pZBNAgent->releaseAgentLock();
  if (created == 0) {
    logMessage("zbnaqcon.002", 128, "s", qmgrName);
    return 0;
  }

  // Everything the child needs is made before the fork.
  const std::string program = findChildProgram();
  const int childEnds[4] = {unixParents[0]->getChildInputPipe(), unixParents[0]->getChildOutputPipe(),
                            unixParents[1]->getChildInputPipe(), unixParents[1]->getChildOutputPipe()};
  std::vector<std::string> args = {kChildProgram, qmgrName};
  for (int fd : childEnds) args.push_back(std::to_string(fd));
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) {
    int error = errno;
    logMessage("zbnaqcon.001", 127, "si", qmgrName, error);
    for (ZBN_Qmgr_UnixParent* parent : unixParents) parent->closeAll();
    return 0;
  }
  if (pid == 0) {
    // The pipes are close-on-exec; only the child's four ends go through the exec.
    for (int fd : childEnds) fcntl(fd, F_SETFD, 0);
    execv(program.c_str(), argv.data());
    execFailed(errno);
  }
  childPid = pid;
  // The agent keeps only its own ends: the child's end of file and broken pipe reach it.
  for (ZBN_Qmgr_UnixParent* parent : unixParents) parent->closeChildEnds();
  if (RAS1_Sync(&kTrace) & RAS1_FLOW)
    RAS1_Printf(&kTrace, __LINE__, "Queue manager %s -- Child process created - %d\n", qmgrName, static_cast<int>(pid));
  return 1;
}

bool ZBN_Qmgr_Connection::childNeedsReplacing() {
  if (childPid == 0) return true;
  int status = 0;
  if (waitpid(childPid, &status, WNOHANG) == childPid) {
    childPid = 0;
    return true;
  }
  for (ZBN_Qmgr_UnixParent* parent : unixParents)
    if (parent == nullptr || parent->isBroken() || !parent->hasPipes()) return true;
  return false;
}

void ZBN_Qmgr_Connection::endChild() {
  for (ZBN_Qmgr_UnixParent* parent : unixParents)
    if (parent != nullptr) parent->closeAll();
  if (childPid == 0) return;
  // With its pipes closed the child ends by itself; one that does not is killed.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (waitpid(childPid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(childPid, SIGKILL);
      waitpid(childPid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  childPid = 0;
}

void ZBN_Qmgr_Connection::destroyParents() {
  endChild();
  for (ZBN_Qmgr_UnixParent*& parent : unixParents) {
    delete parent;
    parent = nullptr;
  }
}

}  // namespace zbn
