// The configuration agent's pipe protocol against a real zgtcvxu1 (its
// directory first on the search path) and a stand-in queue manager.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "agf/child_wait.h"
#include "vx/names.h"
#include "vx/process_arguments.h"
#include "vx/testing/vx_test_fixture.h"
#include "zgt/agent/vx_unix_connection.h"
#include "zgt/framework/testing/test_environment.h"

namespace {

constexpr const char* kQM = "ZGT.PROXY.QM";
constexpr const char* kLocal = "SYSTEM.DEFAULT.LOCAL.QUEUE";

struct Codes {
  VXLONG cc = -1;
  VXLONG rc = -1;
};

std::set<int> openDescriptors(pid_t pid) {
  std::set<int> fds;
  std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') fds.insert(std::atoi(e->d_name));
    closedir(d);
  }
  return fds;
}

std::string linkTarget(pid_t pid, int fd) {
  char target[256];
  std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  ssize_t n = readlink(link.c_str(), target, sizeof target);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

class ProxyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }
  void SetUp() override {
    const char* path = std::getenv("PATH");
    savedPath_ = path != nullptr ? path : "";
    setenv("PATH", (std::string(ZGTCVXU1_DIR) + ":" + savedPath_).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", savedPath_.c_str(), 1); }

  // The 48-byte name field: the name and blanks.
  static void nameField(char (&field)[48], const std::string& name) { vx::setField(field, name); }

  std::string savedPath_;
};

class ProxyQueueManagerTest : public ProxyTest {
 protected:
  void SetUp() override {
    ProxyTest::SetUp();
    installation_.createAndStart(kQM);
  }
  void connect(zgt::CMVXUnixConnection& connection, Codes& c) {
    char field[48];
    nameField(field, kQM);
    ASSERT_TRUE(connection.VX_VXCONN(field, &hconn_, &c.cc, &c.rc));
    ASSERT_EQ(c.cc, VXCC_OK) << c.rc;
  }
  VXHOBJ open(zgt::CMVXUnixConnection& connection, VXLONG options, Codes& c) {
    VXOD od = VXOD_DEFAULT;
    vx::setField(od.ObjectName, kLocal);
    VXHOBJ hobj = 0;
    EXPECT_TRUE(connection.VX_VXOPEN(hconn_, &od, options, &hobj, &c.cc, &c.rc));
    return hobj;
  }

  vx::test::Installation installation_;
  VXHCONN hconn_ = 0;
};

TEST_F(ProxyQueueManagerTest, CallsRunThroughTheProxyAndEndProcessReapsIt) {
  pid_t child = 0;
  {
    zgt::CMVXUnixConnection connection;
    Codes c;
    connect(connection, c);
    child = connection.childProcessId();
    ASSERT_GT(child, 0);
    std::vector<std::string> args = vx::processArguments(child);
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[1], kQM);

    VXHOBJ out = open(connection, VXOO_OUTPUT, c);
    ASSERT_EQ(c.cc, VXCC_OK) << c.rc;
    VXHOBJ in = open(connection, VXOO_INPUT_AS_Q_DEF | VXOO_INQUIRE, c);
    ASSERT_EQ(c.cc, VXCC_OK) << c.rc;

    for (VXLONG size : {1024, 512 * 1024}) {
      std::vector<char> data(static_cast<size_t>(size));
      for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
      VXMD md = VXMD_DEFAULT;
      VXPMO pmo = VXPMO_DEFAULT;
      pmo.Options = VXPMO_NO_SYNCPOINT;
      ASSERT_TRUE(connection.VX_VXPUT(hconn_, out, &md, &pmo, size, data.data(), &c.cc, &c.rc));
      ASSERT_EQ(c.cc, VXCC_OK) << "put " << size << ": " << c.rc;

      VXMD getMd = VXMD_DEFAULT;
      VXGMO gmo = VXGMO_DEFAULT;
      gmo.Options = VXGMO_NO_SYNCPOINT;  // the message stays: its length comes back with 2080
      gmo.MatchOptions = 0;
      VXLONG dataLength = -1;
      // A zero buffer: nothing but the data length and the codes come back.
      ASSERT_TRUE(connection.VX_VXGET(hconn_, in, &getMd, &gmo, 0, nullptr, &dataLength, &c.cc, &c.rc));
      EXPECT_EQ(dataLength, size);
      gmo.Options = VXGMO_NO_SYNCPOINT;
      getMd = VXMD_DEFAULT;
      std::vector<char> buffer(static_cast<size_t>(size));
      ASSERT_TRUE(connection.VX_VXGET(hconn_, in, &getMd, &gmo, size, buffer.data(), &dataLength, &c.cc, &c.rc));
      ASSERT_EQ(c.cc, VXCC_OK) << "get " << size << ": " << c.rc;
      EXPECT_EQ(dataLength, size);
      EXPECT_EQ(buffer, data);
    }

    VXLONG selectors[] = {VXIA_CURRENT_Q_DEPTH, VXCA_Q_NAME};
    VXLONG depth = -1;
    char name[48];
    ASSERT_TRUE(connection.VX_VXINQ(hconn_, in, 2, selectors, 1, &depth, 48, name, &c.cc, &c.rc));
    ASSERT_EQ(c.cc, VXCC_OK) << c.rc;
    EXPECT_EQ(vx::fieldText(name, 48), kLocal);
    EXPECT_GE(depth, 0);

    ASSERT_TRUE(connection.VX_VXCMIT(hconn_, &c.cc, &c.rc));
    ASSERT_TRUE(connection.VX_VXBACK(hconn_, &c.cc, &c.rc));
    ASSERT_TRUE(connection.VX_VXCLOSE(hconn_, &out, 0, &c.cc, &c.rc));
    EXPECT_EQ(c.cc, VXCC_OK) << c.rc;
    ASSERT_TRUE(connection.VX_VXCLOSE(hconn_, &in, 0, &c.cc, &c.rc));
    ASSERT_TRUE(connection.VX_VXDISC(&hconn_, &c.cc, &c.rc));
    EXPECT_EQ(c.cc, VXCC_OK) << c.rc;
  }
  // END_PROCESS and the reaping: the proxy is no longer our child.
  errno = 0;
  EXPECT_EQ(waitpid(child, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(ProxyQueueManagerTest, CommandLineNameIsCutWhileConnectCarriesTheWholeField) {
  zgt::CMVXUnixConnection connection;
  char field[48];
  nameField(field, std::string(kQM) + " EXTRA");
  Codes c;
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(connection.VX_VXCONN(field, &hconn_, &c.cc, &c.rc));
  auto elapsed = std::chrono::steady_clock::now() - start;
  // The whole field went to the queue manager, which has no such name.
  EXPECT_EQ(c.cc, VXCC_FAILED);
  std::vector<std::string> args = vx::processArguments(connection.childProcessId());
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[1], kQM);
  // The scaled second (AGF_TIME_SCALE 0.01 in the installation) before the first call.
  EXPECT_GE(elapsed, std::chrono::milliseconds(10));
  // A length the proxy would refuse is not sent: the call fails and the connection is broken.
  VXMD md = VXMD_DEFAULT;
  VXPMO pmo = VXPMO_DEFAULT;
  std::vector<char> data(static_cast<size_t>(zgt::kVXPipeMaxDataLength) + 1);
  EXPECT_FALSE(connection.VX_VXPUT(hconn_, 1, &md, &pmo, static_cast<VXLONG>(data.size()), data.data(), &c.cc, &c.rc));
  EXPECT_FALSE(connection.VX_VXCMIT(hconn_, &c.cc, &c.rc));
}

TEST_F(ProxyQueueManagerTest, KilledProxyBreaksTheConnection) {
  zgt::CMVXUnixConnection connection;
  Codes c;
  connect(connection, c);
  ASSERT_EQ(kill(connection.childProcessId(), SIGKILL), 0);
  EXPECT_FALSE(connection.VX_VXCMIT(hconn_, &c.cc, &c.rc));
  EXPECT_FALSE(connection.VX_VXCMIT(hconn_, &c.cc, &c.rc));
  VXLONG dataLength = 0;
  VXMD md = VXMD_DEFAULT;
  VXGMO gmo = VXGMO_DEFAULT;
  EXPECT_FALSE(connection.VX_VXGET(hconn_, 1, &md, &gmo, 0, nullptr, &dataLength, &c.cc, &c.rc));
}

TEST_F(ProxyQueueManagerTest, ProxyInheritsOnlyItsPipeEnds) {
  int stray[2];
  ASSERT_EQ(pipe(stray), 0);  // not close-on-exec
  zgt::CMVXUnixConnection connection;
  Codes c;
  connect(connection, c);
  pid_t child = connection.childProcessId();
  std::vector<std::string> args = vx::processArguments(child);
  ASSERT_EQ(args.size(), 4u);
  // The test's pipe is not open in the proxy; its own two ends are.
  std::string strayTarget = linkTarget(getpid(), stray[0]);
  ASSERT_NE(strayTarget, "");
  std::set<int> fds = openDescriptors(child);
  for (int fd : fds) EXPECT_NE(linkTarget(child, fd), strayTarget) << "descriptor " << fd;
  EXPECT_TRUE(fds.count(std::atoi(args[2].c_str())));
  EXPECT_TRUE(fds.count(std::atoi(args[3].c_str())));
  close(stray[0]);
  close(stray[1]);
}

TEST_F(ProxyTest, MissingProgramFailsAtOnce) {
  setenv("PATH", "/nonexistent-zgt-dir", 1);
  zgt::CMVXUnixConnection connection;
  char field[48];
  nameField(field, kQM);
  VXHCONN hconn = 0;
  Codes c;
  EXPECT_FALSE(connection.VX_VXCONN(field, &hconn, &c.cc, &c.rc));
  EXPECT_EQ(c.cc, VXCC_FAILED);
  EXPECT_EQ(c.rc, VXRC_UNEXPECTED_ERROR);
  EXPECT_EQ(connection.childProcessId(), 0);
}

// A proxy started directly, with the test holding the other pipe ends.
class DirectProxy {
 public:
  // With stopPending, SIGTERM is sent before the exec and held blocked, as the
  // agent holds the stop signals while it starts the proxy.
  explicit DirectProxy(bool stopPending = false) {
    int request[2], reply[2];
    if (pipe2(request, O_CLOEXEC) != 0 || pipe2(reply, O_CLOEXEC) != 0) std::abort();
    std::string readText = std::to_string(request[0]), writeText = std::to_string(reply[1]);
    char* const argv[] = {const_cast<char*>("zgtcvxu1"), const_cast<char*>("QM"), readText.data(), writeText.data(),
                          nullptr};
    pid_ = fork();
    if (pid_ == 0) {
      fcntl(request[0], F_SETFD, 0);
      fcntl(reply[1], F_SETFD, 0);
      if (stopPending) {
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGTERM);
        sigprocmask(SIG_BLOCK, &stop, nullptr);
        raise(SIGTERM);
      }
      execv(ZGTCVXU1, argv);
      _exit(127);
    }
    close(request[0]);
    close(reply[1]);
    requestWrite_ = request[1];
    replyRead_ = reply[0];
  }
  ~DirectProxy() {
    closeRequest();
    close(replyRead_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  void send(VXLONG value) { ASSERT_EQ(write(requestWrite_, &value, sizeof value), 4); }
  VXLONG receive() {
    VXLONG value = -1;
    EXPECT_EQ(read(replyRead_, &value, sizeof value), 4);
    return value;
  }
  void closeRequest() {
    if (requestWrite_ >= 0) close(requestWrite_);
    requestWrite_ = -1;
  }
  // The proxy's exit status, or -1 when it did not exit normally or was
  // killed for not ending within two minutes.
  int wait() {
    int status = 0;
    const bool ended = agf::reapBy(pid_, std::chrono::steady_clock::now() + std::chrono::seconds(120), status);
    pid_ = -1;
    if (!ended) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int requestWrite_ = -1;
  int replyRead_ = -1;
};

TEST_F(ProxyTest, UnknownOpCodesAreIgnoredAndEndProcessEnds) {
  DirectProxy proxy;
  proxy.send(7);
  proxy.send(42);
  proxy.send(-3);
  proxy.send(0);  // a living parent: ignored
  proxy.send(9);  // VXCMIT without a connection: only the codes come back
  EXPECT_EQ(proxy.receive(), VXCC_FAILED);
  proxy.receive();
  for (VXLONG item : {8, 0, 0, 0, 0}) proxy.send(item);  // INQ, all counts 0: only the codes come back
  EXPECT_EQ(proxy.receive(), VXCC_FAILED);
  proxy.receive();
  proxy.send(10);  // still in step: VXBACK's two codes
  EXPECT_EQ(proxy.receive(), VXCC_FAILED);
  proxy.receive();
  proxy.send(11);
  EXPECT_EQ(proxy.wait(), 0);
}

// A stop sent while the proxy starts ends it in order, status 0, with its
// request pipe still open: the proxy takes the stop signals first thing.
TEST_F(ProxyTest, AStopSentWhileTheProxyStartsEndsItWithStatus0) {
  DirectProxy proxy(true);
  EXPECT_EQ(proxy.wait(), 0) << "the held SIGTERM never reached the proxy's handler";
}

// The agent half starts the proxy with the stop signals held; the proxy takes
// them, so a SIGTERM ends it (status 0), and the agent's own mask is as before.
TEST_F(ProxyQueueManagerTest, SigtermEndsAProxyTheAgentStartedWithStatus0) {
  zgt::CMVXUnixConnection connection;
  Codes c;
  connect(connection, c);
  sigset_t mask;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &mask), 0);
  EXPECT_FALSE(sigismember(&mask, SIGTERM));
  EXPECT_FALSE(sigismember(&mask, SIGINT));
  const pid_t child = connection.childProcessId();
  ASSERT_GT(child, 0);
  ASSERT_EQ(kill(child, SIGTERM), 0);
  int status = 0;
  ASSERT_TRUE(agf::reapBy(child, std::chrono::steady_clock::now() + std::chrono::seconds(120), status))
      << "the proxy did not end on SIGTERM within two minutes: killed";
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ProxyTest, TenEmptyReadsEndTheProxy) {
  DirectProxy proxy;
  proxy.closeRequest();
  EXPECT_EQ(proxy.wait(), 0);
}

TEST_F(ProxyTest, OversizedLengthEndsTheProxy) {
  DirectProxy proxy;
  proxy.send(5);  // GET: handle, descriptor, options, then a buffer length too large
  proxy.send(0);
  std::vector<char> records(sizeof(VXMD) + sizeof(VXGMO));
  for (size_t i = 0; i < records.size(); i += 4) proxy.send(0);
  proxy.send(zgt::kVXPipeMaxDataLength + 1);
  EXPECT_EQ(proxy.wait(), 0);
}

// Random reply streams to the agent half: a stand-in "zgtcvxu1" on the search
// path writes a random reply file to its reply pipe and ends. Every call either
// succeeds or breaks the connection, and a broken connection fails at once.
TEST_F(ProxyTest, RandomReplyStreamsNeverCrashTheAgentHalf) {
  setenv("AGF_TIME_SCALE", "0.001", 1);
  char pattern[] = "/tmp/zgtfuzzXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string dir = pattern;
  std::string script = dir + "/zgtcvxu1", replies = dir + "/replies";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\nexec cat \"$ZGT_FUZZ_REPLIES\" > /dev/fd/$3\n";
  }
  ASSERT_EQ(chmod(script.c_str(), 0700), 0);
  setenv("ZGT_FUZZ_REPLIES", replies.c_str(), 1);
  setenv("PATH", (dir + ":" + savedPath_).c_str(), 1);
  std::mt19937 random(5021);
  for (int round = 0; round < 40; ++round) {
    {
      std::ofstream out(replies, std::ios::binary | std::ios::trunc);
      size_t size = random() % 3 == 0 ? 12 + random() % 8 : random() % 3000;
      for (size_t i = 0; i < size; ++i) out.put(static_cast<char>(random() % 4 == 0 ? random() : 0));
    }
    zgt::CMVXUnixConnection connection;
    char field[48];
    nameField(field, "FUZZ");
    VXHCONN hconn = 0;
    Codes c;
    bool alive = connection.VX_VXCONN(field, &hconn, &c.cc, &c.rc) != 0;
    for (int call = 0; call < 6; ++call) {
      VXMD md = VXMD_DEFAULT;
      VXGMO gmo = VXGMO_DEFAULT;
      VXPMO pmo = VXPMO_DEFAULT;
      VXOD od = VXOD_DEFAULT;
      VXHOBJ hobj = 1;
      VXLONG dataLength = 0;
      std::vector<char> buffer(random() % 2048);
      VXLONG selectors[4] = {1, 2, 3, 4}, ints[4] = {};
      char chars[64];
      int ok = 0;
      switch (random() % 6) {
        case 0: ok = connection.VX_VXOPEN(hconn, &od, 0, &hobj, &c.cc, &c.rc); break;
        case 1:
          ok = connection.VX_VXGET(hconn, hobj, &md, &gmo, static_cast<VXLONG>(buffer.size()), buffer.data(),
                                   &dataLength, &c.cc, &c.rc);
          break;
        case 2:
          ok = connection.VX_VXPUT(hconn, hobj, &md, &pmo, static_cast<VXLONG>(buffer.size()), buffer.data(), &c.cc,
                                   &c.rc);
          break;
        case 3: ok = connection.VX_VXINQ(hconn, hobj, 4, selectors, 4, ints, 64, chars, &c.cc, &c.rc); break;
        case 4: ok = connection.VX_VXCLOSE(hconn, &hobj, 0, &c.cc, &c.rc); break;
        default: ok = connection.VX_VXCMIT(hconn, &c.cc, &c.rc); break;
      }
      if (!alive) {
        EXPECT_EQ(ok, 0) << "round " << round << ": a broken connection fails at once";
      }
      alive = alive && ok != 0;
    }
  }
  unlink(replies.c_str());
  unlink(script.c_str());
  rmdir(dir.c_str());
}

// True when the process is gone or a zombie.
bool processEnded(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return true;
  size_t close = stat.rfind(") ");
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

TEST_F(ProxyTest, ProxyEndsWhenTheAgentSideIsGone) {
  int report[2], request[2], reply[2];
  ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(request, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(reply, O_CLOEXEC), 0);
  std::string readText = std::to_string(request[0]), writeText = std::to_string(reply[1]);
  char* const argv[] = {const_cast<char*>("zgtcvxu1"), const_cast<char*>("QM"), readText.data(), writeText.data(),
                        nullptr};
  pid_t agent = fork();
  if (agent == 0) {
    // The agent side: starts the proxy, reports its id and ends.
    pid_t proxy = fork();
    if (proxy == 0) {
      fcntl(request[0], F_SETFD, 0);
      fcntl(reply[1], F_SETFD, 0);
      execv(ZGTCVXU1, argv);
      _exit(127);
    }
    ssize_t written = write(report[1], &proxy, sizeof proxy);
    _exit(written == sizeof proxy ? 0 : 1);
  }
  for (int fd : {report[1], request[0], request[1], reply[0], reply[1]}) close(fd);
  pid_t proxy = 0;
  ASSERT_EQ(read(report[0], &proxy, sizeof proxy), static_cast<ssize_t>(sizeof proxy));
  close(report[0]);
  int agentStatus = 0;
  ASSERT_TRUE(agf::reapBy(agent, std::chrono::steady_clock::now() + std::chrono::seconds(120), agentStatus))
      << "the agent side did not end within two minutes: killed";
  zgt::testing::runWithWatchdog("proxy ends after its agent", 60,
                                [&] { zgt::testing::waitUntil([&] { return processEnded(proxy); }); });
}

// Reads exactly size bytes from fd, waiting at most until the deadline.
bool readWithin(int fd, void* into, size_t size, std::chrono::steady_clock::time_point deadline) {
  auto* bytes = static_cast<char*>(into);
  size_t got = 0;
  while (got < size) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    const ssize_t n = read(fd, bytes + got, size - got);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// The descriptors are read as atoi reads them ("50x" is 50, " 51" is 51) and
// arguments beyond the third are not looked at: the proxy serves the pipes so
// named. A connect to a queue manager that does not exist is answered on the
// reply pipe, and END_PROCESS ends the proxy with status 0.
TEST_F(ProxyTest, DescriptorsAreReadAsAtoiReadsThemAndMoreArgumentsAreIgnored) {
  vx::test::Installation installation;  // a private root: the connect finds no queue manager there
  int request[2], reply[2];
  ASSERT_EQ(pipe2(request, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(reply, O_CLOEXEC), 0);
  char* const argv[] = {const_cast<char*>("zgtcvxu1"), const_cast<char*>("QM"), const_cast<char*>("50x"),
                        const_cast<char*>(" 51"), const_cast<char*>("extra"), nullptr};
  pid_t pid = fork();
  if (pid == 0) {
    // Without close-on-exec at the numbers the arguments name.
    if (dup2(request[0], 50) < 0 || dup2(reply[1], 51) < 0) _exit(126);
    execv(ZGTCVXU1, argv);
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  close(request[0]);
  close(reply[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  VXLONG op = static_cast<VXLONG>(zgt::CMVXPipeOpCode::CONNECT);
  char name[48];
  nameField(name, "NO.SUCH.QM");
  EXPECT_EQ(write(request[1], &op, sizeof op), static_cast<ssize_t>(sizeof op));
  EXPECT_EQ(write(request[1], name, sizeof name), static_cast<ssize_t>(sizeof name));
  VXHCONN hconn = 0;
  Codes answer;
  EXPECT_TRUE(readWithin(reply[0], &hconn, sizeof hconn, deadline) &&
              readWithin(reply[0], &answer.cc, sizeof answer.cc, deadline) &&
              readWithin(reply[0], &answer.rc, sizeof answer.rc, deadline))
      << "the proxy answered on the pipe its arguments name";
  EXPECT_EQ(answer.cc, VXCC_FAILED) << answer.rc;
  op = static_cast<VXLONG>(zgt::CMVXPipeOpCode::END_PROCESS);
  EXPECT_EQ(write(request[1], &op, sizeof op), static_cast<ssize_t>(sizeof op));
  close(request[1]);
  int status = 0;
  ASSERT_TRUE(agf::reapBy(pid, deadline, status)) << "the proxy did not end within two minutes: killed";
  close(reply[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(ProxyProgram, TwoArgumentsAreRefused) {
  int output[2];
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  char* const argv[] = {const_cast<char*>("zgtcvxu1"), const_cast<char*>("QM"), const_cast<char*>("3"), nullptr};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(output[1], 1);
    execv(ZGTCVXU1, argv);
    _exit(127);
  }
  close(output[1]);
  // Reaped (bounded) before its output is read: one line fits the pipe.
  int status = 0;
  const bool ended = agf::reapBy(pid, std::chrono::steady_clock::now() + std::chrono::seconds(120), status);
  std::string text;
  char chunk[128];
  for (ssize_t n; (n = read(output[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
  close(output[0]);
  ASSERT_TRUE(ended) << "the proxy did not end within two minutes: killed";
  EXPECT_EQ(text, "Invalid argument count for zgtcvxu1\n");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
}

}  // namespace
