// A component's state from its marks: a held lock file, a pid file that names a
// running process by its id and start, a process that listens on its control
// socket. Any one of them tells that it runs; what cannot be looked at (a FIFO
// or a folder in a file's place, a pid file that names no process) is unknown
// at once, never stopped, unless another mark tells that it runs.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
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

// The program a process runs, empty when it runs none.
std::string processProgram(pid_t pid) {
  char exe[4096];
  const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe);
  const std::string path = n > 0 ? std::string(exe, static_cast<size_t>(n)) : "";
  return path.substr(path.rfind('/') + 1);
}

// The name of the components of these cases: a number, so that a copy of sleep
// started as "qfnbroker NAME" stands for the component's process.
const char* const kName = "3600";

class ComponentState : public ::testing::Test {
 public:
  // A descriptor kept open to the end of the case (the cases' makers keep theirs).
  int keep(int fd) {
    fds_.push_back(fd);
    return fd;
  }
  // Closes the descriptors and ends the processes of the case.
  void closeAll() {
    for (int fd : fds_) close(fd);
    fds_.clear();
    for (pid_t pid : processes_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    processes_.clear();
  }
  // Starts a program (a copy of sleep) as "argv0 NAME" with VXSI_REGISTRY set;
  // it ends with the case, or with this process.
  pid_t start(const std::string& program, const std::string& argv0, const std::string& name,
              const std::string& registry) {
    const std::string env = "VXSI_REGISTRY=" + registry;
    const pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      const char* argv[] = {argv0.c_str(), name.c_str(), nullptr};
      const char* envp[] = {env.c_str(), nullptr};
      execve(program.c_str(), const_cast<char* const*>(argv), const_cast<char* const*>(envp));
      _exit(127);
    }
    if (pid > 0) processes_.push_back(pid);
    // Once it runs the program (a process not yet past its exec is the test's copy).
    for (int look = 0; look < 5000 && processProgram(pid) != program.substr(program.rfind('/') + 1); ++look)
      agf::pollPause(std::chrono::milliseconds(1));
    return pid;
  }
  // A stand-in for the component's process of f.
  pid_t startComponent(const BrokerFiles& f) { return start(qfnbroker_, "qfnbroker", f.name, f.registry); }
  const std::string& sleepCopy() const { return sleep_; }
  const std::string& qfnbrokerCopy() const { return qfnbroker_; }
  const std::string& root() const { return dir_; }

 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "brokerstate.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::create_directories(dir_ + "/bin");
    qfnbroker_ = dir_ + "/bin/qfnbroker";
    sleep_ = dir_ + "/bin/sleep";
    std::filesystem::copy_file("/bin/sleep", qfnbroker_);
    std::filesystem::copy_file("/bin/sleep", sleep_);
  }
  void TearDown() override {
    closeAll();
    std::filesystem::remove_all(dir_);
  }
  // The files of a component in a folder of its own, which is its registry too.
  BrokerFiles files(const std::string& name) {
    BrokerFiles f;
    f.name = kName;
    f.workDir = dir_ + "/" + name;
    f.registry = f.workDir;
    f.lockFile = f.workDir + "/qfnbroker.lock";
    f.pidFile = f.workDir + "/qfnbroker.pid";
    f.ipcDir = f.workDir + "/ipc";
    f.socket = f.ipcDir + "/control.sock";
    std::filesystem::create_directories(f.ipcDir);
    return f;
  }

  std::string dir_;
  std::string qfnbroker_;
  std::string sleep_;
  std::vector<int> fds_;
  std::vector<pid_t> processes_;
};

// The pid file text that names a process ("PID START").
std::string pidText(pid_t pid) {
  const auto start = processStart(pid);
  return std::to_string(pid) + " " + std::to_string(start ? start->ticks : 0) + "\n";
}

// A pid file text with its start moved on by one tick.
std::string anotherStart(pid_t pid) {
  std::string text = pidText(pid);
  const size_t blank = text.find(' ');
  return text.substr(0, blank + 1) + std::to_string(std::stoull(text.substr(blank + 1)) + 1) + "\n";
}

std::vector<pid_t> pids(const std::vector<ComponentProcess>& processes) {
  std::vector<pid_t> out;
  for (const ComponentProcess& p : processes) out.push_back(p.pid);
  return out;
}

TEST_F(ComponentState, EveryMarkTellsThatItRuns) {
  using Make = std::function<void(ComponentState&, const BrokerFiles&)>;
  const Make held = [](ComponentState& t, const BrokerFiles& f) {
    ASSERT_EQ(flock(t.keep(open(f.lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)), LOCK_EX), 0);
  };
  const Make pid = [](ComponentState& t, const BrokerFiles& f) {
    ASSERT_TRUE(vx::replaceFile(f.pidFile, pidText(t.startComponent(f)), 0644));
  };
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
      {"pid file names the component's process", {pid}, BrokerState::kRunning, "names runs"},
      {"pid file names the component's process, lock file a FIFO", {fifoLock, pid}, BrokerState::kRunning, "names runs"},
      {"pid file names it with another start",
       {[](ComponentState& t, const BrokerFiles& f) {
         ASSERT_TRUE(vx::replaceFile(f.pidFile, anotherStart(t.start(t.sleepCopy(), "qfnbroker", f.name, f.registry)),
                                     0644));
       }},
       BrokerState::kStopped, ""},
      // A live process that is not the component's is never taken for it, nor
      // for stopped: someone wrote its id there.
      {"pid file names a process that is not the component's",
       {[](ComponentState& t, const BrokerFiles& f) {
         ASSERT_TRUE(vx::replaceFile(f.pidFile, pidText(t.start(t.sleepCopy(), "sleep", "3600", "/")), 0644));
       }},
       BrokerState::kUnknown, ", which is not one of qfnbroker, qfnconfigmgr and qfnuns"},
      // Left by a process that had the id of the one that looks now (the last
      // run of a component given the same id at each start): stale.
      {"pid file names the process that looks",
       {[](ComponentState&, const BrokerFiles& f) { ASSERT_TRUE(vx::replaceFile(f.pidFile, pidFileText(), 0644)); }},
       BrokerState::kStopped, ""},
      {"pid file names sleep started as the component",
       {[](ComponentState& t, const BrokerFiles& f) {
         ASSERT_TRUE(vx::replaceFile(f.pidFile, pidText(t.start(t.sleepCopy(), "qfnbroker", f.name, f.registry)), 0644));
       }},
       BrokerState::kUnknown, ", which is not one of qfnbroker, qfnconfigmgr and qfnuns"},
      // The lone id that earlier builds wrote.
      {"a lone id of a process that has ended",
       {[](ComponentState& t, const BrokerFiles& f) {
         const pid_t pid = t.start(t.sleepCopy(), "sleep", "3600", "/");
         ASSERT_EQ(kill(pid, SIGKILL), 0);
         ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
         ASSERT_TRUE(vx::replaceFile(f.pidFile, std::to_string(pid) + "\n", 0644));
       }},
       BrokerState::kStopped, ""},
      {"a lone id of a live process that is not the component's",
       {[](ComponentState& t, const BrokerFiles& f) {
         ASSERT_TRUE(vx::replaceFile(f.pidFile, std::to_string(t.start(t.sleepCopy(), "sleep", "3600", "/")) + "\n",
                                     0644));
       }},
       BrokerState::kUnknown, ", which is not one of qfnbroker"},
      {"a lone id of the process that looks",
       {[](ComponentState&, const BrokerFiles& f) {
         ASSERT_TRUE(vx::replaceFile(f.pidFile, std::to_string(getpid()) + "\n", 0644));
       }},
       BrokerState::kStopped, ""},
      {"a lone id of the component's process",
       {[](ComponentState& t, const BrokerFiles& f) {
         ASSERT_TRUE(vx::replaceFile(f.pidFile, std::to_string(t.startComponent(f)) + "\n", 0644));
       }},
       BrokerState::kRunning, "names runs"},
      // Its process, whatever became of its files.
      {"the component's process runs, no file",
       {[](ComponentState& t, const BrokerFiles& f) { t.startComponent(f); }}, BrokerState::kRunning,
       std::string("of ") + kName + " runs"},
      // Known by the name it was started under: its program's file renamed
      // aside since (an upgrade that keeps the old one, a linker that moves the
      // old output away before it removes it) does not hide it.
      {"the component's process runs, its program renamed",
       {[](ComponentState& t, const BrokerFiles& f) {
         t.startComponent(f);
         ASSERT_EQ(rename(t.qfnbrokerCopy().c_str(), (t.qfnbrokerCopy() + ".old").c_str()), 0);
         std::filesystem::copy_file("/bin/sleep", t.qfnbrokerCopy());
       }},
       BrokerState::kRunning, std::string("of ") + kName + " runs"},
      {"the component's process runs, its program renamed and removed",
       {[](ComponentState& t, const BrokerFiles& f) {
         t.startComponent(f);
         ASSERT_EQ(rename(t.qfnbrokerCopy().c_str(), (t.root() + "/bin/.link-tmp").c_str()), 0);
         ASSERT_EQ(unlink((t.root() + "/bin/.link-tmp").c_str()), 0);
         std::filesystem::copy_file("/bin/sleep", t.qfnbrokerCopy());
       }},
       BrokerState::kRunning, std::string("of ") + kName + " runs"},
      {"qfnbroker of another registry",
       {[](ComponentState& t, const BrokerFiles& f) { t.start(t.qfnbrokerCopy(), "qfnbroker", f.name, t.root()); }},
       BrokerState::kStopped, ""},
      {"qfnbroker of another name",
       {[](ComponentState& t, const BrokerFiles& f) { t.start(t.qfnbrokerCopy(), "qfnbroker", "3601", f.registry); }},
       BrokerState::kStopped, ""},
      {"sleep started as the component, no file",
       {[](ComponentState& t, const BrokerFiles& f) { t.start(t.sleepCopy(), "qfnbroker", f.name, f.registry); }},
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
  const pid_t component = startComponent(f);
  ASSERT_TRUE(vx::replaceFile(f.pidFile, pidText(component), 0644));
  keep(open(f.lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_EQ(flock(fds_.back(), LOCK_EX), 0);
  std::string reason;
  EXPECT_EQ(otherProcessState(f, &reason), BrokerState::kRunning);
  EXPECT_EQ(reason, "process " + std::to_string(component) + " that " + f.pidFile + " names runs");
  EXPECT_EQ(pids(runningProcesses(f)), std::vector<pid_t>{component});
  ASSERT_TRUE(vx::replaceFile(f.pidFile, anotherStart(component), 0644));
  EXPECT_EQ(otherProcessState(f, &reason), BrokerState::kRunning);
  EXPECT_EQ(reason, "process " + std::to_string(component) + " of " + kName + " runs") << "by what it is alone";
  closeAll();
  EXPECT_EQ(otherProcessState(f), BrokerState::kStopped);
  EXPECT_EQ(runningProcesses(f).size(), 0u);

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
// as it (a stop run by root on a broker of another user, say). Nor is a process
// of another user than the registry's found as the component's.
TEST_F(ComponentState, APidFileNamingAProcessOfAnotherUserIsUnknown) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  BrokerFiles f = files("other");
  // The registry of another user: this user's process is found by its pid file alone.
  f.registryEntry = f.workDir + "/entry";
  ASSERT_EQ(mkdir(f.registryEntry.c_str(), 0700), 0);
  ASSERT_EQ(chown(f.registryEntry.c_str(), 65534, 65534), 0);
  const pid_t component = startComponent(f);
  struct Case {
    const char* name;
    uid_t owner;
    BrokerState state;
  };
  const Case cases[] = {{"this user's file", geteuid(), BrokerState::kRunning},
                        {"another user's file", 65534, BrokerState::kUnknown}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(vx::replaceFile(f.pidFile, pidText(component), 0644));
    ASSERT_EQ(chown(f.pidFile.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    std::string reason;
    EXPECT_EQ(brokerState(f, &reason), c.state) << reason;
    if (c.state == BrokerState::kUnknown) {
      EXPECT_EQ(reason, f.pidFile + " names process " + std::to_string(component) + " of another user than the file's");
    }
    EXPECT_EQ(pids(runningProcesses(f)), c.state == BrokerState::kRunning ? std::vector<pid_t>{component}
                                                                          : std::vector<pid_t>{});
  }
}

TEST_F(ComponentState, APidFileThatNamesNoProcessIsUnknown) {
  const char* const texts[] = {"", "\n", "12abc\n", "123", "123 \n", "0 5\n", "-5 5\n", "+5 5\n", " 5 5\n",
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

// A process gets a signal only while it is, right then, a process of the
// component: never one that a pid file names and is not, nor one that has ended.
TEST_F(ComponentState, OnlyAProcessOfTheComponentIsSignalled) {
  const BrokerFiles f = files("signal");
  const pid_t component = startComponent(f);
  const pid_t other = start(sleepCopy(), "qfnbroker", f.name, f.registry);
  const pid_t ended = start(sleepCopy(), "sleep", "3600", "/");
  ASSERT_EQ(kill(ended, SIGKILL), 0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const uid_t user = geteuid();
  EXPECT_FALSE(signalComponentProcess(f, {other, user}, SIGTERM, false)) << "sleep started as the component";
  EXPECT_FALSE(signalComponentProcess(f, {ended, user}, SIGTERM, false));
  EXPECT_FALSE(signalComponentProcess(f, {component, 65534}, SIGTERM, false)) << "found as another user's";
  BrokerFiles elsewhere = f;
  elsewhere.registry = root();
  EXPECT_FALSE(signalComponentProcess(elsewhere, {component, user}, SIGTERM, false)) << "of another registry";
  EXPECT_EQ(processProgram(other), "sleep");
  EXPECT_EQ(processProgram(component), "qfnbroker");
  EXPECT_TRUE(signalComponentProcess(f, {component, user}, SIGTERM, true)) << "it leads no group: the process alone";
  int status = 0;
  ASSERT_EQ(waitpid(component, &status, 0), component);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_EQ(processProgram(other), "sleep") << "still runs";
}

// A request to a socket that is not there says so at once, rather than that the
// broker did not answer in time.
TEST_F(ComponentState, ARequestThatCannotConnectSaysWhy) {
  const BrokerFiles f = files("nosocket");
  std::filesystem::remove_all(f.ipcDir);
  NoAnswer why;
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(sendControl(f.socket, "status", 120.0, "", &why), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
  EXPECT_EQ(why.connectError, ENOENT);
  EXPECT_FALSE(why.closed);
  EXPECT_EQ(cannotConnectText(f.socket, why.connectError), "cannot connect: no such socket " + f.socket);
  std::filesystem::create_directories(f.ipcDir);
  ASSERT_EQ(close(vx::listenUnixSocket(f.socket)), 0);
  EXPECT_EQ(sendControl(f.socket, "status", 120.0, "", &why), std::nullopt);
  EXPECT_EQ(cannotConnectText(f.socket, why.connectError), "cannot connect: no process listens on " + f.socket);
}

}  // namespace
}  // namespace broker
