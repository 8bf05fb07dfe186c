// End to end: every definition a script run was told was made is there after the
// queue-manager process is killed in the middle of the run and started again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "vx/testing/vx_test_fixture.h"

namespace {

constexpr const char* kQMgr = "QMJNL";
constexpr int kStatements = 3000;
constexpr int kKillAfter = 200;  // acknowledged definitions before the kill

std::string queueName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "KEEP.Q%05d", i);
  return name;
}

long queueManagerPid(const vx::test::Installation& installation) {
  std::ifstream in(installation.files(kQMgr).pidFile);
  long pid = 0;
  in >> pid;
  return pid;
}

TEST(VxDefinitionsEndToEnd, DefinitionsAcknowledgedBeforeAKillAreThereAfterARestart) {
  vx::test::Installation installation;
  installation.createAndStart(kQMgr);
  const long pid = queueManagerPid(installation);
  ASSERT_GT(pid, 1);

  std::string script;
  for (int i = 0; i < kStatements; ++i) script += "DEFINE QLOCAL(" + queueName(i) + ") DESCR('kept')\n";
  // Counts the answers "defined" as they come, and kills the queue manager after kKillAfter.
  int acknowledged = 0;
  bool killed = false;
  const vx::test::RunResult run = installation.run("runvxsc", {kQMgr}, script, [&](std::string_view line) {
    if (line.starts_with("AVX4014")) ++acknowledged;
    if (!killed && acknowledged >= kKillAfter) killed = kill(static_cast<pid_t>(pid), SIGKILL) == 0;
  });
  ASSERT_TRUE(killed) << "only " << acknowledged << " definitions were acknowledged";
  EXPECT_EQ(run.exitCode, 20) << "the run lost its queue manager";
  ASSERT_LT(acknowledged, kStatements) << "the kill came after the whole run";
  ASSERT_TRUE(vx::test::waitUntilGone(static_cast<pid_t>(pid)));

  vx::test::RunResult restarted = installation.run("strvxm", {kQMgr});
  ASSERT_EQ(restarted.exitCode, 0) << restarted.output;
  vx::test::RunResult shown = installation.run("runvxsc", {kQMgr}, "DISPLAY QLOCAL(KEEP.*) DESCR\n");
  for (int i = 0; i < acknowledged; ++i)
    ASSERT_NE(shown.output.find("QUEUE(" + queueName(i) + ")"), std::string::npos)
        << queueName(i) << " of " << acknowledged << " acknowledged is missing";

  // The restart folded the journal into the definitions file.
  const vx::QMgrFiles files = installation.files(kQMgr);
  struct stat journal {};
  ASSERT_EQ(stat((files.objectsFile + ".jnl").c_str(), &journal), 0);
  EXPECT_EQ(journal.st_size, 0);
  std::ifstream definitions(files.objectsFile);
  std::string text((std::istreambuf_iterator<char>(definitions)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("NAME=" + queueName(acknowledged - 1)), std::string::npos);
}

}  // namespace
