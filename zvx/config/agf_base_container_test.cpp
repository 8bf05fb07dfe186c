/*
 * These tests check the values a new container starts with, how access entries find the group or
 * manager that owns them, and what the default group keeps when another group becomes the default.
 * Apart from the first, they run statements through a ConfigBed and then inspect the container.
 * Index 0 is the built-in default group, so the first group a statement defines is group(1), while
 * managers start at 0.
 */
#include "zvx/runtime/agf_base_container.h"

#include <gtest/gtest.h>

#include <cstring>

#include "zvx/config/testing/config_test_bed.h"

namespace zvx::testing {
namespace {

TEST(ConfigurationContainer, InitialState) {
  const AGFBaseContainer container;
  ASSERT_EQ(container.SetGroups.size(), 1);
  EXPECT_STREQ(container.SetGroups[0]->Name, "DEFAULT");
  EXPECT_EQ(container.SetGroups[0]->Settings.AggrHist, 15);
  EXPECT_TRUE(container.SetManagers.empty());
  EXPECT_EQ(container.Queues.entries(), 0);
  EXPECT_EQ(container.Channels.entries(), 0);
  EXPECT_STREQ(container.AgentName, "");
  EXPECT_EQ(container.SampInt, -1);
  EXPECT_EQ(container.History, 0);
  EXPECT_EQ(container.SvrConn, 1);
  EXPECT_EQ(container.RowLim, 0);
  EXPECT_EQ(container.EventLogSize, 10);
  EXPECT_FALSE(container.EventLogDir.has_value());
  EXPECT_FALSE(container.ArchiveFile.has_value());
  EXPECT_FALSE(container.ArchiveOpts.has_value());
}

// Queue and user are fixed, so owner and owner type alone decide where an entry goes.
AGFCISetQAccess access(const char* owner, int ownerType) {
  AGFCISetQAccess entry;
  std::strcpy(entry.strQName, "Q1");
  std::strcpy(entry.strMsgAuthUsers, "A");
  std::strcpy(entry.strOwner, owner);
  entry.iOwnerType = ownerType;
  return entry;
}

TEST(ConfigurationContainer, AccessEntriesReachTheirOwner) {
  ConfigBed bed;
  bed.run("SET MANAGER NAME(QM1) NICKNAME(PROD)");
  bed.run("SET MANAGER NAME(QM2)");
  bed.run("SET GROUP NAME(G1)");
  bed.run("SET GROUP NAME(G2)");
  AGFBaseContainer& c = bed.config();
  EXPECT_EQ(c.insertQAccessInfo(access("G2", kOwnerGroup)), 1);
  EXPECT_EQ(bed.group(2)->QAccessList.entries(), 1);
  // PROD is the nickname of QM1, so the entry has to arrive at manager(0).
  EXPECT_EQ(c.insertQAccessInfo(access("PROD", kOwnerManager)), 1);
  EXPECT_EQ(bed.manager(0)->QAccessList.entries(), 1);
  EXPECT_EQ(c.insertQAccessInfo(access("NOSUCH", kOwnerGroup)), 0);
  // QM1 exists, but without an owner type the name alone selects nothing.
  EXPECT_EQ(c.insertQAccessInfo(access("QM1", kOwnerNone)), 0);
  EXPECT_EQ(c.removeQAccessInfo(access("G2", kOwnerGroup)), 1);
  EXPECT_EQ(c.removeQAccessInfo(access("G2", kOwnerGroup)), 0);
  // QM2 holds no such entry yet, so modifying adds it; the unknown owner on the next call changes
  // nothing.
  c.modifyQAccessInfo(access("QM2", kOwnerManager));
  c.modifyQAccessInfo(access("NOSUCH", kOwnerManager));
  EXPECT_EQ(bed.manager(1)->QAccessList.entries(), 1);
}

TEST(ConfigurationContainer, DefaultGroupKeepsItsAccessList) {
  ConfigBed bed;
  bed.run("SET QACCESS NAME(Q1) GROUP(DEFAULT) MSGAUTHUSERS(A) MSGACCOUNT(UIUSER) MSGACCESS(DATA)");
  bed.run("SET GROUP NAME(G1) ACTIONACCOUNT(VXAGENT)");
  bed.run("SET QUEUE NAME(A*) GROUP(G1)");
  bed.run("SET GROUP NAME(X) LIKE(G1) DEFAULT(YES) MAXEVENT(4)");
  // DEFAULT(YES) writes the new group's name and settings over entry 0, while X itself stands at
  // index 2. MAXEVENT comes from the statement, the account and the queue from G1 through LIKE.
  const AGFCISetGroup& first = *bed.group(0);
  EXPECT_STREQ(first.Name, "X");
  EXPECT_EQ(first.Default, 1);
  EXPECT_EQ(first.Settings.MaxEvent, 4);
  EXPECT_STREQ(first.Settings.ActionAccount, "VXAGENT");
  EXPECT_EQ(first.QueueList.entries(), 1);
  EXPECT_EQ(first.QAccessList.entries(), 1);
  // The new group itself inherited the default group's access list when it was made.
  EXPECT_EQ(bed.group(2)->QAccessList.entries(), 1);
  bed.run("SET MANAGER NAME(QM1)");
  // A manager that names no group takes both name and settings from entry 0.
  EXPECT_STREQ(bed.manager(0)->GroupName, "X");
  EXPECT_EQ(bed.manager(0)->Settings.MaxEvent, 4);
}

}  // namespace
}  // namespace zvx::testing
