// runvxsc and a reply larger than any one frame of the socket protocol: it prints
// the whole reply.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "agf/child_wait.h"
#include "agf/exec_args.h"
#include "agf/spawn_program.h"
#include "vx/testing/vx_test_fixture.h"

namespace {

// A file that cannot be opened gives an empty string, which the size check in the test then
// reports.
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts matches that do not overlap: "aa" is found twice in "aaaa". The text looked for must not
// be empty, or the search would stay where it is.
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// 16,000 queues whose display takes about 18 MiB, past the 16 MiB a reply frame may hold.
TEST(VxScriptCommands, AReplyOfAnyLengthIsPrintedWhole) {
  constexpr int kQueues = 16000;
  vx::test::Installation inst;
  inst.createAndStart("QMR");
  std::string defines;
  // The values alone are 2 * 64 + 3 * 48 = 272 characters a queue, which helps to bring the
  // display past the frame limit with 16,000 queues.
  const std::string longValues = "DESCR('" + std::string(64, 'd') + "') TRIGDATA('" + std::string(64, 't') +
                                 "') INITQ(" + std::string(48, 'I') + ") PROCESS(" + std::string(48, 'P') +
                                 ") BOQNAME(" + std::string(48, 'B') + ")";
  char name[32];
  for (int i = 0; i < kQueues; ++i) {
    // Five digits with leading zeros make names of equal length, from APP.QUEUE.00000 to
    // APP.QUEUE.15999, the one looked for at the end.
    std::snprintf(name, sizeof name, "APP.QUEUE.%05d", i);
    defines += "DEFINE QLOCAL(" + std::string(name) + ") " + longValues + "\n";
  }
  const vx::test::RunResult defined = inst.run("runvxsc", {"QMR"}, defines);
  // Shows the last 2,000 characters at most; the min keeps the start from wrapping below zero when
  // the output is shorter.
  ASSERT_EQ(defined.exitCode, 0) << defined.output.substr(defined.output.size() - std::min<size_t>(2000, defined.output.size()));

  // Its output goes to a file: more than the fixture reads of a program.
  const std::string script = inst.root() + "/display.txt", output = inst.root() + "/display.out";
  // The temporary stream is destroyed at the end of this statement, so the script is written out
  // before it is opened for reading.
  std::ofstream(script) << "DISPLAY QLOCAL(APP.QUEUE.*)\n";
  const int in = open(script.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  const agf::ExecArgs exec({std::string(VX_BIN_DIR) + "/runvxsc", "QMR"});
  const pid_t pid = agf::spawnProgram(exec, {.in = in, .out = out, .err = out});
  close(in);
  close(out);
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_TRUE(agf::reapBy(pid, std::chrono::steady_clock::now() + vx::test::Installation::kRunBound, status));
  const std::string text = fileText(output);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << text.substr(0, 2000);
  EXPECT_GT(text.size(), size_t{16} << 20);
  // The line break and three blanks match the lines of the reply only, not the command that
  // runvxsc prints back.
  EXPECT_EQ(count(text, "\n   QUEUE(APP.QUEUE."), static_cast<size_t>(kQueues));
  EXPECT_NE(text.find("   QUEUE(APP.QUEUE.15999)\n"), std::string::npos);
  EXPECT_EQ(text.find("AVX8146"), std::string::npos);
  EXPECT_NE(text.find("AVX4003: Every command ran."), std::string::npos) << text.substr(text.size() - 500);
}

}  // namespace
