// The broker agent's queue-manager link against a stand-in queue manager: the
// first connection in process, further ones through their own zbnaqmux (found
// along the search path), open queues on both ways, and the failures of the child.
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "agf/child_wait.h"
#include "agf/ras1.h"
#include "agf/testing/full_pipe.h"
#include "vx/ivx.h"
#include "vx/process_arguments.h"
#include "vx/testing/vx_test_fixture.h"
#include "zbn/runtime/testing/agent_double.h"
#include "zbn/runtime/testing/dispatcher_double.h"
#include "zbn/runtime/testing/message_capture.h"
#include "zbn/link/qmgr_connection.h"
#include "zbn/link/open_queue.h"
#include "zbn/runtime/requests.h"
#include "zbn/link/mux_client.h"
#include "zbnaq_way.h"

namespace zbn {
namespace {

using testing::AgentDouble;
using testing::DispatcherDouble;
using testing::MessageCapture;

// The suite creates kQM and defines kAdmin itself. kModel is only ever opened, so it has to exist
// once the queue manager is started.
constexpr const char* kQM = "ZBN.LINK.QM";
constexpr const char* kAdmin = "SYSTEM.BROKER.ADMIN.QUEUE";
constexpr const char* kReply = "ZBN.AGENT.REPLY.QUEUE";
constexpr const char* kModel = "SYSTEM.DEFAULT.MODEL.QUEUE";
constexpr int32_t kOutput = 8208;
constexpr int32_t kInputExclusive = 8196;

// Reads the numbers from the entries of /proc/<pid>/fd. A directory that cannot be opened gives an
// empty set, the same as a process without descriptors, so a caller that only loops over the
// result would check nothing; it must also ask for descriptors it knows to be there.
std::set<int> openDescriptors(pid_t pid) {
  std::set<int> fds;
  std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  if (DIR* d = opendir(dir.c_str())) {
    // The entries "." and ".." are skipped because atoi would turn both into 0 and report a
    // descriptor 0 that may not be open.
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') fds.insert(std::atoi(e->d_name));
    closedir(d);
  }
  return fds;
}

// Gone and reaped: no process and no zombie with this id is left.
bool reaped(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD; }

// One installation serves the whole suite, while environment, agent double and message log are
// fresh for each test. Messages left on a queue and switches set on the queue manager therefore
// carry over into later tests, and a test that leaves either must clear it.
class QmgrLink : public ::testing::Test {
 protected:
  // Inherited by OpenQueues, so it runs once for the plain tests and again for the parameterised
  // suite, each with its own installation.
  static void SetUpTestSuite() {
    // As the agent's signal policy does: a write to a gone child fails with EPIPE.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    // The mask belongs to this thread, but threads started later, such as those of std::async,
    // inherit it.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    installation_ = new vx::test::Installation;
    installation_->createAndStart(kQM);
    vx::test::RunResult r = installation_->run("runvxsc", {kQM}, std::string("DEFINE QLOCAL(") + kAdmin + ")\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  static void TearDownTestSuite() {
    delete installation_;
    // Cleared because the next suite built on this fixture assigns the pointer anew.
    installation_ = nullptr;
  }
  void SetUp() override {
    // The value is copied into a string before setenv replaces it. An unset PATH is kept as empty
    // text, and TearDown then sets an empty PATH.
    const char* path = std::getenv("PATH");
    savedPath_ = path != nullptr ? path : "";
    // Put in front, so that programs in VX_BIN_DIR are found before others of the same name.
    setenv("PATH", (std::string(VX_BIN_DIR) + ":" + savedPath_).c_str(), 1);
    // A value from the surrounding environment would change how the child behaves. A test that
    // wants such behaviour sets the variable before it connects, since the child gets its
    // environment when it is started.
    unsetenv("ZBNAQMUX_TEST");
    agent_.install();
  }
  void TearDown() override {
    agent_.uninstall();
    setenv("PATH", savedPath_.c_str(), 1);
    unsetenv("ZBNAQMUX_TEST");
  }
  // A connected connection on the asked way (the slot is given or taken first).
  std::unique_ptr<ZBN_Qmgr_Connection> connected(bool inProcess, const char* name = kQM) {
    // 1 leaves the slot free and connect works in process; 0 marks it as taken and connect has to
    // start a child.
    agent_.qmProcessAvailable = inProcess ? 1 : 0;
    auto c = std::make_unique<ZBN_Qmgr_Connection>(name);
    // ASSERT needs a function returning void, so a failed connect is only recorded here and the
    // caller still gets the connection object.
    EXPECT_EQ(c->connect(), 1) << "reason " << c->getLastRC();
    return c;
  }
  // The caller owns the message; the tests put it into a unique_ptr at once. The length is given
  // explicitly, so no terminating zero becomes part of the message.
  static ZBN_VX_Message* textMessage(const std::string& text) {
    auto* m = new ZBN_VX_Message;
    m->write(text.size(), text.data());
    return m;
  }
  // Keys in the order they were logged. Comparing the whole vector also fails on an extra message,
  // not just on a missing one.
  std::vector<std::string> keys() const {
    std::vector<std::string> k;
    for (const auto& m : log_.messages()) k.push_back(m.key);
    return k;
  }

  static vx::test::Installation* installation_;
  std::string savedPath_;
  MessageCapture log_;
  AgentDouble agent_;
};
vx::test::Installation* QmgrLink::installation_ = nullptr;

TEST_F(QmgrLink, TheFirstConnectionWorksInProcessAndTheNextThroughItsChild) {
  // qmProcessAvailable is not set in this test: it relies on the agent double starting with the
  // slot free.
  auto first = std::make_unique<ZBN_Qmgr_Connection>(kQM);
  ASSERT_EQ(first->connect(), 1);
  EXPECT_NE(first->getQmgrObject(), nullptr);
  EXPECT_EQ(first->isUnixProcessConnection(), 0);

  // The first connection is still alive and holds the slot, which is what forces this one onto a
  // child.
  auto second = std::make_unique<ZBN_Qmgr_Connection>(kQM);
  ASSERT_EQ(second->connect(), 1) << second->getLastRC();
  EXPECT_EQ(second->isUnixProcessConnection(), 1);
  const pid_t child = second->getChildPid();
  ASSERT_GT(child, 0);
  const std::vector<std::string> args = vx::processArguments(child);
  // Program name, queue manager name and four descriptor numbers in decimal: 1 + 1 + 4 = 6.
  ASSERT_EQ(args.size(), 6u);
  EXPECT_EQ(args[0], "zbnaqmux");
  EXPECT_EQ(args[1], kQM);
  // The child holds the standard three, its four pipe ends and its own
  // middleware connections (sockets); nothing the agent had open.
  std::set<int> ends = {0, 1, 2};
  for (int i = 2; i < 6; ++i) ends.insert(std::atoi(args[i].c_str()));
  for (int fd : openDescriptors(child)) {
    if (ends.count(fd) != 0) continue;
    // readlink writes no terminating zero. The zeroed array and the length of one less than its
    // size keep the text terminated.
    char target[256] = {};
    std::string link = "/proc/" + std::to_string(child) + "/fd/" + std::to_string(fd);
    EXPECT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    // The link of a socket reads like "socket:[4711]"; rfind from position 0 tests for that prefix
    // only.
    EXPECT_EQ(std::string(target).rfind("socket:", 0), 0u) << "descriptor " << fd << " is " << target;
  }
  // The opposite direction: every expected descriptor is really open. It also catches an empty
  // result from openDescriptors, with which the loop above would pass without checking anything.
  for (int fd : ends) EXPECT_EQ(openDescriptors(child).count(fd), 1u) << fd;

  // connect, disconnect, connect: the same child.
  EXPECT_EQ(second->disconnect(), 1);
  EXPECT_EQ(second->connect(), 1);
  EXPECT_EQ(second->getChildPid(), child);
  ZBN_Qmgr_UnixParent* lent = second->getAvailableUnixParent();
  EXPECT_NE(lent, nullptr);
  EXPECT_EQ(second->getAvailableUnixParent(), nullptr) << "lent already";
  // There is one parent to lend, so until it is given back every further request gets null.
  second->releaseUnixParent(lent);

  // The slot comes back with the first connection and is taken again.
  first.reset();
  auto third = std::make_unique<ZBN_Qmgr_Connection>(kQM);
  ASSERT_EQ(third->connect(), 1);
  EXPECT_NE(third->getQmgrObject(), nullptr);
  EXPECT_EQ(third->getAvailableUnixParent(), nullptr) << "nothing to lend in process";
  EXPECT_EQ(third->shutdownConnection(), 1);

  EXPECT_EQ(second->shutdownConnection(), 1);
  second.reset();
  // waitpid returns 0 for a running child and its id for a zombie. It fails with ECHILD only if
  // the connection has already waited for the child itself, so a zombie left behind fails this
  // check.
  EXPECT_TRUE(reaped(child));
}

TEST_F(QmgrLink, A48CharacterNameReachesTheChildUnchanged) {
  const std::string name = "QMGR.NAME.OF.FORTY.EIGHT.CHARACTERS.0123456789AB";
  ASSERT_EQ(name.size(), 48u);
  agent_.qmProcessAvailable = 0;
  ZBN_Qmgr_Connection c(name.c_str());
  EXPECT_EQ(c.connect(), 0) << "no such queue manager";
  // The child is started before the queue manager refuses the name, and the connection keeps the
  // process id after the failed connect, so the arguments can still be read.
  ASSERT_GT(c.getChildPid(), 0);
  EXPECT_EQ(vx::processArguments(c.getChildPid()).at(1), name);
}

// Each TEST_P below runs once per Way, and the expectations are the same except where a test
// branches on inProcess.
class OpenQueues : public QmgrLink, public ::testing::WithParamInterface<Way> {};

TEST_P(OpenQueues, ReplyQueueFromTheModelCommandsAndPut1) {
  auto connection = connected(GetParam().inProcess);
  DispatcherDouble dispatcher(kQM, connection.get());
  // The receiver's reply queue lives on a thread of its own, as the receiver does.
  auto onReceiver = [](auto fn) { return std::async(std::launch::async, fn).get(); };

  // Each onReceiver call starts a new thread and waits for it, so nothing runs concurrently here.
  // The object is on the heap because it outlives this call: a later one reads from it, closes it
  // and deletes it.
  ZBN_Qmgr_OpenQueue* reply = onReceiver([&] {
    return new ZBN_Qmgr_OpenQueue(&dispatcher, kReply, kModel, kInputExclusive, 1);
  });
  ASSERT_TRUE(reply->isOpen()) << reply->getLastRC();
  // Copied, because close resets the actual name. The model queue yields a generated name that
  // begins with the asked one, while getQName keeps the asked name and getDynamicQName the pattern
  // with its asterisk.
  const std::string actual = reply->getActualQName();
  EXPECT_EQ(actual.rfind(kReply, 0), 0u) << actual;
  EXPECT_NE(actual, kReply);
  EXPECT_STREQ(reply->getQName(), kReply);
  EXPECT_STREQ(reply->getDynamicQName(), "ZBN.AGENT.REPLY.QUEUE*");

  // Only the way through the child has parents to lend. The open reply queue has used up the
  // second one, so another reply queue is refused with a reason and exactly one message.
  if (!GetParam().inProcess) {
    ZBN_Qmgr_OpenQueue second(&dispatcher, "ANOTHER.REPLY", kModel, kInputExclusive, 1);
    EXPECT_FALSE(second.isOpen());
    EXPECT_EQ(second.getLastRC(), kNoSecondParent);
    EXPECT_EQ(keys(), std::vector<std::string>{"zbnaqopn.002"});
  }

  // A put1 to the reply queue without and with a user; an empty get is quiet.
  ZBN_Qmgr_OpenQueue admin(&dispatcher, kAdmin, nullptr, kOutput, 0);
  ASSERT_TRUE(admin.isOpen()) << admin.getLastRC();
  // The reply queue and the admin queue; the refused one is not listed.
  EXPECT_EQ(dispatcher.openQueues.size(), 2u);
  VXPMO pmo = VXPMO_DEFAULT;
  pmo.Options = 0x2004;
  ZBN_Qmgr_OpenQueue toReply(&dispatcher, actual.c_str(), nullptr, kOutput, 0);
  std::unique_ptr<ZBN_VX_Message> m(textMessage("<reply/>"));
  EXPECT_EQ(toReply.put1(m.get(), &pmo), 1) << toReply.getLastRC();
  m->setUserId("root");
  EXPECT_EQ(toReply.put1(m.get(), &pmo), 1) << toReply.getLastRC();
  // The same pmo goes into every put of this test, so put1 must leave the caller's options as they
  // were, both after a put with a user id and after a refused one.
  EXPECT_EQ(pmo.Options, 0x2004);
  m->setUserId("nobody");
  EXPECT_EQ(toReply.put1(m.get(), &pmo), 0);
  EXPECT_EQ(toReply.getLastRC(), VXRC_NOT_AUTHORIZED);
  EXPECT_EQ(pmo.Options, 0x2004);

  onReceiver([&] {
    VXGMO gmo = VXGMO_DEFAULT;
    gmo.Options = VXGMO_NO_SYNCPOINT;
    // Of the three put1 calls two succeeded, so two gets deliver and the third finds the queue
    // empty.
    for (int i = 0; i < 2; ++i) {
      ZBN_VX_Message got;
      EXPECT_EQ(reply->get(&got, &gmo), 1) << reply->getLastRC();
      EXPECT_EQ(std::string(got.bufferPointer(), got.messageLength()), "<reply/>");
    }
    ZBN_VX_Message none;
    EXPECT_EQ(reply->get(&none, &gmo), 0);
    EXPECT_EQ(reply->getLastRC(), VXRC_NO_MSG_AVAILABLE);
    // A get that finds nothing returns 0, yet its reason does not count as an error. Callers have
    // to tell the two apart.
    EXPECT_EQ(reply->isErrorRC(), 0);
    EXPECT_EQ(reply->close(), 1);
    EXPECT_STREQ(reply->getActualQName(), kReply);
    delete reply;
    return 0;
  });

  // A command put gets its message id; a put to a broken connection quiesces.
  std::unique_ptr<ZBN_VX_Message> command(textMessage("<Broker/>"));
  EXPECT_EQ(admin.put(command.get(), &pmo), 1) << admin.getLastRC();
  // put writes the new message id back into the caller's message; 24 zero bytes would mean that
  // none arrived.
  EXPECT_FALSE(command->messageId() == IvxBin(std::string(24, '\0').data(), 24));
  ASSERT_EQ(installation_->run("vxtestsw", {"-m", kQM, "broken", "on"}).exitCode, 0);
  EXPECT_EQ(admin.put(command.get(), &pmo), 0);
  // Switched off before the results are looked at, and the put is checked with EXPECT rather than
  // ASSERT, so the shared queue manager does not stay broken for later tests.
  ASSERT_EQ(installation_->run("vxtestsw", {"-m", kQM, "broken", "off"}).exitCode, 0);
  EXPECT_EQ(admin.getLastRC(), VXRC_CONNECTION_BROKEN);
  EXPECT_EQ(admin.isErrorRC(), 0);
  // One termination call with 0: the broken connection ends the dispatcher's work although
  // isErrorRC does not report it as an error.
  EXPECT_EQ(dispatcher.termCalls, std::vector<int>{0});
  EXPECT_EQ(log_.ids().back(), "ZBNA047W");
}

TEST_P(OpenQueues, UnknownQueuesAndLongNames) {
  auto connection = connected(GetParam().inProcess);
  DispatcherDouble dispatcher(kQM, connection.get());
  ZBN_Qmgr_OpenQueue unknown(&dispatcher, "NO.SUCH.QUEUE", nullptr, kOutput, 0);
  EXPECT_FALSE(unknown.isOpen());
  EXPECT_EQ(unknown.getLastRC(), VXRC_UNKNOWN_OBJECT_NAME);
  EXPECT_EQ(unknown.isErrorRC(), 1);
  EXPECT_EQ(keys(), std::vector<std::string>{GetParam().inProcess ? "zbnaqopn.009" : "zbnaqopn.007"});

  // 40 characters, over the limit of 32, so the name is used without an asterisk and the actual
  // name equals it. kReply, with 21 characters, gets the asterisk and a generated ending.
  const std::string longName = "A.REPLY.QUEUE.NAME.OF.FORTY.CHARACTERS.X";
  ASSERT_GT(longName.size(), 32u);
  auto open = [&] {
    ZBN_Qmgr_OpenQueue q(&dispatcher, longName.c_str(), kModel, kInputExclusive, 1);
    EXPECT_STREQ(q.getDynamicQName(), longName.c_str()) << "no asterisk after 32 characters";
    EXPECT_TRUE(q.isOpen()) << q.getLastRC();
    EXPECT_EQ(std::string(q.getActualQName()), longName);
    return 0;
  };
  std::async(std::launch::async, open).get();
  // q has left the list with its destruction, and unknown, still in scope, never entered it
  // because its open failed.
  EXPECT_TRUE(dispatcher.openQueues.empty());

  // Without dispatcher or name, open must fail with a message.
  ZBN_Qmgr_OpenQueue empty;
  EXPECT_EQ(empty.open(), 0);
  EXPECT_EQ(log_.messages().back().key, "zbnaqopn.010");
  EXPECT_EQ(empty.copy(), nullptr) << "copies are refused";
}

TEST_P(OpenQueues, AWaitingGetDoesNotHoldUpTheDispatchersPuts) {
  auto connection = connected(GetParam().inProcess);
  DispatcherDouble dispatcher(kQM, connection.get());
  std::promise<std::string> actualName;
  auto receiver = std::async(std::launch::async, [&] {
    ZBN_Qmgr_OpenQueue reply(&dispatcher, kReply, kModel, kInputExclusive, 1);
    // Handed over before the get starts, since the get returns only after the main thread has put
    // a message under this name.
    actualName.set_value(reply.getActualQName());
    VXGMO gmo = VXGMO_DEFAULT;
    gmo.Options = VXGMO_WAIT | VXGMO_NO_SYNCPOINT;
    gmo.WaitInterval = VXWI_UNLIMITED;
    ZBN_VX_Message got;
    int ok = reply.get(&got, &gmo);
    // A failure travels back as text, so the comparison in the main thread reports it.
    return ok == 1 ? std::string(got.bufferPointer(), got.messageLength()) : std::string("failed");
  });
  const std::string name = actualName.get_future().get();
  ZBN_Qmgr_OpenQueue admin(&dispatcher, kAdmin, nullptr, kOutput, 0);
  std::unique_ptr<ZBN_VX_Message> m(textMessage("<a/>"));
  VXPMO pmo = VXPMO_DEFAULT;
  EXPECT_EQ(admin.put(m.get(), &pmo), 1) << "a put while the receiver's get waits";
  // Waiting zero seconds only polls. Timeout shows that the receiver has not finished, so the put
  // completed without the get having to return first.
  EXPECT_EQ(receiver.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  ZBN_Qmgr_OpenQueue toReply(&dispatcher, name.c_str(), nullptr, kOutput, 0);
  std::unique_ptr<ZBN_VX_Message> answer(textMessage("<answer/>"));
  EXPECT_EQ(toReply.put1(answer.get(), &pmo), 1);
  EXPECT_EQ(receiver.get(), "<answer/>");
}

TEST_P(OpenQueues, AMessageTooLargeForTheBuffer) {
  auto connection = connected(GetParam().inProcess);
  DispatcherDouble dispatcher(kQM, connection.get());
  constexpr const char* kLocal = "SYSTEM.DEFAULT.LOCAL.QUEUE";
  ZBN_Qmgr_OpenQueue out(&dispatcher, kLocal, nullptr, kOutput, 0);
  ZBN_Qmgr_OpenQueue in(&dispatcher, kLocal, nullptr, 8194, 0);
  ASSERT_TRUE(out.isOpen() && in.isOpen());
  std::unique_ptr<ZBN_VX_Message> big(textMessage(std::string(100, 'b')));
  VXPMO pmo = VXPMO_DEFAULT;
  ASSERT_EQ(out.put(big.get(), &pmo), 1);
  ZBN_VX_Message small;
  // 4 bytes against a message of 100: the buffer may not grow far enough on either way, but the
  // outcome differs.
  small.setMaximumBufferLength(4);
  VXGMO gmo = VXGMO_DEFAULT;
  gmo.Options = VXGMO_NO_SYNCPOINT;
  if (GetParam().inProcess) {
    // The buffer cannot grow: the message stays, and the get counts as done.
    EXPECT_EQ(in.get(&small, &gmo), 1);
    EXPECT_EQ(in.getLastRC(), VXRC_TRUNCATED_MSG_FAILED);
    EXPECT_EQ(in.isErrorRC(), 0);
  } else {
    // The child took the message; the agent cannot hold it and drops it in step.
    EXPECT_EQ(in.get(&small, &gmo), 0);
    EXPECT_EQ(in.getLastRC(), kNoStorage);
    // The pair stays usable because the unwanted data was read off the pipe; left there, it would
    // be taken for the start of the next answer.
    EXPECT_FALSE(connection->getPrimaryUnixParent()->isBroken());
  }
  ZBN_VX_Message any;
  // In process this takes the message that stayed; through the child there is nothing left. The
  // result is therefore not checked, only that the next get finds the queue empty.
  in.get(&any, &gmo);  // leaves the queue empty for the other cases
  EXPECT_EQ(in.get(&any, &gmo), 0);
  EXPECT_EQ(in.getLastRC(), VXRC_NO_MSG_AVAILABLE);
}

// A get matches by what its options say, on both ways alike: the ids a message
// object still carries from an earlier get count only where a match option
// names them.
TEST_P(OpenQueues, AGetMatchesOnlyByTheIdsItsOptionsName) {
  auto connection = connected(GetParam().inProcess);
  DispatcherDouble dispatcher(kQM, connection.get());
  // A queue for each way, so that neither run meets messages of the other.
  const std::string name = GetParam().inProcess ? "ZBN.MATCH.IN.PROCESS" : "ZBN.MATCH.THROUGH.CHILD";
  ASSERT_EQ(installation_->run("runvxsc", {kQM}, "DEFINE QLOCAL(" + name + ")\n").exitCode, 0);
  ZBN_Qmgr_OpenQueue out(&dispatcher, name.c_str(), nullptr, kOutput, 0);
  ZBN_Qmgr_OpenQueue in(&dispatcher, name.c_str(), nullptr, 8194, 0);
  ASSERT_TRUE(out.isOpen() && in.isOpen()) << "reasons " << out.getLastRC() << ", " << in.getLastRC();
  // Pads with zeros to the fixed 24 bytes: "FIRST" becomes 5 letters and 19 zeros. Longer text is
  // cut.
  auto id = [](const char* text) {
    std::array<VXBYTE, 24> bytes{};
    std::memcpy(bytes.data(), text, std::min(std::strlen(text), bytes.size()));
    return bytes;
  };
  struct Case {
    const char* what;
    VXLONG matchOptions;
    const char* correlId;  // the one the object carries, with a message id of no message on the queue
    // Null means that the get must find no message.
    const char* expected;
  };
  const Case cases[] = {
      {"no match: the first message, whatever ids the object kept", VXMO_NONE, "SECOND", "first"},
      {"by correlation id alone: the stale message id is no part of it", VXMO_MATCH_CORREL_ID, "SECOND", "second"},
      {"by both (the default): the stale message id matches nothing", VXMO_MATCH_MSG_ID | VXMO_MATCH_CORREL_ID,
       "SECOND", nullptr},
  };
  // Each case starts with "first" and "second" on the queue, under the correlation ids FIRST and
  // SECOND. The receiving object always carries SECOND and a message id that fits neither, so only
  // the match options decide the result.
  for (const Case& c : cases) {
    VXPMO pmo = VXPMO_DEFAULT;
    for (const char* text : {"first", "second"}) {
      std::unique_ptr<ZBN_VX_Message> m(textMessage(text));
      m->setCorrelationId(id(text[0] == 'f' ? "FIRST" : "SECOND").data());
      ASSERT_EQ(out.put(m.get(), &pmo), 1) << c.what << ": reason " << out.getLastRC();
    }
    ZBN_VX_Message got;
    got.setMessageId(id("NO SUCH MESSAGE").data());
    got.setCorrelationId(id(c.correlId).data());
    VXGMO gmo = VXGMO_DEFAULT;
    gmo.Options = VXGMO_NO_SYNCPOINT;
    gmo.MatchOptions = c.matchOptions;
    const int taken = in.get(&got, &gmo);
    if (c.expected == nullptr) {
      EXPECT_EQ(taken, 0) << c.what;
      EXPECT_EQ(in.getLastRC(), VXRC_NO_MSG_AVAILABLE) << c.what;
    } else {
      EXPECT_EQ(taken, 1) << c.what << ": reason " << in.getLastRC();
      EXPECT_EQ(std::string(got.bufferPointer(), got.messageLength()), c.expected) << c.what;
    }
    // The queue is emptied for the next case, a fresh object for each get.
    for (int left = 2; left > 0; --left) {
      ZBN_VX_Message any;
      VXGMO plain = VXGMO_DEFAULT;
      plain.Options = VXGMO_NO_SYNCPOINT;
      if (in.get(&any, &plain) == 0) break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, OpenQueues, ::testing::Values(Way{"InProcess", true}, Way{"ThroughTheChild", false}),
                         WayName);

// ---- The child's failures ---------------------------------------------------------

TEST_F(QmgrLink, AnAnswerInTwoWritesIsReadWithOneRetry) {
  setenv("ZBNAQMUX_TEST", "split:3", 1);
  auto connection = connected(false);
  DispatcherDouble dispatcher(kQM, connection.get());
  ZBN_Qmgr_OpenQueue admin(&dispatcher, kAdmin, nullptr, kOutput, 0);
  EXPECT_TRUE(admin.isOpen()) << admin.getLastRC();
  // The whole log is this one message, so the retry happened once and the connect before it logged
  // nothing.
  EXPECT_EQ(log_.ids(), std::vector<std::string>{"ZBNA137E"});
}

TEST_F(QmgrLink, AChildThatDiesMidExchangeIsReplacedAtTheNextConnect) {
  setenv("ZBNAQMUX_TEST", "die:6", 1);
  auto connection = connected(false);
  const pid_t first = connection->getChildPid();
  DispatcherDouble dispatcher(kQM, connection.get());
  {
    // The scope ends the queue object while the pair is still broken, before the connection gets a
    // new child.
    ZBN_Qmgr_OpenQueue admin(&dispatcher, kAdmin, nullptr, kOutput, 0);
    ASSERT_TRUE(admin.isOpen());
    std::unique_ptr<ZBN_VX_Message> m(textMessage("<x/>"));
    VXPMO pmo = VXPMO_DEFAULT;
    EXPECT_EQ(admin.put(m.get(), &pmo), 0);
    EXPECT_EQ(admin.getLastRC(), kNoChildAnswer);
    EXPECT_TRUE(connection->getPrimaryUnixParent()->isBroken());
    // Every later exchange on the pair fails at once.
    EXPECT_EQ(admin.put(m.get(), &pmo), 0);
    EXPECT_EQ(admin.getLastRC(), kNoChildAnswer);
  }
  // The replacement child must start without the setting, or it would die in the same way.
  unsetenv("ZBNAQMUX_TEST");
  EXPECT_EQ(connection->connect(), 1) << connection->getLastRC();
  EXPECT_NE(connection->getChildPid(), first);
  EXPECT_TRUE(reaped(first));
  // The dispatcher still points to the same connection object, so a queue opened now goes through
  // the new child.
  ZBN_Qmgr_OpenQueue admin(&dispatcher, kAdmin, nullptr, kOutput, 0);
  EXPECT_TRUE(admin.isOpen());
}

TEST_F(QmgrLink, AHugeDataLengthFromTheChildIsRefused) {
  auto connection = connected(false);
  DispatcherDouble dispatcher(kQM, connection.get());
  {
    // A child without the setting first puts a message, so that the later get has something to
    // answer with.
    ZBN_Qmgr_OpenQueue admin(&dispatcher, kAdmin, nullptr, kOutput, 0);
    std::unique_ptr<ZBN_VX_Message> m(textMessage("<x/>"));
    VXPMO pmo = VXPMO_DEFAULT;
    ASSERT_EQ(admin.put(m.get(), &pmo), 1);
  }
  // The setting reaches only a child started after it. Until setConnection below, the dispatcher
  // holds a pointer to the destroyed connection, so no queue may be open or used in between.
  connection.reset();
  setenv("ZBNAQMUX_TEST", "hugelength", 1);
  connection = connected(false);
  dispatcher.setConnection(connection.get());
  ZBN_Qmgr_OpenQueue input(&dispatcher, kAdmin, nullptr, kInputExclusive, 0);
  ASSERT_TRUE(input.isOpen()) << input.getLastRC();
  ZBN_VX_Message got;
  VXGMO gmo = VXGMO_DEFAULT;
  EXPECT_EQ(input.get(&got, &gmo), 0);
  EXPECT_EQ(input.getLastRC(), kNoChildAnswer);
  // No buffer was allocated for the claimed length: it is refused before any memory is asked for.
  EXPECT_EQ(got.bufferLength(), 0u);
  EXPECT_TRUE(connection->getPrimaryUnixParent()->isBroken());
}

// Also when nobody reads the standard error that the child inherits (the
// operator's tool stopped reading, the pipe is full): its note of the failed
// exec is dropped, not waited for.
TEST_F(QmgrLink, AFailedExecEndsTheChildAtOnce) {
  setenv("PATH", "/nonexistent", 1);
  agent_.qmProcessAvailable = 0;
  for (const bool nobodyReads : {false, true}) {
    SCOPED_TRACE(nobodyReads ? "nobody reads standard error" : "standard error read");
    agf::testing::FullPipe error;
    // The pipe must really be full, or a write by the child would succeed and the second round
    // would test nothing new.
    ASSERT_TRUE(error.full());
    auto connection = std::make_unique<ZBN_Qmgr_Connection>(kQM);
    {
      // The test's own trace lines go to memory meanwhile, not into the full pipe.
      agf::TraceCapture trace;
      // Standard error is redirected only around connect, so that the child inherits the full
      // pipe, and is put back from the saved copy before anything else writes to it.
      const int saved = nobodyReads ? dup(STDERR_FILENO) : -1;
      if (nobodyReads) dup2(error.writeEnd(), STDERR_FILENO);
      EXPECT_EQ(connection->connect(), 0);
      if (nobodyReads) {
        dup2(saved, STDERR_FILENO);
        close(saved);
      }
    }
    EXPECT_EQ(connection->getLastRC(), kNoChildAnswer);
    const pid_t child = connection->getChildPid();
    ASSERT_GT(child, 0);
    int status = 0;
    // The connection is still alive here, so the child has to end by itself and not because the
    // agent closed its pipe ends. The test collects the exit status itself.
    ASSERT_TRUE(agf::reapBy(child, std::chrono::steady_clock::now() + std::chrono::seconds(120), status))
        << "the child did not end by itself within two minutes: killed";
    // 127 is the shell's usual status for a command not found. WIFEXITED rules out an end by a
    // signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 127);
  }
}

}  // namespace
}  // namespace zbn
