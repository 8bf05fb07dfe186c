// End to end: zgtagent configures queue managers of another simulated host
// (a second installation root) through a local queue manager, linked both ways
// by sender channels: connects in PCF and in command text, the remote's
// platform and level, reads from PCF and from text replies, the "DISPLAY
// GROUP" follow-up, 726, and 706 for everything waiting when the local queue
// manager ends.
#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zgtagent_remote_link.h"
#include "zgtagent_request_fixture.h"
#include "vx/testing/vx_test_fixture.h"

namespace {

using agftest::Outcome;
using agftest::Row;
using zgttest::attribute;
using zgttest::Collected;
using zgttest::element;
using zgttest::kPatience;
using vx::test::Installation;

// Checks that the agent can manage queue managers it has no direct connection to, by sending its
// requests through a local one. Each test builds the remote managers and their channels first,
// starts the agent, connects the local manager and then the remote ones through it. Requests are
// submitted under a number and collected by the same number and system, which gives result rows,
// failure rows and a trailer. What the agent logged is checked only after it has stopped.
constexpr const char* kLocal = "QMLOCAL";
// The object types that the tests name in the elements of a request.
constexpr int kQueueManager = 4096, kQueue = 4097, kLocalQueue = 4101;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The two installation roots play two hosts. The queue managers, and any switches a connect should
// see, must be in place before the agent is started and told to connect.
class ZgtAgentRemoteEndToEnd : public zgttest::ZgtAgentRequestTest {
 protected:
  void SetUp() override {
    ZgtAgentRequestTest::SetUp();
    connectsThrough();
    // Points into the private root, and must be set before the agent starts, since it inherits the
    // environment.
    setenv("ZGT_VX_LOG_NAME", (local_.root() + "/RZGTVXLG").c_str(), 1);
    local_.createAndStart(kLocal);
    run(local_, "strvxcsv", {kLocal});
  }
  void TearDown() override {
    ZgtAgentRequestTest::TearDown();
    unsetenv("ZGT_VX_LOG_NAME");
  }
  static void run(Installation& root, const std::string& program, const std::vector<std::string>& args,
                  const std::string& input = "") {
    // A failed assertion here leaves only this function, so the calling test goes on with its next
    // step.
    const vx::test::RunResult r = root.run(program, args, input);
    ASSERT_EQ(r.exitCode, 0) << program << "\n" << input << r.output;
  }
  // A remote queue manager with its command server, linked both ways with the local one.
  void makeRemote(const std::string& name) {
    // The target has to exist before it is linked, because linking reads its port and key files.
    // For QMPCF, the channel TO.QMPCF carries commands from QMLOCAL, and BACK.QMPCF brings the
    // replies home.
    remote_.createAndStart(name);
    run(remote_, "strvxcsv", {name});
    link(local_, kLocal, "TO." + name, remote_, name);
    link(remote_, name, "BACK." + name, local_, kLocal);
  }
  static void link(Installation& from, const std::string& fromQMgr, const std::string& channel, Installation& to,
                   const std::string& toQMgr) {
    ASSERT_TRUE(zgttest::linkQueueManagers(from, fromQMgr, channel, to, toQMgr));
  }
  std::string command(int type, const std::string& system, const std::string& through = "",
                      const std::string& attributes = "") {
    // Optional terms are left out when empty. For system QMPCF, type 2, through QMLOCAL, the terms
    // are MGSYS=QMPCF, CMDTYPE=2 and THRUMGSYS=QMLOCAL.
    std::vector<std::string> terms = {"MGSYS=" + system, "CMDTYPE=" + std::to_string(type)};
    if (!through.empty()) terms.push_back("THRUMGSYS=" + through);
    if (!attributes.empty()) terms.push_back("ATTRBLOB=" + attributes);
    const auto rows = sample("ZGTSRCA", terms);
    // A command is answered by exactly one row; anything else gives a text that equals no return
    // code, so the comparison in the test fails and shows it.
    return rows.size() == 1 ? rows[0].at("rc") : "no row";
  }

  Installation local_;
  Installation remote_{Installation::Role::Remote};
};

TEST_F(ZgtAgentRemoteEndToEnd, PCFAndCommandTextThroughTheLocalQueueManager) {
  makeRemote("QMPCF");
  makeRemote("QMTEXT");
  run(remote_, "runvxsc", {"QMPCF"}, "DEFINE QLOCAL(FAR.ONE)\nDEFINE QLOCAL(FAR.TWO)\n");
  // Values a user may set whose brackets do not pair read back whole from the text reply.
  run(remote_, "runvxsc", {"QMTEXT"}, "DEFINE QLOCAL(TXT.ONE) TRIGDATA('a(b')\nDEFINE QLOCAL(TXT.TWO) TRIGDATA('x) y')\n");
  start();
  // The local manager comes first, as the two connects below go through it.
  ASSERT_EQ(command(2, kLocal), "0");
  ASSERT_EQ(command(2, "QMPCF", kLocal), "0");
  // Differs from the connect above only in the added attribute; replies from this manager are read
  // from command text.
  ASSERT_EQ(command(2, "QMTEXT", kLocal, attribute(3833, "1")), "0");

  ASSERT_EQ(submit(61, "QMPCF", element("FAR.*", kQueue, 1)), "0");
  const Collected pcf = collect(61, "QMPCF");
  EXPECT_EQ(pcf.trailer, "224");
  EXPECT_EQ(pcf.results.size(), 2u);
  EXPECT_TRUE(pcf.failures.empty());

  ASSERT_EQ(submit(62, "QMTEXT",
                   element("TXT.*", kLocalQueue, 1, "3570;;1;;1;;1;;") + element("NONE.*", kLocalQueue, 2)),
            "0");
  const Collected text = collect(62, "QMTEXT");
  // The trailer is the same as for the request without failures, so a failed element shows only in
  // its own row.
  EXPECT_EQ(text.trailer, "224");
  // Fatal, because the checks below index both rows.
  ASSERT_EQ(text.results.size(), 2u) << "rows from the object messages";
  // The order of the rows is not fixed, so either may hold the first queue.
  EXPECT_TRUE(contains(text.results[0], attribute(2016, "TXT.ONE")) ||
              contains(text.results[1], attribute(2016, "TXT.ONE")));
  EXPECT_TRUE(contains(text.results[0] + text.results[1], attribute(2023, "a(b"))) << text.results[0];
  EXPECT_TRUE(contains(text.results[0] + text.results[1], attribute(2023, "x) y"))) << text.results[1];
  ASSERT_EQ(text.failures.size(), 1u);
  EXPECT_EQ(text.failures[0].at("rc"), "2");
  // A pattern that matches nothing is answered by a failure row with this reason, not by silence.
  EXPECT_EQ(text.failures[0].at("reason"), "2085");

  EXPECT_EQ(command(4, "QMPCF"), "726") << "reached through another";
  const Outcome agent = stop();
  EXPECT_TRUE(contains(agent.err, "ZGTRCA027I Connected to remote Queue Manager QMPCF through Queue Manager QMLOCAL"))
      << agent.err;
}

TEST_F(ZgtAgentRemoteEndToEnd, PlatformAndLevelOfTheRemoteAndTheGroupFollowUp) {
  makeRemote("QM510");
  makeRemote("QM511");
  makeRemote("QMGRP");
  // The switches are set before the agent connects, since it logs the platform and level it found.
  // Two managers claim the same platform, 13, and differ only in level, 510 and 511.
  run(remote_, "vxtestsw", {"-m", "QM510", "platform", "13"});
  run(remote_, "vxtestsw", {"-m", "QM510", "cmdlevel", "510"});
  run(remote_, "vxtestsw", {"-m", "QM511", "platform", "13"});
  run(remote_, "vxtestsw", {"-m", "QM511", "cmdlevel", "511"});
  run(remote_, "vxtestsw", {"-m", "QMGRP", "platform", "1"});
  run(remote_, "vxtestsw", {"-m", "QMGRP", "cmdlevel", "600"});
  run(remote_, "vxtestsw", {"-m", "QMGRP", "qsgname", "G56"});
  start();
  ASSERT_EQ(command(2, kLocal), "0");
  ASSERT_EQ(command(2, "QM510", kLocal), "0");
  ASSERT_EQ(command(2, "QM511", kLocal), "0");
  ASSERT_EQ(command(2, "QMGRP", kLocal, attribute(3833, "1")), "0");

  ASSERT_EQ(submit(71, "QMGRP", element("", kQueueManager, 1)), "0");
  const Collected group = collect(71, "QMGRP");
  // The group's attributes must not arrive as a second row: the agent holds back the first reply
  // and sends one row that joins both.
  ASSERT_EQ(group.results.size(), 1u);
  EXPECT_TRUE(contains(group.results[0], attribute(2015, "QMGRP"))) << group.results[0];
  EXPECT_TRUE(contains(group.results[0], "G56")) << "the group attributes join the saved row";
  // Takes the group name away while the agent stays connected, so the next request finds no group
  // to add and must still deliver the row it saved.
  run(remote_, "vxtestsw", {"-m", "QMGRP", "qsgname", "-"});
  ASSERT_EQ(submit(72, "QMGRP", element("", kQueueManager, 1)), "0");
  const Collected alone = collect(72, "QMGRP");
  ASSERT_EQ(alone.results.size(), 1u) << "the saved attributes alone";
  EXPECT_TRUE(contains(alone.results[0], attribute(2015, "QMGRP"))) << alone.results[0];

  const Outcome agent = stop();
  EXPECT_TRUE(contains(agent.err, "Platform = 13, Command level=510")) << agent.err;
  // The number logged depends on the level too: platform 13 stays 13 at level 510 but becomes 993
  // at level 511.
  EXPECT_TRUE(contains(agent.err, "Platform = 993, Command level=511")) << agent.err;
}

TEST_F(ZgtAgentRemoteEndToEnd, EndingTheLocalQueueManagerAnswersEverythingWaiting) {
  makeRemote("QMFAR");
  start();
  ASSERT_EQ(command(2, kLocal), "0");
  ASSERT_EQ(command(2, "QMFAR", kLocal), "0");
  // Stopped only after both connects have succeeded. With no command server on either side, the
  // two requests below are accepted but get no reply, so both are still waiting when the local
  // manager ends.
  run(remote_, "endvxcsv", {"QMFAR"});
  run(local_, "endvxcsv", {kLocal});
  ASSERT_EQ(submit(81, "QMFAR", element("*", kQueue, 1)), "0");
  ASSERT_EQ(submit(82, kLocal, element("*", kQueue, 1)), "0");
  run(local_, "endvxm", {"-i", kLocal});
  // QMFAR itself keeps running, but its only route is gone, so its request must be answered just
  // like the local one.
  for (const auto& [luwid, system] : {std::pair{81, "QMFAR"}, std::pair{82, kLocal}}) {
    const Collected got = collect(luwid, system);
    EXPECT_EQ(got.trailer, "224") << system;
    // Each request had one element, so it gets one failure row and still its trailer.
    ASSERT_EQ(got.failures.size(), 1u) << system;
    // Lost with the connection (706), or refused by the queue manager while it
    // was stopping, when the agent looked for the reply in that moment (2, 2162).
    using Answer = std::pair<std::string, std::string>;
    const Answer answer{got.failures[0].at("rc"), got.failures[0].at("reason")};
    EXPECT_TRUE(answer.first == "706" || answer == Answer("2", "2162"))
        << system << ": " << answer.first << ", reason " << answer.second;
  }
  // The agent must also shut down normally after losing its connection.
  EXPECT_EQ(stop().status, 0) << "nothing hangs";
}

}  // namespace
