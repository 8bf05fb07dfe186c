// The translator's PCF commands for a local queue (create, change, delete)
// sent through the configuration agent's wrappers and a real zgtcvxu1 to a
// stand-in queue manager's command server; the inquiry replies are read back
// into attribute sets.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "vx/testing/vx_test_fixture.h"
#include "vx/vxpcf.h"
#include "zgt/agent/agent_vx_log.h"
#include "zgt/agent/pcf_message.h"
#include "zgt/agent/vx_interface.h"
#include "zgt/agent/vx_open_queue.h"
#include "zgt/agent/vx_records.h"
#include "zgt/agent/vx_translate.h"

namespace zgt {
namespace {

constexpr const char* kQM = "ZGT.XLATE.QM";
constexpr const char* kModel = "SYSTEM.DEFAULT.MODEL.QUEUE";
constexpr const char* kQueue = "ZGT.XLATE.Q1";
// Comparing the whole pair checks the reason as well as the completion code, so a warning or a
// failure never passes for success.
const std::pair<VXLONG, VXLONG> kDone{VXCC_OK, VXRC_NONE};

class TranslatorAgainstCommandServer : public ::testing::Test {
 protected:
  // Writing to a pipe or socket whose reader has gone raises SIGPIPE, which by default ends the
  // process. Ignored, the write returns an error that the test can report.
  static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }
  void SetUp() override {
    const char* path = std::getenv("PATH");
    // Copied before setenv runs, because changing the variable can invalidate the pointer getenv
    // returned.
    savedPath_ = path != nullptr ? path : "";
    setenv("PATH", (std::string(ZGTCVXU1_DIR) + ":" + savedPath_).c_str(), 1);
    installation_.createAndStart(kQM);
    ASSERT_EQ(installation_.run("strvxcsv", {kQM}).exitCode, 0);
    Logger = &log_;
    iface_ = std::make_unique<VXInterface>();
    ASSERT_EQ(iface_->Connect(kQM), 0);
    // The name ends in an asterisk and a model queue is given, so the full name is known only once
    // the queue is open. exchange() therefore takes the reply name from the queue object, not from
    // this text.
    reply_ = open("ZGT.XLATE.REPLY.*", VXOO_INPUT_EXCLUSIVE, kModel);
    commands_ = open("SYSTEM.ADMIN.COMMAND.QUEUE", VXOO_OUTPUT);
  }
  void TearDown() override {
    // Goes first, while Logger still points at log_, so anything logged during the shutdown has a
    // live target.
    iface_.reset();  // closes the queues and ends the proxy
    Logger = nullptr;
    setenv("PATH", savedPath_.c_str(), 1);
  }

  // A failed open is recorded as a test failure, but the queue object is still returned.
  VXOpenQueue* open(const char* name, VXLONG options, const char* model = nullptr) {
    auto* queue = new VXOpenQueue;
    EXPECT_EQ(queue->VXOpenQ(iface_.get(), name, options, model), 0) << name;
    return queue;
  }

  // Sends the command and returns the first reply.
  std::unique_ptr<PCFMessage> exchange(PCFMessage& command) {
    command.SetReplyToQ(static_cast<const char*>(*reply_));
    // Outside syncpoint the command is visible as soon as it is put. Inside a unit of work the
    // server could not see it before a commit, and the wait below would run out.
    VXPutMessageOptions pmo(VXPMO_NO_SYNCPOINT, 0);
    EXPECT_EQ(iface_->VXPutQueue(*commands_, pmo, command), 0);
    VXMessage received(1024);
    VXGetMessageOptions gmo(VXGMO_NO_SYNCPOINT | VXGMO_WAIT, 1000);
    int32_t result = VXRC_NO_MSG_AVAILABLE;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Each get waits up to 1000 ms, so a slow server gets about 30 tries. Any result other than
    // "no message" ends the loop at once, and the check below reports it.
    while (result == VXRC_NO_MSG_AVAILABLE && std::chrono::steady_clock::now() < deadline)
      result = iface_->VXGetQueue(*reply_, gmo, received);
    EXPECT_EQ(result, 0);
    auto response = std::make_unique<PCFMessage>(16, kPCFMaximumSize);
    *response << received;
    return response;
  }

  // Builds the command for the set and returns the reply's completion and reason.
  std::pair<VXLONG, VXLONG> update(long updateType, const CMAttributeSet& set) {
    PCFMessage command(1024, kPCFMaximumSize);
    translator_.CMAttributeSetToPCF(CMResourceType(0, 5), kQueue, updateType, set, &command);
    auto reply = exchange(command);
    return {reply->CompCode(), reply->Reason()};
  }

  // The queue's attributes as the inquiry reply gives them, or an empty set
  // when the queue is unknown.
  std::unique_ptr<CMAttributeSet> inquire() {
    PCFMessage command(1024, kPCFMaximumSize);
    command.SetCommand(VXCMD_INQUIRE_Q);
    command.NewParameter(VXCA_Q_NAME, kQueue);
    auto reply = exchange(command);
    auto set = std::make_unique<CMAttributeSet>();
    // Any completion code but VXCC_OK leaves the set empty, not just an unknown queue.
    if (reply->CompCode() == VXCC_OK) translator_.PCFToCMAttributeSet(CMResourceType(0, 5), *set, reply.get());
    return set;
  }

  // A missing attribute reads as "<absent>", which a failed comparison shows apart from an empty
  // value.
  static std::string value(const CMAttributeSet& set, int id) {
    const CMAttribute* attr = set.findAttrKey(static_cast<short>(id), 1);
    if (attr == nullptr) return "<absent>";
    RWCString text;
    attr->getValue(text, 0);
    return text.data();
  }

  static void add(CMAttributeSet& set, int id, const char* text) {
    auto* attr = new CMAttribute(static_cast<short>(id), 0);
    attr->setValue(text);
    set.insert(attr);
  }

  // Declared first, so destroyed last, after the log and the interface.
  vx::test::Installation installation_;
  CMAgentVXLog log_;
  std::unique_ptr<VXInterface> iface_;
  VXOpenQueue* reply_ = nullptr;
  VXOpenQueue* commands_ = nullptr;
  CMVXTranslate translator_;
  std::string savedPath_;
};

// The steps build on each other: the change needs the created queue, and the delete needs it still
// there.
TEST_F(TranslatorAgainstCommandServer, CreatesChangesAndDeletesALocalQueue) {
  CMAttributeSet definition;
  add(definition, 15, "5000");
  add(definition, 2013, "it's the payroll queue");
  add(definition, 5, "1");
  add(definition, 24, "1");
  add(definition, 9, "1");
  add(definition, 22, "3");
  add(definition, 2019, "ZGT.BACKOUT");
  add(definition, 28, "2");
  add(definition, 12, "0");
  // One more than 16 bits can hold: cut to 16 bits it would read back as 0.
  add(definition, 13, "65536");
  EXPECT_EQ(update(1, definition), kDone);

  auto defined = inquire();
  // Not in the definition: the name reaches the command through the kQueue argument in update().
  EXPECT_EQ(value(*defined, 2016), kQueue);
  EXPECT_EQ(value(*defined, 15), "5000");
  EXPECT_EQ(value(*defined, 2013), "it's the payroll queue");
  EXPECT_EQ(value(*defined, 5), "1");
  EXPECT_EQ(value(*defined, 24), "1");
  EXPECT_EQ(value(*defined, 9), "1");
  EXPECT_EQ(value(*defined, 22), "3");
  EXPECT_EQ(value(*defined, 2019), "ZGT.BACKOUT");
  EXPECT_EQ(value(*defined, 28), "2");
  EXPECT_EQ(value(*defined, 13), "65536");

  CMAttributeSet change;
  add(change, 15, "6000");
  add(change, 24, "0");
  EXPECT_EQ(update(2, change), kDone);
  auto changed = inquire();
  EXPECT_EQ(value(*changed, 15), "6000");
  EXPECT_EQ(value(*changed, 24), "0");
  // The change named only 15 and 24, so this value must survive from the create.
  EXPECT_EQ(value(*changed, 2019), "ZGT.BACKOUT");

  CMAttributeSet purge;
  EXPECT_EQ(update(3, purge), kDone);
  EXPECT_EQ(inquire()->entries(), 0u);
}

}  // namespace
}  // namespace zgt
