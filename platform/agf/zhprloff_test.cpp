// The history roll-off program, run as agents run it: append, then empty.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
  // The program's exit status with the given arguments.
  static int run(std::vector<std::string> args) {
    args.insert(args.begin(), ZHPRLOFF);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, ZHPRLOFF, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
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

}  // namespace
