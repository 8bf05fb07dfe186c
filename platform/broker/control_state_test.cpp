// A component's state from its marks: a held lock file, a pid file that names a
// running process by its id and start, a process that listens on its control
// socket. Any one of them tells that it runs; what cannot be looked at (a FIFO
// or a folder in a file's place, a pid file that names no process) is unknown
// at once, never stopped, unless another mark tells that it runs.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "agf/testing/fifo_call.h"
#include "broker/control.h"
#include "clock/clock.h"
#include "vx/files.h"
#include "vx/unix_socket.h"

namespace broker {
namespace {

class ComponentState : public ::testing::Test {
 public:
  // A descriptor kept open to the end of the case (the cases' makers keep theirs).
  int keep(int fd) {
    fds_.push_back(fd);
    return fd;
  }
  void closeAll() {
    for (int fd : fds_) close(fd);
    fds_.clear();
  }

 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "brokerstate.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    closeAll();
    std::filesystem::remove_all(dir_);
  }
  // The files of a component in a folder of its own.
  BrokerFiles files(const std::string& name) {
    BrokerFiles f;
    f.workDir = dir_ + "/" + name;
    f.lockFile = f.workDir + "/qfnbroker.lock";
    f.pidFile = f.workDir + "/qfnbroker.pid";
    f.ipcDir = f.workDir + "/ipc";
    f.socket = f.ipcDir + "/control.sock";
    std::filesystem::create_directories(f.ipcDir);
    return f;
  }

  std::string dir_;
  std::vector<int> fds_;
};

// This process's pid file text with its start moved on by one tick.
std::string anotherStart() {
  std::string text = pidFileText();
  const size_t blank = text.find(' ');
  return text.substr(0, blank + 1) + std::to_string(std::stoull(text.substr(blank + 1)) + 1) + "\n";
}

TEST_F(ComponentState, EveryMarkTellsThatItRuns) {
  using Make = std::function<void(ComponentState&, const BrokerFiles&)>;
  const Make held = [](ComponentState& t, const BrokerFiles& f) {
    ASSERT_EQ(flock(t.keep(open(f.lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)), LOCK_EX), 0);
  };
  const Make pid = [](ComponentState&, const BrokerFiles& f) { ASSERT_TRUE(vx::replaceFile(f.pidFile, pidFileText(), 0644)); };
  const Make fifoLock = [](ComponentState&, const BrokerFiles& f) { ASSERT_TRUE(agf::testing::makeFifo(f.lockFile)); };
  struct Case {
    const char* name;
    std::vector<Make> make;
    BrokerState state;
    std::string reason;  // part of it
  };
  const Case cases[] = {
      {"no file", {}, BrokerState::kStopped, ""},
      {"lock file not held",
       {[](ComponentState&, const BrokerFiles& f) { ASSERT_TRUE(vx::replaceFile(f.lockFile, "", 0600)); }},
       BrokerState::kStopped, ""},
      {"lock file held", {held}, BrokerState::kRunning, "qfnbroker.lock is held"},
      {"lock file a folder",
       {[](ComponentState&, const BrokerFiles& f) { ASSERT_EQ(mkdir(f.lockFile.c_str(), 0700), 0); }},
       BrokerState::kUnknown, "qfnbroker.lock is not a regular file"},
      {"lock file a FIFO", {fifoLock}, BrokerState::kUnknown, "qfnbroker.lock is not a regular file"},
      {"pid file names this process", {pid}, BrokerState::kRunning, "names runs"},
      {"pid file names this process, lock file a FIFO", {fifoLock, pid}, BrokerState::kRunning, "names runs"},
      {"pid file names this id with another start",
       {[](ComponentState&, const BrokerFiles& f) { ASSERT_TRUE(vx::replaceFile(f.pidFile, anotherStart(), 0644)); }},
       BrokerState::kStopped, ""},
      {"pid file a FIFO",
       {[](ComponentState&, const BrokerFiles& f) { ASSERT_TRUE(agf::testing::makeFifo(f.pidFile)); }},
       BrokerState::kUnknown, "qfnbroker.pid is not a regular file"},
      {"a process listens on the socket",
       {[](ComponentState& t, const BrokerFiles& f) { ASSERT_GE(t.keep(vx::listenUnixSocket(f.socket)), 0); }},
       BrokerState::kRunning, "a process listens on "},
      {"socket without a process",
       {[](ComponentState&, const BrokerFiles& f) { ASSERT_EQ(close(vx::listenUnixSocket(f.socket)), 0); }},
       BrokerState::kStopped, ""},
      {"socket a FIFO", {[](ComponentState&, const BrokerFiles& f) { ASSERT_TRUE(agf::testing::makeFifo(f.socket)); }},
       BrokerState::kStopped, ""},
      {"no ipc folder",
       {[](ComponentState&, const BrokerFiles& f) { std::filesystem::remove_all(f.ipcDir); }},
       BrokerState::kStopped, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BrokerFiles f = files("case" + std::to_string(n++));
    for (const Make& make : c.make) ASSERT_NO_FATAL_FAILURE(make(*this, f));
    std::string reason;
    BrokerState state = BrokerState::kStopped;
    EXPECT_TRUE(agf::testing::endsWithin(f.lockFile, [&] { state = brokerState(f, &reason); }));
    EXPECT_EQ(state, c.state) << reason;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_EQ(brokerRunning(f), c.state != BrokerState::kStopped) << "what cannot be told is never taken for stopped";
    // An end is waited for only while a mark tells that the component runs.
    if (c.state != BrokerState::kRunning) {
      EXPECT_TRUE(waitBrokerEnded(f, 0));
    }
    closeAll();
  }
}

// The lock file is not looked at by the component's own process; the pid file
// names the process only while it runs, and only the process it was written by.
TEST_F(ComponentState, ThePidFileNamesOnlyTheProcessThatWroteIt) {
  const BrokerFiles f = files("own");
  ASSERT_TRUE(vx::replaceFile(f.pidFile, pidFileText(), 0644));
  keep(open(f.lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_EQ(flock(fds_.back(), LOCK_EX), 0);
  EXPECT_EQ(otherProcessState(f), BrokerState::kRunning) << "by its pid file alone";
  EXPECT_EQ(runningProcess(f), getpid());
  ASSERT_TRUE(vx::replaceFile(f.pidFile, anotherStart(), 0644));
  EXPECT_EQ(otherProcessState(f), BrokerState::kStopped);
  EXPECT_EQ(runningProcess(f), std::nullopt) << "a process that has the id since";

  // A child writes its pid file and ends: named while it is a zombie, and once it is gone.
  const pid_t child = fork();
  if (child == 0) _exit(vx::replaceFile(f.pidFile, pidFileText(), 0644) ? 0 : 1);
  ASSERT_GT(child, 0);
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  ASSERT_EQ(info.si_status, 0);
  EXPECT_EQ(otherProcessState(f), BrokerState::kStopped) << "a zombie has ended";
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  EXPECT_EQ(otherProcessState(f), BrokerState::kStopped) << "gone";
}

// A pid file of another user than the process it names was not written by that
// process: it is never taken for the component, nor is that process signalled
// as it (a stop run by root on a broker of another user, say).
TEST_F(ComponentState, APidFileNamingAProcessOfAnotherUserIsUnknown) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const BrokerFiles f = files("other");
  struct Case {
    const char* name;
    uid_t owner;
    BrokerState state;
  };
  const Case cases[] = {{"this user's file", geteuid(), BrokerState::kRunning},
                        {"another user's file", 65534, BrokerState::kUnknown}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(vx::replaceFile(f.pidFile, pidFileText(), 0644));
    ASSERT_EQ(chown(f.pidFile.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    std::string reason;
    EXPECT_EQ(brokerState(f, &reason), c.state) << reason;
    if (c.state == BrokerState::kUnknown) {
      EXPECT_EQ(reason, f.pidFile + " names process " + std::to_string(getpid()) + " of another user than the file's");
    }
    EXPECT_EQ(runningProcess(f), c.state == BrokerState::kRunning ? std::optional<pid_t>(getpid()) : std::nullopt);
  }
}

TEST_F(ComponentState, APidFileThatNamesNoProcessIsUnknown) {
  const char* const texts[] = {"", "\n", "12abc\n", "123\n", "123 \n", "0 5\n", "-5 5\n", "+5 5\n", " 5 5\n",
                               "5 -1\n", "5 5", "5 5\n\n", "5 5 5\n", "05 5\n", "2147483648 5\n",
                               "99999999999999999999 5\n", "5 99999999999999999999\n"};
  const BrokerFiles f = files("junk");
  for (const char* text : texts) {
    SCOPED_TRACE(std::string("pid file \"") + text + "\"");
    ASSERT_TRUE(vx::replaceFile(f.pidFile, text, 0644));
    std::string reason;
    EXPECT_EQ(brokerState(f, &reason), BrokerState::kUnknown);
    EXPECT_EQ(reason, f.pidFile + " does not name a process (PID START)");
  }
}

// A control request to a process that takes no connection (a stopped broker
// whose queue of connections is full) is given up within the answer's bound.
TEST_F(ComponentState, AControlRequestThatCannotConnectIsGivenUp) {
  const BrokerFiles f = files("stopped");
  const int listener = keep(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(f.socket.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, f.socket.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  // Connections nobody takes, until the queue holds no more.
  for (int fd; (fd = vx::connectUnixSocket(f.socket, 0)) >= 0;) {
    keep(fd);
    ASSERT_LT(fds_.size(), 64u) << "the queue never filled";
  }
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(sendControl(f.socket, "status", 1.0), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - began, agf::kProcessWaitFloor + std::chrono::seconds(30));
}

// A request with a body to a process that takes the connection into its queue
// but never reads (a stopped broker) is given up within the answer's bound,
// whatever the body's size; the processes' sockets are closed should it not be,
// so that the case ends all the same.
TEST_F(ComponentState, ABodyThatAStoppedBrokerNeverReadsIsGivenUp) {
  const struct {
    const char* name;
    size_t bodySize;
  } cases[] = {{"one byte", 1}, {"a quarter of a MiB", 256 << 10}, {"1 MiB", 1 << 20}};
  std::vector<std::future<std::optional<ControlReply>>> runs;
  std::vector<int> listeners;
  for (const auto& c : cases) {
    const BrokerFiles f = files(c.name);
    listeners.push_back(keep(vx::listenUnixSocket(f.socket)));
    ASSERT_GE(listeners.back(), 0) << c.name;
    runs.push_back(std::async(std::launch::async, [f, size = c.bodySize] {
      return sendControl(f.socket, "publish t plain " + std::to_string(size), 1.0, std::string(size, 'x'));
    }));
  }
  const auto bound = std::chrono::steady_clock::now() + agf::kProcessWaitFloor + std::chrono::seconds(30);
  for (size_t i = 0; i < runs.size(); ++i) {
    const bool ended = runs[i].wait_until(bound) == std::future_status::ready;
    EXPECT_TRUE(ended) << cases[i].name << ": the request waited for the broker";
    if (!ended) {
      for (int fd : listeners) shutdown(fd, SHUT_RDWR);
      closeAll();
    }
    EXPECT_EQ(runs[i].get(), std::nullopt) << cases[i].name;
  }
}

}  // namespace
}  // namespace broker
