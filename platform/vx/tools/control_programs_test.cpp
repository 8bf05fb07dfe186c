// The control programs: exit codes, printed messages and the installation file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agf/exec_args.h"
#include "agf/host_path.h"
#include "agf/testing/child_status.h"
#include "clock/clock.h"
#include "vx/files.h"
#include "vx/installation.h"
#include "vx/names.h"
#include "vx/process_arguments.h"
#include "vx/qmgr_lock.h"
#include "vx/testing/vx_test_client.h"
#include "vx/testing/vx_test_fixture.h"
#include "vx/tools/control.h"
#include "vx/vxc.h"

namespace {

TEST(VxControlPrograms, LifecycleExitCodesAndInstallationFile) {
  vx::test::Installation inst;
  struct Step {
    const char* program;
    std::vector<std::string> args;
    int exitCode;
    const char* printed;
  } steps[] = {
      {"crtvxm", {"-q", "-uMY.DLQ", "-lc", "-lf", "1024", "QM.A/1"}, 0, "AVX2004: Queue manager QM.A/1 created"},
      {"crtvxm", {"QM.A/1"}, 8, "AVX2002"},
      {"crtvxm", {"QM2"}, 0, "AVX2004"},
      {"crtvxm", {"bad name"}, 36, "AVX2003"},
      {"strvxm", {"NOPE"}, 16, "AVX8118"},
      {"strvxm", {}, 0, "AVX2008: Queue manager QM.A/1 is up."},
      {"strvxm", {"QM.A/1"}, 5, "VXSeries queue manager running"},
      {"dspvxm", {}, 0, "QMNAME(QM.A/1)"},
      {"dltvxm", {"QM.A/1"}, 5, "VXSeries queue manager running"},
      {"endvxm", {"QM2"}, 16, "AVX8146"},
      {"endvxm", {"-w", "QM.A/1"}, 0, "AVX2012"},
      {"endvxm", {"QM.A/1"}, 16, "AVX8146"},
      {"dspvxm", {"-m", "QM.A/1"}, 0, "STATUS(Ended normally)"},
      {"dltvxm", {"QM.A/1"}, 0, "AVX2014"},
      {"dltvxm", {"QM.A/1"}, 16, "AVX8118"},
  };
  for (const Step& s : steps) {
    vx::test::RunResult r = inst.run(s.program, s.args);
    std::string label = std::string(s.program) + (s.args.empty() ? "" : " " + s.args.back());
    EXPECT_EQ(r.exitCode, s.exitCode) << label << "\n" << r.output;
    EXPECT_NE(r.output.find(s.printed), std::string::npos) << label << "\n" << r.output;
    if (std::string(s.program) == "strvxm" && s.exitCode == 0) {
      // Attributes given to crtvxm reach the running queue manager.
      char name[48];
      vx::setField(name, "");  // the default queue manager
      VXHCONN h = 0;
      VXLONG cc, rc;
      VXCONN(name, &h, &cc, &rc);
      ASSERT_EQ(cc, VXCC_OK) << rc;
      VXOD od = VXOD_DEFAULT;
      od.ObjectType = VXOT_Q_MGR;
      VXHOBJ q = 0;
      VXOPEN(h, &od, VXOO_INQUIRE, &q, &cc, &rc);
      VXLONG selectors[] = {VXCA_Q_MGR_NAME, VXCA_DEAD_LETTER_Q_NAME};
      char chars[96];
      VXINQ(h, q, 2, selectors, 0, nullptr, 96, chars, &cc, &rc);
      EXPECT_EQ(vx::fieldText(chars, 48), "QM.A/1");
      EXPECT_EQ(vx::fieldText(chars + 48, 48), "MY.DLQ");
      VXDISC(&h, &cc, &rc);
    }
    if (std::string(s.program) == "crtvxm" && s.exitCode == 0 && s.args.back() == "QM.A/1") {
      std::string ini = vx::test::installationFileText();
      EXPECT_NE(ini.find("DefaultQueueManager:\n   Name=QM.A/1"), std::string::npos) << ini;
      EXPECT_NE(ini.find("Name=QM.A/1\n   Prefix=/var/vxm\n   Directory=QM!A&1"), std::string::npos) << ini;
    }
  }
  std::string ini = vx::test::installationFileText();
  EXPECT_EQ(ini.find("QM.A/1"), std::string::npos) << "deleting removes the stanza and the default";
  EXPECT_NE(ini.find("Name=QM2"), std::string::npos);
}

TEST(VxControlPrograms, ControlledEndRefusesNewConnectionsUntilLastLeaves) {
  vx::test::Installation inst;
  inst.createAndStart("QMC");
  char name[48];
  vx::setField(name, "QMC");
  VXHCONN h = 0;
  VXLONG cc, rc;
  VXCONN(name, &h, &cc, &rc);
  ASSERT_EQ(cc, VXCC_OK);
  vx::test::RunResult r = inst.run("endvxm", {"-c", "QMC"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  VXOD od = VXOD_DEFAULT;
  od.ObjectType = VXOT_Q_MGR;
  VXHOBJ q = 0;
  VXOPEN(h, &od, VXOO_INQUIRE | VXOO_FAIL_IF_QUIESCING, &q, &cc, &rc);
  EXPECT_EQ(rc, VXRC_Q_MGR_QUIESCING);
  VXOPEN(h, &od, VXOO_INQUIRE, &q, &cc, &rc);
  EXPECT_EQ(cc, VXCC_OK) << "work without fail-if-quiescing goes on";
  VXDISC(&h, &cc, &rc);
  r = inst.run("endvxm", {"-w", "QMC"});  // ends by itself now; a second request may find it gone
  r = inst.run("dspvxm", {"-m", "QMC"});
  for (int attempt = 0; attempt < 2000 && r.output.find("Ended normally") == std::string::npos; ++attempt)
    r = inst.run("dspvxm", {"-m", "QMC"});
  EXPECT_NE(r.output.find("STATUS(Ended normally)"), std::string::npos) << r.output;
}

// At its connection limit (VXMAXCONNS held full by other programs of its user)
// the queue manager refuses every further connection: each control program that
// connects says so (AVX2028, reason 2025) and fails, never that the queue
// manager or its command server does not run or gave no answer; nothing is
// done. A start that finds it so takes it as serving.
TEST(VxControlPrograms, ProgramsRefusedAtTheConnectionLimitSaySo) {
  vx::test::Installation inst;
  setenv("VXMAXCONNS", "2", 1);
  inst.createAndStart("QML");
  unsetenv("VXMAXCONNS");
  ASSERT_EQ(inst.run("strvxcsv", {"QML"}).exitCode, 0);
  const vx::QMgrFiles files = inst.files("QML");
  std::vector<std::unique_ptr<vx::control::AdminSession>> held;
  for (int i = 0; i < 2; ++i) {
    held.push_back(std::make_unique<vx::control::AdminSession>(files));
    VXLONG cc = -1, reason = -1;
    ASSERT_TRUE(held.back()->send(vx::wire::kAdminPing, 0, "", cc, reason));
    ASSERT_EQ(cc, VXCC_OK);
  }
  const std::string refused = "AVX2028: Queue manager QML could not be reached, reason 2025";
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string input;
  } cases[] = {
      {"endvxcsv", {"QML"}, ""},
      {"strvxcsv", {"QML"}, ""},
      {"runvxsc", {"QML"}, "DEFINE QLOCAL(AT.LIMIT)\n"},
      {"vxtestsw", {"-m", "QML", "csvfail", "2035"}, ""},
      {"endvxm", {"-i", "QML"}, ""},
      {"endvxm", {"-c", "QML"}, ""},
  };
  for (const Case& c : cases) {
    const vx::test::RunResult r = inst.run(c.program, c.args, c.input);
    std::string label = c.program;
    for (const std::string& a : c.args) label += " " + a;
    EXPECT_EQ(r.exitCode, 20) << label << "\n" << r.output;
    EXPECT_NE(r.output.find(refused), std::string::npos) << label << "\n" << r.output;
    for (const char* wrong : {"AVX3003", "AVX2026", "AVX4007", "AVX8146", "AVX2013"})
      EXPECT_EQ(r.output.find(wrong), std::string::npos) << label << "\n" << r.output;
  }
  // Nothing was done: the queue manager and its command server still run, the
  // queue was not defined, the switch not set.
  held.clear();
  vx::test::RunResult shown = inst.run("runvxsc", {"QML"}, "DISPLAY QLOCAL(AT.LIMIT)\n");
  EXPECT_EQ(shown.exitCode, 10) << shown.output;
  EXPECT_EQ(inst.run("endvxcsv", {"QML"}).exitCode, 0) << "the command server ran on";
  // A preemptive end says why it was not asked, then takes the queue manager down.
  for (int i = 0; i < 2; ++i) {
    held.push_back(std::make_unique<vx::control::AdminSession>(files));
    VXLONG cc = -1, reason = -1;
    ASSERT_TRUE(held.back()->send(vx::wire::kAdminPing, 0, "", cc, reason));
  }
  const vx::test::RunResult ended = inst.run("endvxm", {"-p", "QML"});
  EXPECT_EQ(ended.exitCode, 0) << ended.output;
  EXPECT_NE(ended.output.find(refused), std::string::npos) << ended.output;
  EXPECT_NE(ended.output.find("AVX2012"), std::string::npos) << ended.output;
}

TEST(VxControlPrograms, ScriptGoesOnPastAStatementThatIsTooLongAndWithItsStreamsClosed) {
  vx::test::Installation inst;
  inst.createAndStart("QMS");
  std::string script = "DEFINE QLOCAL(BEFORE.LONG)\nDEFINE QLOCAL(TOO.LONG) DESCR('" + std::string(70000, 'x') +
                       "')\nDEFINE QLOCAL(AFTER.LONG)\n";
  vx::test::RunResult r = inst.run("runvxsc", {"QMS"}, script);
  EXPECT_EQ(r.exitCode, 10) << r.output.substr(0, 400);
  EXPECT_NE(r.output.find("Statement too long"), std::string::npos) << r.output.substr(0, 400);
  EXPECT_EQ(r.output.find("AVX8146"), std::string::npos) << "the queue manager stays reachable";
  EXPECT_NE(r.output.find("3 commands read"), std::string::npos);
  r = inst.run("runvxsc", {"QMS"}, "DISPLAY QLOCAL(AFTER.LONG)\n");
  EXPECT_EQ(r.exitCode, 0) << "the statements after the long one ran\n" << r.output;

  // Started with its output and error closed (as a script or a program that
  // closed its own may start it), it runs its script: what it prints goes
  // nowhere, never into its connection to the queue manager.
  const std::string closedScript = inst.root() + "/closed.txt";
  std::ofstream(closedScript) << "DEFINE QLOCAL(WITH.STREAMS.CLOSED)\n";
  const agf::ExecArgs exec({std::string(VX_BIN_DIR) + "/runvxsc", "QMS"});
  const int status = agf::testing::statusOfChild(
      [&] {
        const int in = open(closedScript.c_str(), O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0) _exit(126);
        close_range(1, ~0U, 0);
        execv(exec.path(), exec.argv());
        _exit(127);
      },
      vx::test::Installation::kRunBound);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  r = inst.run("runvxsc", {"QMS"}, "DISPLAY QLOCAL(WITH.STREAMS.CLOSED)\n");
  EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST(VxControlPrograms, OnlyTheQueueManagersOwnProcessMakesItRunning) {
  vx::test::Installation inst;
  ASSERT_EQ(inst.run("crtvxm", {"QML"}).exitCode, 0);
  vx::QMgrFiles files = inst.files("QML");
  struct stat st {};
  ASSERT_EQ(stat(files.dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u) << "the queue manager's directory is closed to others";
  // Another program holds the lock file (as another user could when it was open to them).
  int fd = open(files.lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  struct flock record {};
  record.l_type = F_WRLCK;
  record.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_SETLK, &record), 0);
  vx::test::RunResult r = inst.run("dspvxm", {"-m", "QML"});
  EXPECT_EQ(r.output.find("Running"), std::string::npos) << r.output;
  r = inst.run("endvxm", {"-i", "QML"});
  EXPECT_EQ(r.exitCode, 16) << r.output;
  EXPECT_NE(r.output.find("AVX8146"), std::string::npos) << r.output;
  close(fd);
  r = inst.run("strvxm", {"QML"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_EQ(stat(files.lockFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u) << "the lock file is closed to others";
  EXPECT_NE(inst.run("dspvxm", {"-m", "QML"}).output.find("STATUS(Running)"), std::string::npos);
  r = inst.run("endvxm", {"-i", "QML"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
}

// An ending queue-manager process stops looking like one before it lets go of
// its lock: the wait for its end lasts until the lock is free, so that a start
// right after can take it.
TEST(VxControlPrograms, TheWaitForAnEndLastsUntilTheLockIsFree) {
  vx::test::Installation inst;
  ASSERT_EQ(inst.run("crtvxm", {"QMW"}).exitCode, 0);
  const vx::QMgrFiles files = inst.files("QMW");
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t holder = fork();
  ASSERT_NE(holder, -1);
  if (holder == 0) {
    int fd = open(files.lockFile.c_str(), O_RDWR | O_CREAT, 0600);
    struct flock record {};
    record.l_type = F_WRLCK;
    record.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_SETLK, &record) != 0) _exit(1);
    char byte = 'L';
    if (write(ready[1], &byte, 1) != 1) _exit(2);
    (void)!read(go[0], &byte, 1);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    EXPECT_TRUE(vx::control::waitUntilEnded(files, 60));
    returned = true;
  });
  agf::sleepFor(std::chrono::seconds(1));
  const bool returnedWhileHeld = returned.load();
  ASSERT_EQ(write(go[1], "g", 1), 1);
  waiter.join();
  int status = 0;
  waitpid(holder, &status, 0);
  EXPECT_FALSE(returnedWhileHeld);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
}

// A queue manager that runs but does not answer (stopped) is not waited for
// without end: an immediate end says it did not stop, a preemptive end takes it down;
// the programs that only ask it something say that it runs but gave no answer.
TEST(VxControlPrograms, AnEndOfAQueueManagerThatDoesNotAnswerIsBounded) {
  vx::test::Installation inst;
  inst.createAndStart("QMX");
  const vx::QMgrFiles files = inst.files("QMX");
  const pid_t qm = vx::runningQueueManager(files);
  ASSERT_GT(qm, 0);
  struct Resumed {
    const vx::QMgrFiles& files;
    pid_t pid;
    ~Resumed() {
      if (vx::lockHolder(files) == pid) kill(pid, SIGKILL);
    }
  } resumed{files, qm};
  ASSERT_EQ(kill(qm, SIGSTOP), 0);
  struct Case {
    const char* program;
    std::vector<std::string> args;
    int exitCode;
    const char* printed;
    bool runsAfter;
  } cases[] = {
      {"endvxm", {"-i", "QMX"}, 20, "AVX2013", true},
      {"endvxm", {"-p", "QMX"}, 0, "AVX2012", false},
      {"strvxcsv", {"QMX"}, 20, "AVX2026", true},
      {"endvxcsv", {"QMX"}, 20, "AVX2026", true},
      {"vxtestsw", {"-m", "QMX", "clear"}, 20, "AVX2026", true},
  };
  // At once: the others give up a while before the preemptive end kills.
  std::vector<std::thread> ends;
  for (const Case& c : cases)
    ends.emplace_back([&inst, &files, qm, &c] {
      const std::string label = std::string(c.program) + " " + c.args.front();
      const vx::test::RunResult r = inst.run(c.program, c.args);
      EXPECT_EQ(r.exitCode, c.exitCode) << label << "\n" << r.output;
      EXPECT_NE(r.output.find(c.printed), std::string::npos) << label << "\n" << r.output;
      EXPECT_EQ(vx::lockHolder(files) == qm, c.runsAfter) << label;
    });
  for (std::thread& t : ends) t.join();
}

// A queue manager that is ending is not active to the programs that ask it
// something (AVX8146): while it quiesces (it still answers, and refuses to start
// or end its command server, which its end stops), once it no longer takes
// connections (its socket put aside here), and once it has written that it ended,
// before its process lets go of its lock; a start or a delete then waits for that.
TEST(VxControlPrograms, AnEndingQueueManagerIsNotActiveToWhatAsksIt) {
  vx::test::Installation inst;
  inst.createAndStart("QMQ");
  const vx::QMgrFiles files = inst.files("QMQ");
  ASSERT_EQ(inst.run("strvxcsv", {"QMQ"}).exitCode, 0);
  auto application = std::make_unique<vx::test::Client>("QMQ");  // holds a controlled end
  ASSERT_EQ(inst.run("endvxm", {"-c", "QMQ"}).exitCode, 0);
  ASSERT_EQ(vx::control::stateText(files), "Quiescing");
  const std::string aside = files.socket + ".aside";
  enum class Stage { Quiescing, NoSocket, EndWritten };
  struct Case {
    Stage stage;
    const char* program;
    std::vector<std::string> args;
    int exitCode;
    const char* printed;
  } cases[] = {
      {Stage::Quiescing, "strvxcsv", {"QMQ"}, 16, "AVX8146"},
      {Stage::Quiescing, "endvxcsv", {"QMQ"}, 16, "AVX8146"},
      {Stage::Quiescing, "vxtestsw", {"-m", "QMQ", "clear"}, 0, ""},
      {Stage::Quiescing, "dspvxm", {"-m", "QMQ"}, 0, "STATUS(Quiescing)"},
      {Stage::NoSocket, "strvxcsv", {"QMQ"}, 16, "AVX8146"},
      {Stage::NoSocket, "endvxcsv", {"QMQ"}, 16, "AVX8146"},
      {Stage::NoSocket, "vxtestsw", {"-m", "QMQ", "clear"}, 16, "AVX8146"},
      {Stage::NoSocket, "runvxsc", {"QMQ"}, 20, "AVX8146"},
      {Stage::NoSocket, "endvxm", {"-i", "QMQ"}, 16, "AVX8146"},
      {Stage::EndWritten, "strvxcsv", {"QMQ"}, 16, "AVX8146"},
      {Stage::EndWritten, "vxtestsw", {"-m", "QMQ", "clear"}, 16, "AVX8146"},
      {Stage::EndWritten, "runvxsc", {"QMQ"}, 20, "AVX8146"},
      {Stage::EndWritten, "endvxm", {"-i", "QMQ"}, 16, "AVX8146"},
      {Stage::EndWritten, "dspvxm", {"-m", "QMQ"}, 0, "STATUS(Ended normally)"},
  };
  Stage stage = Stage::Quiescing;
  for (const Case& c : cases) {
    if (c.stage != stage && c.stage == Stage::NoSocket) {
      ASSERT_EQ(rename(files.socket.c_str(), aside.c_str()), 0);
    } else if (c.stage != stage && c.stage == Stage::EndWritten) {
      ASSERT_TRUE(vx::replaceFile(files.statusFile, "Ended normally\n", 0644));
    }
    stage = c.stage;
    const std::string label = std::string(c.program) + " " + c.args.front() + " at stage " +
                              std::to_string(static_cast<int>(stage));
    const vx::test::RunResult r = inst.run(c.program, c.args, "DISPLAY QMGR\n");
    EXPECT_EQ(r.exitCode, c.exitCode) << label << "\n" << r.output;
    EXPECT_NE(r.output.find(c.printed), std::string::npos) << label << "\n" << r.output;
    EXPECT_EQ(r.output.find("gave no answer"), std::string::npos) << label << "\n" << r.output;
  }
  // A start, and then a delete, of a queue manager whose process has written its
  // end waits until the process lets go of its lock (here: once the application
  // has gone), and then acts.
  unlink(aside.c_str());
  struct After {
    const char* program;
    const char* printed;
  } afters[] = {{"strvxm", "AVX2008"}, {"dltvxm", "AVX2014"}};
  for (const After& a : afters) {
    if (application == nullptr) {
      application = std::make_unique<vx::test::Client>("QMQ");
      ASSERT_EQ(inst.run("endvxm", {"-c", "QMQ"}).exitCode, 0) << a.program;
      ASSERT_TRUE(vx::replaceFile(files.statusFile, "Ended normally\n", 0644)) << a.program;
    }
    auto acting = std::async(std::launch::async, [&] { return inst.run(a.program, {"QMQ"}); });
    // Once it holds the installation's lock (or has answered already).
    while (acting.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
           vx::InstallationLock(std::chrono::steady_clock::now()).held()) {
    }
    application.reset();
    const vx::test::RunResult r = acting.get();
    EXPECT_EQ(r.exitCode, 0) << a.program << "\n" << r.output;
    EXPECT_NE(r.output.find(a.printed), std::string::npos) << a.program << "\n" << r.output;
  }
}

// The programs that ask a queue manager something while it starts and ends, over
// and over: each answers what it did or that the queue manager is not active, and
// none says that a queue manager that never hung gave no answer.
TEST(VxControlPrograms, WhatAsksAQueueManagerThatStartsAndEndsIsAnsweredOrToldItIsNotActive) {
  vx::test::Installation inst;
  ASSERT_EQ(inst.run("crtvxm", {"QMR"}).exitCode, 0);
  struct Asker {
    const char* program;
    std::vector<std::string> args;
  } askers[] = {{"strvxcsv", {"QMR"}}, {"endvxcsv", {"QMR"}}, {"vxtestsw", {"-m", "QMR", "clear"}}, {"runvxsc", {"QMR"}}};
  std::atomic<bool> cycling{true};
  std::vector<std::thread> asking;
  for (const Asker& a : askers)
    asking.emplace_back([&inst, &a, &cycling] {
      while (cycling) {
        const vx::test::RunResult r = inst.run(a.program, a.args, "DISPLAY QMGR\n");
        // Refusals that tell the state: the command server was not running; the
        // queue manager was not active (runvxsc ends with 20 then).
        const bool told = r.output.find("AVX3003") != std::string::npos || r.output.find("AVX8146") != std::string::npos;
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 16 || (r.exitCode == 20 && told)) << a.program << "\n" << r.output;
        EXPECT_EQ(r.output.find("gave no answer"), std::string::npos) << a.program << "\n" << r.output;
      }
    });
  for (int round = 0; round < 12; ++round) {
    EXPECT_EQ(inst.run("strvxm", {"QMR"}).exitCode, 0) << "round " << round;
    EXPECT_EQ(inst.run("endvxm", {round % 2 == 0 ? "-i" : "-w", "QMR"}).exitCode, 0) << "round " << round;
  }
  cycling = false;
  for (std::thread& t : asking) t.join();
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// On a slow clock the bound of the wait for an answer, 60 clock seconds, is more real
// milliseconds than a socket's wait can be given (here 2^32 and a little): it is
// held to the most it can be, and a queue manager that answers at once is
// answered, not told that it gave no answer.
TEST(VxControlPrograms, TheWaitForAnAnswerOnASlowClockIsNotCutShort) {
  vx::test::Installation inst;
  inst.createAndStart("QMK");
  struct Case {
    const char* program;
    std::vector<std::string> args;
    const char* printed;
  } cases[] = {{"strvxcsv", {"QMK"}, "AVX3001"},
               {"endvxcsv", {"QMK"}, "AVX3002"},
               {"vxtestsw", {"-m", "QMK", "clear"}, ""},
               {"runvxsc", {"QMK"}, "AVX4003"}};
  {
    const vx::test::ScopedTimeScale scale("71582.78828166667");  // 60 s: 4294967296.9 real ms
    for (const Case& c : cases) {
      const vx::test::RunResult r = inst.run(c.program, c.args, "DISPLAY QMGR\n");
      EXPECT_EQ(r.exitCode, 0) << c.program << "\n" << r.output;
      EXPECT_NE(r.output.find(c.printed), std::string::npos) << c.program << "\n" << r.output;
    }
  }
  EXPECT_EQ(inst.run("endvxm", {"-i", "QMK"}).exitCode, 0);
}

// A queue manager writes its start (pid and status files, the error log's
// entry) before it answers anyone: once strvxm has returned, nothing of the
// start comes later (a test that then removes the error directory finds it
// stays removed). A few starts, since a late write is a matter of timing.
TEST(VxControlPrograms, StartIsWrittenBeforeStrvxmReturns) {
  vx::test::Installation inst;
  inst.createAndStart("QMS");
  const vx::QMgrFiles files = inst.files("QMS");
  const std::string log01 = files.errorDir + "/AVXERR01.LOG";
  for (int start = 1; start <= 5; ++start) {
    if (start > 1) {
      std::filesystem::remove_all(files.errorDir);
      ASSERT_EQ(inst.run("strvxm", {"QMS"}).exitCode, 0);
    }
    EXPECT_NE(fileText(log01).find("AVX1001: Queue manager QMS is serving applications."), std::string::npos)
        << "start " << start << ":\n" << fileText(log01);
    EXPECT_EQ(inst.run("endvxm", {"-i", "QMS"}).exitCode, 0);
  }
}

// dltvxm and strvxm of one queue manager at once: either the queue manager
// runs and dltvxm refuses it, or dltvxm deletes it and no queue-manager
// process is left running on the deleted files.
TEST(VxControlPrograms, ADeleteRacingAStartNeverLeavesAQueueManagerOnDeletedFiles) {
  vx::test::Installation inst;
  // A name of this process's own: the processes looked for are this test's.
  const std::string name = "QMD." + std::to_string(getpid());
  int refused = 0;
  for (int round = 0; round < 16; ++round) {
    ASSERT_EQ(inst.run("crtvxm", {name}).exitCode, 0) << "round " << round;
    auto start = std::async(std::launch::async, [&] { return inst.run("strvxm", {name}); });
    const vx::test::RunResult deleted = inst.run("dltvxm", {name});
    const vx::test::RunResult started = start.get();
    if (deleted.exitCode == 0) {
      EXPECT_NE(started.exitCode, 0) << "round " << round << ": started, yet deleted";
      EXPECT_FALSE(vx::processRunning("avxzxma0", {"-m", name})) << "round " << round << ": runs on deleted files";
    } else {
      ++refused;
      EXPECT_EQ(deleted.exitCode, 5) << "round " << round << ": " << deleted.output;
      EXPECT_EQ(started.exitCode, 0) << "round " << round << ": " << started.output;
      ASSERT_EQ(inst.run("endvxm", {"-i", name}).exitCode, 0) << "round " << round;
      ASSERT_EQ(inst.run("dltvxm", {name}).exitCode, 0) << "round " << round;
    }
    // A process of a round that went wrong must not serve the next one.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (vx::processRunning("avxzxma0", {"-m", name}) && std::chrono::steady_clock::now() < limit)
      agf::pollPause(std::chrono::milliseconds(20));
  }
  RecordProperty("refused", refused);
}

// The entries the queue manager writes of itself, in order, and the second file.
TEST(VxControlPrograms, ErrorLogHasEntriesOfQueueManagerCommandServerAndChannels) {
  vx::test::Installation inst;
  inst.createAndStart("QME");
  vx::QMgrFiles files = inst.files("QME");
  const std::string log01 = files.errorDir + "/AVXERR01.LOG", log02 = files.errorDir + "/AVXERR02.LOG";
  ASSERT_EQ(inst.run("strvxcsv", {"QME"}).exitCode, 0);
  // Verbs of the scenario control that the queue manager refuses.
  EXPECT_NE(inst.run("vxtestsw", {"-m", "QME", "errlog", "limit", "x"}).exitCode, 0);
  EXPECT_NE(inst.run("vxtestsw", {"-m", "QME", "errlog", "finish"}).exitCode, 0);
  vx::test::RunResult r = inst.run("runvxsc", {"QME"},
                                   "DEFINE CHANNEL(TO.QM2) CHLTYPE(SDR) CONNAME('qm2(1414)') XMITQ(QM2)\n"
                                   "DEFINE CHANNEL(IN.SVR) CHLTYPE(SVRCONN)\n"
                                   "START CHANNEL(TO.QM2)\nSTOP CHANNEL(TO.QM2)\n");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  for (const char* status : {"RUNNING", "STOPPED"}) {
    r = inst.run("vxtestsw", {"-m", "QME", "channel", "IN.SVR", "instance", "10.1.2.3", "status", status});
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  ASSERT_EQ(inst.run("endvxcsv", {"QME"}).exitCode, 0);
  ASSERT_EQ(inst.run("vxtestsw", {"-m", "QME", "errlog", "rotate"}).exitCode, 0);
  ASSERT_EQ(inst.run("endvxm", {"-i", "QME"}).exitCode, 0);
  for (int attempt = 0; attempt < 2000 && fileText(log01).find("AVX1002") == std::string::npos; ++attempt)
    inst.run("dspvxm", {"-m", "QME"});

  const char* before[] = {"AVX1001: Queue manager QME is serving applications.",
                          "AVX3001: Command server of QME is reading its queue.",
                          "AVX1009: Channel 'TO.QM2' is starting.",
                          "AVX1010: Channel 'TO.QM2' ended.",
                          "AVX1009: Channel 'IN.SVR' is starting for connection 10.1.2.3.",
                          "AVX1010: Channel 'IN.SVR' ended for connection 10.1.2.3.",
                          "AVX3002: Command server of QME has stopped."};
  std::string old = fileText(log02);
  size_t at = 0;
  for (const char* entry : before) {
    size_t found = old.find(entry, at);
    EXPECT_NE(found, std::string::npos) << entry << " in\n" << old;
    if (found != std::string::npos) at = found;
  }
  std::string current = fileText(log01);
  EXPECT_EQ(current.find("AVX1001"), std::string::npos) << current;
  EXPECT_NE(current.find("AVX1002: Queue manager QME has stopped."), std::string::npos) << current;
}

// vxsget reads its wait whole: "5x" is no 5 seconds, and a second -w would
// replace the first. Both get the usage and exit code 36; nothing is read.
TEST(VxSamplePrograms, GetRefusesAWaitThatIsNoNumber) {
  vx::test::Installation inst;
  inst.createAndStart("QMG");
  const std::vector<std::vector<std::string>> refused = {
      {"-w", "5x", "Q", "QMG"}, {"-w", " 5", "Q", "QMG"}, {"-w", "", "Q", "QMG"},   {"-w", "+5", "Q", "QMG"},
      {"-w", "-5", "Q", "QMG"}, {"-w", "99999999999", "Q", "QMG"}, {"-w", "1", "-w", "2", "Q", "QMG"}};
  for (const auto& args : refused) {
    const vx::test::RunResult r = inst.run("vxsget", args);
    EXPECT_EQ(r.exitCode, 36) << args[1] << "\n" << r.output;
    EXPECT_NE(r.output.find("usage: vxsget"), std::string::npos) << args[1] << "\n" << r.output;
  }
  const vx::test::RunResult good = inst.run("vxsget", {"-w", "0", "SYSTEM.DEFAULT.LOCAL.QUEUE", "QMG"});
  EXPECT_EQ(good.output.find("usage: vxsget"), std::string::npos) << good.output;
}

}  // namespace
