/*
 * Checks the resource's defaults and what populate_AGFVXMgrRes makes of a parsed configuration.
 * The populate tests feed command text through the real parser in a ConfigBed, which sets the
 * global container, and then populate a new resource from entry 0. The bed must therefore exist
 * and have read its commands before populate is called.
 */
#include "zvx/model/agf_vx_manager_resource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zvx/config/testing/config_test_bed.h"
#include "zvx/model/resource_mask.h"

namespace zvx {
namespace {

// Gives the names in the order the list holds them, so the comparisons below check order as well
// as content.
std::vector<std::string> maskNames(const ResourceMaskQueue& masks) {
  std::vector<std::string> names;
  for (size_t i = 0; i < masks.entries(); ++i) names.push_back(masks(i)->GetMaskName());
  return names;
}

TEST(AGFVXManagerResource, StartsWithEveryQueueAndChannelAndItsDefaults) {
  AGFVXManagerResource resource("QM1", "ZVX.AGF.AGENT.QUEUE");
  EXPECT_EQ(maskNames(resource.QueueMasks), std::vector<std::string>{"*"});
  EXPECT_EQ(maskNames(resource.ChannelMasks), std::vector<std::string>{"*"});
  EXPECT_EQ(resource.SampleInterval, 60);
  EXPECT_EQ(resource.EVENTS, 3);
  EXPECT_EQ(resource.ReInitiate.load(), 1);
  EXPECT_STREQ(resource.GetInQMgrEventQueue(), "SYSTEM.ADMIN.QMGR.EVENT");
  EXPECT_STREQ(resource.GetInLoggerEventQueue(), "SYSTEM.ADMIN.LOGGER.EVENT");
  EXPECT_STREQ(resource.GetOutPerfEventQueue(), "");
}

TEST(AGFVXManagerResource, PopulateTakesTheFirstManagerAndTheDefaultGroup) {
  struct Case {
    const char* name;
    std::string commands;
    std::vector<std::string> queueMasks;
    std::vector<std::string> channelMasks;
    int sampleInterval;
  } cases[] = {
      {"no queue or channel entries", "SET MANAGER NAME(QM1)\nPERFORM STARTMON SAMPINT(90)\n", {"*"}, {"*"}, 90},
      {"queue entry of the default group only", "SET MANAGER NAME(QM1)\nSET QUEUE NAME(APP.*) GROUP(DEFAULT)\n", {"APP.*"}, {"*"}, 60},
      {"manager and group entries", "SET MANAGER NAME(QM1)\nSET QUEUE NAME(B.*) MGRNAME(QM1)\nSET QUEUE NAME(A.*) GROUP(DEFAULT)\n"
       "SET CHANNEL NAME(TO.*) MGRNAME(QM1)\n", {"A.*", "B.*"}, {"TO.*"}, 60},
  };
  // A new bed for each row keeps the entries of one row out of the next. In the last row B.* is
  // read first and belongs to the manager, yet A.* is expected first: the masks come out in name
  // order, not in the order of insertion.
  for (const Case& c : cases) {
    testing::ConfigBed bed;
    bed.readCommands(c.commands);
    AGFVXManagerResource resource("QM1", "ZVX.AGF.AGENT.QUEUE");
    resource.populate_AGFVXMgrRes(0);
    EXPECT_EQ(maskNames(resource.QueueMasks), c.queueMasks) << c.name;
    EXPECT_EQ(maskNames(resource.ChannelMasks), c.channelMasks) << c.name;
    EXPECT_EQ(resource.SampleInterval, c.sampleInterval) << c.name;
  }
}

TEST(AGFVXManagerResource, PopulateCopiesTheManagerSettings) {
  testing::ConfigBed bed;
  bed.readCommands(
      "SET MANAGER NAME(QM1) EVENTS(BROWSE) AGGRHIST(20) COMMAND(NO)\n"
      "SET EVENTQIN MGRNAME(QM1) QMGRQ(MY.QMGR.EVENTS)\n");
  AGFVXManagerResource resource("QM1", "ZVX.AGF.AGENT.QUEUE");
  resource.populate_AGFVXMgrRes(0);
  // The three expected numbers differ from the constructor's 3, 15 and 1, so a setting that was
  // not copied would show.
  EXPECT_EQ(resource.EVENTS, 2);
  EXPECT_EQ(resource.AGGRHIST, 20);
  EXPECT_EQ(resource.COMMAND, 0);
  EXPECT_STREQ(resource.GetInQMgrEventQueue(), "MY.QMGR.EVENTS");
  // The command names one event queue only; the others must keep their standard names although
  // populate sets all eight.
  EXPECT_STREQ(resource.GetInChannelEventQueue(), "SYSTEM.ADMIN.CHANNEL.EVENT");
}

}  // namespace
}  // namespace zvx
