/*
 * Feeds SET GROUP and SET MANAGER statements to a ConfigBed and compares the groups, managers and
 * messages that result. A new bed holds no manager and one group, the default at index 0, so the
 * first group a test defines is group(1) while the first manager is manager(0). Most rules sit in
 * tables run by RunStatementCases, whose rows give a label, the statements in order, the message
 * ids expected and a check on the bed. The other tests compare whole message texts or call the
 * finders directly. Statement order matters within a bed, because later statements look up names
 * that earlier ones defined.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "zvx/config/testing/config_test_bed.h"

namespace zvx::testing {
namespace {

using ::testing::ElementsAreArray;

// A NAME that no queue manager can have names none: as the first manager
// entry it leaves the agent monitoring none (never the default queue manager,
// never another name); after one, the statement is dropped.
TEST(SetGroupAndManager, RefusedNameNamesNoQueueManager) {
  // Over the 48 characters a name may have, yet short enough for the option splitter, so the NAME
  // handling itself refuses it and its message quotes just the value.
  const std::string longName = std::string(60, 'Q');
  // Too long for the splitter's buffer, so it is refused before NAME is looked at and the message
  // quotes the whole option, keyword included.
  const std::string overBuffer = std::string(100, 'Q');
  // Texts are compared exactly, so the two blanks after "invalid:" belong to the expected message.
  const std::string noName = " is invalid:  for NAME. No queue manager can have this name";
  const struct {
    const char* name;
    std::string statement;
    std::string message;
  } cases[] = {
      {"extra parenthesis", "SET MANAGER NAME(QZ1)) MAXEVENT(5)", "ZVXMI132E SET MANAGER option QZ1)" + noName},
      {"abbreviated keyword", "SET MANAGER NA(QZ1))", "ZVXMI132E SET MANAGER option QZ1)" + noName},
      {"a character no name has", "SET MANAGER NAME(QM-1)", "ZVXMI132E SET MANAGER option QM-1" + noName},
      {"nested parenthesis", "SET MANAGER NAME(Q(Z1)", "ZVXMI132E SET MANAGER option NAME(Q(Z1) is invalid:  malformed option"},
      {"60 characters", "SET MANAGER NAME(" + longName + ")",
       "ZVXMI132E SET MANAGER option " + longName + " is invalid:  for NAME. Value longer than 48 characters"},
      {"longer than the option buffer", "SET MANAGER NAME(" + overBuffer + ")",
       "ZVXMI132E SET MANAGER option NAME(" + overBuffer + ") is invalid:  value too long"},
  };
  // Each statement runs twice: as the first manager statement of a bed, and after a good one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigBed bed;
    bed.run(c.statement);
    // The refused statement still appends an entry. This has to be an ASSERT, since the next lines
    // index that entry.
    ASSERT_EQ(bed.config().SetManagers.size(), 1);
    EXPECT_STREQ(bed.manager(0)->Name, "");
    // The flag is what tells a refused name from NAME() or a mask, which also leave Name empty but
    // keep NameRefused at 0.
    EXPECT_EQ(bed.manager(0)->NameRefused, 1);
    EXPECT_THAT(bed.messages(), ElementsAreArray({c.message}));

    ConfigBed later;
    later.run("SET MANAGER NAME(QM1) MAXEVENT(7)");
    later.run(c.statement);
    ASSERT_EQ(later.config().SetManagers.size(), 1);
    EXPECT_STREQ(later.manager(0)->Name, "QM1");
    EXPECT_EQ(later.manager(0)->NameRefused, 0);
    // Dropping the statement covers its other options too: the first case carries MAXEVENT(5), yet
    // the earlier 7 stays.
    EXPECT_EQ(later.manager(0)->Settings.MaxEvent, 7);
  }
  // Each NAME is applied when it is met: a later one that names a queue
  // manager is taken, and a refused later one leaves the earlier name.
  ConfigBed bed;
  // QZ1) is refused first, then QM2 is accepted and clears the refusal, so the entry ends with a
  // name and NameRefused 0.
  bed.run("SET MANAGER NAME(QZ1)) NAME(QM2)");
  // Here the good name comes first. The refusal of QZ3) neither removes QM3 nor stops the
  // statement, so MAXEVENT(4) behind it is still applied.
  bed.run("SET MANAGER NAME(QM3) NAME(QZ3)) MAXEVENT(4)");
  ASSERT_EQ(bed.config().SetManagers.size(), 2);
  EXPECT_STREQ(bed.manager(0)->Name, "QM2");
  EXPECT_EQ(bed.manager(0)->NameRefused, 0);
  EXPECT_STREQ(bed.manager(1)->Name, "QM3");
  EXPECT_EQ(bed.manager(1)->Settings.MaxEvent, 4);
}

// The name as the option splitter reads it: the text after the "(" up to the
// last ")" after it, or to the end; "*" and an empty name stand for the
// default queue manager.
TEST(SetGroupAndManager, NamesAsTheSplitterReadsThem) {
  const struct {
    const char* statement;
    const char* name;
  } cases[] = {
      {"SET MANAGER NAME(QM1", "QM1"},
      {"SET MANAGER NAME(QM1)X", "QM1"},
      {"SET MANAGER NAME(qm.1/A_B%)", "qm.1/A_B%"},
      {"SET MANAGER NAME(*)", "*"},
      {"SET MANAGER NAME()", ""},
  };
  for (const auto& c : cases) {
    ConfigBed bed;
    bed.run(c.statement);
    ASSERT_EQ(bed.config().SetManagers.size(), 1) << c.statement;
    EXPECT_STREQ(bed.manager(0)->Name, c.name) << c.statement;
    // Holds for NAME() as well: an empty name is accepted as given and does not count as refused.
    EXPECT_EQ(bed.manager(0)->NameRefused, 0) << c.statement;
    EXPECT_THAT(bed.messages(), ::testing::IsEmpty()) << c.statement;
  }
}

// Read from a command file, the blanks inside a NAME's parentheses are no part
// of the name: NAME(QZ2 ) names QZ2, as `zvxlocal -n 'QZ2 '` does; 48
// characters with trailing blanks are a name, 49 are refused.
TEST(SetGroupAndManager, BlanksAroundANameInTheFileAreNoPartOfIt) {
  // Exactly the longest name allowed. The last two rows add only blanks, or one more Q and a
  // blank, to test both sides of the limit.
  const std::string longest(48, 'Q');
  const struct {
    std::string statement;
    // In the third row this points into longest, which must stay alive and unchanged while the
    // table is in use.
    const char* name;
    int refused;
  } cases[] = {
      {"SET MANAGER NAME(QZ2 )", "QZ2", 0},
      {"SET MANAGER NAME( QZ2   )", "QZ2", 0},
      {"SET MANAGER NAME(" + longest + "  )", longest.c_str(), 0},
      {"SET MANAGER NAME(" + longest + "Q )", "", 1},
  };
  for (const auto& c : cases) {
    ConfigBed bed;
    // Goes through readCommands instead of run, because the rule about blanks is one for text read
    // from a file.
    bed.readCommands(c.statement + "\n");
    ASSERT_EQ(bed.config().SetManagers.size(), 1) << c.statement;
    EXPECT_STREQ(bed.manager(0)->Name, c.name) << c.statement;
    EXPECT_EQ(bed.manager(0)->NameRefused, c.refused) << c.statement;
  }
}

// Numbers are read as "%d" reads them and not range-checked: the leading
// number counts, a value that does not begin with a number leaves the setting
// unchanged, without a message; only a number past 32 bits is refused.
TEST(SetGroupAndManager, NumbersAreReadAsTheirLeadingNumber) {
  // AGGRHIST starts at 15, so a row expecting 15 shows that its option changed nothing. 0x10 gives
  // 0 because reading stops at the x, and in the row with two options the unreadable abc leaves
  // the 30 set before it. The lowest 32-bit value is written as a subtraction because 2147483648
  // does not fit in an int.
  const struct {
    const char* option;
    int32_t aggrHist;
    std::vector<std::string> messages;
  } cases[] = {
      {"AGGRHIST(30)", 30, {}},
      {"AGGRHIST(12abc)", 12, {}},
      {"AGGRHIST(-1)", -1, {}},
      {"AGGRHIST(+4)", 4, {}},
      {"AGGRHIST(0x10)", 0, {}},
      {"AGGRHIST(x)", 15, {}},
      {"AGGRHIST()", 15, {}},
      {"AGGRHIST(30) AGGRHIST(abc)", 30, {}},
      {"AGGRHIST(-2147483648)", -2147483647 - 1, {}},
      {"AGGRHIST(99999999999)", 15,
       {"ZVXMI132E SET MANAGER option 99999999999 is invalid:  for AGGRHIST. The number does not fit in 32 bits"}},
  };
  for (const auto& c : cases) {
    ConfigBed bed;
    // The name is a good one in each row, so an entry exists to look at and any message comes from
    // the option under test.
    bed.run(std::string("SET MANAGER NAME(QM1) ") + c.option);
    EXPECT_EQ(bed.manager(0)->Settings.AggrHist, c.aggrHist) << c.option;
    // An empty list demands that there be no message at all.
    EXPECT_THAT(bed.messages(), ElementsAreArray(c.messages)) << c.option;
  }
  // The same reading applied to group settings, with seven numbers in one statement to show that
  // an unreadable one does not stop those after it.
  RunStatementCases({
      {"every number of a group", {"SET GROUP NAME(G1) AGGRHIST(-1) RETAINHIST(-5) ERRLOGCYCLE(0) MAXEVENT(x) "
                                   "ERRLOGMAX(7y) RECENTACCOUNTINGSAMPLES(3) RECENTSTATISTICSSAMPLES(-2)"},
       {},
       [](ConfigBed& bed) {
         const AGFCIResettableSettings& s = bed.group(1)->Settings;
         EXPECT_EQ(s.AggrHist, -1);
         EXPECT_EQ(s.RetainHist, -5);
         EXPECT_EQ(s.ErrLogCycle, 0);
         // MAXEVENT(x) has no leading number, so the default of 1000 stays.
         EXPECT_EQ(s.MaxEvent, 1000);
         // Read from 7y: the digit counts and the rest is dropped.
         EXPECT_EQ(s.ErrLogMax, 7);
         EXPECT_EQ(s.RecentAccountingSamples, 3);
         EXPECT_EQ(s.RecentStatisticsSamples, -2);
       }},
      {"a number past 32 bits in a group", {"SET GROUP NAME(G1) ERRLOGMAX(99999999999)"}, {"ZVXMI129E"},
       [](ConfigBed& bed) { EXPECT_EQ(bed.group(1)->Settings.ErrLogMax, 100); }},
  });
}

// Covers how a manager gets its base settings (default group, GROUP or LIKE), what STATUS does to
// an existing entry, and which values are refused.
TEST(SetGroupAndManager, Statements) {
  RunStatementCases({
      {"no SET GROUP: manager from the default group", {"SET MANAGER NAME(QM1)"}, {},
       [](ConfigBed& bed) {
         // Checked with ASSERT before the reference below is bound to the entry.
         ASSERT_EQ(bed.config().SetManagers.size(), 1);
         const AGFCISetManager& m = *bed.manager(0);
         EXPECT_STREQ(m.Name, "QM1");
         // Without GROUP the manager takes both the settings and the name of the default group.
         EXPECT_STREQ(m.GroupName, "DEFAULT");
         EXPECT_EQ(m.Settings.AggrHist, 15);
         EXPECT_EQ(m.Settings.MsgAccess, kMsgAccessDesc);
       }},
      {"DEFAULT(YES) group", {"SET GROUP NAME(G1) DEFAULT(YES) AGGRHIST(30)", "SET MANAGER NAME(QM1)"}, {},
       [](ConfigBed& bed) {
         EXPECT_EQ(bed.manager(0)->Settings.AggrHist, 30);
         EXPECT_STREQ(bed.manager(0)->GroupName, "G1");
         // DEFAULT(YES) does two things: it adds G1 at index 1 and also overwrites the default
         // entry at index 0, name included. That is why the manager above gets 30 and not 15.
         ASSERT_EQ(bed.config().SetGroups.size(), 2);
         EXPECT_STREQ(bed.group(0)->Name, "G1");
         EXPECT_STREQ(bed.group(1)->Name, "G1");
       }},
      {"GROUP re-reads the statement", {"SET GROUP NAME(G2) MAXEVENT(50) AGGRHIST(7)",
                                        "SET MANAGER NAME(QM1) MAXEVENT(70) GROUP(G2)"},
       {},
       [](ConfigBed& bed) {
         // MAXEVENT(70) stands before GROUP(G2) and still beats the group's 50, because the
         // group's settings are laid down first and the statement's own options are applied over
         // them.
         EXPECT_EQ(bed.manager(0)->Settings.MaxEvent, 70);
         // Not given in the manager statement, so the group's 7 shows through.
         EXPECT_EQ(bed.manager(0)->Settings.AggrHist, 7);
         EXPECT_STREQ(bed.manager(0)->GroupName, "G2");
       }},
      {"only the first GROUP counts", {"SET GROUP NAME(G2) MAXEVENT(50)", "SET GROUP NAME(G3) MAXEVENT(60)",
                                       "SET MANAGER NAME(QM1) GROUP(G2) GROUP(G3)"},
       {}, [](ConfigBed& bed) { EXPECT_EQ(bed.manager(0)->Settings.MaxEvent, 50); }},
      {"recent sample counts", {"SET MANAGER NAME(QM1) RECENTACCOUNTINGSAMPLES(50) RECENTSTATISTICSSAMPLES(2)"}, {},
       [](ConfigBed& bed) {
         EXPECT_EQ(bed.manager(0)->Settings.RecentAccountingSamples, 50);
         EXPECT_EQ(bed.manager(0)->Settings.RecentStatisticsSamples, 2);
       }},
      {"undefined GROUP is silent", {"SET MANAGER NAME(QM1) GROUP(NOSUCH)"}, {},
       [](ConfigBed& bed) { EXPECT_STREQ(bed.manager(0)->GroupName, "DEFAULT"); }},
      // Appended without a name, which start-up takes as the default queue manager.
      {"mask as first manager name", {"SET MANAGER NAME(QM*) MAXEVENT(8)"}, {"ZVXMI135I"},
       [](ConfigBed& bed) {
         ASSERT_EQ(bed.config().SetManagers.size(), 1);
         EXPECT_STREQ(bed.manager(0)->Name, "");
         // A mask is not a refused name: the entry has no name, but the flag stays 0, unlike the
         // cases of RefusedNameNamesNoQueueManager.
         EXPECT_EQ(bed.manager(0)->NameRefused, 0);
         // The rest of the statement still counts after the mask is reported.
         EXPECT_EQ(bed.manager(0)->Settings.MaxEvent, 8);
       }},
      {"mask after a name keeps the name", {"SET MANAGER NAME(QM1) NAME(QM*)"}, {"ZVXMI135I"},
       [](ConfigBed& bed) { EXPECT_STREQ(bed.manager(0)->Name, "QM1"); }},
      {"a lone star is a name", {"SET MANAGER NAME(*)"}, {},
       [](ConfigBed& bed) { EXPECT_STREQ(bed.manager(0)->Name, "*"); }},
      {"STATUS(ADD) of a defined manager", {"SET MANAGER NAME(QM1)", "SET MANAGER NAME(QM1) STATUS(ADD)"},
       {"ZVXMI136E"}, [](ConfigBed& bed) { EXPECT_EQ(bed.config().SetManagers.size(), 1); }},
      {"a later statement replaces", {"SET MANAGER NAME(QM1) MAXEVENT(50)", "SET MANAGER NAME(QM1) COMMAND(NO)"}, {},
       [](ConfigBed& bed) {
         ASSERT_EQ(bed.config().SetManagers.size(), 1);
         EXPECT_EQ(bed.manager(0)->Command, 0);
         // A repeated statement without STATUS builds the entry anew instead of merging into it,
         // so the earlier 50 falls back to the default 1000.
         EXPECT_EQ(bed.manager(0)->Settings.MaxEvent, 1000);
       }},
      {"STATUS(RESET)", {"SET MANAGER NAME(QM1) MAXEVENT(50)", "SET MANAGER NAME(QM1) MAXEVENT(60) COMMAND(NO)",
                         "SET MANAGER NAME(QM1) STATUS(RESET) MAXEVENT(5)"},
       {},
       [](ConfigBed& bed) {
         // Neither the 60 in force nor the 5 given beside STATUS(RESET) survives: the settings
         // return to the group's values.
         EXPECT_EQ(bed.manager(0)->Settings.MaxEvent, 1000);
         // RESET leaves Command alone, so the NO from the second statement is kept.
         EXPECT_EQ(bed.manager(0)->Command, 0);
       }},
      {"STATUS(RESET) of an undefined manager", {"SET MANAGER NAME(QM1) STATUS(RESET)"}, {},
       [](ConfigBed& bed) { EXPECT_TRUE(bed.config().SetManagers.empty()); }},
      {"STATUS(DELETE) changes nothing", {"SET MANAGER NAME(QM1) MAXEVENT(50)", "SET MANAGER NAME(QM1) STATUS(DELETE)",
                                          "SET MANAGER NAME(QM2) STATUS(DEL)"},
       {},
       [](ConfigBed& bed) {
         // QM1 is not removed and QM2 is not added, and the short form DEL is taken like DELETE.
         ASSERT_EQ(bed.config().SetManagers.size(), 1);
         // Still 50, so the DELETE statement did not replace the entry with a default one either.
         EXPECT_EQ(bed.manager(0)->Settings.MaxEvent, 50);
       }},
      {"nickname matches STATUS(ADD)", {"SET MANAGER NAME(QM1) NICKNAME(PROD)", "SET MANAGER NAME(PROD) STATUS(ADD)"},
       {"ZVXMI136E"}, [](ConfigBed& bed) { EXPECT_EQ(bed.config().SetManagers.size(), 1); }},
      {"GROUP gives the base when LIKE is given too",
       {"SET GROUP NAME(G1) MAXEVENT(5)", "SET MANAGER NAME(QM1) MAXEVENT(9) ERRLOGMAX(1)",
        "SET MANAGER NAME(QM2) LIKE(QM1) GROUP(G1)", "SET MANAGER GROUP(G1) NAME(QM3) LIKE(QM1)"},
       {},
       [](ConfigBed& bed) {
         ASSERT_EQ(bed.config().SetManagers.size(), 3);
         // Starts at 1 because manager 0 is QM1, the model that LIKE names. The two others give
         // GROUP and LIKE in opposite orders and must come out the same.
         for (int i = 1; i < 3; ++i) {
           EXPECT_STREQ(bed.manager(i)->GroupName, "G1");
           // G1's 5, not QM1's 9.
           EXPECT_EQ(bed.manager(i)->Settings.MaxEvent, 5);
           // G1 does not set ERRLOGMAX, so the default 100 is expected. A 1 here would mean that
           // QM1's settings had leaked in through LIKE.
           EXPECT_EQ(bed.manager(i)->Settings.ErrLogMax, 100);
         }
       }},
      {"LIKE of an undefined group", {"SET GROUP NAME(G3) LIKE(NOSUCH) AGGRHIST(5)"}, {"ZVXMI131E"},
       [](ConfigBed& bed) { EXPECT_EQ(bed.config().SetGroups.size(), 1); }},
      {"LIKE group", {"SET GROUP NAME(G1) MAXEVENT(11) AGGRHIST(3)", "SET GROUP AGGRHIST(4) NAME(G2) LIKE(G1)"}, {},
       [](ConfigBed& bed) {
         // The default group plus G1 and G2.
         ASSERT_EQ(bed.config().SetGroups.size(), 3);
         EXPECT_STREQ(bed.group(2)->Name, "G2");
         // Copied from G1, since G2 gives no MAXEVENT of its own.
         EXPECT_EQ(bed.group(2)->Settings.MaxEvent, 11);
         // AGGRHIST(4) stands before LIKE(G1), yet G1's 3 does not overwrite it: the statement's
         // own options win wherever they stand.
         EXPECT_EQ(bed.group(2)->Settings.AggrHist, 4);
       }},
      {"LIKE manager", {"SET MANAGER NAME(QM1) NICKNAME(P) MAXEVENT(12)", "SET MANAGER NAME(QM2) LIKE(P) ERRLOGMAX(3)",
                        "SET MANAGER NAME(QM3) LIKE(NOSUCH)"},
       {"ZVXMI134E"},
       [](ConfigBed& bed) {
         // QM3 is missing because LIKE of an unknown manager drops the whole statement.
         ASSERT_EQ(bed.config().SetManagers.size(), 2);
         EXPECT_STREQ(bed.manager(1)->Name, "QM2");
         // LIKE found QM1 by its nickname P and brought over its 12.
         EXPECT_EQ(bed.manager(1)->Settings.MaxEvent, 12);
         EXPECT_EQ(bed.manager(1)->Settings.ErrLogMax, 3);
       }},
      {"HLQ and RQMODEL bounds",
       {"SET MANAGER NAME(QM1) HLQ(ABCDEFGH) RQMODEL(" + std::string(48, 'M') + ")",
        "SET MANAGER NAME(QM2) HLQ(ABCDEFGHI) RQMODEL(" + std::string(49, 'N') + ")", "SET MANAGER NAME(QM3) HLQ()"},
       {"ZVXMI132E", "ZVXMI132E", "ZVXMI132E"},
       [](ConfigBed& bed) {
         // Eight characters is the longest HLQ taken, and 48 the longest RQMODEL.
         EXPECT_STREQ(bed.manager(0)->Settings.Hlq, "ABCDEFGH");
         EXPECT_EQ(std::string(bed.manager(0)->RqModel), std::string(48, 'M'));
         // Nine characters and none are both refused, so the two managers must hold the same
         // untouched value. Comparing them avoids spelling out that default here.
         EXPECT_STREQ(bed.manager(1)->Settings.Hlq, bed.manager(2)->Settings.Hlq) << "refused, never cut";
         // The 49-character value is refused as well, although HLQ before it in the same statement
         // already failed: each bad option is reported and the next one is read.
         EXPECT_STREQ(bed.manager(1)->RqModel, "SYSTEM.DEFAULT.MODEL.QUEUE");
       }},
      {"MSGACCESS prefixes", {"SET GROUP NAME(G1) MSGACCESS(USE)", "SET GROUP NAME(G2) MSGACCESS()",
                              "SET GROUP NAME(G3) MSGACCESS(D)",
                              "SET GROUP NAME(G4) MSGACCESS(WRITE)"},
       {"ZVXMI129E"},
       [](ConfigBed& bed) {
         EXPECT_EQ(bed.group(1)->Settings.MsgAccess, kMsgAccessUseQAccess);
         // An empty MSGACCESS value is taken as NONE, without a message; the one message expected
         // comes from WRITE.
         EXPECT_EQ(bed.group(2)->Settings.MsgAccess, kMsgAccessNone);
         // D could begin DESC, DATA or DELETE, and DESC is the one chosen.
         EXPECT_EQ(bed.group(3)->Settings.MsgAccess, kMsgAccessDesc);
       }},
      {"lower-case list keyword falls apart", {"SET GROUP NAME(G1) actionauthusers(a b c)"},
       {"ZVXMI129E", "ZVXMI129E"},
       [](ConfigBed& bed) { EXPECT_STREQ(bed.group(1)->Settings.ActionAuthUsers, "a"); }},
      {"lists and accounts", {"SET GROUP NAME(G1) ACTIONAUTHUSERS(A,B,C) ACTIONACCOUNT(USER= bob)",
                              "SET GROUP NAME(G2) ACTIONACCOUNT(ME)", "SET GROUP NAME(G3) ACTIONACCOUNT(USER=ABCDEFGHIJKLM)"},
       {"ZVXMI129E", "ZVXMI129E"},
       [](ConfigBed& bed) {
         EXPECT_STREQ(bed.group(1)->Settings.ActionAuthUsers, "A,B,C");
         // The blank after USER= is taken out, so the account stays one option.
         EXPECT_STREQ(bed.group(1)->Settings.ActionAccount, "USER=bob");
         // ME is not an accepted form and the id given for G3 is too long. Both are reported and
         // leave the field empty, not cut.
         EXPECT_STREQ(bed.group(2)->Settings.ActionAccount, "");
         EXPECT_STREQ(bed.group(3)->Settings.ActionAccount, "");
       }},
      {"unsupported settings",
       {"SET GROUP NAME(G1) ICYCLE(1) ROUTE(X) REMOTEQ(X) RUSERID(X) ACCOUNTINGINFO(MAYBE) COLOR(RED) BARE",
        "SET MANAGER NAME(QM1) SYSNAME(X) STATISTICSINFO(BROWSE) SIZE(1) BARE"},
       {"ZVXMI130E", "ZVXMI130E", "ZVXMI130E", "ZVXMI130E", "ZVXMI130E", "ZVXMI130E", "ZVXMI129E", "ZVXMI133E",
        "ZVXMI133E", "ZVXMI132E"},
       [](ConfigBed& bed) { EXPECT_EQ(bed.manager(0)->Settings.StatisticsInfo, kInfoBrowse); }},
      {"empty group name ignores the statement", {"SET GROUP NAME() AGGRHIST(3)"}, {"ZVXMI129E"},
       [](ConfigBed& bed) { EXPECT_EQ(bed.config().SetGroups.size(), 1); }},
      {"manager yes/no settings",
       {"SET MANAGER NAME(QM1) REMOTE(YES) ACTIVE(NO) EVENTS(BROWSE)", "SET MANAGER NAME(QM2) REMOTE(X)"},
       {"ZVXMI132E"},
       [](ConfigBed& bed) {
         EXPECT_EQ(bed.manager(0)->Remote, 1);
         EXPECT_EQ(bed.manager(0)->Active, 0);
         EXPECT_EQ(bed.manager(0)->Settings.Events, kEventsBrowse);
         // Takes no argument, so the answer comes from shared configuration, set here by
         // REMOTE(YES) on the first manager.
         EXPECT_TRUE(FirstManagerIsRemote());
       }},
      {"unnamed statement never merges by an empty nickname",
       {"SET MANAGER NAME(QM1) MAXEVENT(5)", "SET MANAGER MAXEVENT(6)"}, {},
       [](ConfigBed& bed) {
         // QM1 has no nickname and the second statement has no name. If two empty strings counted
         // as a match, the second statement would replace QM1 and leave one entry.
         ASSERT_EQ(bed.config().SetManagers.size(), 2);
         EXPECT_EQ(bed.manager(0)->Settings.MaxEvent, 5);
       }},
  });
}

// Compares full texts in the order they are raised, including blanks. The group texts carry the
// word "Reason:" and the manager texts do not.
TEST(SetGroupAndManager, MessageTexts) {
  ConfigBed bed;
  bed.run("SET GROUP NAME(G1) HLQ(ABCDEFGHI) LIKE(NOSUCH)");
  // Both options are reported but QM1 is still defined, which the STATUS(ADD) statement below
  // needs in order to fail. The empty HLQ value leaves two blanks after "option" in the text.
  bed.run("SET MANAGER NAME(QM1) HLQ() STATUS(X)");
  bed.run("SET MANAGER NAME(QM1) STATUS(ADD)");
  bed.run("SET MANAGER NAME(QM*)");
  EXPECT_THAT(bed.messages(),
              ElementsAreArray<std::string>(
                  {"ZVXMI129E SET GROUP option ABCDEFGHI is invalid. Reason: for HLQ. HLQ must have 1 to 8 characters",
                   "ZVXMI131E LIKE GROUP NOSUCH was not defined. Command ignored",
                   "ZVXMI132E SET MANAGER option  is invalid:  for HLQ. HLQ must have 1 to 8 characters",
                   "ZVXMI132E SET MANAGER option X is invalid:  for STATUS. Specify ADD|DELETE|RESET",
                   "ZVXMI136E Manager QM1 exists, STATUS(ADD) is invalid. SET MANAGER ignored",
                   "ZVXMI135I Multiple manager is not supported"}));
  // Without the failing LIKE, to show that a bad HLQ does not keep the options after it from being
  // checked.
  ConfigBed other;
  other.run("SET GROUP NAME(G1) HLQ(ABCDEFGHI) EVENTS(X)");
  EXPECT_THAT(other.messages(),
              ElementsAreArray<std::string>(
                  {"ZVXMI129E SET GROUP option ABCDEFGHI is invalid. Reason: for HLQ. HLQ must have 1 to 8 characters",
                   "ZVXMI129E SET GROUP option X is invalid. Reason: for EVENTS. Specify REMOVE|BROWSE|NO"}));
}

// Looks up entries by name and by nickname, and pins what comes back when there is no match.
TEST(SetGroupAndManager, Finders) {
  ConfigBed bed;
  bed.run("SET GROUP NAME(G1) MAXEVENT(9)");
  bed.run("SET MANAGER NAME(QM1) NICKNAME(P1)");
  int found = 0;
  EXPECT_EQ(find_grp("G1", &found).Settings.MaxEvent, 9);
  EXPECT_EQ(found, 1);
  // Set back by hand before each lookup that should miss, so the test asks only that a miss does
  // not set the flag.
  found = 0;
  // A group that is not found yields the default group, so callers must look at the flag to tell
  // the two apart.
  EXPECT_STREQ(find_grp("NOSUCH", &found).Name, "DEFAULT");
  EXPECT_EQ(found, 0);
  EXPECT_STREQ(find_mgr("P1", &found).Name, "QM1");
  EXPECT_EQ(found, 1);
  found = 0;
  // For managers a miss yields an entry with an empty name instead.
  EXPECT_STREQ(find_mgr("NOSUCH", &found).Name, "");
  EXPECT_EQ(found, 0);
  // The result is 1 for a mask, 2 for the name of a defined manager and 0 otherwise. A lone "*" is
  // not a mask, and the nickname P1 does not count as a defined name.
  EXPECT_EQ(validate_name("QM*"), 1);
  EXPECT_EQ(validate_name("*"), 0);
  EXPECT_EQ(validate_name("QM1"), 2);
  EXPECT_EQ(validate_name("P1"), 0);
}

}  // namespace
}  // namespace zvx::testing
