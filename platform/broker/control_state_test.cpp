// A broker's state as its lock file tells it: absent or not held is stopped,
// held is running, and what is not a regular file is unknown at once (a FIFO
// in its place must not hold the caller), which no caller takes for stopped.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "agf/testing/fifo_call.h"
#include "broker/control.h"

namespace broker {
namespace {

class LockFileState : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "brokerlock.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const char* name) const { return dir_ + "/" + name; }

  std::string dir_;
};

TEST_F(LockFileState, StoppedRunningOrUnknown) {
  const std::string absent = path("absent.lock");
  EXPECT_EQ(brokerState(absent), BrokerState::kStopped);

  const std::string lock = path("broker.lock");
  const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(brokerState(lock), BrokerState::kStopped) << "not held";
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  EXPECT_EQ(brokerState(lock), BrokerState::kRunning);
  EXPECT_TRUE(brokerRunning(lock));
  close(fd);
  EXPECT_EQ(brokerState(lock), BrokerState::kStopped) << "let go";

  const std::string folder = path("folder.lock");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  std::string problem;
  EXPECT_EQ(brokerState(folder, &problem), BrokerState::kUnknown);
  EXPECT_EQ(problem, folder + " is not a regular file");
  EXPECT_TRUE(brokerRunning(folder)) << "what cannot be told is never taken for stopped";
  EXPECT_FALSE(waitBrokerEnded(folder, 0));

  const std::string fifo = path("fifo.lock");
  ASSERT_TRUE(agf::testing::makeFifo(fifo));
  BrokerState state = BrokerState::kStopped;
  EXPECT_TRUE(agf::testing::endsWithin(fifo, [&] { state = brokerState(fifo, &problem); }));
  EXPECT_EQ(state, BrokerState::kUnknown);
  EXPECT_EQ(problem, fifo + " is not a regular file");
}

}  // namespace
}  // namespace broker
