/*
 * Runs the real zbndebug program on a private registry tree and checks the trace it writes. A test
 * lays out entries with addEntry(), run() forks and executes the program with its trace sent to a
 * file, and matching() reduces the lines to the parts compared. The tree lives under a ModelRoot
 * that outlasts a single test, so the fixture clears it before and after each one.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zbn/model/testing/model_root.h"

namespace {

namespace fs = std::filesystem;
using zbn::testing::ModelRoot;

class ZbnDebug : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = &ModelRoot::get();
    root_->setConfiguration("ZBNMemorySize 4096\n");
    fs::remove_all(root_->root() + "/var");
  }
  void TearDown() override {
    fs::remove_all(root_->root() + "/var");
    root_->removeSegments();
  }
  std::string registry(const char* product = "fvxi") const { return root_->root() + "/var/" + product + "/registry"; }
  void addEntry(const std::string& name, const std::string& uuid, const char* product = "fvxi") const {
    std::string directory = registry(product) + "/" + name + "/CurrentVersion";
    fs::create_directories(directory);
    // An empty uuid leaves the BrokerUUID file out, which gives the tool an entry whose UUID
    // cannot be read.
    if (!uuid.empty()) ModelRoot::writeFile(directory + "/BrokerUUID", uuid + "\n");
  }
  // Runs zbndebug with its trace in a file; the trace's lines.
  std::vector<std::string> run(int* exitStatus) const {
    std::string trace = root_->tempDirectory() + "zbndebug.trace";
    // Without this, lines of an earlier run could be taken for this one's.
    fs::remove(trace);
    pid_t child = fork();
    if (child == 0) {
      setenv("AGF_TRACE_FILE", trace.c_str(), 1);
      char program[] = ZBNDEBUG;
      char* argv[] = {program, nullptr};
      execv(program, argv);
      // Reached only when execv fails; _exit skips the exit handlers and buffers copied from the
      // test process, and 127 fails the caller's status check.
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(trace);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Each hit is cut to start at the fragment, which drops the trace prefix: for "Broker ", a line
  // ending in "Broker     : BRKA" yields just that text.
  static std::vector<std::string> matching(const std::vector<std::string>& lines, const std::string& fragment) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
      size_t at = line.find(fragment);
      if (at != std::string::npos) found.push_back(line.substr(at));
    }
    return found;
  }
  bool keyFilesLeft() const {
    for (const auto& entry : fs::directory_iterator(root_->tempDirectory())) {
      if (entry.path().extension() == ".zbncshme") return true;
    }
    return false;
  }

  ModelRoot* root_ = nullptr;
};

TEST_F(ZbnDebug, DumpsEveryBrokerInDirectoryOrderAndSkipsTheOtherComponents) {
  addEntry("BRKA", "uuid-a");
  addEntry("BRKB", "uuid-b");
  addEntry("ConfigMgr", "uuid-c");
  addEntry("UserNameServer", "uuid-u");
  // Without a CurrentVersion directory the entry must be skipped silently.
  fs::create_directories(registry() + "/NOVERSION");
  std::vector<std::string> expected;
  // The order of readdir is unspecified, so the expected order is read from the same directory
  // instead of being assumed.
  DIR* directory = opendir(registry().c_str());
  ASSERT_NE(directory, nullptr);
  while (dirent* entry = readdir(directory)) {
    std::string name = entry->d_name;
    if (name == "BRKA" || name == "BRKB") expected.push_back("Broker     : " + name);
  }
  closedir(directory);
  int status = -1;
  std::vector<std::string> lines = run(&status);
  EXPECT_EQ(status, 0);
  // "Broker " would also match an "unavailable" line, so equality shows that both brokers opened
  // and no other entry was tried.
  EXPECT_EQ(matching(lines, "Broker "), expected);
  EXPECT_EQ(matching(lines, "Statistics area").size(), 2u);
  EXPECT_EQ(matching(lines, "Events area").size(), 2u);
  EXPECT_EQ(matching(lines, "Event templates").size(), 2u);
  EXPECT_FALSE(keyFilesLeft());
}

TEST_F(ZbnDebug, ABrokerWithoutUuidIsNamedAndOnlyTheFirstRootIsRead) {
  addEntry("NOUUID", "");
  addEntry("ELSEWHERE", "uuid-e", "vxsi");
  int status = -1;
  std::vector<std::string> lines = run(&status);
  EXPECT_EQ(status, 0);
  // The match is case-sensitive: the "Unknown UUID for broker" line has a small b and does not
  // count here.
  EXPECT_TRUE(matching(lines, "Broker ").empty());
  EXPECT_EQ(matching(lines, "Unknown UUID for broker"), std::vector<std::string>{"Unknown UUID for broker NOUUID"});
}

TEST_F(ZbnDebug, TheSecondRootServesWhenTheFirstIsMissing) {
  addEntry("ONLY", "uuid-o", "vxsi");
  int status = -1;
  std::vector<std::string> lines = run(&status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(matching(lines, "Broker "), std::vector<std::string>{"Broker     : ONLY"});
  EXPECT_FALSE(keyFilesLeft());
}

// A segment that another user made for a broker's key is never attached; the
// other brokers are dumped as usual. TearDown removes it with its key file.
TEST_F(ZbnDebug, ASegmentMadeByAnotherUserIsNotAttached) {
  ASSERT_EQ(geteuid(), 0u) << "the other user's segment is made as root";
  addEntry("OWN", "uuid-own");
  addEntry("FOREIGN", "uuid-foreign");
  std::string keyFile = root_->tempDirectory() + "uuid-foreign.zbncshme";
  // ftok needs an existing file, since it builds the key from the file's inode and device; O_EXCL
  // makes a leftover key file fail the test.
  int fd = open(keyFile.c_str(), O_RDONLY | O_CREAT | O_EXCL, 0660);
  ASSERT_GE(fd, 0);
  close(fd);
  key_t key = ftok(keyFile.c_str(), 1);
  // The child gives up its group before its user, because after setuid it could no longer change
  // the group. Status 1 means the identity change failed, 2 that the segment was not made.
  int made = zbn::testing::runInChild([key] {
    if (setgid(65534) != 0 || setuid(65534) != 0) return 1;
    return shmget(key, 3 * 4096 + 32, IPC_CREAT | IPC_EXCL | 0666) == -1 ? 2 : 0;
  });
  ASSERT_EQ(made, 0);
  int status = -1;
  std::vector<std::string> lines = run(&status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(matching(lines, "Broker     : "), std::vector<std::string>{"Broker     : OWN"});
  EXPECT_EQ(matching(lines, "Broker FOREIGN unavailable").size(), 1u);
  EXPECT_EQ(matching(lines, "was made by user 65534, not by user 0: refused").size(), 1u);
  shmid_ds info{};
  // Size 0 without IPC_CREAT only looks the segment up, so success also shows that the run did not
  // remove it.
  ASSERT_EQ(shmctl(shmget(key, 0, 0), IPC_STAT, &info), 0);
  EXPECT_EQ(info.shm_nattch, 0u);
}

TEST_F(ZbnDebug, NeitherRootGivesOneErrorLine) {
  int status = -1;
  std::vector<std::string> lines = run(&status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Function opendir failed. Error "), std::string::npos) << lines[0];
}

}  // namespace
