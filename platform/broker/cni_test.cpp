// The plug-in interface with the test plug-in node, in process: a group of this
// process loads the plug-in and runs flows on its own threads.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "broker/cni.h"
#include "broker/flow/runner.h"
#include "broker/flow/vx_nodes.h"
#include "testing/broker_test_fixture.h"
#include "vx/files.h"
#include "vx/names.h"

namespace broker {
namespace {

// Runs small deployments, written as text, through a group that has the test plug-in loaded, and
// judges them by the captured log and the counts of passed and failed messages. run() builds the
// group, waits for the messages, ends the group and returns the log; a test that calls it in a
// loop calls reset() before each round. Log entries can arrive from flow threads, so a mutex
// guards the text. The derived queue fixture adds a queue manager and its own connection, to fill
// queues before a run and look at them after it. Two tests call the interface directly, without a
// group.
class CniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("AGF_TIME_SCALE", "0.01", 1);
    // A writable array, not a string literal: mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/cnitest.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ifstream in(BROKER_TEST_PLUGIN64, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    ASSERT_TRUE(vx::replaceFile(dir_ + "/zbnptest64.lil", bytes.str(), 0755));
    // The sink holds this fixture's address, so TearDown has to take it out before the fixture is
    // destroyed.
    setLogSink([this](const std::string& entry) {
      std::lock_guard<std::mutex> lock(mutex_);
      log_ += entry;
    });
    resetNodeClasses();
  }
  // Between the cases of one test: the same plug-in file, loaded again by a new group.
  void reset() {
    // The old group goes first and the log is cleared last, so nothing logged while it is torn
    // down counts for the next case. The mutex is taken only after that: the sink locks it too,
    // and an entry logged by this thread while holding it would deadlock.
    group_.reset();
    resetNodeClasses();
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
  }
  // The group ends while the sink is still in place. Switches are set back to their defaults
  // because they are set for the process, not for the fixture. rmdir removes only an empty
  // directory, so a test that puts another file there must delete it itself.
  void TearDown() override {
    group_.reset();
    setLogSink(nullptr);
    setGroupSwitches(Switches());
    unlink((dir_ + "/zbnptest64.lil").c_str());
    rmdir(dir_.c_str());
  }

  // A group of this process running the deployment's only group.
  std::string run(const std::string& text, const std::string& flowName, uint64_t messages,
                  const std::string& qmgr = "") {
    // A text that cannot be read is recorded as a test failure and gives an empty log. EXPECT is
    // used because ASSERT cannot return from a function with a result.
    std::string error;
    auto d = readDeployment(text, &error);
    EXPECT_TRUE(d) << error;
    if (!d) return "";
    Switches switches;
    switches.apply(d->groups[0].attributes, &error);
    // The switches come from the group's own attributes and are in force before the group is made
    // and loads the plug-in.
    setGroupSwitches(switches);
    NodeKinds kinds = builtinKinds();
    if (!qmgr.empty()) addVxKinds(kinds, qmgr);
    group_ = std::make_unique<Group>("BRK1", qmgr.empty() ? "QM.ONE" : qmgr, d->groups[0].label, kinds);
    group_->loadPlugins(dir_);
    applied_ = group_->apply(d->groups[0], &applyError_);
    // With messages 0 the loop ends at once. After 60 seconds it gives up without an error of its
    // own, and the test's checks on the counts show the shortfall. When there is no such flow, the
    // counts keep the values of an earlier run.
    if (Flow* f = group_->flow(flowName)) {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (f->passed() + f->failed() < messages && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      passed_ = f->passed();
      failed_ = f->failed();
    }
    // Ended before the log is copied, so the result also holds what is logged while the group
    // ends. The lock comes after it, for the same reason as in reset().
    group_->end();
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
  }

  std::string dir_;
  std::mutex mutex_;
  std::string log_;
  std::unique_ptr<Group> group_;
  bool applied_ = false;
  std::string applyError_;
  uint64_t passed_ = 0, failed_ = 0;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The count of 3 is what the tests using this node pass to run() as the number of messages to wait
// for; change them together.
const char* kGenerator = "node GEN\n class=ComOrvGeneratorNode\n count=3\n data=hello\n";

TEST_F(CniTest, RefusalSwitches) {
  // A group switch is placed before the flow, a node switch among the attributes of T. built tells
  // whether apply must succeed: a refused factory or class leaves ComOrvTestNode unknown, while a
  // refused terminal is only logged.
  struct Case {
    const char* name;
    const char* groupSwitch;
    const char* nodeSwitch;
    const char* logged;
    bool built;
  };
  const Case cases[] = {
      {"factory", " test.refuseFactory=yes\n", "", "factory refused rc=1", false},
      {"class", " test.refuseClass=yes\n", "", "class refused rc=1", false},
      {"input terminal", "", " test.refuseInputTerminal=yes\n", "node T input terminal refused rc=1", true},
      {"output terminal", "", " test.refuseOutputTerminal=yes\n", "node T output terminal refused rc=1", true},
  };
  for (const Case& c : cases) {
    reset();
    std::string log = run(std::string("group G\n") + c.groupSwitch + "flow F\n" + kGenerator +
                              "node T\n class=ComOrvTestNode\n" + c.nodeSwitch + "node X\n class=ComOrvThrowNode\n",
                          "F", c.built ? 3 : 0);
    EXPECT_TRUE(contains(log, c.logged)) << c.name << "\n" << log;
    EXPECT_EQ(applied_, c.built) << c.name << " " << applyError_;
    if (!c.built) {
      EXPECT_TRUE(contains(applyError_, "no node class ComOrvTestNode")) << c.name << applyError_;
    }
    // An unconnected "out" propagates to nothing: the throw node behind it never runs.
    if (std::string(c.name) == "output terminal") {
      EXPECT_EQ(passed_, 3u) << c.name;
    }
  }
}

// Calls the interface directly, so no group or plug-in file takes part. Versions 2 and 4 lie on
// either side of the accepted 3, so an older and a newer table are both refused.
TEST_F(CniTest, TableHeaderAndVersionAreChecked) {
  int32_t rc = -1;
  CciFactory* factory = cniCreateNodeFactory(&rc, u"F");
  ASSERT_NE(factory, nullptr);
  struct Case {
    const char* name;
    char id[4];
    int32_t version;
    int32_t rc;
  };
  const Case cases[] = {
      {"good", {'N', 'V', 'F', 'T'}, 3, CCI_SUCCESS},
      {"wrong header", {'N', 'V', 'F', 'X'}, 3, CCI_INV_DATA},
      {"version 2", {'N', 'V', 'F', 'T'}, 2, CCI_INV_DATA},
      {"version 4", {'N', 'V', 'F', 'T'}, 4, CCI_INV_DATA},
  };
  for (const Case& c : cases) {
    // Zeroed apart from the two fields set below, so the result of a case depends on them alone.
    // The good case also shows that a table with nothing else filled in is accepted.
    CNI_VFT table{};
    std::memcpy(table.structId, c.id, 4);
    table.version = c.version;
    cniDefineNodeClass(&rc, factory, u"ComOrvX", &table);
    EXPECT_EQ(rc, c.rc) << c.name;
  }
  // Factory and table are both null, and the code expected is the one for the object: the missing
  // factory is reported, not the missing table.
  cniDefineNodeClass(&rc, nullptr, u"ComOrvX", nullptr);
  EXPECT_EQ(rc, CCI_INV_OBJECT);
}

TEST_F(CniTest, BrokerInformationIntoShortEqualAndLongerBuffers) {
  // The lengths reported are the full ones in each mode, even when the name is cut: a short buffer
  // gets BRK of BRK1 and nothing of G, yet the lengths stay 4,1,1,6. Only the longer buffer has
  // room for a terminator.
  struct Case {
    const char* mode;
    const char* names;
  };
  // Names: BRK1, G, F, QM.ONE (lengths 4, 1, 1, 6).
  const Case cases[] = {
      {"longer", "BRK1/terminated,G/terminated,F/terminated,QM.ONE/terminated"},
      {"equal", "BRK1/open,G/open,F/open,QM.ONE/open"},
      {"short", "BRK/open,/open,/open,QM.ON/open"},
  };
  for (const Case& c : cases) {
    reset();
    std::string log = run(std::string("group G\nflow F\nnode T\n class=ComOrvTestNode\n infoBuffer=") + c.mode + "\n",
                          "F", 0);
    EXPECT_TRUE(contains(log, std::string("brokerInfo ") + c.mode + " rc=0 lengths=4,1,1,6 names=" + c.names))
        << c.mode << "\n" << log;
    EXPECT_FALSE(contains(log, "/overrun")) << c.mode;
  }
}

TEST_F(CniTest, BitStreams) {
  struct Case {
    const char* name;
    const char* nodeSwitch;
    const char* logged;
  };
  // The unwritten and empty cases both report size=0, but the first still has 369 bytes and a
  // pointer. The newline ending the last two texts matters: contains() would otherwise also accept
  // a line that goes on with data.
  const Case cases[] = {
      {"written", "", "message 1 size=369 pointer=set id=MD   data=hello"},
      {"unwritten", " test.unwrittenBitstream=yes\n", "message 1 size=0 written=369 pointer=set id=MD   data=hello"},
      {"short", " test.shortBitstream=100\n", "message 1 size=100 pointer=set id=MD  \n"},
      {"empty", " test.shortBitstream=0\n", "message 1 size=0 written=0 pointer=null\n"},
  };
  for (const Case& c : cases) {
    reset();
    std::string log = run(std::string("group G\nflow F\n") + kGenerator + "node T\n class=ComOrvTestNode\n" +
                              " logMessages=yes\n" + c.nodeSwitch,
                          "F", 3);
    EXPECT_TRUE(contains(log, c.logged)) << c.name << "\n" << log;
    EXPECT_EQ(passed_, 3u) << c.name;
  }
}

TEST_F(CniTest, PropagationThroughThreeNodes) {
  std::string log = run(std::string("group G\nflow F\n additionalInstances=1\n") + kGenerator +
                            "node T1\n class=ComOrvTestNode\nnode C\n class=ComOrvComputeNode\n"
                            "node T2\n class=ComOrvTestNode\n",
                        "F", 3);
  // The additional instance does not multiply the messages: there are three in all, and T1 and T2
  // each see three.
  EXPECT_EQ(passed_, 3u);
  EXPECT_EQ(failed_, 0u);
  EXPECT_TRUE(contains(log, "node T1 seen 3 messages")) << log;
  EXPECT_TRUE(contains(log, "node T2 seen 3 messages")) << log;
  EXPECT_FALSE(contains(log, "exception propagate"));
}

TEST_F(CniTest, ThrowFurtherDownIsRethrownToTheTop) {
  std::string log = run(std::string("group G\nflow F\n") + kGenerator +
                            "node T\n class=ComOrvTestNode\nnode C\n class=ComOrvComputeNode\n"
                            "node X\n class=ComOrvThrowNode\n messageText=bad-message\n",
                        "F", 3);
  // Each of the three messages fails by itself; the first failure does not stop the flow.
  EXPECT_EQ(failed_, 3u);
  // Matched literally, numbers included, so a change to the record's layout or a rename of the
  // source file or function shows up here.
  EXPECT_TRUE(contains(log, "exception propagate=64 record=1136 file@1040=builtin_nodes.cpp "
                            "function@1056=ComOrvThrowNode::evaluate text@1064=bad-message"))
      << log;
  EXPECT_TRUE(contains(log, "flow F: message failed: bad-message")) << log;
}

TEST_F(CniTest, AnyExceptionOfAPluginEndsAtTheFlowTop) {
  // Here the plug-in node raises the exception itself, where the test above has it pass one on
  // from a node behind it.
  std::string log = run(std::string("group G\nflow F\n") + kGenerator + "node T\n class=ComOrvTestNode\n raise=yes\n",
                        "F", 3);
  EXPECT_EQ(failed_, 3u);
  EXPECT_TRUE(contains(log, "message failed: test node T raised")) << log;
}

// A started queue manager QM1 with the queues IN.Q, OUT.Q and FAIL.Q, and a connection to it.
class CniQueueTest : public CniTest {
 protected:
  void SetUp() override {
    CniTest::SetUp();
    vxInstallation_.createAndStart("QM1");
    vx::test::RunResult defined = vxInstallation_.run(
        "runvxsc", {"QM1"}, "DEFINE QLOCAL(IN.Q)\nDEFINE QLOCAL(OUT.Q)\nDEFINE QLOCAL(FAIL.Q)\n");
    ASSERT_EQ(defined.exitCode, 0) << defined.output;
    char name[48];
    vx::setField(name, "QM1");
    VXCONN(name, &hconn_, &cc_, &reason_);
    ASSERT_EQ(cc_, VXCC_OK) << reason_;
  }
  // Disconnects first, and only if a connection was made. The installation is a member, so it
  // outlives both this and the end of the group in the base class.
  void TearDown() override {
    if (hconn_ != 0) VXDISC(&hconn_, &cc_, &reason_);
    CniTest::TearDown();
  }

  void put(const std::string& data) {
    VXOD od = VXOD_DEFAULT;
    vx::setField(od.ObjectName, "IN.Q");
    VXMD md = VXMD_DEFAULT;
    VXPMO pmo = VXPMO_DEFAULT;
    VXPUT1(hconn_, &od, &md, &pmo, static_cast<VXLONG>(data.size()), const_cast<char*>(data.data()), &cc_, &reason_);
    ASSERT_EQ(cc_, VXCC_OK) << reason_;
  }

  // The value starts at -1, so a call that fills in nothing is not mistaken for an empty queue.
  VXLONG depth(const char* queue) {
    VXOD od = VXOD_DEFAULT;
    vx::setField(od.ObjectName, queue);
    VXHOBJ hobj = 0;
    VXOPEN(hconn_, &od, VXOO_INQUIRE, &hobj, &cc_, &reason_);
    VXLONG selector = VXIA_CURRENT_Q_DEPTH, value = -1;
    VXINQ(hconn_, hobj, 1, &selector, 1, &value, 0, nullptr, &cc_, &reason_);
    VXCLOSE(hconn_, &hobj, VXCO_NONE, &cc_, &reason_);
    return value;
  }

  // The lengths of the messages on a queue, taken off it.
  std::multiset<size_t> drain(const char* queue) {
    VXOD od = VXOD_DEFAULT;
    vx::setField(od.ObjectName, queue);
    VXHOBJ hobj = 0;
    VXOPEN(hconn_, &od, VXOO_INPUT_SHARED, &hobj, &cc_, &reason_);
    // A multiset, because instances running side by side may write in any order, while two
    // messages of equal length must still count twice.
    std::multiset<size_t> lengths;
    std::vector<char> buffer(1 << 20);
    for (;;) {
      // Both structures start from their defaults each round, so nothing one get writes into them
      // affects the next.
      VXMD md = VXMD_DEFAULT;
      VXGMO gmo = VXGMO_DEFAULT;
      VXLONG length = 0;
      VXGET(hconn_, hobj, &md, &gmo, static_cast<VXLONG>(buffer.size()), buffer.data(), &length, &cc_, &reason_);
      // Any failed get ends the loop, so a queue that could not be opened gives an empty set.
      if (cc_ == VXCC_FAILED) break;
      lengths.insert(static_cast<size_t>(length));
    }
    VXCLOSE(hconn_, &hobj, VXCO_NONE, &cc_, &reason_);
    return lengths;
  }

  vx::test::Installation vxInstallation_;
  VXHCONN hconn_ = 0;
  VXLONG cc_ = 0, reason_ = 0;
};

TEST_F(CniQueueTest, FailedMessageGoesToTheFailureQueueAndLeavesNoOutput) {
  for (int i = 0; i < 3; ++i) put("data");
  // OUT stands before the throwing node, so each message has been through the output node when it
  // fails. An empty OUT.Q thus shows that the put was undone along with the get.
  std::string log = run(
      "group G\nflow F\nnode IN\n class=ComOrvVXInputNode\n queueName=IN.Q\n failureQueueName=FAIL.Q\n"
      "node OUT\n class=ComOrvVXOutputNode\n queueName=OUT.Q\nnode T\n class=ComOrvTestNode\n"
      "node X\n class=ComOrvThrowNode\n",
      "F", 3, "QM1");
  EXPECT_EQ(failed_, 3u) << log;
  EXPECT_EQ(depth("IN.Q"), 0);
  EXPECT_EQ(depth("OUT.Q"), 0);
  EXPECT_EQ(depth("FAIL.Q"), 3);
}

// Several instances of one flow share its nodes: each reads its messages whole, also
// those longer than the input node's first read.
TEST_F(CniQueueTest, InstancesOfAFlowReadLongAndShortMessagesWhole) {
  std::multiset<size_t> sent;
  // Sizes from 5 to 200000 bytes, long and short mixed so that instances handle both at once;
  // 65536 and 65537 differ by a single byte. Only lengths are compared, not contents.
  for (size_t length : {10u, 70000u, 200000u, 5u, 65536u, 65537u, 300u, 100000u}) {
    put(std::string(length, 'm'));
    sent.insert(length);
  }
  std::string log = run(
      "group G\nflow F\n additionalInstances=3\nnode IN\n class=ComOrvVXInputNode\n queueName=IN.Q\n"
      "node OUT\n class=ComOrvVXOutputNode\n queueName=OUT.Q\n",
      "F", sent.size(), "QM1");
  EXPECT_EQ(passed_, sent.size()) << log;
  EXPECT_EQ(depth("IN.Q"), 0);
  EXPECT_EQ(drain("OUT.Q"), sent);
}

TEST(CciLogTest, EntriesKeepTheirFieldsWithinBounds) {
  std::string entry;
  // The sink refers to the local entry, so it is taken out again at the end of the test.
  setLogSink([&](const std::string& e) { entry = e; });
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"plain", "hello", "|2|unit|42|fn|Src|7|hello|one|two\n"},
      {"separator and newline", "a|b\nc", "|2|unit|42|fn|Src|7|a?b?c|one|two\n"},
      {"long text", std::string(3000, 'x'), "|2|unit|42|fn|Src|7|" + std::string(1024, 'x') + "|one|two\n"},
  };
  for (const Case& c : cases) {
    int32_t rc = -1;
    cciLog(&rc, 2, "unit", 42, "fn", u"Src", 7, c.text.c_str(), "one", "two", nullptr);
    EXPECT_EQ(rc, 0) << c.name;
    // An entry begins with a part that is not checked, so only its tail is compared. Being longer
    // than the expected text also keeps the subtraction below from wrapping around.
    ASSERT_GT(entry.size(), c.expected.size()) << c.name;
    EXPECT_EQ(entry.substr(entry.size() - c.expected.size()), c.expected) << c.name;
  }
  int32_t rc = -1;
  // Null strings become empty fields, and the last null ends the list of inserts, here an empty
  // one. The 11 is the length of the expected tail, newline included.
  cciLog(&rc, 2, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(entry.substr(entry.size() - 11), "|2||0|||0|\n");
  setLogSink(nullptr);
}

}  // namespace
}  // namespace broker
