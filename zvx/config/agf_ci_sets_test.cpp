/*
 * These tests cover the entries the configuration is made of: the defaults of a manager, modifying
 * and resetting it, the length limit on event-queue names, the sharing of queue and channel
 * entries between lists, and the messages for an owner that does not match. New managers draw
 * their defaults from the container that pAGFBaseContainer points to, so most tests set up a
 * ConfigBed first. The sharing tests depend on the order of the statements, because a later group
 * takes over the entries an earlier one holds at that moment.
 */
#include "zvx/runtime/agf_ci_sets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "zvx/config/testing/config_test_bed.h"

namespace zvx::testing {
namespace {

TEST(ConfigurationSets, ManagerFromTheGroupDefaults) {
  ConfigBed bed;
  const AGFCISetManager m;
  EXPECT_EQ(m.Settings.AggrHist, 15);
  EXPECT_EQ(m.Settings.Events, kEventsNo);
  EXPECT_EQ(m.Settings.MaxEvent, 1000);
  EXPECT_EQ(m.Settings.MsgAccess, kMsgAccessDesc);
  EXPECT_EQ(m.Settings.RetainHist, 120);
  EXPECT_EQ(m.Settings.ErrLogMax, 100);
  EXPECT_EQ(m.Settings.ErrLogCycle, 10);
  EXPECT_EQ(m.Settings.AccountingInfo, kInfoNo);
  EXPECT_EQ(m.Settings.StatisticsInfo, kInfoNo);
  EXPECT_EQ(m.Settings.RecentAccountingSamples, 5);
  EXPECT_EQ(m.Settings.RecentStatisticsSamples, 5);
  EXPECT_EQ(m.Command, 1);
  EXPECT_STREQ(m.EventQIn[kQMgrEventQ], "SYSTEM.ADMIN.QMGR.EVENT");
  EXPECT_STREQ(m.EventQIn[kChannelEventQ], "SYSTEM.ADMIN.CHANNEL.EVENT");
  EXPECT_STREQ(m.EventQIn[kPerfEventQ], "SYSTEM.ADMIN.PERFM.EVENT");
  EXPECT_STREQ(m.EventQIn[kLoggerEventQ], "SYSTEM.ADMIN.LOGGER.EVENT");
  // Only the input queues have default names; the output names start empty.
  for (int kind = 0; kind < kEventQueues; ++kind) EXPECT_STREQ(m.EventQOut[kind], "");
  EXPECT_STREQ(m.RqModel, "SYSTEM.DEFAULT.MODEL.QUEUE");
  EXPECT_EQ(m.Remote, 0);
  EXPECT_EQ(m.Active, 1);
  EXPECT_STREQ(m.GroupName, "DEFAULT");
  EXPECT_STREQ(m.Settings.Hlq, "");
}

TEST(ConfigurationSets, ManagerWithoutAContainerUsesTheBuiltInDefaults) {
  AGFBaseContainer* saved = pAGFBaseContainer;
  // The pointer is cleared just for this construction. The checks below are EXPECT and do not
  // leave the test on failure, so the pointer is always put back for the tests that follow.
  pAGFBaseContainer = nullptr;
  const AGFCISetManager m;
  EXPECT_STREQ(m.GroupName, "DEFAULT");
  EXPECT_EQ(m.Settings.AggrHist, 15);
  pAGFBaseContainer = saved;
}

TEST(ConfigurationSets, ModifyAndReset) {
  ConfigBed bed;
  AGFCISetManager m;
  AGFCISetManager later;
  later.Settings.MaxEvent = 7;
  later.Command = 0;
  std::strcpy(later.Nickname, "NICK");
  m.Modify(later);
  EXPECT_EQ(m.Settings.MaxEvent, 7);
  // Reset takes the settings back to the default group's values, MaxEvent from 7 to 1000, but
  // keeps Command and Nickname as Modify left them.
  m.Reset();
  EXPECT_EQ(m.Settings.MaxEvent, 1000);
  EXPECT_EQ(m.Command, 0);
  EXPECT_STREQ(m.Nickname, "NICK");
}

TEST(ConfigurationSets, EventQueueSettersAreBounded) {
  AGFCISetEventQIn in;
  // A name of 48 characters is the longest taken. One of 49 is refused whole, not cut, and the
  // former value stays, as the getters below show.
  EXPECT_EQ(in.SetQMgrEventQ(std::string(48, 'Q').c_str()), 1);
  EXPECT_EQ(in.SetChannelEventQ(std::string(49, 'C').c_str()), 0);
  EXPECT_EQ(in.SetOwner(std::string(49, 'O').c_str()), 0);
  EXPECT_EQ(std::string(in.GetQMgrEventQ()), std::string(48, 'Q'));
  EXPECT_STREQ(in.GetChannelEventQ(), "SYSTEM.ADMIN.CHANNEL.EVENT");
  EXPECT_STREQ(in.GetOwner(), "");
  const AGFCISetEventQOut out;
  EXPECT_STREQ(out.GetPerfEventQ(), "");

  AGFCISetGroup group;
  group.SetEvtQs(in, 1);
  // The second call fills the output side with empty names and must not touch the input names set
  // by the first.
  group.SetEvtQs(out, 2);
  EXPECT_EQ(std::string(group.EventQIn[kQMgrEventQ]), std::string(48, 'Q'));
  EXPECT_STREQ(group.EventQOut[kQMgrEventQ], "");
}

TEST(ConfigurationSets, SharedEntriesOutliveEveryListButTheLast) {
  ConfigBed bed;
  bed.run("SET GROUP NAME(G1)");
  bed.run("SET QUEUE NAME(A*) GROUP(G1)");
  bed.run("SET CHANNEL NAME(C*) GROUP(G1)");
  // A copy of the group shares the entries; destroying the copy keeps them.
  {
    AGFCISetGroup copy(*bed.group(1));
    // Compares the entries themselves and not their texts: the copy must hold the same entry, not
    // an equal one.
    EXPECT_EQ(copy.QueueList.at(0), bed.config().Queues.at(0));
  }
  // Read after the copy is gone, when an entry freed along with it would no longer be valid.
  EXPECT_STREQ(bed.group(1)->QueueList.at(0)->Name, "A*");
  // A group made from G1 lists the same entry; removing it from G1 and the
  // global list leaves the other holder a live entry.
  bed.run("SET GROUP NAME(G1) MAXEVENT(3)");
  // Setting G1 again adds a third group after DEFAULT and the first G1, rather than changing the
  // first one.
  ASSERT_EQ(bed.config().SetGroups.size(), 3);
  ASSERT_EQ(bed.group(2)->QueueList.entries(), 1);
  // The owner is looked up by name and the first G1 is found, so the entry leaves group(1) and the
  // global list but not group(2).
  bed.run("SET QUEUE NAME(A*) GROUP(G1) STATUS(DELETE)");
  bed.run("SET CHANNEL NAME(C*) GROUP(G1) STATUS(DELETE)");
  EXPECT_EQ(bed.config().Queues.entries(), 0);
  EXPECT_EQ(bed.group(1)->QueueList.entries(), 0);
  ASSERT_EQ(bed.group(2)->QueueList.entries(), 1);
  EXPECT_STREQ(bed.group(2)->QueueList.at(0)->Name, "A*");
  EXPECT_STREQ(bed.group(2)->ChannelList.at(0)->Name, "C*");
}

TEST(ConfigurationSets, OwnerListsAndMessages) {
  // Each case gives a title, the statements to run, the messages expected and a check of the
  // resulting container.
  RunStatementCases({
      {"two groups of one name: the first gets the entry",
       {"SET GROUP NAME(G1)", "SET GROUP NAME(G1)", "SET QUEUE NAME(A*) GROUP(G1)"}, {},
       [](ConfigBed& bed) {
         EXPECT_EQ(bed.group(1)->QueueList.entries(), 1);
         EXPECT_EQ(bed.group(2)->QueueList.entries(), 0);
       }},
      {"remove of a mask the owner does not hold", {"SET MANAGER NAME(QM1)", "SET QUEUE NAME(A*) MGRNAME(QM1)"},
       {"ZVXMI156E", "ZVXMI157E"},
       [](ConfigBed& bed) {
         // Built by hand and never added to a list, so Remove finds no B* under QM1; A* must stay
         // in both the global and the manager's list.
         AGFCISetQueue missing;
         std::strcpy(missing.Name, "B*");
         std::strcpy(missing.Owner, "QM1");
         missing.OwnerType = kOwnerManager;
         missing.Remove(0);
         // No channel was defined at all, so this Remove meets an empty list.
         AGFCISetChannel channel;
         std::strcpy(channel.Name, "C*");
         std::strcpy(channel.Owner, "QM1");
         channel.OwnerType = kOwnerManager;
         channel.Remove(0);
         EXPECT_EQ(bed.config().Queues.entries(), 1);
         EXPECT_EQ(bed.manager(0)->QueueList.entries(), 1);
       }},
      {"modify whose owner is gone", {"SET MANAGER NAME(QM1)", "SET QUEUE NAME(A*) MGRNAME(QM1)"}, {"ZVXMI152E"},
       [](ConfigBed& bed) {
         AGFCISetQueue from;
         std::strcpy(from.Name, "A*");
         // No manager is called QM9. The missing owner is reported, yet the new queue type is
         // still taken over, as the check after Modify shows.
         std::strcpy(from.Owner, "QM9");
         from.OwnerType = kOwnerManager;
         from.QDefType = kQDefAll;
         bed.config().Queues.at(0)->Modify(from);
         EXPECT_EQ(bed.config().Queues.at(0)->QDefType, kQDefAll);
       }},
  });
}

}  // namespace
}  // namespace zvx::testing
