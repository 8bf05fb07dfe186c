// The configuration agent's middleware wrappers through a real zgtcvxu1 (its
// directory first on the search path) against a stand-in queue manager.
#include <sched.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "vx/names.h"
#include "vx/testing/vx_test_fixture.h"
#include "vx/vxpcf.h"
#include "zgt/agent/agent_vx_log.h"
#include "zgt/agent/pcf_message.h"
#include "zgt/agent/vx_exceptions.h"
#include "zgt/agent/vx_interface.h"
#include "zgt/agent/vx_open_queue.h"
#include "zgt/agent/vx_records.h"
#include "zgt/agent/vx_series_trace.h"

namespace zgt {
namespace {

// Drives the wrapper classes through a live queue manager and checks two things: the codes they
// return and the text that the trace ring prints for the same calls. The fixture creates and
// starts a queue manager for each test and installs the log and the ring before the body runs. A
// body then connects, opens queues through the connected interface, and puts, gets or inquires.
// The interface keeps a list of its open queues, so many checks compare that list, the handles and
// the ring before and after a call.
constexpr const char* kQM = "ZGT.WRAP.QM";
constexpr const char* kLocal = "SYSTEM.DEFAULT.LOCAL.QUEUE";
constexpr const char* kModel = "SYSTEM.DEFAULT.MODEL.QUEUE";

// The process state letter of /proc/PID/stat ('Z' for a zombie); 0 when it is gone.
char processState(pid_t pid) {
  // The state follows the process name, which stands in brackets and may itself hold blanks or
  // brackets, so the search is for the last one. In "7 (zgt) Z 1" it is at index 6 and the state
  // at 6 + 2 = 8.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return 0;
  size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

// The titles of the dumps and the entry lines of a printed ring.
std::string printedRing(const ZGTVXSeriesTrace& ring) {
  // The capture has to exist before the ring prints, since the text is read back from it.
  agf::TraceCapture capture;
  ring.print();
  return capture.text();
}

// Interfaces are locals of the test bodies, so they are destroyed before TearDown runs, and the
// calls they make while closing still find the ring and the logger in place.
class VXInterfaceTest : public ::testing::Test {
 protected:
  // With the signal ignored, a write to a pipe or socket whose reader has gone fails with an error
  // instead of ending the test process; one test below kills the proxy on purpose.
  static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }
  void SetUp() override {
    const char* path = std::getenv("PATH");
    // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
    savedPath_ = path != nullptr ? path : "";
    setenv("PATH", (std::string(ZGTCVXU1_DIR) + ":" + savedPath_).c_str(), 1);
    installation_.createAndStart(kQM);
    Logger = &log_;
    SetCurrentVXSeriesTrace(&ring_);
  }
  void TearDown() override {
    // The two global pointers refer to members of this fixture and must be cleared before those
    // members are destroyed.
    SetCurrentVXSeriesTrace(nullptr);
    Logger = nullptr;
    setenv("PATH", savedPath_.c_str(), 1);
  }

  std::unique_ptr<VXInterface> connected() {
    auto iface = std::make_unique<VXInterface>();
    // A fatal assertion can't be used in a function that returns a value, so after a failed
    // connect the test goes on with an unconnected interface.
    EXPECT_EQ(iface->Connect(kQM), 0);
    return iface;
  }
  // A queue opened through the interface; the interface owns it while it is open.
  VXOpenQueue* open(VXInterface& iface, const char* name, VXLONG options, const char* model = nullptr) {
    // Tests never delete a queue they leave open, because the interface does that; one that they
    // close, or whose reopening fails, is theirs to delete again.
    auto* queue = new VXOpenQueue;
    EXPECT_EQ(queue->VXOpenQ(&iface, name, options, model), 0) << name;
    return queue;
  }
  int32_t put(VXInterface& iface, VXOpenQueue& queue, const std::string& data) {
    // The length comes from the string's size, so no terminating zero is sent and a reader must
    // use the data length.
    VXMessage message(reinterpret_cast<const uint8_t*>(data.data()), static_cast<int32_t>(data.size()));
    VXPutMessageOptions pmo(VXPMO_NO_SYNCPOINT, 0);
    return iface.VXPutQueue(queue, pmo, message);
  }

  vx::test::Installation installation_;
  CMAgentVXLog log_;
  ZGTVXSeriesTrace ring_{50};
  std::string savedPath_;
};

TEST_F(VXInterfaceTest, ConnectsTwiceAndRecordsTheCalls) {
  auto iface = connected();
  EXPECT_NE(iface->ConnectionHandle(), 0);
  EXPECT_STREQ(iface->QueueManagerName(), kQM);
  // The warning appears only in the ring, as RC 1; the caller still gets 0.
  EXPECT_EQ(iface->Connect(kQM), 0);  // already connected: warning 2002
  const std::string printed = printedRing(ring_);
  EXPECT_NE(printed.find("VXSeries VXCONN issued - RC = 0(0), Reason = 0(0)"), std::string::npos) << printed;
  EXPECT_NE(printed.find("VXSeries VXCONN error - RC = 1(1), Reason = 2002(7d2)"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Connection Handle"), std::string::npos);

  VXInterface unknown;
  EXPECT_NE(unknown.Connect("ZGT.NO.SUCH.QM"), 0);
  EXPECT_EQ(unknown.ConnectionHandle(), 0);
  VXInterface defaultManager;
  // The result is ignored, as only the name is of interest here: a null name becomes a field of 48
  // blanks.
  defaultManager.Connect(nullptr);
  EXPECT_EQ(std::string(defaultManager.QueueManagerName()), std::string(48, ' '));
}

TEST_F(VXInterfaceTest, ANameLongerThanAQueueManagerNameConnectsToNothing) {
  // The real manager's name fills all 48 characters. The name asked for has 53, and cutting it to
  // 48 would give exactly the real one, so a wrapper that truncated would connect to the wrong
  // manager instead of failing.
  const std::string real(48, 'P');
  installation_.createAndStart(real);
  VXInterface iface;
  EXPECT_EQ(iface.Connect((real + ".TEST").c_str()), VXRC_Q_MGR_NAME_ERROR);
  EXPECT_EQ(iface.ConnectionHandle(), 0);
  EXPECT_EQ(iface.proxyProcessId(), 0) << "refused before the proxy starts";
}

TEST_F(VXInterfaceTest, OpensPutsGetsAndClosesWithTheirTraceArguments) {
  auto iface = connected();
  VXOpenQueue* out = open(*iface, kLocal, VXOO_OUTPUT);
  VXOpenQueue* in = open(*iface, kLocal, VXOO_INPUT_SHARED | VXOO_INQUIRE);
  EXPECT_EQ(iface->OpenQueues().entries(), 2u);
  // The conversion to text gives the queue's name and the one to long gives its handle, which is 0
  // while the queue is not open.
  EXPECT_STREQ(static_cast<const char*>(*in), kLocal);
  EXPECT_NE(static_cast<long>(*in), 0);

  // A PCF command with a password: the ring shows it masked.
  PCFMessage command(1024, kPCFMaximumSize);
  command.NewParameter(3518, "SECRETPW");
  command.SetMsgType(VXMT_DATAGRAM);  // no reply wanted
  VXPutMessageOptions pmo(VXPMO_NO_SYNCPOINT, 0);
  ASSERT_EQ(iface->VXPutQueue(*out, pmo, command), 0);

  VXMessage message(1024);
  VXGetMessageOptions gmo(VXGMO_NO_SYNCPOINT, 0);
  ASSERT_EQ(iface->VXGetQueue(*in, gmo, message), 0);
  EXPECT_EQ(message.DataLength(), command.DataLength());
  EXPECT_EQ(message.Encoding(), VXENC_NATIVE);

  const size_t before = ring_.entries();
  // The options hold no wait, so the get on the emptied queue returns at once.
  EXPECT_EQ(iface->VXGetQueue(*in, gmo, message), VXRC_NO_MSG_AVAILABLE);
  EXPECT_EQ(ring_.entries(), before);  // an empty queue leaves no entry

  VXLONG selectors[] = {VXIA_CURRENT_Q_DEPTH};
  // Starts at -1 so that the expected 0 proves the inquiry wrote the value.
  VXLONG depth = -1;
  VXException* error = nullptr;
  // One selector, room for one integer and none for characters. Failure would be reported through
  // the exception pointer, which stays null on success.
  iface->QueueInquire(*in, 1, selectors, 1, &depth, 0, nullptr, error);
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(depth, 0);

  // Closing takes the queue off the interface's list and sets its handle to 0, after which the
  // test owns it. The input queue stays open and is left to the interface.
  EXPECT_EQ(iface->VXCloseQueue(*out, 0), 0);
  EXPECT_EQ(static_cast<long>(*out), 0);
  EXPECT_EQ(iface->OpenQueues().entries(), 1u);
  delete out;

  // Printed only after the close, so that the entries of all five kinds of call are in the ring.
  const std::string printed = printedRing(ring_);
  for (const char* title : {"Queue Manager Name", "Object Descriptor", "Queue Name", "Message Descriptor",
                            "Message Contents", "ObjectHandle", "Selector Count 1", "1 Integer Attributes",
                            "VXSeries VXOPEN issued", "VXSeries VXPUT issued", "VXSeries VXGET issued",
                            "VXSeries VXINQ issued", "VXSeries VXCLOSE issued"})
    EXPECT_NE(printed.find(title), std::string::npos) << title;
  EXPECT_EQ(printed.find("SECRETPW"), std::string::npos) << printed;
  // Getting from the empty queue must not have been traced as an error either.
  EXPECT_EQ(printed.find("VXGET error"), std::string::npos);
}

TEST_F(VXInterfaceTest, AModelQueueGivesTheCreatedName) {
  auto iface = connected();
  VXOpenQueue* reply = open(*iface, "ZGT.REPLY.*", VXOO_INPUT_EXCLUSIVE, kModel);
  std::string name = static_cast<const char*>(*reply);
  // A search from the end that may start only at position 0 is a test for the prefix. The longer
  // length checked next shows that the asterisk was replaced by a generated part.
  EXPECT_EQ(name.rfind("ZGT.REPLY.", 0), 0u) << name;
  EXPECT_GT(name.size(), std::strlen("ZGT.REPLY."));
  EXPECT_EQ(name.find(' '), std::string::npos);
  // Opening the generated name a second time and putting to it shows that the name the wrapper
  // reports is the queue's real one.
  EXPECT_EQ(put(*iface, *open(*iface, name.c_str(), VXOO_OUTPUT), "to the created queue"), 0);
  VXMessage message(64);
  VXGetMessageOptions gmo(VXGMO_NO_SYNCPOINT, 0);
  ASSERT_EQ(iface->VXGetQueue(*reply, gmo, message), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(message.Address()), message.DataLength()), "to the created queue");
}

TEST_F(VXInterfaceTest, AlternateUsersByTheQueueManagersAuthority) {
  auto iface = connected();
  const std::string owner = vx::currentUserName();
  auto* queue = new VXOpenQueue;
  EXPECT_EQ(queue->VXOpenQ(iface.get(), kLocal, VXOO_INQUIRE, nullptr, nullptr, owner.c_str()), 0);
  // The caller passed only the inquire option; naming a user made the wrapper add this one.
  EXPECT_EQ(queue->GetOpenOptions() & VXOO_ALTERNATE_USER_AUTHORITY, VXOO_ALTERNATE_USER_AUTHORITY);
  EXPECT_EQ(queue->UseAlternateUserId(owner.c_str()), 0);
  // Capturing starts here so that the text comes from the refused switch alone.
  agf::TraceCapture capture;
  // A refusal does not fall back to the former user: the queue ends up closed, with handle 0, and
  // off the list. The reason is logged in hexadecimal, 0X7F3 being 2035.
  EXPECT_EQ(queue->UseAlternateUserId("nobodyatall"), VXRC_NOT_AUTHORIZED);
  EXPECT_EQ(queue->ReasonCode(), VXRC_NOT_AUTHORIZED);
  EXPECT_EQ(static_cast<long>(*queue), 0);
  EXPECT_EQ(iface->OpenQueues().entries(), 0u);
  EXPECT_TRUE(capture.contains("ZGTRCA021E VX API Error. Operation = VXOPEN CC = 0X2 RC = 0X7F3")) << capture.text();
  delete queue;  // not open: no longer the interface's
}

TEST_F(VXInterfaceTest, TruncatedMessagesAreGotAgainInTwiceTheRoomUpToTheLargestTheProxyAccepts) {
  auto iface = connected();
  VXOpenQueue* out = open(*iface, kLocal, VXOO_OUTPUT);
  VXOpenQueue* in = open(*iface, kLocal, VXOO_INPUT_SHARED);
  struct Case {
    size_t length;
    int32_t result;
    int32_t buffer;
  } cases[] = {{3000, 0, 6000}, {300000, 0, kVXGetMaxBuffer}, {kVXGetMaxBuffer, 0, kVXGetMaxBuffer}};
  for (const Case& c : cases) {
    ASSERT_EQ(put(*iface, *out, std::string(c.length, 'm')), 0);
    // Created anew for each case, because the get leaves the buffer enlarged and the next case
    // must again start at 1024.
    VXMessage message(1024);
    VXGetMessageOptions gmo(VXGMO_NO_SYNCPOINT, 0);
    EXPECT_EQ(iface->VXGetQueue(*in, gmo, message), c.result) << c.length;
    EXPECT_EQ(message.BufferLength(), c.buffer) << c.length;
    if (c.result == 0) {
      EXPECT_EQ(message.DataLength(), static_cast<int32_t>(c.length));
    }
  }
}

TEST_F(VXInterfaceTest, ClosingAQueueNeverOpenedGives103AndLeavesTheListAlone) {
  auto iface = connected();
  open(*iface, kLocal, VXOO_OUTPUT);
  VXOpenQueue never;
  EXPECT_EQ(iface->VXCloseQueue(never, 0), kVXQueueNotOpen);
  // The one entry is the queue opened above; the failed close must not remove it.
  EXPECT_EQ(iface->OpenQueues().entries(), 1u);
  VXMessage message(16);
  VXGetMessageOptions gmo(0, 0);
  EXPECT_EQ(iface->VXGetQueue(never, gmo, message), kVXQueueNotOpen);

  // Closed queues keep their names: equal by name, unlike open ones (by handle).
  VXOpenQueue first, second, other;
  // These queues live on the stack while the interface owns what is open, so they must be closed
  // before the test ends.
  first.VXOpenQ(iface.get(), kLocal, VXOO_OUTPUT);
  second.VXOpenQ(iface.get(), kLocal, VXOO_OUTPUT);
  other.VXOpenQ(iface.get(), "SYSTEM.ADMIN.COMMAND.QUEUE", VXOO_OUTPUT);
  // Both have the same name but different handles.
  EXPECT_FALSE(first == second);
  for (VXOpenQueue* q : {&first, &second, &other}) EXPECT_EQ(iface->VXCloseQueue(*q, 0), 0);
  EXPECT_TRUE(first == second);
  EXPECT_FALSE(first == other);
  EXPECT_EQ(iface->OpenQueues().entries(), 1u);
}

TEST_F(VXInterfaceTest, TheQueueManagerObjectIsOpenedOnce) {
  auto iface = connected();
  VXLONG selectors[] = {VXCA_Q_MGR_NAME};
  // Has no room for a terminating zero when the name is 48 long, so it is read with its size.
  char name[48];
  VXException* error = nullptr;
  iface->ManagerInquire(1, selectors, 0, nullptr, sizeof name, name, error);
  ASSERT_EQ(error, nullptr);
  EXPECT_EQ(vx::fieldText(name, sizeof name), kQM);
  const VXHOBJ handle = iface->ManagerHandle();
  EXPECT_NE(handle, 0);
  const size_t entries = ring_.entries();
  iface->ManagerInquire(1, selectors, 0, nullptr, sizeof name, name, error);
  ASSERT_EQ(error, nullptr);
  EXPECT_EQ(iface->ManagerHandle(), handle);
  // A second open of the manager object would have added another entry.
  EXPECT_EQ(ring_.entries(), entries + 1);  // the inquiry alone
  EXPECT_NE(printedRing(ring_).find("Character buffer length 48"), std::string::npos);
}

TEST_F(VXInterfaceTest, DestroyingTheInterfaceClosesEverythingAndReapsTheProxy) {
  auto iface = connected();
  open(*iface, kLocal, VXOO_OUTPUT);
  open(*iface, kLocal, VXOO_INPUT_SHARED);
  VXLONG selectors[] = {VXIA_COMMAND_LEVEL};
  VXLONG level = 0;
  VXException* error = nullptr;
  iface->ManagerInquire(1, selectors, 1, &level, 0, nullptr, error);
  ASSERT_EQ(error, nullptr);
  // Read now, since the interface can't be asked once it is destroyed.
  const pid_t proxy = iface->proxyProcessId();
  ASSERT_GT(proxy, 0);
  // Emptied so that the ring holds only the calls made by the destructor.
  ring_.clearAndDestroy();
  iface.reset();
  EXPECT_EQ(processState(proxy), 0);  // reaped, not a zombie
  const std::string printed = printedRing(ring_);
  size_t closes = 0;
  for (size_t at = printed.find("VXSeries VXCLOSE issued"); at != std::string::npos;
       at = printed.find("VXSeries VXCLOSE issued", at + 1))
    ++closes;
  // Two queues and the manager object, which the inquiry above opened.
  EXPECT_EQ(closes, 3u) << printed;
  EXPECT_NE(printed.find("VXSeries VXDISC issued"), std::string::npos) << printed;
}

TEST_F(VXInterfaceTest, AKilledProxyGives2009) {
  auto iface = connected();
  VXOpenQueue* out = open(*iface, kLocal, VXOO_OUTPUT);
  VXOpenQueue* in = open(*iface, kLocal, VXOO_INPUT_SHARED);
  const pid_t proxy = iface->proxyProcessId();
  ASSERT_EQ(kill(proxy, SIGKILL), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (processState(proxy) != 'Z' && std::chrono::steady_clock::now() < deadline) sched_yield();
  // The signal takes effect in its own time, so the calls wait until the proxy is seen dead. It
  // stays a zombie because its parent, this process, has not yet reaped it.
  ASSERT_EQ(processState(proxy), 'Z');
  VXMessage message(64);
  VXGetMessageOptions gmo(VXGMO_NO_SYNCPOINT, 0);
  EXPECT_EQ(iface->VXGetQueue(*in, gmo, message), VXRC_CONNECTION_BROKEN);
  EXPECT_EQ(put(*iface, *out, "x"), VXRC_CONNECTION_BROKEN);
}

TEST_F(VXInterfaceTest, ABrokenQueueManagerConnectionGives2009) {
  auto iface = connected();
  VXOpenQueue* out = open(*iface, kLocal, VXOO_OUTPUT);
  // Unlike the killed proxy above, here the queue manager is switched to break the connection, and
  // the caller gets the same reason.
  ASSERT_EQ(installation_.run("vxtestsw", {"-m", kQM, "broken", "on"}).exitCode, 0);
  EXPECT_EQ(put(*iface, *out, "x"), VXRC_CONNECTION_BROKEN);
  // Switched back before the interface is destroyed at the end of the test.
  ASSERT_EQ(installation_.run("vxtestsw", {"-m", kQM, "broken", "off"}).exitCode, 0);
}

// An inquiry through the command server, answered in the other byte order,
// read back through the codec.
TEST_F(VXInterfaceTest, APCFInquiryRoundTripsThroughTheCommandServer) {
  ASSERT_EQ(installation_.run("strvxcsv", {kQM}).exitCode, 0);
  ASSERT_EQ(installation_.run("vxtestsw", {"-m", kQM, "csvbyteorder", "on"}).exitCode, 0);
  auto iface = connected();
  // Opened before the command is built, because the command must carry the generated name as its
  // reply queue.
  VXOpenQueue* reply = open(*iface, "ZGT.CMD.REPLY.*", VXOO_INPUT_EXCLUSIVE, kModel);
  VXOpenQueue* commands = open(*iface, "SYSTEM.ADMIN.COMMAND.QUEUE", VXOO_OUTPUT);

  PCFMessage command(1024, kPCFMaximumSize);
  command.SetCommand(VXCMD_INQUIRE_Q);
  command.NewParameter(VXCA_Q_NAME, kLocal);
  command.SetReplyToQ(static_cast<const char*>(*reply));
  VXPutMessageOptions pmo(VXPMO_NO_SYNCPOINT, 0);
  ASSERT_EQ(iface->VXPutQueue(*commands, pmo, command), 0);

  VXMessage received(64);  // too small: the get grows it
  VXGetMessageOptions gmo(VXGMO_NO_SYNCPOINT | VXGMO_WAIT, 1000);
  int32_t result = VXRC_NO_MSG_AVAILABLE;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // A get that ends without a message is repeated, so a slow command server fails the test only
  // after 30 seconds.
  while (result == VXRC_NO_MSG_AVAILABLE && std::chrono::steady_clock::now() < deadline)
    result = iface->VXGetQueue(*reply, gmo, received);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(received.Encoding(), VXENC_NORMAL);

  PCFMessage response(16, kPCFMaximumSize);
  // Loading the message converts it: it arrived in the other encoding, and the response reports
  // the native one.
  response << received;
  EXPECT_EQ(response.Encoding(), VXENC_NATIVE);
  EXPECT_EQ(response.Type(), VXCFT_RESPONSE);
  EXPECT_EQ(response.Command(), VXCMD_INQUIRE_Q);
  EXPECT_EQ(response.CompCode(), VXCC_OK);
  // Room for 48 characters and the terminating zero.
  char name[49];
  EXPECT_STREQ(response.ResourceName(name, sizeof name), kLocal);
  PCFMessageIterator it(&response);
  VXLONG walked = 0;
  for (; !it.IsNull(); ++it) ++walked;
  // Walking the structures must reach as many as the header announces, which would fail if a
  // length were read in the wrong byte order.
  EXPECT_EQ(walked, response.NumberParameters());
  PCFMessageIterator depth(&response);
  // Returns 1 when the structure is found and leaves the iterator on it, so the value can be read
  // from there.
  ASSERT_EQ(response.FindStruc(VXCFT_INTEGER, VXIA_CURRENT_Q_DEPTH, &depth), 1);
  EXPECT_EQ(depth.Value(), 0);
}

}  // namespace
}  // namespace zgt
