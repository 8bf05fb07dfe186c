// The stand-in's authority records and programs (setvxaut, avxoamd, dspvxfls), the
// queue manager's checks against the records, the trigger monitor and channel
// initiator, the version programs and the default-objects script.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agf/child_output.h"
#include "agf/spawn_program.h"
#include "vx/authority.h"
#include "vx/names.h"
#include "vx/process_arguments.h"
#include "vx/testing/vx_test_fixture.h"
#include "vx/vxc.h"

namespace {

// getline drops the newline, so a final one adds no empty element. Blanks at the end of a line are
// kept, and the expected avxoamd lines below depend on that.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Puts one message on the queue with the alternate user's authority; the reason code.
VXLONG putAs(const std::string& qmgr, const std::string& queue, const std::string& user) {
  char name[48];
  vx::setField(name, qmgr);
  VXHCONN h = 0;
  VXLONG cc = 0, rc = 0;
  VXCONN(name, &h, &cc, &rc);
  // A failed connect hands back its own reason, so a test that expects VXRC_NONE or
  // VXRC_NOT_AUTHORIZED shows the connect's reason instead.
  if (cc == VXCC_FAILED) return rc;
  VXOD od = VXOD_DEFAULT;
  vx::setField(od.ObjectName, queue);
  vx::setField(od.AlternateUserId, user);
  VXMD md = VXMD_DEFAULT;
  VXPMO pmo = VXPMO_DEFAULT;
  pmo.Options = VXPMO_ALTERNATE_USER_AUTHORITY;
  VXPUT1(h, &od, &md, &pmo, 1, "x", &cc, &rc);
  // Kept before the disconnect, which writes its own reason into rc.
  VXLONG reason = rc;
  VXDISC(&h, &cc, &rc);
  return reason;
}

// Follows the records of one queue through grant, listing and revocation. The queue manager is
// started once and stays up, so each put also shows that a changed record takes effect without a
// restart.
TEST(VxAuthorityPrograms, SetvxautGrantsAndRevokesAndTheOpenCheckFollows) {
  vx::test::Installation inst;
  inst.createAndStart("QA");
  ASSERT_EQ(inst.run("runvxsc", {"QA"}, "DEFINE QLOCAL(APP.Q1)\n").exitCode, 0);
  // Refused before the grant, so that the success further down can only come from setvxaut.
  EXPECT_EQ(putAs("QA", "APP.Q1", "alice53"), VXRC_NOT_AUTHORIZED);
  vx::test::RunResult r = inst.run("setvxaut", {"-m", "QA", "-t", "queue", "-n", "APP.Q1", "-p", "alice53", "+put",
                                                "+browse"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(putAs("QA", "APP.Q1", "alice53"), VXRC_NONE);
  EXPECT_EQ(putAs("QA", "APP.Q1", "bob53"), VXRC_NOT_AUTHORIZED);
  // The group name contains a blank: it travels as one argument, and the listing prints it without
  // quotes.
  r = inst.run("setvxaut", {"-m", "QA", "-t", "queue", "-n", "APP.Q1", "-g", "my staff", "+dsp", "+get"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  r = inst.run("avxoamd", {"-m", "QA", "-t", "queue", "-n", "APP.Q1", "-s"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The words come in the order of authorityWords(), not in that of the command: "+put +browse"
  // was given and "+browse +put" is listed. The blank after each word leaves one at the end of the
  // line.
  EXPECT_EQ(linesOf(r.output), (std::vector<std::string>{
                                   "setvxaut -m QA -t queue -n APP.Q1 -p alice53 +browse +put ",
                                   "setvxaut -m QA -t queue -n APP.Q1 -g my staff +get +dsp ",
                               }));
  // Only put is taken away here, so alice53 keeps a record with browse. The next command removes
  // that too, and only then must her line vanish from the listing.
  r = inst.run("setvxaut", {"-m", "QA", "-t", "queue", "-n", "APP.Q1", "-p", "alice53", "-put"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(putAs("QA", "APP.Q1", "alice53"), VXRC_NOT_AUTHORIZED);
  r = inst.run("setvxaut", {"-m", "QA", "-t", "queue", "-n", "APP.Q1", "-p", "alice53", "-browse"});
  r = inst.run("avxoamd", {"-m", "QA", "-t", "queue", "-n", "APP.Q1", "-s"});
  EXPECT_EQ(linesOf(r.output), (std::vector<std::string>{"setvxaut -m QA -t queue -n APP.Q1 -g my staff +get +dsp "}))
      << "a holder without authorities is dropped";
  // The queue manager's own records: the administrators need none.
  r = inst.run("setvxaut", {"-m", "QA", "-t", "qmgr", "-g", "ops", "+connect", "+dsp"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  r = inst.run("avxoamd", {"-m", "QA", "-t", "qmgr", "-s"});
  EXPECT_EQ(r.output, "setvxaut -m QA -t qmgr -g ops +connect +dsp \n");
  EXPECT_EQ(putAs("QA", "APP.Q1", "vxm"), VXRC_NONE);
}

// Compares the files crtvxm makes, the path dspvxfls prints and the path recordPath computes. Up
// to strvxm the queue manager is not running and none of the test's own objects is defined, so
// dspvxfls must answer from the names alone.
TEST(VxAuthorityPrograms, FilesAtTheListedPaths) {
  vx::test::Installation inst;
  ASSERT_EQ(inst.run("crtvxm", {"QF"}).exitCode, 0);
  const vx::QMgrFiles files = inst.files("QF");
  for (const std::string& path : vx::auth::qmgrSecurityFiles(files.dir)) {
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    // The mask 0777 removes the file type bits from st_mode; what remains must be read and write
    // for the owner and nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
  }
  EXPECT_EQ(vx::auth::qmgrSecurityFiles(files.dir),
            (std::vector<std::string>{files.dir + "/auth/qmanager/self", files.dir + "/auth/qmanager/@class",
                                      files.dir + "/auth/@aclass"}));
  // The path in listed is that of the object and the one in stored that of its authority records,
  // which differ by the auth directory. A slash cannot stand in a file name, so A/B is found as
  // A&B under @MANGLED. For a queue manager the name given does not matter to the path: QF is
  // shown as QMGR and its file is self.
  struct Case {
    const char* type;
    const char* object;
    const char* firstLine;
    std::string listed;
    std::string stored;
  } cases[] = {
      {"queue", "APP.Q1", "queue APP.Q1", files.dir + "/queues/APP.Q1", files.dir + "/auth/queues/APP.Q1"},
      {"queue", "A/B", "queue A/B", files.dir + "/queues/@MANGLED/A&B", files.dir + "/auth/queues/@MANGLED/A&B"},
      {"channel", "TO.HUB", "channel TO.HUB", files.dir + "/channels/TO.HUB", files.dir + "/auth/channels/TO.HUB"},
      {"qmgr", "QF", "qmgr QMGR", files.dir + "/qmanager/self", files.dir + "/auth/qmanager/self"},
      {"service", "S1", "service S1", files.dir + "/services/S1", files.dir + "/auth/services/S1"},
  };
  for (const Case& c : cases) {
    vx::test::RunResult r = inst.run("dspvxfls", {"-m", "QF", "-t", c.type, c.object});
    ASSERT_EQ(r.exitCode, 0) << c.object << r.output;
    EXPECT_EQ(linesOf(r.output), (std::vector<std::string>{c.firstLine, c.listed})) << c.object;
    EXPECT_EQ(vx::auth::recordPath(files.dir, *vx::auth::objectTypeOf(c.type), c.object), c.stored);
  }
  // The steps above needed only the files; DEFINE needs a running queue manager.
  ASSERT_EQ(inst.run("strvxm", {"QF"}).exitCode, 0);
  ASSERT_EQ(inst.run("runvxsc", {"QF"}, "DEFINE QLOCAL(A/B)\n").exitCode, 0);
  ASSERT_EQ(inst.run("setvxaut", {"-m", "QF", "-t", "queue", "-n", "A/B", "-g", "grp", "+get"}).exitCode, 0);
  // Opened by its literal path, so the mangled name is proved to be the one setvxaut really writes
  // and not just the one recordPath computes.
  std::ifstream in(files.dir + "/auth/queues/@MANGLED/A&B");
  std::stringstream text;
  text << in.rdbuf();
  // A holder is its name and a colon, then an indented line with the mask in eight hexadecimal
  // digits; +get alone gives 0x4.
  EXPECT_EQ(text.str(), "grp:\n  Authority=0x00000004\n");
}

// Each row of the table spoils one argument of a command that is otherwise valid, so the message
// can be put down to that argument. A malformed queue name gives the same message as an absent
// queue. In the record text a colon ends the holder's name and blanks open the authority line,
// which "a:b" and " lead" would run into.
TEST(VxAuthorityPrograms, EverySetvxautFailureHasItsMessage) {
  vx::test::Installation inst;
  inst.createAndStart("QS");
  ASSERT_EQ(inst.run("runvxsc", {"QS"}, "DEFINE QLOCAL(APP.Q1)\n").exitCode, 0);
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"-m", "QS", "-t", "queue", "-n", "APP.Q1", "-p", "amy", "+foo"}, "AVX7026"},
      {{"-m", "QS", "-t", "queue", "-n", "APP.Q1", "-p", "amy", "+connect"}, "AVX7027"},
      {{"-m", "QS", "-t", "queue", "-n", "NO.SUCH.Q", "-p", "amy", "+get"}, "AVX7047"},
      {{"-m", "QS", "-t", "queue", "-n", "BAD NAME", "-p", "amy", "+get"}, "AVX7047"},
      {{"-m", "QS", "-t", "topic", "-n", "APP.Q1", "-p", "amy", "+get"}, "AVX7065"},
      {{"-m", "QS", "-t", "queue", "-n", "APP.Q1", "-p", "a:b", "+get"}, "AVX7068"},
      {{"-m", "QS", "-t", "queue", "-n", "APP.Q1", "-g", " lead", "+get"}, "AVX7068"},
      {{"-m", "NOPE", "-t", "queue", "-n", "APP.Q1", "-p", "amy", "+get"}, "AVX8118"},
  };
  for (const Case& c : cases) {
    vx::test::RunResult r = inst.run("setvxaut", c.args);
    EXPECT_NE(r.exitCode, 0) << c.message;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.message << "\n" << r.output;
  }
  // Without any authority word the command is a usage error, with the same exit code 36 as other
  // arguments not valid.
  EXPECT_EQ(inst.run("setvxaut", {"-m", "QS", "-t", "queue", "-n", "APP.Q1", "-p", "amy"}).exitCode, 36);
  EXPECT_EQ(inst.run("setvxaut", {"--help"}).exitCode, 0);

  // Records that cannot be written: the class directory is a file.
  const vx::QMgrFiles files = inst.files("QS");
  std::string channels = files.dir + "/auth/channels";
  // rmdir succeeds only on an empty directory, so this also asserts that no channel has records
  // yet. A file in its place makes the write fail even for root, whom permission bits would not
  // stop.
  ASSERT_EQ(rmdir(channels.c_str()), 0);
  std::ofstream(channels) << "in the way\n";
  // The channel has to exist, so that the failure concerns its records and not an absent object.
  ASSERT_EQ(inst.run("runvxsc", {"QS"}, "DEFINE CHANNEL(TO.HUB) CHLTYPE(SDR) CONNAME('h(1)') XMITQ(X)\n").exitCode, 0);
  vx::test::RunResult r = inst.run("setvxaut", {"-m", "QS", "-t", "channel", "-n", "TO.HUB", "-g", "g", "+ctrl"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.output.find("AVX7097"), std::string::npos) << r.output;

  // Only the installation's user: another user is refused.
  if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  // The child runs as user 65534 and must be able to enter the installation's directory to get as
  // far as the refusal.
  ASSERT_EQ(chmod(inst.root().c_str(), 0755), 0);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  std::string program = std::string(VX_BIN_DIR) + "/setvxaut";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    // The group goes first: once setuid has given up root, setgid would be refused. The codes 99
    // and 98 keep a failed switch or exec apart from the expected 40.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
    execl(program.c_str(), "setvxaut", "-m", "QS", "-t", "queue", "-n", "APP.Q1", "-p", "amy", "+get", nullptr);
    _exit(98);
  }
  // While the parent held the write end open, the pipe would never report its end to the reader.
  close(out[1]);
  agf::ChildReader refused(pid, out[0]);
  refused.finish(std::chrono::steady_clock::now() + vx::test::Installation::kRunBound);
  const std::string& printed = refused.output();
  const int status = refused.status();
  EXPECT_TRUE(refused.ended() && WIFEXITED(status) && WEXITSTATUS(status) == 40) << status << printed;
  EXPECT_NE(printed.find("AVX7077"), std::string::npos) << printed;
}

// The queue manager is created but not started, which these checks do not need. Exit code 36
// stands for arguments not valid and 16 for an unknown queue manager. Queue Q is never defined,
// yet avxoamd -s ends with 0: an object without records simply has no holders to list.
TEST(VxAuthorityPrograms, ArgumentsAreChecked) {
  vx::test::Installation inst;
  ASSERT_EQ(inst.run("crtvxm", {"QC"}).exitCode, 0);
  struct Case {
    const char* program;
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {
      {"dspvxfls", {"-m", "QC", "-t", "queue"}, 36},      {"dspvxfls", {"-m", "QC", "-t", "bogus", "Q"}, 36},
      {"dspvxfls", {"-m", "QC", "-t", "queue", "Q;x"}, 36}, {"dspvxfls", {"-m", "NONE", "-t", "queue", "Q"}, 16},
      {"dspvxfls", {"--help"}, 0},                        {"avxoamd", {"-m", "QC", "-t", "queue", "-n", "Q"}, 36},
      {"avxoamd", {"-m", "QC", "-t", "queue", "-n", "Q", "-s"}, 0}, {"avxoamd", {"-m", "NONE", "-t", "qmgr", "-s"}, 16},
      {"avxoamd", {"--help"}, 0},                         {"runvxtrm", {}, 36},
      {"runvxchi", {"-m"}, 36},                           {"runvxtrm", {"--help"}, 0},
      {"vxver", {"extra"}, 36},
  };
  for (const Case& c : cases) {
    vx::test::RunResult r = inst.run(c.program, c.args);
    // The last argument tells the rows of one program apart; the test for empty is needed because
    // one runvxtrm row has none and back() on an empty vector is undefined.
    EXPECT_EQ(r.exitCode, c.exitCode) << c.program << " " << (c.args.empty() ? "" : c.args.back()) << "\n"
                                      << r.output;
  }
}

// No queue manager is created, so both programs must answer from the installation alone, and with
// the same labels.
TEST(VxAuthorityPrograms, VersionPrograms) {
  vx::test::Installation inst;
  for (const char* program : {"vxver", "dspvxver"}) {
    vx::test::RunResult r = inst.run(program, {});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* label : {"Version:", "CMVC level:", "BuildType:"})
      EXPECT_NE(r.output.find(label), std::string::npos) << program << " " << label;
  }
}

// Runs each initiator beside a live queue manager and then ends the queue manager, upon which the
// initiator must leave by itself with exit code 0. The rounds share one queue manager, so each has
// to see it fully ended and start it again for the next.
TEST(VxAuthorityPrograms, InitiatorsWaitUntilTheirQueueManagerEnds) {
  vx::test::Installation inst;
  // The process number keeps the name apart from that of a test run going on at the same time,
  // since processRunning looks for the program by this argument.
  const std::string qmgr = "QI" + std::to_string(getpid());
  EXPECT_NE(inst.run("runvxtrm", {"-m", qmgr}).output.find("AVX8118"), std::string::npos);
  inst.createAndStart(qmgr);
  vx::test::RunResult missing = inst.run("runvxchi", {"-m", qmgr, "-q", "NO.SUCH.Q"});
  EXPECT_EQ(missing.exitCode, 20);
  EXPECT_NE(missing.output.find("AVX2019"), std::string::npos) << missing.output;
  for (const char* program : {"runvxtrm", "runvxchi"}) {
    // Started here without waiting for it; its output is read once it has ended.
    int out[2];
    // Close-on-exec keeps these descriptors out of the programs started later. The initiator still
    // gets its output, as duplicates made for descriptors 1 and 2 do not carry the flag.
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    const agf::ExecArgs exec({std::string(VX_BIN_DIR) + "/" + program, "-m", qmgr, "-q", "SYSTEM.DEFAULT.LOCAL.QUEUE"});
    const pid_t pid = agf::spawnProgram(exec, {.out = out[1], .err = out[1]});
    ASSERT_GT(pid, 0);
    close(out[1]);
    // Ended only once it has said it started (its queue is open): a controlled end
    // before that would refuse its open.
    const std::string started = std::string(program) == "runvxtrm" ? "AVX2017" : "AVX2018";
    agf::ChildReader initiator(pid, out[0]);
    const bool said = initiator.readLines(std::chrono::steady_clock::now() + std::chrono::seconds(60),
                                          [&](std::string_view line) { return line.find(started) != line.npos; });
    EXPECT_TRUE(said) << program << ": " << initiator.output();
    // Has to come before endvxm, while the initiator is sure to be waiting.
    EXPECT_TRUE(vx::processRunning(program, {"-m", qmgr})) << program;
    EXPECT_EQ(inst.run("endvxm", {"-c", qmgr}).exitCode, 0);
    ASSERT_TRUE(initiator.finish(std::chrono::steady_clock::now() + std::chrono::seconds(60)))
        << program << " did not end: " << initiator.output();
    const std::string& printed = initiator.output();
    const int status = initiator.status();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << printed;
    EXPECT_NE(printed.find("AVX2020"), std::string::npos) << printed;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The initiator may be gone before its queue manager is, and strvxm needs the old one ended.
    // "Ended" matches both final states but neither "Quiescing" nor "Ending immediately". After 60
    // seconds the loop gives up and leaves the verdict to the start below.
    while (inst.run("dspvxm", {"-m", qmgr}).output.find("Ended") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(inst.run("strvxm", {qmgr}).exitCode, 0);
  }
}

TEST(VxAuthorityPrograms, DefaultObjectsScriptRunsOnAQueueManagerThatHasThem) {
  vx::test::Installation inst;
  inst.createAndStart("QD");
  std::ifstream in(inst.root() + "/opt/vxm/samp/avxscoma.tst");
  std::stringstream script;
  script << in.rdbuf();
  // A script that could not be opened also reads as empty, and an empty input would let the runs
  // below succeed without defining anything.
  ASSERT_FALSE(script.str().empty());
  // The second pass meets whatever the first one left, so the script must be repeatable without an
  // error.
  for (int run = 0; run < 2; ++run) {
    vx::test::RunResult r = inst.run("runvxsc", {"QD"}, script.str());
    EXPECT_EQ(r.exitCode, 0) << r.output;
  }
  vx::test::RunResult plain = inst.run("runvxsc", {"QD"}, "DEFINE QLOCAL(SYSTEM.DEFAULT.LOCAL.QUEUE)\n");
  EXPECT_EQ(plain.exitCode, 10) << "without REPLACE an existing object is refused";
  vx::test::RunResult changed =
      inst.run("runvxsc", {"QD"}, "DEFINE QLOCAL(SYSTEM.DEFAULT.LOCAL.QUEUE) DESCR('replaced') REPLACE\n"
                                  "DISPLAY QLOCAL(SYSTEM.DEFAULT.LOCAL.QUEUE) DESCR\n");
  EXPECT_EQ(changed.exitCode, 0) << changed.output;
  EXPECT_NE(changed.output.find("replaced"), std::string::npos) << changed.output;
}

}  // namespace
