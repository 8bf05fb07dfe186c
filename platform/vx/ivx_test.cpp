// The class interface against a stand-in queue manager.
#include "vx/ivx.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "vx/testing/vx_test_fixture.h"

namespace {

constexpr const char* kQM = "IVX.QM";

class Ivx : public ::testing::Test {
 protected:
  // Runs once for the suite, so the TEST_F cases share one queue manager and its two queues. What
  // one case leaves on a queue is there for the next: the waiting case puts "ping" on IVX.ONE and
  // does not take it off, while the put-and-get case counts on finding IVX.ONE empty.
  static void SetUpTestSuite() {
    installation_ = new vx::test::Installation;
    installation_->createAndStart(kQM);
    vx::test::RunResult r = installation_->run("runvxsc", {kQM}, "DEFINE QLOCAL(IVX.ONE)\nDEFINE QLOCAL(IVX.TWO)\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  static void TearDownTestSuite() {
    delete installation_;
    installation_ = nullptr;
  }
  static vx::test::Installation* installation_;
};
vx::test::Installation* Ivx::installation_ = nullptr;

TEST(IvxValues, TextsBinariesAndTheMessageBuffer) {
  // Eight bytes with no room for a NUL: copyOut pads the text with blanks, so the check builds its
  // string with an explicit length.
  char field[8];
  IvxStr("xml").copyOut(field, sizeof field);
  EXPECT_EQ(std::string(field, 8), "xml     ");
  EXPECT_TRUE(IvxStr("a") == "a");
  IvxMsg m;
  EXPECT_EQ(m.bufferPointer(), nullptr);
  EXPECT_TRUE(m.write(3, "abc"));
  EXPECT_TRUE(m.write(2, "de"));  // appends
  EXPECT_EQ(std::string(m.bufferPointer(), m.messageLength()), "abcde");
  // The two writes moved the offset to 5, equal to the message length, so nothing lies beyond it.
  // Setting it back to 1 leaves 5 - 1 = 4 bytes, "bcde".
  EXPECT_EQ(m.dataLength(), 0u) << "the data offset follows the writes";
  EXPECT_TRUE(m.setDataOffset(1));
  EXPECT_EQ(std::string(m.dataPointer(), m.dataLength()), "bcde");
  EXPECT_FALSE(m.setMessageLength(m.bufferLength() + 1));
  // The limit of 16 refuses a buffer of 17 bytes. Shrinking to 2 is allowed and cuts the message
  // with it, from 5 bytes to 2.
  m.setMaximumBufferLength(16);
  EXPECT_FALSE(m.resizeBuffer(17));
  EXPECT_TRUE(m.resizeBuffer(2));
  EXPECT_EQ(m.messageLength(), 2u);
  m.clearMessage();
  EXPECT_EQ(m.messageLength(), 0u);
  m.setFormat("xml");
  EXPECT_TRUE(m.formatIs("xml"));
  EXPECT_TRUE(m.formatIs("xml     "));
  EXPECT_FALSE(m.formatIs("xmlx"));
  VXBYTE id[24];
  // Filled with nines first, so that the zeros found below can come only from the null call.
  std::memset(id, 9, sizeof id);
  m.setMessageId(id);
  m.setMessageId(nullptr);
  EXPECT_TRUE(m.messageId() == IvxBin(std::string(24, '\0').data(), 24)) << "a null id resets to none";
  EXPECT_EQ(m.encoding(), VXENC_NATIVE);
}

TEST_F(Ivx, PutAndGetGrowTheBufferAndGiveTheIds) {
  IvxMgr manager(kQM);
  ASSERT_TRUE(manager.connect()) << manager.reasonCode();
  EXPECT_TRUE(manager.connectionStatus());
  IvxQue out("IVX.ONE");
  out.setConnectionReference(manager);
  out.setOpenOptions(VXOO_OUTPUT);
  ASSERT_TRUE(out.open()) << out.reasonCode();
  IvxMsg sent;
  std::string big(10000, 'q');
  sent.write(big.size(), big.data());
  sent.setFormat("VXSTR");
  ASSERT_TRUE(out.put(sent));
  EXPECT_FALSE(sent.messageId() == IvxBin(std::string(24, '\0').data(), 24)) << "the put gave a new id";

  IvxQue in("IVX.ONE");
  in.setConnectionReference(manager);
  in.setOpenOptions(VXOO_INPUT_EXCLUSIVE);
  ASSERT_TRUE(in.open());
  IvxMsg got;
  ASSERT_TRUE(in.get(got)) << in.reasonCode();
  EXPECT_EQ(got.messageLength(), big.size());
  EXPECT_TRUE(got.formatIs("VXSTR"));
  EXPECT_TRUE(got.messageId() == sent.messageId());
  EXPECT_FALSE(got.putDate().text().empty());
  IvxGmo3 noWait;
  // The one message was taken by the get above, so the queue is empty and this get must come back
  // with a reason instead of waiting.
  EXPECT_FALSE(in.get(got, noWait));
  EXPECT_EQ(in.reasonCode(), VXRC_NO_MSG_AVAILABLE);
  EXPECT_TRUE(in.close());
  EXPECT_TRUE(manager.disconnect());
  EXPECT_FALSE(manager.connectionStatus());
}

TEST_F(Ivx, AModelOpenGivesTheDynamicName) {
  IvxMgr manager(kQM);
  ASSERT_TRUE(manager.connect());
  IvxQue model("SYSTEM.DEFAULT.MODEL.QUEUE");
  model.setConnectionReference(manager);
  model.setDynamicQueueName("IVX.DYN.*");
  model.setOpenOptions(VXOO_INPUT_EXCLUSIVE);
  ASSERT_TRUE(model.open()) << model.reasonCode();
  std::string name = model.name().text();
  // rfind with position 0 looks at the start alone, which makes this a prefix test. After the open
  // the object bears the name of the queue that was made, with the asterisk replaced.
  EXPECT_EQ(name.rfind("IVX.DYN.", 0), 0u) << name;
  EXPECT_NE(name, "IVX.DYN.*");
  IvxQue unknown("NO.SUCH.QUEUE");
  unknown.setConnectionReference(manager);
  unknown.setOpenOptions(VXOO_OUTPUT);
  EXPECT_FALSE(unknown.open());
  EXPECT_EQ(unknown.completionCode(), VXCC_FAILED);
  EXPECT_EQ(unknown.reasonCode(), VXRC_UNKNOWN_OBJECT_NAME);
}

TEST_F(Ivx, AlternateUsers) {
  IvxMgr manager(kQM);
  ASSERT_TRUE(manager.connect());
  IvxQue q("IVX.TWO");
  q.setConnectionReference(manager);
  EXPECT_FALSE(q.setAlternateUserId("thirteenchars")) << "more than 12 characters";
  EXPECT_TRUE(q.setAlternateUserId("nobody"));
  // With this option the open is checked against the alternate user: the same call fails for
  // "nobody" and succeeds for "root".
  q.setOpenOptions(VXOO_OUTPUT | VXOO_ALTERNATE_USER_AUTHORITY);
  EXPECT_FALSE(q.open());
  EXPECT_EQ(q.reasonCode(), VXRC_NOT_AUTHORIZED);
  EXPECT_TRUE(q.setAlternateUserId("root"));
  EXPECT_TRUE(q.open()) << q.reasonCode();
  EXPECT_FALSE(q.setAlternateUserId("other")) << "refused while open";
}

TEST_F(Ivx, AGetWaitingOnOneConnectionDoesNotHoldAnother) {
  // The waiting get runs on a thread with its own connection.
  std::promise<void> opened;
  auto waiting = std::async(std::launch::async, [&] {
    IvxMgr manager(kQM);
    manager.connect();
    IvxQue in("IVX.TWO");
    in.setConnectionReference(manager);
    in.setOpenOptions(VXOO_INPUT_SHARED);
    in.open();
    // Tells the main thread that the open has returned; the get starts after it, so the main
    // thread may run on before the wait has begun.
    opened.set_value();
    IvxGmo3 wait;
    wait.setOptions(VXGMO_WAIT);
    wait.setWaitInterval(VXWI_UNLIMITED);
    IvxMsg got;
    return in.get(got, wait) ? std::string(got.bufferPointer(), got.messageLength()) : std::string("failed");
  });
  opened.get_future().wait();
  IvxMgr other(kQM);
  ASSERT_TRUE(other.connect());
  IvxQue one("IVX.ONE");
  one.setConnectionReference(other);
  one.setOpenOptions(VXOO_OUTPUT);
  ASSERT_TRUE(one.open());
  IvxMsg m;
  m.write(4, "ping");
  EXPECT_TRUE(one.put(m)) << "a put on another connection while the get waits";
  // A wait of zero seconds only polls. A timeout shows that the put on IVX.ONE did not end the get
  // on IVX.TWO.
  EXPECT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  IvxQue two("IVX.TWO");
  two.setConnectionReference(other);
  two.setOpenOptions(VXOO_OUTPUT);
  ASSERT_TRUE(two.open());
  EXPECT_TRUE(two.put(m));
  EXPECT_EQ(waiting.get(), "ping");
}

}  // namespace
