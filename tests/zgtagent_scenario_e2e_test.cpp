// End to end, the configuration agent's whole road once through agfctl: a
// queue manager created and connected, a queue defined, read and given
// authorities, a channel started, inspected and stopped, a remote queue
// manager connected and updated, the queue manager stopped and deleted, and
// the agent's SHUTDOWN command; no credential reaches the agent's trace or
// its audit file.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zgtagent_update_fixture.h"

namespace {

using agftest::Outcome;
using zgttest::attribute;
using zgttest::Codes;
using zgttest::contains;
using zgttest::kLocalQueue;
using zgttest::kQueueManager;
using zgttest::kSender;

using ZgtAgentScenario = zgttest::ZgtAgentUpdateTest;

TEST_F(ZgtAgentScenario, TheWholeRoadOnce) {
  constexpr const char* kSecret = "Sc57Pass";
  remote_.createAndStart("QMFAR");
  run(remote_, "strvxcsv", {"QMFAR"});
  setenv("AGF_TRACE", "*:0x80,ZGTCAGUR:detail,ZGTCAGRR:detail", 1);
  connectsThrough();
  start();

  // Create with its command server; the create connects, with CONFGSEC.
  ASSERT_EQ(command(1, "QMHOME", attribute(3791, "1") + attribute(3807, "1")), "0");
  ASSERT_EQ(command(2, "QMHOME"), "0") << "connected already";

  // Define, read, authorities.
  EXPECT_EQ(update(501, "QMHOME", 1, "ROAD.Q", kLocalQueue, {attribute(2013, "Road queue")}), Codes("0", "0"));
  auto rows = read(502, "QMHOME", "ROAD.Q", kLocalQueue);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(contains(rows[0], attribute(2013, "Road queue"))) << rows[0];
  EXPECT_EQ(update(503, "QMHOME", 2, "ROAD.Q", kLocalQueue, {attribute(2813, "road57,U,14")}), Codes("0", "0"));
  rows = read(504, "QMHOME", "ROAD.Q", kLocalQueue);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(contains(rows[0], "road57,U,14")) << rows[0];

  // A channel with a password towards the remote host: start, status, stop.
  ASSERT_TRUE(zgttest::linkQueueManagers(remote_, "QMFAR", "BACK.QMHOME", local_, "QMHOME"));
  const vx::QMgrFiles far = remote_.files("QMFAR");
  EXPECT_EQ(update(505, "QMHOME", 1, "QMFAR", kLocalQueue, {attribute(12, "1")}), Codes("0", "0"));
  EXPECT_EQ(update(506, "QMHOME", 1, "TO.QMFAR", kSender,
                   {attribute(3506, "127.0.0.1(" + zgttest::firstLineOf(far.portFile) + ")") +
                    attribute(3505, "QMFAR") + attribute(3518, kSecret)}),
            Codes("0", "0"));
  run(local_, "vxtestsw", {"-m", "QMHOME", "channel", "TO.QMFAR", "keyfile", far.keyFile});
  EXPECT_EQ(act(507, "QMHOME", 1, "TO.QMFAR", kSender).codes, Codes("0", "0"));
  EXPECT_TRUE(channelShows(local_, "QMHOME", "TO.QMFAR", " STATUS(3)"));
  const Acted status = act(508, "QMHOME", 3, "TO.QMFAR", kSender);
  EXPECT_EQ(status.codes, Codes("0", "0"));
  EXPECT_EQ(status.rows.size(), 1u);

  // The remote queue manager, connected through the channel, and updated.
  ASSERT_EQ(command(2, "QMFAR", "", "QMHOME"), "0");
  EXPECT_EQ(update(509, "QMFAR", 1, "FAR.Q", kLocalQueue, {attribute(2013, "Far queue")}), Codes("0", "0"));
  EXPECT_TRUE(contains(display(remote_, "QMFAR", "DISPLAY QLOCAL(FAR.Q) DESCR"), "DESCR(Far queue)"));

  EXPECT_EQ(act(510, "QMHOME", 2, "TO.QMFAR", kSender).codes, Codes("0", "0"));

  // Stop and delete the queue manager, then the agent's own shutdown command.
  EXPECT_EQ(command(8, "QMHOME"), "0");
  EXPECT_EQ(command(5, "QMHOME"), "0");
  const Outcome shutdown = agent_.agfctl(AGFCTL, {"action", "SHUTDOWN"});
  EXPECT_EQ(shutdown.status, 0) << shutdown.err;
  const Outcome agent = stop();
  EXPECT_EQ(agent.status, 0) << agent.err;
  EXPECT_TRUE(contains(agent.err, "ZGTAgent is shutting down")) << agent.err;

  const std::string audit = zgttest::fileText(auditFile());
  EXPECT_TRUE(contains(audit, "RESOURCE_NAME=<TO.QMFAR>")) << audit;
  EXPECT_TRUE(contains(audit, "RESOURCE_NAME=<FAR.Q>")) << audit;
  for (const std::string& text : {audit, agent.err, zgttest::dumpedCharacters(agent.err)})
    EXPECT_FALSE(contains(text, kSecret)) << text;
}

}  // namespace
