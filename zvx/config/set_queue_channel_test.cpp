/*
 * Runs configuration statements through a ConfigBed and checks what they leave behind: queue and
 * channel lists, queue types, event queue names, event log settings and logged messages. Broad
 * behaviour is covered by tables given to RunStatementCases, where each row pairs statements with
 * message numbers and an optional check of the bed. The remaining tests create their own bed and
 * compare complete message texts. Statements build on earlier ones in the same row, so a manager
 * or group has to be defined before a queue, channel or event queue statement can refer to it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "zvx/config/testing/config_test_bed.h"

namespace zvx::testing {
namespace {

using ::testing::ElementsAre;

// Rows list message numbers without their texts, and one number can stand for several mistakes:
// ZVXMI144E covers a missing name, a bad STATUS and a bare word. In the "bad options" row the five
// numbers therefore follow the order of the five faulty options, and the queue is still created
// with the predefined type.
TEST(SetQueueAndChannel, Statements) {
  RunStatementCases({
      {"queue before its manager", {"SET QUEUE NAME(APP.*) MGRNAME(QM1)"}, {"ZVXMI152E"},
       [](ConfigBed& bed) { EXPECT_EQ(bed.config().Queues.entries(), 0); }},
      {"queue for an undefined group", {"SET QUEUE NAME(APP.*) GROUP(G9)"}, {"ZVXMI153E"}, nullptr},
      {"second statement modifies", {"SET MANAGER NAME(QM1)", "SET QUEUE NAME(A*) MGRNAME(QM1)",
                                     "SET QUEUE NAME(A*) MGRNAME(QM1) QDEFTYPE(ALL) STATISTICS(YES)"},
       {},
       [](ConfigBed& bed) {
         // A queue is listed twice, in the configuration and under its owner. Repeating the
         // statement without STATUS has to change the existing entry, so both counts stay at 1
         // while the type and statistics flag take the new values. The counts are asserted first
         // because at(0) needs an entry.
         ASSERT_EQ(bed.config().Queues.entries(), 1);
         ASSERT_EQ(bed.manager(0)->QueueList.entries(), 1);
         EXPECT_EQ(bed.manager(0)->QueueList.at(0)->QDefType, kQDefAll);
         EXPECT_EQ(bed.manager(0)->QueueList.at(0)->Statistics, 1);
       }},
      {"STATUS(ADD) of a defined queue", {"SET MANAGER NAME(QM1)", "SET QUEUE NAME(A*) MGRNAME(QM1)",
                                          "SET QUEUE NAME(A*) MGRNAME(QM1) STATUS(ADD)"},
       {"ZVXMI146E"}, [](ConfigBed& bed) { EXPECT_EQ(bed.config().Queues.entries(), 1); }},
      {"STATUS(DELETE)", {"SET MANAGER NAME(QM1)", "SET QUEUE NAME(A*) MGRNAME(QM1)", "SET QUEUE NAME(B*) MGRNAME(QM1)",
                          "SET QUEUE NAME(A*) MGRNAME(QM1) STATUS(DELETE)", "SET QUEUE NAME(C*) MGRNAME(QM1) STATUS(D)"},
       {"ZVXMI148E"},
       [](ConfigBed& bed) {
         // STATUS(D) is accepted as short for DELETE, and as C* was never defined it yields
         // ZVXMI148E. Deleting A* has to remove it from both lists, which leaves B* at index 0 in
         // each.
         ASSERT_EQ(bed.config().Queues.entries(), 1);
         EXPECT_STREQ(bed.config().Queues.at(0)->Name, "B*");
         ASSERT_EQ(bed.manager(0)->QueueList.entries(), 1);
         EXPECT_STREQ(bed.manager(0)->QueueList.at(0)->Name, "B*");
       }},
      {"first owner counts", {"SET MANAGER NAME(QM1)", "SET QUEUE NAME(A*) MGRNAME(QM1) GROUP(DEFAULT)"}, {},
       [](ConfigBed& bed) {
         // With both owners named, the one written first gets the queue, and the second is passed
         // over without a message.
         EXPECT_EQ(bed.manager(0)->QueueList.entries(), 1);
         EXPECT_EQ(bed.group(0)->QueueList.entries(), 0);
       }},
      {"owner by nickname", {"SET MANAGER NAME(QM1) NICKNAME(PROD)", "SET QUEUE NAME(A*) MGRNAME(PROD)"}, {},
       [](ConfigBed& bed) { EXPECT_EQ(bed.manager(0)->QueueList.entries(), 1); }},
      {"missing name or owner", {"SET QUEUE MGRNAME(QM1)", "SET QUEUE NAME() MGRNAME(QM1)", "SET QUEUE NAME(A*)"},
       {"ZVXMI144E", "ZVXMI144E", "ZVXMI158E"}, nullptr},
      {"bad options", {"SET MANAGER NAME(QM1)",
                       "SET QUEUE NAME(A*) MGRNAME(QM1) STATUS(X) STATISTICS(MAYBE) COLOR(RED) BARE QDEFTYPE(NEW)"},
       {"ZVXMI144E", "ZVXMI144E", "ZVXMI150E", "ZVXMI144E", "ZVXMI144E"},
       [](ConfigBed& bed) { EXPECT_EQ(bed.manager(0)->QueueList.at(0)->QDefType, kQDefPredefined); }},
      {"name longer than its field", {"SET MANAGER NAME(QM1)", "SET QUEUE NAME(" + std::string(49, 'Q') + ") MGRNAME(QM1)"},
       {"ZVXMI144E"}, [](ConfigBed& bed) { EXPECT_EQ(bed.config().Queues.entries(), 0); }},
      {"channel twice without status", {"SET MANAGER NAME(QM1)", "SET CHANNEL NAME(TO.*) MGRNAME(QM1)",
                                        "SET CHANNEL NAME(TO.*) MGRNAME(QM1)", "SET CHANNEL NAME(TO.*) MGRNAME(QM1) STATUS(ADD)"},
       {"ZVXMI159E", "ZVXMI147E"}, [](ConfigBed& bed) { EXPECT_EQ(bed.config().Channels.entries(), 1); }},
      {"channel delete", {"SET GROUP NAME(G1)", "SET CHANNEL NAME(TO.*) GROUP(G1)", "SET CHANNEL NAME(TO.*) GROUP(G1) STATUS(DELETE)",
                          "SET CHANNEL NAME(TO.*) GROUP(G1) STATUS(DELETE)", "SET CHANNEL NAME(X) GROUP(G2)",
                          "SET CHANNEL NAME(X) MGRNAME(QM9)"},
       {"ZVXMI149E", "ZVXMI155E", "ZVXMI154E"},
       [](ConfigBed& bed) {
         // G1 is entry 1 because entry 0 is the default group. The first delete empties both
         // lists, the second finds nothing and gives ZVXMI149E, and the undefined G2 and QM9 give
         // ZVXMI155E and ZVXMI154E.
         EXPECT_EQ(bed.config().Channels.entries(), 0);
         EXPECT_EQ(bed.group(1)->ChannelList.entries(), 0);
       }},
      {"channel errors", {"SET CHANNEL MGRNAME(QM1)", "SET CHANNEL NAME(TO.*)", "SET CHANNEL NAME(" + std::string(21, 'C') +
                                                                                   ") MGRNAME(QM1)",
                          "SET CHANNEL NAME(A) MGRNAME(QM1) QDEFTYPE(ALL) STATUS(NO) BARE"},
       {"ZVXMI145E", "ZVXMI158E", "ZVXMI145E", "ZVXMI151E", "ZVXMI145E", "ZVXMI145E", "ZVXMI154E"}, nullptr},
      {"group entry 0 after DEFAULT(YES)", {"SET GROUP NAME(X) DEFAULT(YES)", "SET QUEUE NAME(A*) GROUP(X)"}, {},
       [](ConfigBed& bed) {
         // After DEFAULT(YES), the name X has to lead to entry 0, so the queue belongs there and
         // entry 1 stays empty.
         EXPECT_EQ(bed.group(0)->QueueList.entries(), 1);
         EXPECT_EQ(bed.group(1)->QueueList.entries(), 0);
       }},
  });
}

// The expected types add up as flags: TEMPDYN is 1, PERMDYN 2 and PREDEFINED 4, so PERMDYN with
// PREDEFINED gives 6. A refused combination such as PERMDYN PERMDYN falls back to 4, while TEMPDYN
// TEMPDYN keeps 1 and reports only the second word, quoted with its closing parenthesis.
TEST(SetQueueAndChannel, QDefTypePairs) {
  const struct {
    const char* options;
    int qdeftype;
    std::vector<std::string> messages;
  } cases[] = {
      {"QDEFTYPE(PERMDYN PREDEFINED)", 6, {}},
      {"QDEFTYPE(PREDEFINED TEMPDYN)", 5, {}},
      {"QDEFTYPE(TEMPDYN PERMDYN)", 3, {}},
      {"QDEFTYPE(PERMDYN PERMDYN)", 4,
       {"ZVXMI144E SET QUEUE option PERMDYN is invalid. Reason: QDEFTYPE ERROR ON MULTIPLE SELECTIONS. Not a valid "
        "combination of parameters"}},
      {"QDEFTYPE(TEMPDYN TEMPDYN)", 1, {"ZVXMI144E SET QUEUE option TEMPDYN) is invalid. Reason: unknown or not specified"}},
      {"QDEFTYPE(PERMDYN) STATISTICS(YES)", 2, {}},
      {"QDEFTYPE(ALL PERMDYN)", 4,
       {"ZVXMI144E SET QUEUE option ALL is invalid. Reason: QDEFTYPE ERROR ON MULTIPLE SELECTIONS. Not a valid "
        "combination of parameters"}},
      {"QDEFTYPE(TEMP)", 1, {}},
      {"QDEFTYPE(NEW)", 4, {"ZVXMI144E SET QUEUE option NEW is invalid. Reason: for QDEFTYPE. Specify PREDEFINED|PERMDYN|TEMPDYN|ALL"}},
      {"QDEFTYPE(PREDEFINED PERMDYN TEMPDYN)", 6,
       {"ZVXMI144E SET QUEUE option TEMPDYN) is invalid. Reason: unknown or not specified"}},
  };
  for (const auto& c : cases) {
    // A new bed for each row keeps queues and messages of one row out of the next.
    ConfigBed bed;
    // The manager has to come first, since a queue statement naming an undefined manager is
    // refused and there would be no entry to inspect.
    bed.run("SET MANAGER NAME(QM1)");
    bed.run(std::string("SET QUEUE NAME(A*) MGRNAME(QM1) ") + c.options);
    // A failure here ends the whole test, so later rows do not run; the option text in the output
    // tells which row stopped it.
    ASSERT_EQ(bed.manager(0)->QueueList.entries(), 1) << c.options;
    EXPECT_EQ(bed.manager(0)->QueueList.at(0)->QDefType, c.qdeftype) << c.options;
    // An empty list demands that nothing was logged. The leading colons are needed because plain
    // testing would name zvx::testing here.
    EXPECT_THAT(bed.messages(), ::testing::ElementsAreArray(c.messages)) << c.options;
  }
}

// An empty owner is treated differently by keyword: GROUP() is reported and leaves the default
// group's queue name empty, whereas MGRNAME() reaches QM1, which has no nickname.
TEST(SetEventQueues, Statements) {
  RunStatementCases({
      {"read queues default back", {"SET MANAGER NAME(QM1)", "SET EVENTQIN MGRNAME(QM1) QMGRQ(OLD.Q) PERFVX(P.Q)",
                                    "SET EVENTQIN MGRNAME(QM1) CHANNELQ(MY.CHL.EVENTS)"},
       {},
       [](ConfigBed& bed) {
         // Each SET EVENTQIN sets all the names anew. The second statement gives only CHANNELQ, so
         // OLD.Q and P.Q from the first are replaced by the default names instead of being kept.
         const AGFCISetManager& m = *bed.manager(0);
         EXPECT_STREQ(m.EventQIn[kQMgrEventQ], "SYSTEM.ADMIN.QMGR.EVENT");
         EXPECT_STREQ(m.EventQIn[kChannelEventQ], "MY.CHL.EVENTS");
         EXPECT_STREQ(m.EventQIn[kPerfEventQ], "SYSTEM.ADMIN.PERFM.EVENT");
         EXPECT_STREQ(m.EventQIn[kLoggerEventQ], "SYSTEM.ADMIN.LOGGER.EVENT");
       }},
      {"copy queues of a group reach later managers only",
       {"SET GROUP NAME(G1)", "SET MANAGER NAME(QM1) GROUP(G1)", "SET EVENTQOUT GROUP(G1) QMGRQ(COPY.Q)",
        "SET MANAGER NAME(QM2) GROUP(G1)"},
       {},
       [](ConfigBed& bed) {
         // A manager takes over its group's copy queues when it is defined. QM1 existed before SET
         // EVENTQOUT and stays empty, while QM2 came after it and gets COPY.Q. Its read queues
         // still have their defaults.
         EXPECT_STREQ(bed.group(1)->EventQOut[kQMgrEventQ], "COPY.Q");
         EXPECT_STREQ(bed.manager(0)->EventQOut[kQMgrEventQ], "");
         EXPECT_STREQ(bed.manager(1)->EventQOut[kQMgrEventQ], "COPY.Q");
         EXPECT_STREQ(bed.manager(1)->EventQIn[kQMgrEventQ], "SYSTEM.ADMIN.QMGR.EVENT");
       }},
      {"owner by nickname, both spellings of the performance queue",
       {"SET MANAGER NAME(QM1) NICKNAME(PROD)", "SET EVENTQIN MGRNAME(PROD) PERFMQ(P1.Q) LOGGERQ(L.Q)"}, {},
       [](ConfigBed& bed) {
         EXPECT_STREQ(bed.manager(0)->EventQIn[kPerfEventQ], "P1.Q");
         EXPECT_STREQ(bed.manager(0)->EventQIn[kLoggerEventQ], "L.Q");
       }},
      {"no owner", {"SET EVENTQIN QMGRQ(X)"}, {"ZVXMI158E"}, nullptr},
      {"undefined owners", {"SET EVENTQIN MGRNAME(QM9) QMGRQ(X)", "SET EVENTQOUT GROUP(G9)"}, {"ZVXMI186E", "ZVXMI186E"},
       nullptr},
      {"owner errors", {"SET MANAGER NAME(QM1)", "SET EVENTQIN MGRNAME(QM1) GROUP(G1) MGRNAME(QM2) QMGRQ() COLOR(X) BARE",
                        "SET EVENTQOUT GROUP() QMGRQ(Y)"},
       {"ZVXMI180E", "ZVXMI180E", "ZVXMI180E", "ZVXMI181E", "ZVXMI180E", "ZVXMI180E"},
       [](ConfigBed& bed) { EXPECT_STREQ(bed.group(0)->EventQOut[kQMgrEventQ], ""); }},
      {"queue name longer than its field is refused",
       {"SET MANAGER NAME(QM1)", "SET EVENTQIN MGRNAME(QM1) QMGRQ(" + std::string(49, 'E') + ") CHANNELQ(C.Q)"},
       {"ZVXMI180E"},
       [](ConfigBed& bed) {
         // Refusing one value does not drop the statement: the 49-character name leaves the
         // default in place, and CHANNELQ after it still takes effect.
         EXPECT_STREQ(bed.manager(0)->EventQIn[kQMgrEventQ], "SYSTEM.ADMIN.QMGR.EVENT");
         EXPECT_STREQ(bed.manager(0)->EventQIn[kChannelEventQ], "C.Q");
       }},
      {"empty manager owner agrees with managers without nickname",
       {"SET MANAGER NAME(QM1)", "SET EVENTQOUT MGRNAME() QMGRQ(Z)"}, {},
       [](ConfigBed& bed) { EXPECT_STREQ(bed.manager(0)->EventQOut[kQMgrEventQ], "Z"); }},
  });
}

// Texts are compared exactly, blanks included. The unsupported COLOR is expected before the
// undefined group, although GROUP stands first in the statement, so option errors precede the
// owner's.
TEST(SetEventQueues, MessageTexts) {
  ConfigBed bed;
  bed.run("SET EVENTQIN QMGRQ(X)");
  bed.run("SET EVENTQOUT GROUP(G9) COLOR(X)");
  EXPECT_THAT(bed.messages(),
              ElementsAre("ZVXMI158E No MGRNAME or GROUP defined for for SET EVENTQ, IN is ignored",
                          "ZVXMI181E SET EVENTQOUT COLOR is not supported",
                          "ZVXMI186E SET EVENTQOUT refers to a GROUP  G9 that does not exist. SET EVENTQOUT ignored"));
}

TEST(SetEventLog, Options) {
  const struct {
    const char* statement;
    int size;
    // Null means the option must remain unset, which differs from being set to an empty text.
    const char* dir;
    const char* archiveOpts;
    std::vector<std::string> messages;
  } cases[] = {
      {"SET EVENTLOG SIZE(-1)", 10, nullptr, nullptr,
       {"ZVXMI205E SET EVENTLOG option -1 is invalid. Reason: for SIZE. Default is taken."}},
      {"SET EVENTLOG SIZE(0)", 0, nullptr, nullptr, {}},
      // Read as "%d" reads it: the leading number counts.
      {"SET EVENTLOG SIZE(12abc)", 12, nullptr, nullptr, {}},
      {"SET EVENTLOG SIZE(5) SIZE(7)", 7, nullptr, nullptr, {}},
      {"SET EVENTLOG SIZE(99999999999)", 10, nullptr, nullptr,
       {"ZVXMI205E SET EVENTLOG option 99999999999 is invalid. Reason: for SIZE. Default is taken."}},
      {"SET EVENTLOG SIZE(abc) SIZE()", 10, nullptr, nullptr,
       {"ZVXMI205E SET EVENTLOG option abc is invalid. Reason: for SIZE. Default is taken.",
        "ZVXMI205E SET EVENTLOG option SIZE is invalid. Reason:  value not specified. Default is taken."}},
      {"SET EVENTLOG ARCHIVEOPTS(-a -b) DIR(/var/log)", 10, "/var/log", "-a -b", {}},
      {"SET EVENTLOG DIR(/a) DIR(/b) ARCHIVEOPTS(-x", 10, "/b", "-x",
       {"ZVXMI205E SET EVENTLOG option ARCHIVEOPTS is invalid. Reason: unknown or not specified"}},
      {"SET EVENTLOG COLOR(X) BARE", 10, nullptr, nullptr,
       {"ZVXMI205E SET EVENTLOG option COLOR is invalid. Reason:  is not supported.",
        "ZVXMI205E SET EVENTLOG option BARE is invalid. Reason: unknown or not specified"}},
  };
  // A SIZE that is refused leaves 10, whereas 0 is a valid size. When an option is repeated the
  // last value counts, so SIZE(5) SIZE(7) gives 7. ARCHIVEOPTS without its closing parenthesis is
  // reported, yet its value -x is kept.
  for (const auto& c : cases) {
    ConfigBed bed;
    bed.run(c.statement);
    EXPECT_EQ(bed.config().EventLogSize, c.size) << c.statement;
    // Both sides replace an absent value with the same marker, so a null row pointer is never
    // compared as a string.
    EXPECT_EQ(bed.config().EventLogDir.value_or("(none)"), c.dir ? c.dir : "(none)") << c.statement;
    EXPECT_EQ(bed.config().ArchiveOpts.value_or("(none)"), c.archiveOpts ? c.archiveOpts : "(none)") << c.statement;
    EXPECT_THAT(bed.messages(), ::testing::ElementsAreArray(c.messages)) << c.statement;
  }
}

}  // namespace
}  // namespace zvx::testing
