// The history roll-off program, run as agents run it: append, then empty.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agf/child_wait.h"
#include "agf/testing/fifo_call.h"
#include "agf/testing/planted_file.h"

extern char** environ;

namespace {

class Zhprloff : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zhprloff-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // The program's exit status with the given arguments; -1 when it did not
  // end by itself within a bound (it is killed then) or made a file larger
  // than fileLimit (1 MiB: more than any case here holds but a sparse one).
  static int run(std::vector<std::string> args, rlim_t fileLimit = rlim_t{1} << 20) {
    args.insert(args.begin(), ZHPRLOFF);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    rlimit fileSize{};
    if (::getrlimit(RLIMIT_FSIZE, &fileSize) != 0) return -1;
    rlimit childFileSize = fileSize;
    childFileSize.rlim_cur = std::min<rlim_t>(fileSize.rlim_cur, fileLimit);
    if (::setrlimit(RLIMIT_FSIZE, &childFileSize) != 0) return -1;
    const int spawned = posix_spawn(&child, ZHPRLOFF, nullptr, nullptr, argv.data(), environ);
    ::setrlimit(RLIMIT_FSIZE, &fileSize);
    if (spawned != 0) return -1;
    int status = 0;
    if (!agf::reapBy(child, std::chrono::steady_clock::now() + std::chrono::seconds(20), status) ||
        !WIFEXITED(status)) {
      return -1;
    }
    return WEXITSTATUS(status);
  }

  std::string dir_;
};

TEST_F(Zhprloff, AppendsTheHistoryToTheArchiveAndEmptiesIt) {
  const std::string input = write("QMQUEUE", "row3\n");
  const std::string output = write("QMQUEUE.old", "row1\nrow2\n");
  EXPECT_EQ(run({"-x", "5", "-o", output, input}), 0);
  EXPECT_EQ(read(output), "row1\nrow2\nrow3\n");
  EXPECT_EQ(read(input), "");
  EXPECT_TRUE(std::filesystem::exists(input));
}

TEST_F(Zhprloff, AnEmptyHistoryLeavesTheArchiveAsItWas) {
  const std::string input = write("QMQUEUE", "");
  const std::string output = write("QMQUEUE.old", "row1\n");
  EXPECT_EQ(run({"-o", output, input}), 0);
  EXPECT_EQ(read(output), "row1\n");
}

TEST_F(Zhprloff, FailsWithoutTouchingTheHistory) {
  const std::string input = write("QMQUEUE", "row1\n");
  const struct {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {
      {"no output", {input}},
      {"no input", {"-o", dir_ + "/out"}},
      {"-o without a file", {input, "-o"}},
      {"missing input", {"-o", dir_ + "/out", dir_ + "/missing"}},
      {"unwritable output", {"-o", dir_ + "/no/such/dir/out", input}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.args), 1) << c.what;
    EXPECT_EQ(read(input), "row1\n") << c.what;
  }
}

// A history file of any size is rolled off, and its holes stay holes: a
// sparse file of 2 GiB put in its place costs the archive's disk no more
// than its few written bytes.
TEST_F(Zhprloff, ASparseHistoryOfAnySizeStaysSparse) {
  constexpr off_t kSize = off_t{2} << 30;
  const std::string input = write("QMEVENTH", "first");
  const int fd = ::open(input.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, "last", 4, kSize - 4), 4);
  ::close(fd);
  const std::string output = write("QMEVENTH.arc", "row0\n");
  EXPECT_EQ(run({"-o", output, input}, rlim_t{4} << 30), 0);
  struct stat archive {};
  ASSERT_EQ(::stat(output.c_str(), &archive), 0);
  EXPECT_EQ(archive.st_size, 5 + kSize);
  EXPECT_LT(archive.st_blocks * 512, off_t{16} << 20) << "the holes were written out";
  std::ifstream in(output, std::ios::binary);
  std::string start(10, '\0'), end(4, '\0');
  in.read(&start[0], 10);
  in.seekg(-4, std::ios::end);
  in.read(&end[0], 4);
  EXPECT_EQ(start, "row0\nfirst");
  EXPECT_EQ(end, "last");
  EXPECT_EQ(read(input), "");
}

// Neither file is opened unless it is a regular file: a FIFO (with or without
// the other end) is never waited on nor written to, and a link is not followed,
// so the file it names stays as it was. The program says why and exits 1.
TEST_F(Zhprloff, RefusesWhatIsNotARegularFile) {
  using agf::testing::Planted;
  const struct {
    const char* name;
    bool archive;  // else the history file
    Planted kind;
  } cases[] = {
      {"history FIFO", false, Planted::kFifo},
      {"history link to a file", false, Planted::kLinkToFile},
      {"history directory", false, Planted::kDirectory},
      {"archive FIFO", true, Planted::kFifo},
      {"archive FIFO with a reader", true, Planted::kFifoWithReader},
      {"archive link to a file", true, Planted::kLinkToFile},
      {"archive directory", true, Planted::kDirectory},
  };
  const std::string target = dir_ + "/target";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write("target", "kept");
    std::string input = write("QMEVENTH", "row1\n");
    std::string output = write("QMEVENTH.arc", "row0\n");
    std::string& planted = c.archive ? output : input;
    planted = dir_ + "/" + c.name;
    int reader = -1;
    ASSERT_NO_FATAL_FAILURE(agf::testing::plant(c.kind, planted, target, &reader));
    EXPECT_EQ(run({"-o", output, input}), 1);
    EXPECT_EQ(read(target), "kept");
    if (c.archive) {
      EXPECT_EQ(read(input), "row1\n");
    } else {
      EXPECT_EQ(read(output), "row0\n");
    }
    EXPECT_TRUE(agf::testing::nothingReached(reader));
    std::filesystem::remove_all(planted);
  }
}

// The archive is never the history file itself, by whatever name: appending
// the file to itself would grow it until the disk is full, and emptying it
// then would lose every record. The program says so and exits 1.
TEST_F(Zhprloff, RefusesAnArchiveThatIsTheHistoryItself) {
  const struct {
    const char* name;
    std::string archive;  // "QMEVENTH" in dir_
    bool hardLink;        // the archive is another name of the history file
  } cases[] = {
      {"the same name", "QMEVENTH", false},
      {"another path", "./QMEVENTH", false},
      {"a hard link", "QMEVENTH.arc", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = write("QMEVENTH", "row1\n");
    const std::string output = dir_ + "/" + c.archive;
    if (c.hardLink) {
      ASSERT_EQ(::link(input.c_str(), output.c_str()), 0);
    }
    EXPECT_EQ(run({"-o", output, input}), 1);
    const std::string history = read(input);
    EXPECT_TRUE(history == "row1\n") << "the history holds " << history.size() << " bytes";
    if (c.hardLink) std::filesystem::remove(output);
  }
}

}  // namespace
