/*
 * Runs the broker programs for tests and clears away what the brokers leave behind. Commands go
 * through runBroker, which collects exit code and output; createBroker chains creation, plug-in
 * copy and deployment on top of it. The destructor finds brokers by listing the registry directory
 * rather than from a list of its own, so one that a test created directly through runBroker is
 * stopped as well. The free functions at the end let tests observe files, locks and processes from
 * outside.
 */
#include "broker_test_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/file.h>
#include <sys/shm.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "broker/tools/support.h"
#include "vx/files.h"

namespace broker::test {
namespace {

void copyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  // Reading through rdbuf() leaves the state of the stream alone, so what this catches is a file
  // that did not open. A failed ASSERT returns from copyFile only; the caller carries on.
  ASSERT_TRUE(in.good() || in.eof()) << from;
  ASSERT_TRUE(vx::replaceFile(to, bytes.str(), 0755)) << to;
}

// Removes the segments of the brokers' key files (*.zbncshme anywhere under
// the root, links not followed). A killed group leaves its segment behind; it
// would outlive the test, and its key, which holds only part of its key file's
// identity, may be that of another test's key file. Each is removed once no
// process has it attached (the killed processes' attachments go as they end).
void removeSegmentsUnder(const std::string& root) {
  namespace fs = std::filesystem;
  std::error_code error;
  // The error_code forms make a missing root or a failed step end the walk; an exception here
  // would leave the destructor and end the test program.
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() != ".zbncshme" || !it->is_regular_file(error)) continue;
    const key_t key = ftok(it->path().c_str(), 1);
    // Without IPC_CREAT and with size 0 this only looks up an existing segment, and gives -1 when
    // the key has none.
    const int id = key == -1 ? -1 : shmget(key, 0, 0);
    if (id == -1) continue;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    shmid_ds info{};
    while (shmctl(id, IPC_STAT, &info) == 0 && info.shm_nattch > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A segment still attached after the 30 seconds is left in place.
    if (info.shm_nattch == 0) shmctl(id, IPC_RMID, nullptr);
  }
}

}  // namespace

BrokerInstallation::BrokerInstallation() {
  // vxsibrk finds runvxsc through the search path.
  std::string path = std::string(VX_BIN_DIR) + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
  // The build's directory comes first, so its programs win over others of the same name; programs
  // started later inherit this path.
  setenv("PATH", path.c_str(), 1);
}

BrokerInstallation::~BrokerInstallation() {
  std::string registry = vxsiRegistry() + "/registry";
  if (DIR* dir = opendir(registry.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      BrokerFiles f = brokerFiles(name);
      std::string pid;
      // Read before vxsistop runs, so the id is at hand even if the pid file goes away during the
      // stop.
      std::ifstream(f.pidFile) >> pid;
      runBroker("vxsistop", {name});
      long id = std::atol(pid.c_str());
      // A negative id signals the whole process group: 4321 in the file becomes kill(-4321). A
      // missing or unreadable pid gives 0, and the test for more than 1 matters because kill(0)
      // would hit the test's own group and kill(-1) every process it may signal.
      if (id > 1) kill(static_cast<pid_t>(-id), SIGKILL);  // qfnbroker leads its process group
    }
    closedir(dir);
  }
  // Must come after the kills, which let the attachments go, and while the root still exists,
  // because the keys are computed from the files under it.
  removeSegmentsUnder(root());
}

vx::test::RunResult BrokerInstallation::runBroker(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv{std::string(BROKER_BIN_DIR) + "/" + program};
  argv.insert(argv.end(), args.begin(), args.end());
  vx::test::RunResult result;
  result.exitCode = tools::runProgram(argv, "", &result.output);
  return result;
}

// The ASSERTs leave this method but not the test that called it, which goes on unless it checks
// for a fatal failure.
void BrokerInstallation::createBroker(const std::string& name, const std::string& qmgr,
                                      const std::string& deployment) {
  vx::test::RunResult created = runBroker("vxsibrk", {"create", name, qmgr});
  ASSERT_EQ(created.exitCode, 0) << created.output;
  addPlugin(name, BROKER_TEST_PLUGIN64, 64);
  vx::test::RunResult deployed = deploy(name, deployment);
  ASSERT_EQ(deployed.exitCode, 0) << deployed.output;
}

void BrokerInstallation::addPlugin(const std::string& name, const std::string& library, int bits) {
  BrokerFiles f = files(name);
  // For a name without '/', rfind gives npos, and adding 1 wraps to 0, so the whole name is kept.
  std::string base = library.substr(library.rfind('/') + 1);
  copyFile(library, (bits == 32 ? f.plugins32 : f.plugins64) + "/" + base);
}

vx::test::RunResult BrokerInstallation::deploy(const std::string& name, const std::string& deployment) {
  std::string file = root() + "/deploy-" + name + ".txt";
  // EXPECT, because ASSERT cannot be used in a function that returns a value; the deploy is still
  // tried after a failed write.
  EXPECT_TRUE(vx::replaceFile(file, deployment, 0600));
  return runBroker("vxsibrk", {"deploy", name, file});
}

std::string BrokerInstallation::brokerLog(const std::string& name) const {
  std::ifstream in(files(name).log);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool lockHeld(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // A shared request conflicts with an exclusive lock only, so holders of a shared lock go
  // unnoticed. When it succeeds, the probe itself holds the lock until close, and an exclusive
  // non-blocking attempt in that moment would fail.
  const bool locked = flock(fd, LOCK_SH | LOCK_NB) != 0;
  close(fd);
  return locked;
}

std::string processName(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(in, text);
  // The name may itself hold spaces and parentheses, so it runs from the first '(' to the last
  // ')': "42 (a) b) S 1" gives "a) b", and the state is two places after the last ')'.
  size_t open = text.find('('), close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 2 >= text.size()) return "";
  if (text[close + 2] == 'Z') return "";
  return text.substr(open + 1, close - open - 1);
}

std::vector<long> childrenOf(long pid) {
  std::vector<long> out;
  DIR* dir = opendir("/proc");
  if (dir == nullptr) return out;
  while (dirent* e = readdir(dir)) {
    // Entries of /proc that are not process ids turn into 0 and are skipped.
    long id = std::atol(e->d_name);
    if (id <= 0) continue;
    std::ifstream in("/proc/" + std::to_string(id) + "/stat");
    std::string text;
    std::getline(in, text);
    size_t close = text.rfind(')');
    // A process that ended since readdir leaves no text to read and is passed over here.
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    long parent = 0;
    rest >> state >> parent;
    if (parent == pid && state != "Z") out.push_back(id);
  }
  closedir(dir);
  return out;
}

}  // namespace broker::test
