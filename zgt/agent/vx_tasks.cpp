/*
 * Runs the middleware's control programs and reads the queue manager names from its configuration
 * file. A command method checks its parameters, fills arguments_ (what the program receives) and
 * argumentText_ (what the trace shows), and reaches my_spawn directly or through a helper that
 * turns the outcome into a result code. my_spawn forks the program, and for a waited run runToEnd
 * gathers its output until it ends, the deadline passes or the agent stops. These members carry
 * state between the steps, so they must be reset before each command, and one object cannot run
 * two commands at once.
 */
#include "zgt/agent/vx_tasks.h"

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

#include "agf/error_output.h"
#include "agf/exec_args.h"
#include "agf/host_path.h"
#include "agf/ras1.h"
#include "agf/regular_file.h"
#include "clock/clock.h"
#include "vx/names.h"
#include "zgt/agent/agent_stop.h"
#include "zgt/agent/agent_vx_log.h"
#include "zgt/framework/collectable.h"

namespace zgt {
namespace {

RAS1_EPB tracePoint = RAS1_POINT("ZGTCVXTK", "CMVXTasks");

uint32_t traceFlags() { return RAS1_Sync(&tracePoint); }
bool detail() { return (traceFlags() & RAS1_DETAIL) != 0; }

#define TASKS_TRACE(...) RAS1_Printf(&tracePoint, __LINE__, __VA_ARGS__)

constexpr const char* kConfigurationFile = "/var/vxm/vxs.ini";
constexpr const char* kInstallationDirectory = "/opt/vxm";
constexpr const char* kDataDirectory = "/var/vxm";
constexpr const char* kDefaultObjectsScript = "/samp/avxscoma.tst";
// Output kept per stream; more is read and dropped, so the program never blocks.
constexpr size_t kMaxOutputBytes = 16 * 1024 * 1024;

bool isName(const char* text) { return text != nullptr && vx::isValidName(text); }

// A principal or group: not empty, no "-" first, no control characters.
bool isPrincipal(const char* text) {
  if (text == nullptr || text[0] == '\0' || text[0] == '-') return false;
  // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative, thus below
  // 0x20, and a name with accents would be refused.
  for (const char* p = text; *p != '\0'; ++p)
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return false;
  return true;
}

// A word of lower-case letters (object types, endvxm options, authorities after their sign).
bool isWord(const char* text) {
  if (text == nullptr || text[0] == '\0') return false;
  for (const char* p = text; *p != '\0'; ++p)
    if (*p < 'a' || *p > 'z') return false;
  return true;
}

bool isNumber(const char* text) {
  if (text == nullptr || text[0] == '\0') return false;
  for (const char* p = text; *p != '\0'; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

bool given(const char* text) { return text != nullptr && text[0] != '\0'; }

// The first executable of that name along the search path, found before the fork so
// that the child only executes it; empty when there is none.
std::string findProgram(const char* program) {
  const char* path = std::getenv("PATH");
  std::string search = path != nullptr ? path : "/usr/bin:/bin";
  // An empty entry stands for the current directory. The test is <= so that one at the end counts
  // too: for "/bin:" (size 5) the first round ends at 4, and the second starts at 5 and tries "./"
  // plus the program.
  for (size_t start = 0; start <= search.size();) {
    size_t end = search.find(':', start);
    if (end == std::string::npos) end = search.size();
    std::string dir = search.substr(start, end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    struct stat info;
    // Directories can pass the access check as well, hence the test for a regular file.
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return {};
}

// How often a run looks at its program, its deadline and the agent's stop (real time).
constexpr int kLookMilliseconds = 50;

// Reads what the pipe holds now into sink (kept up to kMaxOutputBytes, the rest
// dropped, so the program never blocks); false once the pipe is at its end.
bool readAvailable(int fd, std::string& sink) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // An empty pipe is not at its end: EAGAIN means that a writer still holds it, so the caller
    // goes on polling. Other errors count as the end.
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    if (n == 0) return false;
    // Taking the minimum first keeps the subtraction from wrapping. At the limit room is 0 and
    // nothing is appended, but the loop goes on emptying the pipe.
    size_t room = kMaxOutputBytes - std::min(kMaxOutputBytes, sink.size());
    sink.append(buffer, std::min(room, static_cast<size_t>(n)));
  }
}

// Reads both pipes while the program runs, so that a program printing more than a
// pipe holds on either of them never waits for this process, and reaps it. A
// program still running at the deadline, or when the agent stops, is ended with
// its process group; false then. A process it left behind that still holds a pipe
// is not waited for.
bool runToEnd(pid_t pid, int outFd, int errFd, std::string& out, std::string& err, int& status,
              std::chrono::steady_clock::time_point deadline) {
  int fds[2] = {outFd, errFd};
  std::string* sinks[2] = {&out, &err};
  // readAvailable reads until nothing is left; on a blocking pipe it would hang there, and the
  // deadline and the agent's stop would go unnoticed.
  for (int fd : fds) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  for (;;) {
    const pid_t reaped = waitpid(pid, &status, WNOHANG);
    if (reaped == pid || (reaped < 0 && errno != EINTR)) {
      // What the program wrote just before it ended may still be in the pipes, so they are read
      // once more after it is reaped.
      for (int i = 0; i < 2; ++i)
        if (fds[i] >= 0) readAvailable(fds[i], *sinks[i]);
      return reaped == pid;
    }
    if (ZGT_AgentStopping() || std::chrono::steady_clock::now() >= deadline) {
      // The group is ended before the program is reaped: its id cannot have been
      // given to another process meanwhile.
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      // The wait after SIGKILL reaps the program; without it a zombie would remain.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return false;
    }
    pollfd look[2];
    int looks = 0;
    for (int i = 0; i < 2; ++i)
      if (fds[i] >= 0) look[looks++] = {fds[i], POLLIN, 0};
    // Once both pipes are at their end, looks is 0 and poll is only a pause of 50 ms before
    // waitpid is tried again. A timeout or an interrupted poll also goes back to the checks at the
    // top.
    if (poll(look, looks, kLookMilliseconds) <= 0) continue;
    for (int i = 0; i < looks; ++i) {
      if (look[i].revents == 0) continue;
      // Closed pipes are left out of look, so its index can differ from that in fds: once standard
      // output has ended, look[0] is standard error. Comparing the descriptors finds the right
      // sink.
      const int at = look[i].fd == fds[0] ? 0 : 1;
      // -1 takes the pipe out of later polls. Left in, it would report its hangup at once in every
      // round and the loop would spin. my_spawn still closes the descriptor.
      if (!readAvailable(fds[at], *sinks[at])) fds[at] = -1;
    }
  }
}

// Writes "Return from execvp with errno = N\n" with async-signal-safe calls
// only, as far as standard output takes it at once.
void reportExecFailure(int error) {
  char text[64] = "Return from execvp with errno = ";
  size_t at = std::strlen(text);
  char digits[12];
  int n = 0;
  unsigned value = static_cast<unsigned>(error);
  // Digits are produced lowest first and copied back in reverse: 13 yields '3' then '1' and is
  // written as 13. Testing after the step gives 0 its one digit.
  do digits[n++] = static_cast<char>('0' + value % 10), value /= 10;
  while (value != 0 && n < 12);
  while (n > 0) text[at++] = digits[--n];
  text[at++] = '\n';
  text[at] = '\0';
  agf::writeWithoutWaiting(STDOUT_FILENO, {text});
}

int waitFor(pid_t pid, int& status) {
  int rc;
  while ((rc = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  return rc;
}

}  // namespace

// Splits at "\n" and "\r" and skips empty lines: "a\r\n\r\nb\n" gives "a" and "b", because a
// terminator found right at start has no text before it. The new strings belong to the owner of
// the collection.
void CMVXTasks::collectLines(const std::string& bytes, int echo, RWCollection* output) {
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n' && bytes[i] != '\r') continue;
    if (i > start) {
      std::string line = bytes.substr(start, i - start);
      if (echo) TASKS_TRACE("%s", line.c_str());
      if (output != nullptr) output->insert(new CMCollectableString(RWCString(line.c_str())));
    }
    start = i + 1;
  }
}

CMVXTasks::CMVXTasks() {
  // Set here, so that runvxsc finds the installation without a check first.
  std::snprintf(installationDirectory_, sizeof installationDirectory_, "%s", kInstallationDirectory);
  std::snprintf(dataDirectory_, sizeof dataDirectory_, "%s", kDataDirectory);
}

CMVXTasks::~CMVXTasks() { qmgrNames_.clearAndDestroy(); }

// The list stays the property of this object, whose destructor destroys the strings. It is empty,
// not null, when the configuration cannot be opened.
RWSlistCollectables* CMVXTasks::getQmgrNames() {
  CheckVXInstallation();
  return &qmgrNames_;
}

int CMVXTasks::CheckVXInstallation() {
  // The first answer, found or not, is kept for the life of the object, so a configuration changed
  // later is seen only by a new one.
  if (installationChecked_) return installationFound_;
  installationChecked_ = 1;
  installationFound_ = 1;
  if (!locateQueueManagerNames(kConfigurationFile)) {
    installationFound_ = 0;
    return 0;
  }
  if (detail()) {
    TASKS_TRACE("Log Directory is %s", dataDirectory_);
    TASKS_TRACE("VXS.INI file path is %s", kConfigurationFile);
    TASKS_TRACE("VXMInstallDir is %s", installationDirectory_);
  }
  return 1;
}

int CMVXTasks::locateQueueManagerNames(const char* path) {
  if (detail()) TASKS_TRACE("Looking for Queue Manager names on File %s", path);
  std::string hostPath = AGF_HostPath(path);
  FILE* file = AGF_OpenRegularFileStream(hostPath.c_str());
  if (file == nullptr) {
    if (traceFlags() & RAS1_ERROR) TASKS_TRACE("Unable to open file %s", path);
    return 0;
  }
  sawAQueueManager_ = false;  // a stanza never reaches into another reading
  char line[1024];
  while (std::fgets(line, sizeof line, file) != nullptr) processQMSitem(line);
  std::fclose(file);
  return 1;
}

// Takes the file line by line, with sawAQueueManager_ as the only memory between lines.
// "QueueManager:" sets it, other lines leave it alone, and the next "Name=" adds a name and clears
// it. So "QueueManager:", "Prefix=/x", "Name=QM1" adds QM1, while a "Name=" with no such line
// before it is ignored.
void CMVXTasks::processQMSitem(const char* line) {
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '\0' || *p == '\n' || *p == '\r' || *p == '#') return;
  if (sawAQueueManager_ && std::strncmp(p, "Name=", 5) == 0) {
    p += 5;
    size_t length = std::strcspn(p, " \n\t\r");
    qmgrNames_.insert(new CMCollectableString(RWCString(p, length)));
    sawAQueueManager_ = false;
    if (detail()) TASKS_TRACE("Adding Qmgr %s", line);
  }
  if (std::strncmp(p, "QueueManager:", 13) == 0) sawAQueueManager_ = true;
}

int CMVXTasks::parseQmgrName(const char* name) {
  // strncpy writes no terminating zero after a name of full length; the zero comes from this
  // clearing, so the buffer must be longer than kNameLength.
  std::memset(qmgrName_, 0, sizeof qmgrName_);
  if (name == nullptr) return 0;
  // Cut to 48, a longer name would select another queue manager: refused.
  if (strnlen(name, kNameLength + 1) > kNameLength) return 0;
  std::strncpy(qmgrName_, name, kNameLength);
  return 1;
}

// Clears what the previous command left, so it must run before a caller sets its own arguments or
// standard input, which would otherwise be lost. False, for a null, overlong or invalid name,
// makes the caller return its failure code with no program started.
bool CMVXTasks::prepare(const char* name) {
  arguments_.clear();
  argumentText_[0] = '\0';
  standardInput_.clear();
  discardStandardOutput_ = false;
  return parseQmgrName(name) && isName(qmgrName_);
}

bool CMVXTasks::setArgumentText(const std::string& text) {
  // The terminating zero needs a place too, so a text exactly as long as the buffer is refused;
  // the buffer then keeps its earlier content.
  if (text.size() >= sizeof argumentText_) return false;
  std::memcpy(argumentText_, text.c_str(), text.size() + 1);
  return true;
}

int CMVXTasks::interpretVXSeriesMessage(const RWCString& line) {
  if (line.contains("AVX8118")) return NoQMGRMessage;
  if (line.contains("AVX8135")) return NotAuthorized;
  if (line.contains("AVX8146")) return QMGRNotActive;
  if (line.contains("VXSeries queue manager running", RWCString::ignoreCase)) return QMGRRunning;
  return 0;
}

// Runs a program with the prepared arguments_ and returns 1 for success, 0 for failure. errorCode_
// then tells why: an errno value when the run could not be set up, ECANCELED for the agent's stop,
// ETIMEDOUT for the deadline, otherwise the program's wait status. With wait 0 the program is left
// on its own and its output goes to /dev/null.
int CMVXTasks::my_spawn(const char* program, int wait, RWCollection* output, int onlyOnFailure) {
  errorCode_ = 0;
  std::string command = std::string(program) + " " + argumentText_;
  if (detail()) TASKS_TRACE("Command call: %s", command.c_str());
  // A program started once the agent stops would be ended a moment later, its
  // change perhaps half made: none is started, in the background neither.
  if (ZGT_AgentStopping()) {
    errorCode_ = ECANCELED;
    TASKS_TRACE("Program %s was not started: the agent is stopping", program);
    return 0;
  }
  std::string path = findProgram(program);
  // Everything execve needs is made before the fork: in a process with threads the child may make
  // only async-signal-safe calls, so it must not allocate memory.
  std::vector<std::string> argv{path.empty() ? std::string(program) : path};
  argv.insert(argv.end(), arguments_.begin(), arguments_.end());
  const agf::ExecArgs exec(argv);

  if (!wait) {
    // Started by an intermediate child that ends at once, so the program is nobody's
    // child here and the caller waits only for that short-lived process.
    pid_t pid = fork();
    if (pid < 0) {
      errorCode_ = errno;
      return 0;
    }
    if (pid == 0) {
      if (fork() != 0) _exit(0);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0), dup2(null, 1), dup2(null, 2);
      close_range(3, ~0U, 0);
      if (!path.empty()) execve(exec.path(), exec.argv(), exec.envp());
      _exit(127);
    }
    // This is the status of the intermediate child, so a 1 returned here says that the program was
    // handed off, not that it ran or succeeded.
    int status = 0;
    if (waitFor(pid, status) < 0) errorCode_ = errno;
    else errorCode_ = status;
    return errorCode_ >= 0 ? 1 : 0;
  }

  int input = -1;
  // Opened before the fork, so a missing input file is reported by its errno and no program is
  // started.
  if (!standardInput_.empty() && (input = AGF_OpenRegularFile(standardInput_.c_str())) < 0) {
    errorCode_ = errno;
    if (detail()) TASKS_TRACE("Unable to open file %s", standardInput_.c_str());
    return 0;
  }
  int out[2], err[2];
  // Close-on-exec keeps these ends out of programs that other threads start meanwhile; a stray
  // copy of a write end would delay the end of the pipe. dup2 clears the flag on the child's own
  // copies.
  if (pipe2(out, O_CLOEXEC) != 0) {
    errorCode_ = errno;
    TASKS_TRACE("Non-zero return from pipe.  Errno = %i", errorCode_);
    if (input >= 0) close(input);
    return 0;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    errorCode_ = errno;
    TASKS_TRACE("Non-zero return from pipe.  Errno = %i", errorCode_);
    close(out[0]), close(out[1]);
    if (input >= 0) close(input);
    return 0;
  }
  const bool discard = discardStandardOutput_;
  pid_t pid = fork();
  if (pid < 0) {
    errorCode_ = errno;
    TASKS_TRACE("Non-zero return from fork.  Errno = %i", errorCode_);
    close(out[0]), close(out[1]), close(err[0]), close(err[1]);
    if (input >= 0) close(input);
    return 0;
  }
  if (pid == 0) {
    // A group of its own, so that it is ended with what it started; none of the
    // agent's blocked signals stays blocked in the program.
    setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int null = open("/dev/null", O_RDWR);
    if (dup2(input >= 0 ? input : null, 0) < 0 || dup2(discard ? null : out[1], 1) < 0 || dup2(err[1], 2) < 0)
      _exit(1);
    close_range(3, ~0U, 0);
    // Not found along the search path: nothing is executed, not even from here.
    if (!path.empty()) execve(exec.path(), exec.argv(), exec.envp());
    // Reached only when nothing was executed. The text goes to standard output and so arrives like
    // program output, unless that is discarded, and the errno value becomes the exit code: ENOENT,
    // 2, ends the child with 2.
    int error = path.empty() ? ENOENT : errno;
    reportExecFailure(error);
    _exit(error);
  }
  setpgid(pid, pid);  // also here: the group exists before any kill
  // The parent has to give up its write ends, or its reads would not see the end of the pipe after
  // the program has closed its own.
  close(out[1]), close(err[1]);
  if (input >= 0) close(input);
  std::string outBytes, errBytes;
  int status = 0;
  const bool stoppedFirst = ZGT_AgentStopping();
  const bool ended = runToEnd(pid, out[0], err[0], outBytes, errBytes, status,
                              agf::processDeadlineAfterSeconds(kControlProgramSeconds));
  close(out[0]), close(err[0]);
  // runToEnd returns false for a stop as well as for the deadline; the agent's state decides which
  // of the two is reported.
  if (!ended && (stoppedFirst || ZGT_AgentStopping())) {
    errorCode_ = ECANCELED;
    TASKS_TRACE("Program %s was ended: the agent is stopping", program);
    return 0;
  }
  if (!ended) {
    errorCode_ = ETIMEDOUT;
    TASKS_TRACE("Program %s did not end within %d seconds and was ended", program, kControlProgramSeconds);
    return 0;
  } else if (status != 0) {
    TASKS_TRACE("Status code from process is %i", status);
    // The wait status is stored as it is, not the exit code: on Linux exit code 2 appears as 512,
    // and an end by signal 9 as 9.
    errorCode_ = status;
  }
  // A failure puts the output in the trace even without detail tracing. With onlyOnFailure set, a
  // successful run passes its lines neither to the trace nor to output.
  int echo = detail() || errorCode_ != 0;
  if ((echo || output != nullptr) && (errorCode_ != 0 || !onlyOnFailure)) {
    collectLines(outBytes, echo, output);
    collectLines(errBytes, echo, output);
  }
  if (detail()) TASKS_TRACE("Command result: %s; argument: %s iErrorCode=%d", program, argumentText_, errorCode_);
  return errorCode_ == 0 ? 1 : 0;
}

// Returns 0 on success whatever the program printed. After a failure the first line with a known
// message decides: AVX8118 gives NoQMGRMessage. If no line is known, or the program never ran and
// there are no lines, the caller's fallback is returned.
int CMVXTasks::runWithMessages(const char* program, int onlyOnFailure, int fallback) {
  RWSlistCollectables lines;
  int ok = my_spawn(program, 1, &lines, onlyOnFailure);
  int result = 0;
  if (!ok) {
    for (size_t i = 0; i < lines.entries() && result == 0; ++i)
      result = interpretVXSeriesMessage(*static_cast<CMCollectableString*>(lines.at(i)));
    if (result == 0) result = fallback;
  }
  lines.clearAndDestroy();
  return result;
}

// Builds the options in order and puts the name last. For QM1 as default with dead letter queue
// DLQ, a linear log and 3 primary files, arguments_ is "-q", "-uDLQ", "-ll", "-lp", "3", "QM1".
// Null options are left out, and one invalid value stops the command before anything is started.
int CMVXTasks::crtvxm(const char* name, int isDefault, const char* defaultTransmissionQueue,
                      const char* deadLetterQueue, _VXLogType logType, const char* logDirectory,
                      const char* logFilePages, const char* primaryLogFiles, const char* secondaryLogFiles) {
  if (!prepare(name)) return CreateFailed;
  std::string text = " ";
  auto option = [&](const char* flag, const char* value, bool check) {
    if (!check) return false;
    text += std::string(" ") + flag + " " + value;
    arguments_.push_back(flag);
    arguments_.push_back(value);
    return true;
  };
  if (isDefault) text += " -q", arguments_.push_back("-q");
  for (auto [flag, queue] : {std::pair{"-d", defaultTransmissionQueue}, std::pair{"-u", deadLetterQueue}}) {
    if (queue == nullptr) continue;
    if (!isName(queue)) return CreateFailed;
    text += std::string(" ") + flag + queue;
    arguments_.push_back(std::string(flag) + queue);
  }
  text += " ";
  if (logType == VXLogCircular || logType == VXLogLinear) {
    text += logType == VXLogCircular ? " -lc " : " -ll ";
    arguments_.push_back(logType == VXLogCircular ? "-lc" : "-ll");
  }
  if (given(logDirectory)) {
    if (!isPrincipal(logDirectory)) return CreateFailed;  // a path: anything but control characters
    text += std::string(" -ld ") + logDirectory;
    arguments_.push_back("-ld");
    arguments_.push_back(logDirectory);
  }
  for (auto [flag, value] : {std::pair{"-lf", logFilePages}, std::pair{"-lp", primaryLogFiles},
                             std::pair{"-ls", secondaryLogFiles}}) {
    if (value == nullptr) continue;
    if (!isNumber(value)) return CreateFailed;
    option(flag, value, true);
  }
  text += std::string(" ") + qmgrName_;
  arguments_.push_back(qmgrName_);
  if (!setArgumentText(text)) return CreateFailed;
  if (detail()) TASKS_TRACE("Arguments for crtvxm are %s", argumentText_);
  if (!my_spawn("crtvxm", 1, nullptr, 0)) return CreateFailed;
  if (Logger != nullptr) Logger->LogMessage(12, name);
  return 0;
}

int CMVXTasks::strvxm(const char* name) {
  if (!prepare(name)) return StartFailed;
  setArgumentText(std::string(" ") + qmgrName_);
  arguments_ = {qmgrName_};
  // Passing 1 gathers lines only when the start failed, which is the only case where
  // runWithMessages reads them.
  int result = runWithMessages("strvxm", 1, StartFailed);
  if (result == 0 && Logger != nullptr) Logger->LogMessage(13, name);
  return result;
}

int CMVXTasks::endvxm(const char* name, const char* option) {
  if (!prepare(name) || (option != nullptr && !isWord(option))) return EndFailed;
  // Without an option "-i" is used: for QM1 the program gets "-i" and "QM1".
  std::string flag = std::string("-") + (option != nullptr ? option : "i");
  setArgumentText(" " + flag + " " + qmgrName_);
  arguments_ = {flag, qmgrName_};
  int result = runWithMessages("endvxm", 0, EndFailed);
  if (result == 0 && Logger != nullptr) Logger->LogMessage(14, name);
  return result;
}

int CMVXTasks::dltvxm(const char* name) {
  if (!prepare(name)) return DeleteFailed;
  setArgumentText(std::string(" ") + qmgrName_);
  arguments_ = {qmgrName_};
  int result = runWithMessages("dltvxm", 0, DeleteFailed);
  if (result == 0 && Logger != nullptr) Logger->LogMessage(15, name);
  return result;
}

int CMVXTasks::runvxsc(const char* name) {
  if (!prepare(name)) return DefaultObjectsFailed;
  setArgumentText(qmgrName_);
  arguments_ = {qmgrName_};
  // Both settings come after prepare, which would clear them. The script
  // /opt/vxm/samp/avxscoma.tst, passed through AGF_HostPath, becomes the program's standard input;
  // standard error is still read, so its messages reach the trace on failure.
  standardInput_ = AGF_HostPath(std::string(installationDirectory_) + kDefaultObjectsScript);
  discardStandardOutput_ = true;
  int ok = my_spawn("runvxsc", 1, nullptr, 0);
  standardInput_.clear();
  discardStandardOutput_ = false;
  if (!ok) return DefaultObjectsFailed;
  if (Logger != nullptr) Logger->LogMessage(16, name);
  return 0;
}

int CMVXTasks::strvxcsv(const char* name) {
  if (!prepare(name)) return CommandServerFailed;
  setArgumentText(std::string("  ") + qmgrName_);
  arguments_ = {qmgrName_};
  if (!my_spawn("strvxcsv", 1, nullptr, 1)) return CommandServerFailed;
  if (Logger != nullptr) Logger->LogMessage(17, name);
  return 0;
}

int CMVXTasks::runvxlsr(const char* name, const char*, int, const char*) {
  parseQmgrName(name);
  return 0;
}

int CMVXTasks::endvxlsr(const char* name) {
  parseQmgrName(name);
  return 0;
}

// Does its own reset instead of calling prepare, because a null name is allowed here and just
// leaves out "-m"; a name that is given must be valid. QM1 with INIT.Q gives "-m", "QM1", "-q",
// "INIT.Q". A result of 0 means only that the program was handed off.
int CMVXTasks::runBackground(const char* program, const char* name, const char* initiationQueue, int failure) {
  arguments_.clear();
  standardInput_.clear();
  discardStandardOutput_ = false;
  const int parsed = parseQmgrName(name);
  std::string text = "  ";
  if (name != nullptr) {
    if (!parsed || !isName(qmgrName_)) return failure;
    text += std::string(" -m ") + qmgrName_;
    arguments_.insert(arguments_.end(), {"-m", qmgrName_});
  }
  if (initiationQueue != nullptr) {
    if (!isName(initiationQueue)) return failure;
    text += std::string(" -q ") + initiationQueue;
    arguments_.insert(arguments_.end(), {"-q", initiationQueue});
  }
  setArgumentText(text);
  return my_spawn(program, 0, nullptr, 0) ? 0 : failure;
}

int CMVXTasks::runvxtrm(const char* name, const char* initiationQueue) {
  int result = runBackground("runvxtrm", name, initiationQueue, TriggerMonitorFailed);
  if (result == 0) TASKS_TRACE("ZGTRCA019I - Successfully started trigger monitor for queue manager %s", name);
  return result;
}

int CMVXTasks::runvxchi(const char* name, const char* initiationQueue) {
  int result = runBackground("runvxchi", name, initiationQueue, ChannelInitiatorFailed);
  if (result == 0) TASKS_TRACE("Successfully started channel initiator for queue manager %s", name);
  return result;
}

int CMVXTasks::vxver(RWCollection& output, int capabilities) {
  arguments_.clear();
  standardInput_.clear();
  discardStandardOutput_ = false;
  setArgumentText("  ");
  // Bit 0x200 decides whether a program runs and 0x1000 which one: 0x1200 runs dspvxver, 0x200
  // runs vxver, and 0x1000 alone runs nothing. The result is 1 in each case, so callers must look
  // at output.
  if (capabilities & 0x200) my_spawn((capabilities & 0x1000) ? "dspvxver" : "vxver", 1, &output, 0);
  return 1;
}

// Lines go into output after a failure too, so the caller can show the program's own message.
// After a stop or a timeout my_spawn returns before collecting, and output gets nothing.
int CMVXTasks::runWaitedInto(const char* program, RWCollection& output, int failure, const char* failureTrace) {
  if (my_spawn(program, 1, &output, 0)) return 0;
  if (detail()) TASKS_TRACE("%s", failureTrace);
  return failure;
}

int CMVXTasks::dspvxfls(const char* name, const char* objectType, const char* objectName, RWCollection& output) {
  if (!prepare(name) || !isWord(objectType) || (given(objectName) && !isName(objectName))) return FileListingFailed;
  setArgumentText(std::string(" -m ") + qmgrName_ + " -t " + objectType + " " + (objectName ? objectName : ""));
  arguments_ = {"-m", qmgrName_, "-t", objectType};
  if (given(objectName)) arguments_.push_back(objectName);  // the queue manager itself needs none
  return runWaitedInto("dspvxfls", output, FileListingFailed, "Failure in dspvxfls command");
}

// Each argument is checked before the program starts. For QM1, queue Q1, group "app users" and
// "+put -get" the program gets "-m", "QM1", "-t", "queue", "-n", "Q1", "-g", "app users", "+put",
// "-get".
int CMVXTasks::setvxaut(const char* name, const char* objectName, const char* objectType,
                        const char* principalOrGroup, const char* principalOption, const char* authorities,
                        RWCollection* output) {
  if (!prepare(name) || !isWord(objectType) || !isPrincipal(principalOrGroup) || principalOption == nullptr ||
      (std::strcmp(principalOption, "p") != 0 && std::strcmp(principalOption, "g") != 0) || authorities == nullptr)
    return SetAuthorityFailed;
  // The authorities are words of their own: "+put -get ...", each a sign and letters.
  std::vector<std::string> words;
  for (const char* p = authorities; *p != '\0';) {
    while (*p == ' ') ++p;
    size_t length = std::strcspn(p, " ");
    // Only blanks were left at the end of the text, so there is no further word.
    if (length == 0) break;
    std::string word(p, length);
    if ((word[0] != '+' && word[0] != '-') || !isWord(word.c_str() + 1)) return SetAuthorityFailed;
    words.push_back(word);
    p += length;
  }
  if (words.empty()) return SetAuthorityFailed;
  std::string text = std::string(" -m ") + qmgrName_ + " -t " + objectType;
  arguments_ = {"-m", qmgrName_, "-t", objectType};
  if (given(objectName)) {
    if (!isName(objectName)) return SetAuthorityFailed;
    // The quotes serve the traced text alone; the program receives the principal as one argument,
    // blanks included.
    const bool quoted = std::strchr(principalOrGroup, ' ') != nullptr;
    text += std::string(" -n ") + objectName + " -" + principalOption + " " + (quoted ? "\"" : "") +
            principalOrGroup + (quoted ? "\"" : "") + " " + authorities;
    arguments_.insert(arguments_.end(), {"-n", objectName});
  } else {
    text += std::string(" -") + principalOption + " " + principalOrGroup + " " + authorities;
  }
  arguments_.insert(arguments_.end(), {std::string("-") + principalOption, principalOrGroup});
  arguments_.insert(arguments_.end(), words.begin(), words.end());
  if (!setArgumentText(text)) return SetAuthorityFailed;
  if (traceFlags() & 0x4) TASKS_TRACE("Command issued is '%s'", argumentText_);
  // Takes the lines when the caller wants none. It holds pointers to strings allocated in
  // collectLines, so they are destroyed here; lines put into output are left to the caller.
  RWSlistCollectables discarded;
  int result = runWaitedInto("setvxaut", output != nullptr ? *output : discarded, SetAuthorityFailed,
                             "Failure in setvxaut command");
  discarded.clearAndDestroy();
  return result;
}

int CMVXTasks::avxoamd(const char* name, const char* objectType, const char* objectName, RWCollection& output) {
  if (!prepare(name) || !isWord(objectType)) return AuthorityDumpFailed;
  std::string text = std::string(" -m ") + qmgrName_ + " -t " + objectType;
  arguments_ = {"-m", qmgrName_, "-t", objectType};
  // Without an object name "-n" is left out and the command covers just the type; a name that is
  // given must be valid, or nothing is started.
  if (given(objectName)) {
    if (!isName(objectName)) return AuthorityDumpFailed;
    text += std::string(" -n ") + objectName;
    arguments_.insert(arguments_.end(), {"-n", objectName});
  }
  text += " -s";
  arguments_.push_back("-s");
  setArgumentText(text);
  return runWaitedInto("avxoamd", output, AuthorityDumpFailed, "Failure in avxoamd command");
}

}  // namespace zgt
