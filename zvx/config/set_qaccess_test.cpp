/*
 * Runs SET QACCESS statements against managers and groups defined just before them, then checks
 * the owner's QAccessList and the messages. An owner has to be defined first, because the entry is
 * stored in that owner's list. Most rows extend one complete statement, kQ1, by a single option,
 * so the outcome can be put down to that option. Rows with nullptr check the messages alone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "zvx/config/testing/config_test_bed.h"

namespace zvx::testing {
namespace {

// Complete as it stands: queue, owner, users, account and level. Options appended to it are read
// last, so a bad one must still undo everything before it.
const std::string kQ1 = "SET QACCESS NAME(Q1) MGRNAME(QM1) MSGAUTHUSERS(A,B) MSGACCOUNT(UIUSER) MSGACCESS(DATA)";

TEST(SetQAccess, Statements) {
  RunStatementCases({
      {"same statement twice overwrites", {"SET MANAGER NAME(QM1)", kQ1, kQ1}, {},
       [](ConfigBed& bed) {
         // The second run finds the entry of the first and changes it instead of adding another.
         ASSERT_EQ(bed.manager(0)->QAccessList.entries(), 1);
         EXPECT_EQ(bed.manager(0)->QAccessList.at(0).iMsgAccess, kMsgAccessData);
       }},
      {"STATUS(ADD) of an existing entry", {"SET MANAGER NAME(QM1)", kQ1, kQ1 + " STATUS(ADD)"}, {"ZVXMI215E"},
       [](ConfigBed& bed) { EXPECT_EQ(bed.manager(0)->QAccessList.entries(), 1); }},
      {"other user list is a second entry",
       {"SET MANAGER NAME(QM1)", kQ1,
        "SET QACCESS NAME(Q1) MGRNAME(QM1) MSGAUTHUSERS(A,B,C) MSGACCOUNT(user=bob) MSGACCESS(DEL)"},
       {},
       [](ConfigBed& bed) {
         // The user list is part of what identifies an entry: Q1 with A,B and Q1 with A,B,C stand
         // side by side under one owner.
         ASSERT_EQ(bed.manager(0)->QAccessList.entries(), 2);
         EXPECT_STREQ(bed.manager(0)->QAccessList.at(1).strMsgAuthUsers, "A,B,C");
         // Lower-case user= is accepted and stored as written.
         EXPECT_STREQ(bed.manager(0)->QAccessList.at(1).strMsgAccount, "user=bob");
         // DEL is enough to select DELETE.
         EXPECT_EQ(bed.manager(0)->QAccessList.at(1).iMsgAccess, kMsgAccessDelete);
       }},
      {"missing account", {"SET MANAGER NAME(QM1)", "SET QACCESS NAME(Q1) MGRNAME(QM1) MSGAUTHUSERS(A) MSGACCESS(DATA)"},
       {"ZVXMI213E"}, [](ConfigBed& bed) { EXPECT_EQ(bed.manager(0)->QAccessList.entries(), 0); }},
      {"all three missing", {"SET MANAGER NAME(QM1)", "SET QACCESS NAME(Q1) MGRNAME(QM1) MSGACCOUNT(ME)"},
       {"ZVXMI213E", "ZVXMI213E", "ZVXMI213E"}, nullptr},
      {"USEQACCESS is no level",
       {"SET MANAGER NAME(QM1)", "SET QACCESS NAME(Q1) MGRNAME(QM1) MSGAUTHUSERS(A) MSGACCOUNT(VXAGENT) MSGACCESS(USEQACCESS)"},
       {"ZVXMI213E"}, nullptr},
      {"delete of an entry never added", {"SET MANAGER NAME(QM1)", kQ1 + " STATUS(DELETE)"}, {"ZVXMI216E"}, nullptr},
      {"delete", {"SET MANAGER NAME(QM1)", kQ1, kQ1 + " STATUS(DELETE)"}, {},
       [](ConfigBed& bed) { EXPECT_EQ(bed.manager(0)->QAccessList.entries(), 0); }},
      {"token that is no option ignores the statement", {"SET MANAGER NAME(QM1)", kQ1 + " BARE"}, {"ZVXMI213E"},
       [](ConfigBed& bed) { EXPECT_EQ(bed.manager(0)->QAccessList.entries(), 0); }},
      {"bad status ignores the statement", {"SET MANAGER NAME(QM1)", kQ1 + " STATUS(X)"}, {"ZVXMI213E"},
       [](ConfigBed& bed) { EXPECT_EQ(bed.manager(0)->QAccessList.entries(), 0); }},
      {"empty name ignores the statement", {"SET MANAGER NAME(QM1)", kQ1 + " NAME()"}, {"ZVXMI213E"}, nullptr},
      {"unknown keyword goes on", {"SET MANAGER NAME(QM1)", kQ1 + " COLOR(RED)"}, {"ZVXMI214E"},
       [](ConfigBed& bed) { EXPECT_EQ(bed.manager(0)->QAccessList.entries(), 1); }},
      {"no owner", {"SET QACCESS NAME(Q1) MSGAUTHUSERS(A) MSGACCOUNT(UIUSER) MSGACCESS(DATA)"}, {"ZVXMI158E"}, nullptr},
      {"undefined owner with STATUS(ADD)", {kQ1 + " STATUS(ADD)"}, {"ZVXMI215E"}, nullptr},
      {"group owner and nickname owner",
       {"SET GROUP NAME(G1)", "SET GROUP NAME(G2)", "SET MANAGER NAME(QM1) NICKNAME(P)", "SET MANAGER NAME(QM2)",
        "SET QACCESS NAME(Q1) GROUP(G2) MGRNAME(QM1) MSGAUTHUSERS(A) MSGACCOUNT(UIUSER) MSGACCESS(NONE)",
        "SET QACCESS NAME(Q2) MGRNAME(P) MSGAUTHUSERS(A) MSGACCOUNT(UIUSER) MSGACCESS(NONE)"},
       {},
       [](ConfigBed& bed) {
         // Index 2 is G2, behind the default group and G1. GROUP comes before MGRNAME in that
         // statement, so G2 is the owner and QM1 gets nothing from it.
         EXPECT_EQ(bed.group(2)->QAccessList.entries(), 1);
         // The one entry is Q2, whose owner was found by the nickname P. A count of 2 would mean
         // that the later MGRNAME(QM1) had been followed too.
         EXPECT_EQ(bed.manager(0)->QAccessList.entries(), 1);
       }},
      {"account longer than its field is refused",
       {"SET MANAGER NAME(QM1)",
        "SET QACCESS NAME(Q1) MGRNAME(QM1) MSGAUTHUSERS(A) MSGACCOUNT(USER=ABCDEFGHIJKLMNOP) MSGACCESS(DATA)"},
       {"ZVXMI213E"}, [](ConfigBed& bed) { EXPECT_EQ(bed.manager(0)->QAccessList.entries(), 0); }},
  });
}

TEST(SetQAccess, MessageTexts) {
  ConfigBed bed;
  bed.run("SET MANAGER NAME(QM1)");
  // Lacks only the account, so one message is expected, quoting the whole statement as it was
  // given.
  bed.run("SET QACCESS NAME(Q1) MGRNAME(QM1) MSGACCESS(DATA) MSGAUTHUSERS(A)");
  // The statement before was refused and stored nothing, so there is no entry to delete.
  bed.run(kQ1 + " STATUS(DELETE)");
  EXPECT_THAT(bed.messages(),
              ::testing::ElementsAre(
                  "ZVXMI213E SET QACCESS option SET QACCESS NAME(Q1) MGRNAME(QM1) MSGACCESS(DATA) MSGAUTHUSERS(A) "
                  "is invalid. Reason: MSGACCOUNT must specify like VXAGENT|UIUSER|USER=userid. SET QACCESS ignored",
                  "ZVXMI216E Queue Q1 dose not exist, STATUS(DELETE) is invalid. SET QACCESS ignored"));
}

}  // namespace
}  // namespace zvx::testing
