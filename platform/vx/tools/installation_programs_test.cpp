// The control programs and the installation: each works under the installation's
// lock or not at all, and what a create or delete cut short leaves can be removed.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agf/host_path.h"
#include "vx/files.h"
#include "vx/installation.h"
#include "vx/qmgr_lock.h"
#include "vx/testing/vx_test_fixture.h"

namespace {

// The entries of the directory of queue managers' directories.
std::vector<std::string> qmgrsEntries() {
  std::vector<std::string> names;
  if (DIR* dir = opendir(AGF_HostPath("/var/vxm/qmgrs").c_str())) {
    while (dirent* e = readdir(dir))
      if (const std::string name = e->d_name; name != "." && name != "..") names.push_back(name);
    closedir(dir);
  }
  return names;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += n + " ";
  return text;
}

TEST(VxInstallationPrograms, ACreateOnAFreshRootMakesTheDirectoryAndHoldsTheLock) {
  vx::test::Installation inst;
  ASSERT_TRUE(vx::removeTree(inst.root() + "/var"));  // nothing of the installation yet
  const vx::test::RunResult r = inst.run("crtvxm", {"QMF"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  struct stat st {};
  ASSERT_EQ(lstat(AGF_HostPath(vx::kIniLockFile).c_str(), &st), 0) << "the create took the installation's lock";
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(vx::test::installationFileText().find("Name=QMF"), std::string::npos) << vx::test::installationFileText();
}

// Several creates at once on a fresh root, a few times: each is in the installation file.
TEST(VxInstallationPrograms, CreatesAtOnceOnAFreshRootAreAllListed) {
  vx::test::Installation inst;
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(vx::removeTree(inst.root() + "/var"));
    std::vector<std::thread> creates;
    std::vector<vx::test::RunResult> results(8);
    for (size_t i = 0; i < results.size(); ++i)
      creates.emplace_back([&, i] { results[i] = inst.run("crtvxm", {"QMC" + std::to_string(i)}); });
    for (std::thread& t : creates) t.join();
    const vx::Installation listed = vx::readInstallation();
    for (size_t i = 0; i < results.size(); ++i) {
      const std::string name = "QMC" + std::to_string(i);
      EXPECT_EQ(results[i].exitCode, 0) << "round " << round << ": " << name << "\n" << results[i].output;
      EXPECT_NE(listed.find(name), nullptr) << "round " << round << ": " << name << " lost\n" << vx::test::installationFileText();
    }
  }
}

// A lock file that cannot be opened (here a directory; for another user, one it may
// not open): every program that would change the installation or a queue manager's
// state refuses with the reason, and nothing changes.
TEST(VxInstallationPrograms, WithoutTheInstallationLockNothingIsDone) {
  vx::test::Installation inst;
  ASSERT_EQ(inst.run("crtvxm", {"QMK"}).exitCode, 0);
  const std::string lockFile = AGF_HostPath(vx::kIniLockFile);
  ASSERT_TRUE(vx::removeTree(lockFile));
  ASSERT_TRUE(vx::makeDirectories(lockFile, 0755));
  const std::string before = vx::test::installationFileText();
  struct Case {
    const char* program;
    std::vector<std::string> args;
  } cases[] = {{"crtvxm", {"QMN"}},
               {"dltvxm", {"QMK"}},
               {"strvxm", {"QMK"}},
               {"endvxm", {"-i", "QMK"}},
               {"setvxaut", {"-m", "QMK", "-t", "qmgr", "-p", "nobody", "+connect"}}};
  for (const Case& c : cases) {
    const vx::test::RunResult r = inst.run(c.program, c.args);
    EXPECT_EQ(r.exitCode, 20) << c.program << "\n" << r.output;
    EXPECT_NE(r.output.find("AVX2021"), std::string::npos) << c.program << "\n" << r.output;
    EXPECT_NE(r.output.find(lockFile), std::string::npos) << c.program << ": the reason names the file\n" << r.output;
  }
  EXPECT_EQ(vx::test::installationFileText(), before);
  EXPECT_FALSE(vx::test::pathExists(inst.files("QMN").dir)) << joined(qmgrsEntries());
  EXPECT_TRUE(vx::test::pathExists(inst.files("QMK").objectsFile));
  EXPECT_EQ(vx::runningQueueManager(inst.files("QMK")), 0);
}

// A create whose installation file cannot be written removes the directory it made.
TEST(VxInstallationPrograms, ACreateThatFailsRemovesWhatItMade) {
  vx::test::Installation inst;
  ASSERT_TRUE(vx::makeDirectories(AGF_HostPath(vx::kIniFile), 0755));  // cannot be replaced by a file
  const vx::test::RunResult r = inst.run("crtvxm", {"QMW"});
  EXPECT_EQ(r.exitCode, 20) << r.output;
  EXPECT_NE(r.output.find("AVX2006"), std::string::npos) << r.output;
  EXPECT_TRUE(qmgrsEntries().empty()) << joined(qmgrsEntries());
}

// What a create or delete cut short leaves (a directory the installation file does
// not list, a directory a create was still making) is removed, and the name can be
// created again.
TEST(VxInstallationPrograms, WhatACreateCutShortLeftIsRemoved) {
  vx::test::Installation inst;
  ASSERT_EQ(inst.run("crtvxm", {"QMO"}).exitCode, 0);
  vx::Installation listed = vx::readInstallation();
  listed.qmgrs.clear();
  ASSERT_TRUE(vx::writeInstallation(listed));  // as if killed before it wrote the installation file
  const std::string left = inst.files("QMO").dir;
  const std::string unfinished = AGF_HostPath("/var/vxm/qmgrs/.crtvxm.a1b2c3");
  ASSERT_TRUE(vx::makeDirectories(unfinished + "/errors", 0700));
  struct Step {
    const char* program;
    std::vector<std::string> args;
    int exitCode;
    const char* printed;
  } steps[] = {
      {"strvxm", {"QMO"}, 16, "AVX8118"},
      {"crtvxm", {"QMO"}, 8, "AVX2022"},
      {"dltvxm", {"QMX"}, 16, "AVX8118"},
      {"dltvxm", {"../QMO"}, 16, "AVX8118"},
      {"dltvxm", {"QMO"}, 0, "AVX2014"},
      {"dltvxm", {"QMO"}, 16, "AVX8118"},
      {"crtvxm", {"QMO"}, 0, "AVX2004"},
  };
  for (const Step& s : steps) {
    const vx::test::RunResult r = inst.run(s.program, s.args);
    const std::string label = std::string(s.program) + " " + s.args.back();
    EXPECT_EQ(r.exitCode, s.exitCode) << label << "\n" << r.output;
    EXPECT_NE(r.output.find(s.printed), std::string::npos) << label << "\n" << r.output;
    if (std::string(s.program) == "dltvxm" && s.exitCode == 0) {
      EXPECT_FALSE(vx::test::pathExists(left)) << label;
    }
  }
  EXPECT_FALSE(vx::test::pathExists(unfinished)) << "the next create removed it";
  EXPECT_EQ(joined(qmgrsEntries()), "QMO ");
  EXPECT_NE(vx::test::installationFileText().find("Name=QMO"), std::string::npos) << vx::test::installationFileText();
}

// A stanza whose directory leads out of the installation's "qmgrs" is not a queue
// manager: no program acts on where it leads, and dltvxm removes nothing there.
TEST(VxInstallationPrograms, AStanzaLeadingElsewhereIsNoQueueManagerToDelete) {
  vx::test::Installation inst;
  ASSERT_EQ(inst.run("crtvxm", {"QMK"}).exitCode, 0);
  const std::string victim = inst.root() + "/victim";
  ASSERT_TRUE(vx::makeDirectories(victim + "/kept", 0755));
  std::ofstream(AGF_HostPath(vx::kIniFile), std::ios::app)
      << "QueueManager:\n   Name=QME\n   Prefix=/var/vxm\n   Directory=../../../victim\n"
      << "QueueManager:\n   Name=QMF\n   Prefix=/victim/..\n   Directory=QMF\n";
  ASSERT_TRUE(vx::makeDirectories(inst.root() + "/qmgrs/QMF", 0755));
  for (const char* name : {"QME", "QMF"}) {
    const vx::test::RunResult r = inst.run("dltvxm", {name});
    EXPECT_EQ(r.exitCode, 16) << name << "\n" << r.output;
    EXPECT_NE(r.output.find("AVX8118"), std::string::npos) << name << "\n" << r.output;
  }
  EXPECT_TRUE(vx::test::pathExists(victim + "/kept"));
  EXPECT_TRUE(vx::test::pathExists(inst.root() + "/qmgrs/QMF"));
  EXPECT_TRUE(vx::test::pathExists(inst.files("QMK").objectsFile));
}

// The owner of a queue manager (or of an installation) may put anything in its
// directory; root's programs look at it too. A FIFO where a file of the queue
// manager or the installation file should be holds none of them.
TEST(VxInstallationPrograms, AFifoInAQueueManagersDirectoryHoldsNoProgram) {
  vx::test::Installation inst;
  ASSERT_EQ(inst.run("crtvxm", {"QMP"}).exitCode, 0);
  const vx::QMgrFiles files = inst.files("QMP");
  const std::string records = files.dir + "/auth/queues/SYSTEM.DEFAULT.LOCAL.QUEUE";
  const std::vector<std::string> grant{"-m", "QMP", "-t", "queue", "-n", "SYSTEM.DEFAULT.LOCAL.QUEUE", "-p", "nobody", "+get"};
  struct Step {
    const std::string* fifo;  // made first when given
    const char* program;
    std::vector<std::string> args;
    int exitCode;
    const char* printed;
  } steps[] = {
      {&files.statusFile, "dspvxm", {"-m", "QMP"}, 0, "STATUS(Ended normally)"},
      {nullptr, "endvxm", {"-i", "QMP"}, 16, "AVX8146"},
      {nullptr, "strvxm", {"QMP"}, 0, "AVX2008"},
      {nullptr, "endvxm", {"-i", "QMP"}, 0, "AVX2012"},
      {&files.lockFile, "dspvxm", {"-m", "QMP"}, 0, "STATUS(Ended normally)"},
      {&records, "setvxaut", grant, 20, "AVX7097"},
      {&records, "avxoamd", {"-m", "QMP", "-t", "queue", "-n", "SYSTEM.DEFAULT.LOCAL.QUEUE", "-s"}, 20, ""},
      {&files.objectsFile, "setvxaut", grant, 16, "AVX7047"},
      {nullptr, "dltvxm", {"QMP"}, 0, "AVX2014"},
  };
  for (const Step& s : steps) {
    const std::string label = std::string(s.program) + " " + s.args.back() + (s.fifo ? " fifo " + *s.fifo : "");
    if (s.fifo != nullptr) {
      unlink(s.fifo->c_str());
      ASSERT_EQ(mkfifo(s.fifo->c_str(), 0600), 0) << label;
    }
    const vx::test::RunResult r = inst.run(s.program, s.args);
    EXPECT_EQ(r.exitCode, s.exitCode) << label << "\n" << r.output;
    EXPECT_NE(r.output.find(s.printed), std::string::npos) << label << "\n" << r.output;
  }
  EXPECT_FALSE(vx::test::pathExists(files.dir));
  // The installation file itself: an installation with no queue manager.
  ASSERT_EQ(inst.run("crtvxm", {"QMQ"}).exitCode, 0);
  const std::string ini = AGF_HostPath(vx::kIniFile);
  ASSERT_EQ(unlink(ini.c_str()), 0);
  ASSERT_EQ(mkfifo(ini.c_str(), 0600), 0);
  const vx::test::RunResult r = inst.run("dspvxm", {});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, "");
}

}  // namespace
