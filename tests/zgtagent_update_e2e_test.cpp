// End to end: zgtagent's update requests (ZGTURCAC) and resource actions
// (ZGTACT) against stand-in queue managers in a private root, through agfctl:
// define, alter and delete over PCF and in command text on a remote queue
// manager (refused there too while the audit file is a link), the codes of updates that send nothing, the audit file, the
// authorities of an object on a connection with CONFGSEC, an update refused
// when its audit line cannot be stored, a record of any length stored whole,
// and start, stop and status of channels on a connected and on an indirectly
// connected queue manager.
#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vx/authority.h"
#include "zgtagent_update_fixture.h"

namespace {

using agftest::Outcome;
using vx::test::Installation;
using zgttest::attribute;
using zgttest::Codes;
using zgttest::contains;
using zgttest::Collected;
using zgttest::countOf;
using zgttest::element;
using zgttest::kLocalQueue;
using zgttest::kNamelist;
using zgttest::kQueue;
using zgttest::kQueueManager;
using zgttest::kSender;
using zgttest::kStorageClass;

using ZgtAgentUpdateEndToEnd = zgttest::ZgtAgentUpdateTest;

TEST_F(ZgtAgentUpdateEndToEnd, DefineAlterAndDeleteOverPCF) {
  local_.createAndStart("QMU");
  run(local_, "strvxcsv", {"QMU"});
  start();
  ASSERT_EQ(command(2, "QMU"), "0");

  EXPECT_EQ(update(101, "QMU", 1, "APP.NEW", kLocalQueue, {attribute(2013, "First text")}), Codes("0", "0"));
  auto rows = read(102, "QMU", "APP.NEW", kLocalQueue);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(contains(rows[0], attribute(2013, "First text"))) << rows[0];

  // The attribute text over three rows (LAST 2, 2, 1).
  EXPECT_EQ(update(103, "QMU", 2, "APP.NEW", kLocalQueue, {"<2013;1;1;Second", " spread", " text;>"}),
            Codes("0", "0"));
  rows = read(104, "QMU", "APP.NEW", kLocalQueue);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(contains(rows[0], attribute(2013, "Second spread text"))) << rows[0];
  const std::string shown = display(local_, "QMU", "DISPLAY QLOCAL(APP.NEW) DESCR");
  EXPECT_TRUE(contains(shown, "DESCR(Second spread text)")) << shown;

  // A storage class given by number: over PCF the agent sends it as one (a
  // name would go out as 0, and is refused with 3035 before anything is sent).
  EXPECT_EQ(update(105, "QMU", 1, "APP.STG", kLocalQueue, {attribute(3583, "7")}),
            Codes("2", "3014"))
      << "a parameter the queue manager does not model";
  EXPECT_EQ(update(106, "QMU", 4, "APP.NEW", kLocalQueue), Codes("713", "0"));
  EXPECT_EQ(update(107, "QMU", 1, "SC1", kStorageClass), Codes("707", "0")) << "no PCF command for it";
  EXPECT_EQ(update(108, "QMU", 1, "APP.SDR", kSender,
                   {attribute(3506, "127.0.0.1(1)") + attribute(3505, "APP.XMIT") +
                    attribute(3518, "Pw57Secret") + attribute(3502, "Sender  with   blanks")}),
            Codes("0", "0"));
  EXPECT_EQ(update(109, "QMU", 3, "APP.NEW", kLocalQueue), Codes("0", "0"));
  EXPECT_TRUE(contains(display(local_, "QMU", "DISPLAY QLOCAL(APP.NEW)"), "No object called APP.NEW"))
      << display(local_, "QMU", "DISPLAY QLOCAL(APP.NEW)");

  const Outcome agent = stop();
  EXPECT_EQ(agent.status, 0) << agent.err;
  const std::string audit = zgttest::fileText(auditFile());
  EXPECT_EQ(countOf(audit, "\n"), 10u) << "define, alter, the refused define, the channel, delete, each with its "
                                          "outcome:\n"
                                       << audit;
  EXPECT_EQ(countOf(audit, "COMMAND=<CREATE RESOURCE>"), 3u) << audit;
  EXPECT_EQ(countOf(audit, "COMMAND=<CHANGE RESOURCE>"), 1u) << audit;
  EXPECT_EQ(countOf(audit, "COMMAND=<DELETE RESOURCE>"), 1u) << audit;
  EXPECT_EQ(countOf(audit, "OUTCOME=<CREATE RESOURCE>"), 3u) << audit;
  EXPECT_EQ(countOf(audit, "RESOURCE_NAME=<APP.STG> RETURN_CODE=<2> REASON_CODE=<3014>"), 1u) << audit;
  EXPECT_EQ(countOf(audit, "RETURN_CODE=<0> REASON_CODE=<0>"), 4u) << audit;
  EXPECT_FALSE(contains(audit, "Pw57Secret")) << audit;
  EXPECT_FALSE(contains(audit, "  ")) << "blanks collapsed:\n" << audit;
  EXPECT_FALSE(contains(agent.err, "Pw57Secret"));
}

// The purge choice of a delete is the caller's (purge unless its first value
// reads as the integer 0), an attribute the command cannot carry or a value
// it would send as another is refused, and malformed attribute text starts
// nothing; what a read reports goes back unrefused.
TEST_F(ZgtAgentUpdateEndToEnd, OnlyWhatWasAskedIsDoneOverPCF) {
  local_.createAndStart("QMP");
  run(local_, "strvxcsv", {"QMP"});
  run(local_, "runvxsc", {"QMP"},
      "DEFINE QLOCAL(FULL.Q) DESCR('kept')\nDEFINE QLOCAL(PLAIN.Q)\nDEFINE QLOCAL(JUNK.Q)\n");
  run(local_, "vxsput", {"-P", "1", "FULL.Q", "QMP"}, "one\ntwo\nthree\n");
  run(local_, "vxsput", {"-P", "1", "JUNK.Q", "QMP"}, "one\n");
  start();
  ASSERT_EQ(command(2, "QMP"), "0");
  const auto depth = [&] { return display(local_, "QMP", "DISPLAY QLOCAL(FULL.Q)"); };

  EXPECT_EQ(update(701, "QMP", 3, "FULL.Q", kLocalQueue, {attribute(1007, "0")}), Codes("2", "2055"));
  // Its first 19 characters pass the integer check, but it is no number:
  // read over part of its text it would be 0, NOPURGE. Refused.
  EXPECT_EQ(update(702, "QMP", 3, "FULL.Q", kLocalQueue, {attribute(1007, "0000000000000000000x")}),
            Codes("2", "3035"));
  // No number: purge, as without the attribute.
  EXPECT_EQ(update(710, "QMP", 3, "JUNK.Q", kLocalQueue, {attribute(1007, "no")}), Codes("0", "0"));
  EXPECT_TRUE(contains(display(local_, "QMP", "DISPLAY QLOCAL(JUNK.Q)"), "No object called JUNK.Q"));
  EXPECT_EQ(update(703, "QMP", 1, "NEW.Q", kLocalQueue, {attribute(3506, "127.0.0.1(1414)")}), Codes("2", "3014"));
  EXPECT_EQ(update(704, "QMP", 2, "FULL.Q", kLocalQueue, {attribute(1502, "50")}), Codes("2", "3014"));
  for (const char* value : {"abc", "12abc", "", " 7", "00000000000000000004294967303"})
    EXPECT_EQ(update(705, "QMP", 2, "FULL.Q", kLocalQueue, {attribute(15, value)}), Codes("2", "3035")) << value;
  EXPECT_FALSE(contains(depth(), "MAXDEPTH(0)")) << depth();
  for (const char* text : {"<2013;1;1;a>b;>", "<2013;1;1;a;b;>"}) {
    const auto rows = sample("ZGTURCAC", {"REQTYPE=1", "LUWID=706", "MGSYS=QMP", "CORRID=1", "UPDTYPE=2", "LAST=1",
                                          "RESNAME=FULL.Q", "RESTYPE=" + std::to_string(kLocalQueue),
                                          std::string("ATTRBLOB=") + text});
    ASSERT_EQ(rows.size(), 1u) << text;
    EXPECT_EQ(rows[0].at("rc"), "446") << text;
  }
  EXPECT_TRUE(sample("ZGTURCAC", {"REQTYPE=3", "LUWID=706", "MGSYS=QMP"}).empty()) << "nothing started";
  EXPECT_TRUE(contains(depth(), "\n   3(3)\n")) << "the depth\n" << depth();
  EXPECT_TRUE(contains(depth(), "DESCR(kept)")) << depth();
  EXPECT_FALSE(contains(display(local_, "QMP", "DISPLAY QLOCAL(NEW.Q)"), "QUEUE(NEW.Q)"));

  // A client that reads an object and writes it back sends what the read
  // reported, the attributes no command sets among them.
  for (const char* name : {"PLAIN.Q", "SYSTEM.DEFAULT.MODEL.QUEUE"}) {
    const int type = std::string(name) == "PLAIN.Q" ? kLocalQueue : kLocalQueue + 3;
    const auto read = this->read(707, "QMP", name, type);
    ASSERT_EQ(read.size(), 1u) << name;
    std::vector<std::string> pieces;
    for (size_t at = 0; at < read[0].size(); at += 500) pieces.push_back(read[0].substr(at, 500));
    EXPECT_EQ(update(708, "QMP", 2, name, type, pieces), Codes("0", "0")) << name << "\n" << read[0];
  }

  EXPECT_EQ(update(709, "QMP", 3, "FULL.Q", kLocalQueue, {attribute(1007, "1")}), Codes("0", "0"));
  EXPECT_TRUE(contains(depth(), "No object called FULL.Q")) << depth();
  const Outcome agent = stop();
  EXPECT_EQ(agent.status, 0) << agent.err;
  const std::string audit = zgttest::fileText(auditFile());
  EXPECT_EQ(countOf(audit, "COMMAND=<DELETE RESOURCE>"), 3u) << "the refused ones are not audited:\n" << audit;
  EXPECT_EQ(countOf(audit, "ATTRIBUTES=<DELETE QLOCAL ('FULL.Q') NOPURGE"), 1u) << audit;
  EXPECT_EQ(countOf(audit, "ATTRIBUTES=<DELETE QLOCAL ('JUNK.Q') PURGE"), 1u) << audit;
  EXPECT_FALSE(contains(audit, "0000000000000000000x")) << audit;
  EXPECT_EQ(countOf(audit, "RETURN_CODE=<2> REASON_CODE=<2055>"), 1u) << audit;
  EXPECT_FALSE(contains(audit, "abc")) << audit;
}

// An attribute given twice is taken as the attribute-set reader takes it:
// the update goes out with the value the set finds first, and the audit line
// shows it. One given several values that PCF would carry as several
// parameters is refused before anything runs, sent or audited: the queue
// manager would keep one while the audit line showed them all. Otherwise a
// command uses the first value, and a null string of any count is one blank.
TEST_F(ZgtAgentUpdateEndToEnd, AnAttributeGivenTwiceTakesTheFirstAndOneWithSeveralValuesDoesNothing) {
  local_.createAndStart("QMV");
  run(local_, "strvxcsv", {"QMV"});
  run(local_, "runvxsc", {"QMV"},
      "DEFINE QLOCAL(KEPT.Q) DESCR('kept') MAXDEPTH(9)\nDEFINE QLOCAL('QMV.X') USAGE(XMITQ)\n"
      "DEFINE CHANNEL('V.SDR') CHLTYPE(SDR) CONNAME('127.0.0.1(1)') XMITQ('QMV.X')\n");
  start();
  ASSERT_EQ(command(2, "QMV"), "0");
  const auto submitted = [&](const std::string& table, std::vector<std::string> terms) {
    const auto rows = sample(table, terms);
    return rows.size() == 1 ? Codes(rows[0].at("rc"), rows[0].at("reason")) : Codes("rows", std::to_string(rows.size()));
  };
  int luwid = 901;
  // Several PCF parameters of one identifier, or a number whose first 19
  // characters pass the integer check that is no number: nothing changes.
  for (const char* text : {"<2013;1;2;first;second;>", "<2030;1;2;N1;N2;>", "<15;1;1;0000000000000000000x;>"})
    EXPECT_EQ(update(luwid++, "QMV", 2, "KEPT.Q", kLocalQueue, {text}), Codes("2", "3035")) << text;
  std::string shown = display(local_, "QMV", "DISPLAY QLOCAL(KEPT.Q) DESCR MAXDEPTH");
  EXPECT_TRUE(contains(shown, "DESCR(kept)")) << shown;
  EXPECT_TRUE(contains(shown, "MAXDEPTH(9)")) << shown;
  const std::string before = zgttest::fileText(auditFile());
  EXPECT_FALSE(contains(before, "KEPT.Q")) << "nothing refused is audited:\n" << before;
  // A number of two values goes out with its first; a description of no
  // value, or of three empty ones, is one blank.
  const struct {
    const char* text;
    const char* shows;
  } taken[] = {{"<15;1;2;5;abc;>", "MAXDEPTH(5)"}, {"<2013;1;0;>", "DESCR()"}, {"<15;1;2;8;6;>", "MAXDEPTH(8)"},
               {"<2013;1;1;again;>", "DESCR(again)"}, {"<2013;1;3; ; ; ;>", "DESCR()"}};
  for (const auto& t : taken) {
    EXPECT_EQ(update(luwid++, "QMV", 2, "KEPT.Q", kLocalQueue, {t.text}), Codes("0", "0")) << t.text;
    shown = display(local_, "QMV", "DISPLAY QLOCAL(KEPT.Q) DESCR MAXDEPTH");
    EXPECT_TRUE(contains(shown, t.shows)) << t.text << "\n" << shown;
  }
  // Given twice, on one row or over several: the first value goes out.
  const struct {
    std::vector<std::string> pieces;
    const char* shows;
  } twice[] = {{{"<2013;1;1;one;><2013;1;1;two;>"}, "DESCR(one)"},
               {{"<15;1;1;5;><2013;1;1;three;><15;1;1;7;>"}, "MAXDEPTH(5)"},
               {{"<2013;1;1;four;>", "<2013;1;1;five;>"}, "DESCR(four)"}};
  for (const auto& t : twice) {
    EXPECT_EQ(update(luwid++, "QMV", 2, "KEPT.Q", kLocalQueue, t.pieces), Codes("0", "0")) << t.pieces[0];
    shown = display(local_, "QMV", "DISPLAY QLOCAL(KEPT.Q) DESCR MAXDEPTH");
    EXPECT_TRUE(contains(shown, t.shows)) << t.pieces[0] << "\n" << shown;
  }
  // Actions and system commands read an attribute's first value: a stop mode
  // of two values stops with the first, and given twice, with the one found
  // first; connect options of two values store the first.
  EXPECT_EQ(submitted("ZGTACT", {"REQTYPE=1", "LUWID=922", "MGSYS=QMV", "CORRID=1", "ACTTYPE=2", "RESNAME=V.SDR",
                                 "RESTYPE=" + std::to_string(kSender), "INATTR=<1008;1;2;0;1;>"}),
            Codes("0", "0"));
  const Acted stored = act(923, "QMV", 5, "QMV", kQueueManager, "<3808;1;2;1;0;>");
  EXPECT_EQ(stored.codes, Codes("0", "0"));
  ASSERT_EQ(stored.rows.size(), 1u);
  EXPECT_TRUE(contains(stored.rows[0], "3808;1;2;1;0;")) << stored.rows[0];
  EXPECT_EQ(submitted("ZGTACT", {"REQTYPE=1", "LUWID=921", "MGSYS=QMV", "CORRID=1", "ACTTYPE=2", "RESNAME=V.SDR",
                                 "RESTYPE=" + std::to_string(kSender), "INATTR=<1008;1;1;0;><1008;1;1;1;>"}),
            Codes("0", "0"));
  // Reads: one resource element per resource, each of three or four values.
  EXPECT_EQ(submitted("ZGTGRCAC", {"REQTYPE=1", "LUWID=924", "MGSYS=QMV",
                                   "ATTRBLOB=" + element("KEPT.Q", kLocalQueue, 1) + element("QMV.X", kLocalQueue, 2)}),
            Codes("0", "0"));
  EXPECT_EQ(collect(924, "QMV").results.size(), 2u);
  // Values past the fourth are not read.
  EXPECT_EQ(submitted("ZGTGRCAC", {"REQTYPE=1", "LUWID=925", "MGSYS=QMV",
                                   "ATTRBLOB=<80;0;5;KEPT.Q;" + std::to_string(kLocalQueue) + ";1;Q;extra;>"}),
            Codes("0", "0"));
  EXPECT_EQ(collect(925, "QMV").results.size(), 1u);
  // A type past 32 bits starts nothing: wrapped, 2^32 + 4101 would be a
  // local queue.
  EXPECT_EQ(submitted("ZGTGRCAC", {"REQTYPE=1", "LUWID=926", "MGSYS=QMV",
                                   "ATTRBLOB=<80;0;3;KEPT.Q;0000000000000000000" +
                                       std::to_string((int64_t{1} << 32) + kLocalQueue) + ";1;>"}),
            Codes("2", "3035"));
  // System commands: a connect switch of two values counts by its first; one
  // that is no number that fits 32 bits (wrapped, 1) is refused.
  EXPECT_EQ(submitted("ZGTSRCA", {"MGSYS=QMV", "CMDTYPE=2", "ATTRBLOB=<3807;1;2;1;0;>"}), Codes("0", "0"));
  EXPECT_EQ(submitted("ZGTSRCA", {"MGSYS=QMV", "CMDTYPE=2", "ATTRBLOB=<3807;1;1;00000000000000000004294967297;>"}),
            Codes("2", "3035"));
  EXPECT_EQ(act(927, "QMV", 2, "V.SDR", kSender, "<1008;1;1;00000000000000000004294967297;>").codes,
            Codes("2", "3035"));

  const Outcome agent = stop();
  EXPECT_EQ(agent.status, 0) << agent.err;
  const std::string audit = zgttest::fileText(auditFile());
  EXPECT_TRUE(contains(audit, "DESCR('one')")) << audit;
  EXPECT_FALSE(contains(audit, "'two'")) << audit;
  EXPECT_FALSE(contains(audit, "'five'")) << audit;
}

// A name one character longer than a queue-manager name, cut, would name the
// queue manager of its first 48 characters: the connection through another is
// refused, and so is every request that names it. Each refusal is a row the
// caller sees, though its filter holds the name whole and the row echoes it cut.
TEST_F(ZgtAgentUpdateEndToEnd, NamesLongerThanTheirFieldsActOnNothing) {
  const std::string real(48, 'R');
  const std::string evil = real + ".EVIL";
  local_.createAndStart(real);
  run(local_, "strvxcsv", {real});
  run(local_, "runvxsc", {real}, "DEFINE QLOCAL(REMOTE.VICTIM)\n");
  start();
  ASSERT_EQ(command(2, real), "0");
  const auto refused = [&](const std::string& table, const std::vector<std::string>& terms) {
    const auto rows = sample(table, terms);
    return rows.size() == 1 ? Codes(rows[0].at("rc"), rows[0].at("reason")) : Codes("no row", "");
  };
  EXPECT_EQ(refused("ZGTSRCA", {"MGSYS=" + evil, "CMDTYPE=2", "THRUMGSYS=" + real}), Codes("2", "2058"));
  EXPECT_EQ(refused("ZGTSRCA", {"THRUMGSYS=" + real + "X", "CMDTYPE=2", "MGSYS=QMX"}), Codes("2", "2058"));
  EXPECT_EQ(refused("ZGTCONN", {"MGSYS=" + evil}), Codes("2", "2058"));

  // A unit of work pending for the real queue manager: an update naming the
  // long one with its LUWID is refused, not added to it.
  ASSERT_EQ(submit(801, real, element("REMOTE.VICTIM", kLocalQueue, 1)), "0");
  EXPECT_EQ(refused("ZGTURCAC", {"MGSYS=" + evil, "REQTYPE=1", "LUWID=801", "CORRID=2", "UPDTYPE=3", "LAST=1",
                                 "RESNAME=REMOTE.VICTIM", "RESTYPE=" + std::to_string(kLocalQueue)}),
            Codes("2", "2058"));
  EXPECT_EQ(refused("ZGTGRCAC", {"MGSYS=" + evil, "REQTYPE=1", "LUWID=801",
                                 "ATTRBLOB=" + element("REMOTE.VICTIM", kLocalQueue, 3)}),
            Codes("2", "2058"));
  const Collected read = collect(801, real);
  EXPECT_EQ(read.trailer, "224");
  EXPECT_EQ(read.results.size(), 1u) << "the get alone";
  EXPECT_TRUE(read.failures.empty());
  // A resource name longer than an object name: refused at submit.
  const std::string longResource = "REMOTE.VICTIM" + std::string(40, 'X');
  EXPECT_EQ(refused("ZGTURCAC", {"RESNAME=" + longResource, "REQTYPE=1", "LUWID=802", "MGSYS=" + real, "CORRID=1",
                                 "UPDTYPE=3", "LAST=1", "RESTYPE=" + std::to_string(kLocalQueue)}),
            Codes("2", "3011"));
  EXPECT_EQ(refused("ZGTACT", {"RESNAME=" + longResource, "REQTYPE=1", "LUWID=803", "MGSYS=" + real, "CORRID=1",
                               "ACTTYPE=2", "RESTYPE=" + std::to_string(kSender)}),
            Codes("2", "3011"));
  EXPECT_TRUE(sample("ZGTURCAC", {"REQTYPE=3", "LUWID=802", "MGSYS=" + real}).empty()) << "nothing was started";
  EXPECT_TRUE(contains(display(local_, real, "DISPLAY QLOCAL(REMOTE.VICTIM)"), "QUEUE(REMOTE.VICTIM)"));

  const Outcome agent = stop();
  EXPECT_EQ(agent.status, 0) << agent.err;
  EXPECT_FALSE(contains(agent.err, "Connected to remote Queue Manager " + evil)) << agent.err;
  EXPECT_TRUE(contains(agent.err, "ZDWURCAC request refused (RC 2, REASON 3011): its RESNAME is longer than its column"))
      << agent.err;
  EXPECT_FALSE(contains(zgttest::fileText(auditFile()), "REMOTE.VICTIM")) << "nothing was changed or tried";
}

// A unit of work runs on the queue manager its submit named, and on no other:
// an update, a define or a channel action that names another queue manager
// with its LUWID is refused (447) and runs nowhere, and so is a collect.
TEST_F(ZgtAgentUpdateEndToEnd, AUnitOfWorkRunsOnlyOnItsQueueManager) {
  const std::string other(48, 'R');
  for (const std::string& name : {std::string("QG1"), other}) {
    local_.createAndStart(name);
    run(local_, "strvxcsv", {name});
    run(local_, "runvxsc", {name}, "DEFINE QLOCAL(DEL.VICTIM)\n");
  }
  start();
  ASSERT_EQ(command(2, "QG1"), "0");
  ASSERT_EQ(command(2, other), "0");
  ASSERT_EQ(submit(9610, "QG1", element("DEL.VICTIM", kLocalQueue, 1)), "0");
  const auto codes = [&](const std::string& table, const std::vector<std::string>& terms) {
    std::vector<std::string> all = {"LUWID=9610", "MGSYS=" + other};
    all.insert(all.end(), terms.begin(), terms.end());
    const auto rows = sample(table, all);
    return rows.size() == 1 ? Codes(rows[0].at("rc"), rows[0].at("reason")) : Codes("no row", "");
  };
  const std::string queue = "RESTYPE=" + std::to_string(kLocalQueue);
  EXPECT_EQ(codes("ZGTURCAC", {"REQTYPE=1", "CORRID=2", "UPDTYPE=3", "LAST=1", "RESNAME=DEL.VICTIM", queue}),
            Codes("447", "0"));
  EXPECT_EQ(codes("ZGTURCAC", {"REQTYPE=1", "CORRID=3", "UPDTYPE=1", "LAST=1", "RESNAME=NEW.ON.B", queue}),
            Codes("447", "0"));
  EXPECT_EQ(codes("ZGTACT", {"REQTYPE=1", "CORRID=4", "ACTTYPE=2", "RESNAME=TO.NOWHERE",
                             "RESTYPE=" + std::to_string(kSender)}),
            Codes("447", "0"));
  EXPECT_EQ(codes("ZGTGRCAC", {"REQTYPE=1", "ATTRBLOB=" + element("DEL.VICTIM", kLocalQueue, 5)}), Codes("447", "0"));
  EXPECT_EQ(codes("ZGTURCAC", {"REQTYPE=3"}), Codes("447", "0"));
  EXPECT_EQ(codes("ZGTGRCAC", {"REQTYPE=3"}), Codes("447", "0"));
  const Collected read = collect(9610, "QG1");
  EXPECT_EQ(read.trailer, "224");
  EXPECT_EQ(read.results.size(), 1u) << "the get alone";
  EXPECT_TRUE(read.failures.empty());
  for (const std::string& name : {std::string("QG1"), other}) {
    EXPECT_TRUE(contains(display(local_, name, "DISPLAY QLOCAL(DEL.VICTIM)"), "QUEUE(DEL.VICTIM)")) << name;
    EXPECT_FALSE(contains(display(local_, name, "DISPLAY QLOCAL(NEW.ON.B)"), "QUEUE(NEW.ON.B)")) << name;
  }
  const Outcome agent = stop();
  EXPECT_EQ(agent.status, 0) << agent.err;
  EXPECT_FALSE(contains(zgttest::fileText(auditFile()), "DEL.VICTIM")) << "nothing was changed or tried";
}

// The rows of one partial update (one LUWID and CORRID) name one resource on
// one queue manager by one route: a row that names another resource, type,
// update type or route is refused (447) and the partial update stays as it
// was; the update runs on what every row named.
TEST_F(ZgtAgentUpdateEndToEnd, APartialUpdateTakesNoRowOfAnotherRequest) {
  local_.createAndStart("QG1");
  run(local_, "strvxcsv", {"QG1"});
  run(local_, "runvxsc", {"QG1"}, "DEFINE QLOCAL(KEEP.ME)\nDEFINE QLOCAL(OTHER.Q)\n");
  start();
  ASSERT_EQ(command(2, "QG1"), "0");
  const auto row = [&](const std::string& name, int type, int kind, const std::string& last,
                       const std::vector<std::string>& more) {
    std::vector<std::string> terms = {"REQTYPE=1", "LUWID=9700", "MGSYS=QG1", "CORRID=1",
                                      "RESNAME=" + name, "RESTYPE=" + std::to_string(type),
                                      "UPDTYPE=" + std::to_string(kind), "LAST=" + last};
    terms.insert(terms.end(), more.begin(), more.end());
    const auto rows = sample("ZGTURCAC", terms);
    return rows.size() == 1 ? Codes(rows[0].at("rc"), rows[0].at("reason")) : Codes("no row", "");
  };
  ASSERT_EQ(row("KEEP.ME", kLocalQueue, 2, "2", {"ATTRBLOB=<2013;1;1;Kept"}), Codes("0", "0"));
  const struct {
    const char* what;
    std::string name;
    int type, kind;
    std::vector<std::string> more;
  } others[] = {
      {"another resource", "OTHER.Q", kLocalQueue, 3, {}},
      {"another resource type", "KEEP.ME", kNamelist, 2, {"ATTRBLOB=;>"}},
      {"another update type", "KEEP.ME", kLocalQueue, 3, {}},
      {"another route", "KEEP.ME", kLocalQueue, 2, {"THRUMGSYS=QG1", "ATTRBLOB=;>"}},
  };
  for (const auto& other : others) {
    EXPECT_EQ(row(other.name, other.type, other.kind, "1", other.more), Codes("447", "0")) << other.what;
  }
  EXPECT_EQ(row("KEEP.ME ", kLocalQueue, 2, "1", {"ATTRBLOB= text;>"}), Codes("0", "0"))
      << "a trailing blank names the same resource";
  const std::vector<agftest::Row> done = outcome("ZGTURCAC", 9700, "QG1");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(Codes(done[0].at("rc"), done[0].at("reason")), Codes("0", "0"));
  EXPECT_TRUE(contains(display(local_, "QG1", "DISPLAY QLOCAL(KEEP.ME) DESCR"), "DESCR(Kept text)"));
  EXPECT_TRUE(contains(display(local_, "QG1", "DISPLAY QLOCAL(OTHER.Q)"), "QUEUE(OTHER.Q)"));
  const Outcome agent = stop();
  EXPECT_EQ(agent.status, 0) << agent.err;
  EXPECT_EQ(countOf(agent.err, "ZDWURCAC request refused (RC 447, REASON 0): its LUWID and CORRID are a partial"), 4u)
      << agent.err;
  const std::string audit = zgttest::fileText(auditFile());
  EXPECT_FALSE(contains(audit, "OTHER.Q")) << audit;
  EXPECT_FALSE(contains(audit, "DELETE")) << audit;
}

// A bound's setting that does not read as a whole number in its range is
// refused, named, and the agent does not start: it never runs with a bound
// nobody chose.
TEST_F(ZgtAgentUpdateEndToEnd, ABadBoundSettingStopsTheAgent) {
  {
    const char* name = "ZDW_UOW_MAX_AGE";
    setenv(name, "12abc", 1);
    std::string why;  // what it wrote before it ended
    const bool started = agent_.start(ZGTAGENT, why);
    const Outcome agent = agent_.process().finish(3000);
    unsetenv(name);
    EXPECT_FALSE(started) << name;
    EXPECT_EQ(agent.status, 2) << name << "\n" << why;
    EXPECT_TRUE(contains(why, std::string("ZDW setting ") + name + "=12abc refused")) << why;
  }
}

TEST_F(ZgtAgentUpdateEndToEnd, DefineAndDeleteInCommandTextOnARemoteQueueManager) {
  local_.createAndStart("QMLOCAL");
  run(local_, "strvxcsv", {"QMLOCAL"});
  remote_.createAndStart("QMTEXT");
  run(remote_, "strvxcsv", {"QMTEXT"});
  ASSERT_TRUE(zgttest::linkQueueManagers(local_, "QMLOCAL", "TO.QMTEXT", remote_, "QMTEXT"));
  ASSERT_TRUE(zgttest::linkQueueManagers(remote_, "QMTEXT", "BACK.QMTEXT", local_, "QMLOCAL"));
  setenv("AGF_TRACE", "*:0x80,ZGTCAGUR:detail", 1);
  // The audit file a link at first: no update is sent through QMLOCAL either.
  const std::string planted = local_.root() + "/planted";
  { std::ofstream(planted) << "kept\n"; }
  ASSERT_EQ(symlink(planted.c_str(), auditFile().c_str()), 0);
  connectsThrough();
  start();
  ASSERT_EQ(command(2, "QMLOCAL"), "0");
  // CONFGSEC takes no effect through another queue manager; the connect is made.
  ASSERT_EQ(command(2, "QMTEXT", attribute(3833, "1") + attribute(3807, "1"), "QMLOCAL"), "0");
  EXPECT_EQ(update(200, "QMTEXT", 1, "TXT.UNAUDITED", kLocalQueue, {attribute(2013, "never made")}),
            Codes("755", "40"));
  EXPECT_TRUE(contains(display(remote_, "QMTEXT", "DISPLAY QLOCAL(TXT.UNAUDITED)"), "No object called TXT.UNAUDITED"));
  EXPECT_EQ(zgttest::fileText(planted), "kept\n") << "the link was not followed";
  ASSERT_EQ(unlink(auditFile().c_str()), 0);

  // Its authorities would be ignored there: an update that carries them is
  // refused and changes nothing; without them it is made.
  EXPECT_EQ(update(207, "QMTEXT", 1, "TXT.NEW", kLocalQueue,
                   {attribute(2013, "Remote text") + attribute(2813, "far57,U,12")}),
            Codes("726", "0"));
  EXPECT_TRUE(contains(display(remote_, "QMTEXT", "DISPLAY QLOCAL(TXT.NEW)"), "No object called TXT.NEW"));
  EXPECT_EQ(update(201, "QMTEXT", 1, "TXT.NEW", kLocalQueue, {attribute(2013, "Remote text")}), Codes("0", "0"));
  const auto rows = read(202, "QMTEXT", "TXT.NEW", kLocalQueue);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(contains(rows[0], attribute(2013, "Remote text"))) << rows[0];
  EXPECT_TRUE(contains(display(remote_, "QMTEXT", "DISPLAY QLOCAL(TXT.NEW) DESCR"), "DESCR(Remote text)"));
  const std::string objects = remote_.files("QMTEXT").objectsFile;
  EXPECT_EQ(vx::auth::heldBy(objects.substr(0, objects.rfind('/')), vx::auth::ObjectType::Queue, "TXT.NEW", "far57"),
            0u)
      << "no authorities are set through another queue manager";

  // A queue manager in no queue-sharing group refuses the group's objects.
  EXPECT_EQ(update(203, "QMTEXT", 3, "TXT.NEW", kLocalQueue, {zgttest::disposition(2)}).first, "2");
  // Without the purge choice a queue that holds messages stays, and so do they.
  run(remote_, "vxsput", {"-P", "1", "TXT.NEW", "QMTEXT"}, "one\ntwo\nthree\n");
  EXPECT_EQ(update(206, "QMTEXT", 3, "TXT.NEW", kLocalQueue, {zgttest::disposition(1) + attribute(1007, "0")}),
            Codes("2", "2055"));
  EXPECT_TRUE(contains(display(remote_, "QMTEXT", "DISPLAY QLOCAL(TXT.NEW)"), "\n   3(3)\n")) << "the depth";
  // Without 1007 a delete purges.
  EXPECT_EQ(update(204, "QMTEXT", 3, "TXT.NEW", kLocalQueue, {zgttest::disposition(1)}), Codes("0", "0"));
  EXPECT_TRUE(contains(display(remote_, "QMTEXT", "DISPLAY QLOCAL(TXT.NEW)"), "No object called TXT.NEW"));
  EXPECT_EQ(update(205, "QMTEXT", 1, "X", kQueueManager), Codes("707", "0")) << "no verb for it";

  const Outcome agent = stop();
  EXPECT_TRUE(contains(agent.err, "ZDWCM061E Write to Audit Log file resumed. Missed record count=1")) << agent.err;
  EXPECT_FALSE(contains(zgttest::fileText(auditFile()), "TXT.UNAUDITED"));
  EXPECT_FALSE(contains(zgttest::fileText(auditFile()), "far57")) << "the refused update is not audited";
  const std::string dumped = zgttest::dumpedCharacters(agent.err);
  EXPECT_TRUE(contains(dumped, "PURGE  QSGDISP(GROUP)")) << dumped;
  EXPECT_TRUE(contains(dumped, "NOPURGE  QSGDISP(QMGR)")) << dumped;
  EXPECT_TRUE(contains(dumped, "PURGE  QSGDISP(QMGR)")) << dumped;
}

TEST_F(ZgtAgentUpdateEndToEnd, AuthoritiesOnAConnectionWithCONFGSEC) {
  local_.createAndStart("QMS");
  run(local_, "strvxcsv", {"QMS"});
  run(local_, "runvxsc", {"QMS"}, "DEFINE QLOCAL(APP.SEC)\n");
  run(local_, "setvxaut", {"-m", "QMS", "-t", "queue", "-n", "APP.SEC", "-p", "old57", "+get"});
  start();
  ASSERT_EQ(command(2, "QMS", attribute(3807, "1")), "0");
  // The queue manager's own check of a put by "new57".
  const std::string qmgrDir = local_.files("QMS").objectsFile.substr(0, local_.files("QMS").objectsFile.rfind('/'));
  const passwd* self = getpwuid(getuid());
  const auto mayPut = [&] {
    return vx::auth::holds(qmgrDir, self != nullptr ? self->pw_name : "", vx::auth::ObjectType::Queue, "APP.SEC",
                           "new57", *vx::auth::bitOf("put"));
  };
  const auto currentAuth = [&](int luwid) {
    const auto rows = read(luwid, "QMS", "APP.SEC", kLocalQueue);
    if (rows.size() != 1) return std::string("no row");
    const size_t at = rows[0].find("<2813;1;1;");
    return at == std::string::npos ? std::string("none") : rows[0].substr(at, rows[0].find(";>", at) + 2 - at);
  };
  const std::string before = currentAuth(301);
  ASSERT_TRUE(contains(before, "old57,U,4")) << before;
  EXPECT_FALSE(mayPut());

  // Requested equal to current: nothing to run.
  EXPECT_EQ(update(302, "QMS", 2, "APP.SEC", kLocalQueue, {before}), Codes("0", "0"));
  // old57 is left out (every authority revoked), new57 gets put and get.
  EXPECT_EQ(update(303, "QMS", 2, "APP.SEC", kLocalQueue, {attribute(2813, "new57,U,12")}), Codes("0", "0"));
  const std::string after = currentAuth(304);
  EXPECT_TRUE(contains(after, "new57,U,12")) << after;
  EXPECT_FALSE(contains(after, "old57,U,4")) << after;
  EXPECT_TRUE(mayPut()) << "the queue manager follows the new records";

  EXPECT_EQ(update(305, "QMS", 2, "APP.SEC", kLocalQueue, {attribute(3785, "new57")}).first, "754");
  // An authority change whose audit line cannot be stored is not made.
  const std::string planted = local_.root() + "/planted";
  { std::ofstream(planted) << "kept\n"; }
  const std::string audited = auditFile() + ".before";
  ASSERT_EQ(rename(auditFile().c_str(), audited.c_str()), 0);
  ASSERT_EQ(symlink(planted.c_str(), auditFile().c_str()), 0);
  EXPECT_EQ(update(307, "QMS", 2, "APP.SEC", kLocalQueue, {attribute(2813, "bad57,U,2147483647")}),
            Codes("755", "40"));
  EXPECT_EQ(zgttest::fileText(planted), "kept\n");
  ASSERT_EQ(unlink(auditFile().c_str()), 0);
  ASSERT_EQ(rename(audited.c_str(), auditFile().c_str()), 0);
  const std::string unchanged = currentAuth(308);
  EXPECT_FALSE(contains(unchanged, "bad57")) << unchanged;
  EXPECT_TRUE(contains(unchanged, "new57,U,12")) << unchanged;
  // Without CONFGSEC no authorities are processed: an update that carries
  // them is refused and changes nothing.
  ASSERT_EQ(command(4, "QMS"), "0");
  run(local_, "strvxm", {"QMS"});
  run(local_, "strvxcsv", {"QMS"});
  ASSERT_EQ(command(2, "QMS"), "0");
  EXPECT_EQ(update(306, "QMS", 2, "APP.SEC", kLocalQueue, {attribute(2813, "old57,U,4")}), Codes("726", "0"));
  EXPECT_TRUE(mayPut()) << "unchanged without CONFGSEC";

  const Outcome agent = stop();
  EXPECT_TRUE(contains(agent.err, "Authority to resource APP.SEC not modified for user/group old57")) << agent.err;
  EXPECT_EQ(countOf(agent.err, "All authority to resource APP.SEC has been revoked for user/group old57"), 1u)
      << agent.err;
  EXPECT_EQ(countOf(agent.err, "Authority to resource APP.SEC modified for user/group new57"), 1u) << agent.err;
  // The authority change is in the audit file: the AUTH text with the
  // change, then each run of the set-authority program and its outcome.
  const std::string audit = zgttest::fileText(auditFile());
  EXPECT_EQ(countOf(audit, "RESOURCE_NAME=<APP.SEC> ATTRIBUTES=<ALTER QLOCAL ('APP.SEC') > AUTH=<new57,U,12>"), 1u)
      << audit;
  EXPECT_EQ(countOf(audit, "COMMAND=<SET AUTHORITY> CONFIG_SYSTEM_NAME=<QMS> RESOURCE_NAME=<APP.SEC> "
                           "PRINCIPAL=<old57> AUTHORITIES=< -"),
            1u)
      << audit;
  EXPECT_FALSE(contains(audit, "PRINCIPAL=<old57> AUTHORITIES=<+")) << audit;
  EXPECT_EQ(countOf(audit, "COMMAND=<SET AUTHORITY> CONFIG_SYSTEM_NAME=<QMS> RESOURCE_NAME=<APP.SEC> "
                           "PRINCIPAL=<new57> AUTHORITIES=<"),
            1u)
      << audit;
  EXPECT_TRUE(contains(audit, "+put")) << audit;
  EXPECT_EQ(countOf(audit, "OUTCOME=<SET AUTHORITY> CONFIG_SYSTEM_NAME=<QMS> RESOURCE_NAME=<APP.SEC> "),
            countOf(audit, "COMMAND=<SET AUTHORITY>"))
      << audit;
  EXPECT_EQ(countOf(audit, "OUTCOME=<SET AUTHORITY>"), 2u) << audit;
  EXPECT_EQ(countOf(audit, "PRINCIPAL=<old57> RETURN_CODE=<0>"), 1u) << audit;
  EXPECT_EQ(countOf(audit, "PRINCIPAL=<new57> RETURN_CODE=<0>"), 1u) << audit;
  EXPECT_FALSE(contains(audit, "bad57")) << audit;
  EXPECT_EQ(countOf(audit, " AUTH=<"), 2u) << "named where applied (302, 303), not without CONFGSEC:\n" << audit;
}

// An empty or blank MGSYS names no queue manager: taken as given, it would
// reach the default one. A connect and a stop that name it are refused (RC 2,
// REASON 2058); a get and a define find no connection under it (444) and
// their collects no unit of work. Nothing acts on the default queue manager:
// it keeps running, gains no queue, and no audit line names a system without
// a name.
TEST_F(ZgtAgentUpdateEndToEnd, AnEmptyOrBlankQueueManagerNameActsOnNothing) {
  run(local_, "crtvxm", {"-q", "QMDEF"});
  run(local_, "strvxm", {"QMDEF"});
  run(local_, "strvxcsv", {"QMDEF"});
  start();
  const auto codesOf = [&](const std::string& table, const std::vector<std::string>& terms) {
    const auto rows = sample(table, terms);
    return rows.size() == 1 ? Codes(rows[0].at("rc"), rows[0].at("reason"))
                            : Codes("rows", std::to_string(rows.size()));
  };
  int luwid = 900;
  for (const std::string& name : {std::string(), std::string(" "), std::string(48, ' ')}) {
    const std::string shown = "'" + name + "'";
    EXPECT_EQ(codesOf("ZGTSRCA", {"MGSYS=" + name, "CMDTYPE=2"}), Codes("2", "2058")) << shown;
    EXPECT_EQ(codesOf("ZGTSRCA", {"MGSYS=" + name, "CMDTYPE=4"}), Codes("2", "2058")) << shown;
    EXPECT_EQ(codesOf("ZGTGRCAC", {"REQTYPE=1", "LUWID=" + std::to_string(++luwid), "MGSYS=" + name,
                                   "ATTRBLOB=" + zgttest::element("*", kLocalQueue, 1)}),
              Codes("444", "0"))
        << shown;
    EXPECT_TRUE(sample("ZGTGRCAC", {"REQTYPE=3", "LUWID=" + std::to_string(luwid), "MGSYS=" + name}).empty())
        << shown;
    EXPECT_EQ(codesOf("ZGTURCAC", {"REQTYPE=1", "LUWID=" + std::to_string(++luwid), "MGSYS=" + name, "CORRID=1",
                                   "UPDTYPE=1", "LAST=1", "RESNAME=NOBODY.NAMED",
                                   "RESTYPE=" + std::to_string(kLocalQueue), "ATTRBLOB="}),
              Codes("444", "0"))
        << shown;
  }
  EXPECT_EQ(sample("ZGTCONN", {"MGSYS= "}).at(0).at("rc"), "4") << "a check of a blank name finds no connection";
  EXPECT_TRUE(contains(local_.run("dspvxm", {"-m", "QMDEF"}).output, "Running"));
  EXPECT_TRUE(contains(display(local_, "QMDEF", "DISPLAY QLOCAL(NOBODY.NAMED)"), "No object called NOBODY.NAMED"));
  const Outcome agent = stop();
  EXPECT_EQ(agent.status, 0) << agent.err;
  const std::string audit = zgttest::fileText(auditFile());
  EXPECT_FALSE(contains(audit, "CONFIG_SYSTEM_NAME=<>")) << audit;
  EXPECT_FALSE(contains(audit, "NOBODY.NAMED")) << audit;
}

// A second connect's attributes take effect on the connection made before:
// CONFGSEC turns the authorities on, so that an update's AUTH revokes what it
// leaves out; a later connect that leaves CONFGSEC out (naming a reply-queue
// prefix the connection does not use) answers 0 and leaves it on.
TEST_F(ZgtAgentUpdateEndToEnd, ASecondConnectTakesEffectOnTheConnection) {
  local_.createAndStart("QMR");
  run(local_, "strvxcsv", {"QMR"});
  run(local_, "runvxsc", {"QMR"}, "DEFINE QLOCAL(APP.REV)\n");
  run(local_, "setvxaut", {"-m", "QMR", "-t", "queue", "-n", "APP.REV", "-p", "rev57", "+get"});
  const std::string objects = local_.files("QMR").objectsFile;
  const std::string qmgrDir = objects.substr(0, objects.rfind('/'));
  start();
  ASSERT_EQ(command(2, "QMR"), "0");
  ASSERT_EQ(command(2, "QMR", attribute(3807, "1")), "0");
  EXPECT_EQ(update(701, "QMR", 2, "APP.REV", kLocalQueue, {attribute(2813, "new57,U,12")}), Codes("0", "0"));
  EXPECT_EQ(vx::auth::heldBy(qmgrDir, vx::auth::ObjectType::Queue, "APP.REV", "rev57"), 0u) << "revoked";
  EXPECT_NE(vx::auth::heldBy(qmgrDir, vx::auth::ObjectType::Queue, "APP.REV", "new57"), 0u) << "granted";
  EXPECT_EQ(command(2, "QMR", attribute(3809, "OTHER.PFX")), "0");
  EXPECT_EQ(update(702, "QMR", 2, "APP.REV", kLocalQueue, {attribute(2813, "rev57,U,4")}), Codes("0", "0"));
  EXPECT_NE(vx::auth::heldBy(qmgrDir, vx::auth::ObjectType::Queue, "APP.REV", "rev57"), 0u)
      << "CONFGSEC stays on after a connect that leaves it out";
  const Outcome agent = stop();
  EXPECT_EQ(agent.status, 0) << agent.err;
  const std::string audit = zgttest::fileText(auditFile());
  EXPECT_EQ(countOf(audit, "RESOURCE_NAME=<APP.REV> ATTRIBUTES=<ALTER QLOCAL ('APP.REV') > AUTH=<"), 2u) << audit;
}

// Whether an update brings its AUTH in is decided as it is sent and audited:
// a connect that switches CONFGSEC while the update waits for its reply
// changes neither what its audit line names nor what is answered for it.
TEST_F(ZgtAgentUpdateEndToEnd, AnUpdateKeepsTheAuthorityChoiceItWasSentWith) {
  local_.createAndStart("QMW");
  run(local_, "strvxcsv", {"QMW"});
  run(local_, "runvxsc", {"QMW"}, "DEFINE QLOCAL(APP.WAIT)\n");
  run(local_, "setvxaut", {"-m", "QMW", "-t", "queue", "-n", "APP.WAIT", "-p", "old58", "+get"});
  const std::string objects = local_.files("QMW").objectsFile;
  const std::string qmgrDir = objects.substr(0, objects.rfind('/'));
  const auto held = [&](const char* principal) {
    return vx::auth::heldBy(qmgrDir, vx::auth::ObjectType::Queue, "APP.WAIT", principal);
  };
  start();
  const auto submitWaiting = [&](int luwid, const std::string& auth) {
    const auto rows = sample("ZGTURCAC", {"REQTYPE=1", "LUWID=" + std::to_string(luwid), "MGSYS=QMW", "CORRID=1",
                                          "UPDTYPE=2", "LAST=1", "RESNAME=APP.WAIT",
                                          "RESTYPE=" + std::to_string(kLocalQueue), "ATTRBLOB=" + auth});
    return rows.size() == 1 ? rows[0].at("rc") : "rows " + std::to_string(rows.size());
  };
  const auto codesOf = [&](int luwid) {
    const std::vector<agftest::Row> done = outcome("ZGTURCAC", luwid, "QMW");
    return done.size() == 1 ? Codes(done[0].at("rc"), done[0].at("reason")) : Codes("rows", "");
  };
  ASSERT_EQ(command(2, "QMW", attribute(3807, "1")), "0");
  // Sent with CONFGSEC on; switched off before the reply comes.
  run(local_, "endvxcsv", {"QMW"});
  ASSERT_EQ(submitWaiting(801, attribute(2813, "new58,U,12")), "0");
  ASSERT_EQ(command(2, "QMW", attribute(3807, "0")), "0");
  run(local_, "strvxcsv", {"QMW"});
  EXPECT_EQ(codesOf(801), Codes("0", "0"));
  EXPECT_EQ(held("old58"), 0u) << "revoked, as its audit line says";
  EXPECT_NE(held("new58"), 0u) << "granted, as its audit line says";
  // Submitted with CONFGSEC off: refused there and then (its authorities
  // would be ignored), whatever CONFGSEC becomes before the collect.
  run(local_, "endvxcsv", {"QMW"});
  ASSERT_EQ(submitWaiting(802, attribute(2813, "old58,U,4")), "0");
  ASSERT_EQ(command(2, "QMW", attribute(3807, "1")), "0");
  run(local_, "strvxcsv", {"QMW"});
  EXPECT_EQ(codesOf(802), Codes("726", "0"));
  EXPECT_EQ(held("old58"), 0u) << "not applied, and not audited";
  const Outcome agent = stop();
  EXPECT_EQ(agent.status, 0) << agent.err;
  const std::string audit = zgttest::fileText(auditFile());
  EXPECT_EQ(countOf(audit, "RESOURCE_NAME=<APP.WAIT> ATTRIBUTES=<ALTER QLOCAL ('APP.WAIT') > AUTH=<new58,U,12>"), 1u)
      << audit;
  EXPECT_EQ(countOf(audit, " AUTH=<"), 1u) << audit;
  EXPECT_EQ(countOf(audit, "COMMAND=<SET AUTHORITY>"), 2u) << audit;
}

// An authority change for a group is audited as one: the record before the
// run of the set-authority program and its outcome name the GROUP (never a
// PRINCIPAL) with the rights as sent, and the queue manager holds the group's
// record afterwards.
TEST_F(ZgtAgentUpdateEndToEnd, GroupAuthorityChangeIsAuditedUnderItsGroup) {
  local_.createAndStart("QMG");
  run(local_, "strvxcsv", {"QMG"});
  run(local_, "runvxsc", {"QMG"}, "DEFINE QLOCAL(APP.GRP)\n");
  start();
  ASSERT_EQ(command(2, "QMG", attribute(3807, "1")), "0");
  EXPECT_EQ(update(601, "QMG", 2, "APP.GRP", kLocalQueue, {attribute(2813, "grp57,G,12")}), Codes("0", "0"));
  const auto rows = read(602, "QMG", "APP.GRP", kLocalQueue);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(contains(rows[0], "grp57,G,12")) << rows[0];
  stop();

  const std::string audit = zgttest::fileText(auditFile());
  const std::string recorded = "COMMAND=<SET AUTHORITY> CONFIG_SYSTEM_NAME=<QMG> RESOURCE_NAME=<APP.GRP> "
                               "GROUP=<grp57> AUTHORITIES=<";
  ASSERT_EQ(countOf(audit, recorded), 1u) << audit;
  const size_t at = audit.find(recorded);
  const std::string line = audit.substr(at, audit.find('\n', at) - at);
  EXPECT_TRUE(contains(line, "+put")) << line;
  EXPECT_EQ(countOf(audit, "OUTCOME=<SET AUTHORITY> CONFIG_SYSTEM_NAME=<QMG> RESOURCE_NAME=<APP.GRP> "
                           "GROUP=<grp57> RETURN_CODE=<0>"),
            1u)
      << audit;
  EXPECT_FALSE(contains(audit, "PRINCIPAL=<grp57>")) << audit;
  EXPECT_LT(at, audit.find("OUTCOME=<SET AUTHORITY>")) << "recorded before it runs:\n" << audit;
}

TEST_F(ZgtAgentUpdateEndToEnd, NoChangeIsMadeWhoseAuditLineCannotBeStoredAndEveryRecordIsWhole) {
  local_.createAndStart("QMA");
  run(local_, "strvxcsv", {"QMA"});
  const std::string planted = local_.root() + "/planted";
  { std::ofstream(planted) << "kept\n"; }
  ASSERT_EQ(symlink(planted.c_str(), auditFile().c_str()), 0);
  start();
  ASSERT_EQ(command(2, "QMA"), "0");
  EXPECT_EQ(update(401, "QMA", 1, "APP.UNAUDITED", kLocalQueue, {attribute(2013, "never made")}),
            Codes("755", "40"))
      << "the audit file is a link (ELOOP)";
  EXPECT_TRUE(contains(display(local_, "QMA", "DISPLAY QLOCAL(APP.UNAUDITED)"), "No object called APP.UNAUDITED"));

  // The link gone, the next update makes the file; its line is longer than
  // any fixed buffer and is stored whole.
  ASSERT_EQ(unlink(auditFile().c_str()), 0);
  std::vector<std::string> names;
  for (int i = 1; i <= 60; ++i) {
    char name[49];
    std::snprintf(name, sizeof name, "APPLICATION.INPUT.QUEUE.NUMBER.%02d.OF.SIXTY", i);
    names.push_back(name);
  }
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ",") + name;
  const std::string text = attribute(4094, "sixty queues") + attribute(4093, joined);
  std::vector<std::string> pieces;
  for (size_t at = 0; at < text.size(); at += 500) pieces.push_back(text.substr(at, 500));
  EXPECT_EQ(update(402, "QMA", 1, "SIXTY.NAMES", kNamelist, pieces), Codes("0", "0"));

  const Outcome agent = stop();
  EXPECT_TRUE(contains(agent.err, "ZDWCM059E Unable to open Audit Log file " + auditFile())) << agent.err;
  EXPECT_TRUE(contains(agent.err, "ZDWCM061E Write to Audit Log file resumed. Missed record count=1")) << agent.err;
  EXPECT_EQ(zgttest::fileText(planted), "kept\n") << "the link was not followed";
  const std::string audit = zgttest::fileText(auditFile());
  EXPECT_EQ(countOf(audit, "\n"), 2u) << "the namelist's line and its outcome:\n" << audit;
  EXPECT_FALSE(contains(audit, "APP.UNAUDITED")) << audit;
  EXPECT_GT(audit.find('\n'), 2048u) << audit;
  for (const std::string& name : names) EXPECT_EQ(countOf(audit, "'" + name + "'"), 1u) << name << "\n" << audit;
  EXPECT_TRUE(contains(audit, "'sixty queues'")) << audit;
}

// The audit file moved while the agent runs: each update's lines go to the
// file ZGT_VX_LOG_NAME names at that moment, or the update is not made.
TEST_F(ZgtAgentUpdateEndToEnd, AuditLinesFollowTheNameWhenTheFileIsMoved) {
  local_.createAndStart("QMM");
  run(local_, "strvxcsv", {"QMM"});
  start();
  ASSERT_EQ(command(2, "QMM"), "0");
  const std::string moved = local_.root() + "/moved";
  EXPECT_EQ(update(501, "QMM", 1, "APP.FIRST", kLocalQueue), Codes("0", "0"));
  ASSERT_EQ(rename(auditFile().c_str(), moved.c_str()), 0);
  EXPECT_EQ(update(502, "QMM", 1, "APP.RENAMED", kLocalQueue), Codes("0", "0"));
  EXPECT_TRUE(contains(zgttest::fileText(auditFile()), "RESOURCE_NAME=<APP.RENAMED>")) << "a new file under the name";
  ASSERT_EQ(unlink(auditFile().c_str()), 0);
  EXPECT_EQ(update(503, "QMM", 1, "APP.REMOVED", kLocalQueue), Codes("0", "0"));
  EXPECT_TRUE(contains(zgttest::fileText(auditFile()), "RESOURCE_NAME=<APP.REMOVED>"));
  ASSERT_EQ(unlink(auditFile().c_str()), 0);
  ASSERT_EQ(symlink(moved.c_str(), auditFile().c_str()), 0);
  EXPECT_EQ(update(504, "QMM", 1, "APP.LINKED", kLocalQueue), Codes("755", "40")) << "the name is a link";
  EXPECT_TRUE(contains(display(local_, "QMM", "DISPLAY QLOCAL(APP.LINKED)"), "No object called APP.LINKED"));

  const Outcome agent = stop();
  EXPECT_EQ(agent.status, 0) << agent.err;
  EXPECT_TRUE(contains(agent.err, "ZDWCM059E Unable to open Audit Log file " + auditFile())) << agent.err;
  const std::string first = zgttest::fileText(moved);
  EXPECT_EQ(countOf(first, "\n"), 2u) << "the first define and its outcome only:\n" << first;
  EXPECT_FALSE(contains(first, "APP.RENAMED")) << first;
  EXPECT_FALSE(contains(first, "APP.LINKED")) << first;
}

TEST_F(ZgtAgentUpdateEndToEnd, ChannelActionsOnAConnectedAndAnIndirectQueueManager) {
  local_.createAndStart("QMA");
  run(local_, "strvxcsv", {"QMA"});
  local_.createAndStart("QMB");
  run(local_, "strvxcsv", {"QMB"});
  const vx::QMgrFiles target = local_.files("QMB");
  run(local_, "runvxsc", {"QMA"},
      "DEFINE QLOCAL('QMB') USAGE(XMITQ)\nDEFINE CHANNEL('A.TO.B') CHLTYPE(SDR) CONNAME('127.0.0.1(" +
          zgttest::firstLineOf(target.portFile) + ")') XMITQ('QMB')\n");
  run(local_, "vxtestsw", {"-m", "QMA", "channel", "A.TO.B", "keyfile", target.keyFile});
  remote_.createAndStart("QMFAR");
  run(remote_, "strvxcsv", {"QMFAR"});
  ASSERT_TRUE(zgttest::linkQueueManagers(local_, "QMB", "TO.QMFAR", remote_, "QMFAR"));
  ASSERT_TRUE(zgttest::linkQueueManagers(remote_, "QMFAR", "BACK.QMFAR", local_, "QMB"));
  run(remote_, "runvxsc", {"QMFAR"}, "DEFINE QLOCAL('FAR.XMIT') USAGE(XMITQ)\n"
                                     "DEFINE CHANNEL('FAR.SDR') CHLTYPE(SDR) CONNAME('127.0.0.1(1)') XMITQ('FAR.XMIT')\n");
  connectsThrough();
  start();
  ASSERT_EQ(command(2, "QMA"), "0");
  ASSERT_EQ(command(2, "QMB"), "0");
  ASSERT_EQ(command(2, "QMFAR", attribute(3833, "1"), "QMB"), "0");

  // Over PCF on QMA.
  const Acted started = act(401, "QMA", 1, "A.TO.B", kSender);
  EXPECT_EQ(started.codes, Codes("0", "0"));
  // The reply's row holds no attribute, and the collect shows no empty row.
  EXPECT_TRUE(started.rows.empty());
  EXPECT_TRUE(channelShows(local_, "QMA", "A.TO.B", " STATUS(3)")) << "the channel runs";
  const Acted status = act(402, "QMA", 3, "A.TO.B", kSender);
  EXPECT_EQ(status.codes, Codes("0", "0"));
  ASSERT_EQ(status.rows.size(), 1u);
  EXPECT_TRUE(contains(status.rows[0], "A.TO.B")) << status.rows[0];
  EXPECT_EQ(act(403, "QMA", 2, "A.TO.B", kSender).codes, Codes("0", "0"));
  EXPECT_EQ(act(404, "QMA", 2, "A.TO.B", kSender, attribute(1008, "1")).codes, Codes("2", "3065"))
      << "stopped already";
  EXPECT_EQ(act(405, "QMA", 3, "QMB", kLocalQueue).codes, Codes("707", "0"));
  EXPECT_EQ(act(406, "QMA", 6, "A.TO.B", kSender).codes, Codes("730", "0"));

  // In command text on QMFAR through QMB.
  const Acted farStatus = act(411, "QMFAR", 3, "FAR.SDR", kSender);
  EXPECT_EQ(farStatus.codes, Codes("2", "3065")) << "never started: no status";
  const Acted farStart = act(412, "QMFAR", 1, "FAR.SDR", kSender);
  EXPECT_EQ(farStart.codes, Codes("0", "0"));
  EXPECT_EQ(farStart.rows.size(), 1u);
  const Acted farRunning = act(413, "QMFAR", 3, "FAR.SDR", kSender);
  EXPECT_EQ(farRunning.codes, Codes("0", "0"));
  ASSERT_EQ(farRunning.rows.size(), 1u);
  EXPECT_TRUE(contains(farRunning.rows[0], "FAR.SDR")) << farRunning.rows[0];
  EXPECT_EQ(act(414, "QMFAR", 2, "FAR.SDR", kSender, attribute(1008, "1")).codes, Codes("0", "0"));

  // Action 5 echoes its input and changes the next read's dynamic-queue filter.
  run(local_, "vxsput", {"SYSTEM.DURABLE.MODEL.QUEUE", "QMA"});
  const auto dynamicQueues = [&](int luwid) {
    int count = 0;
    for (const std::string& row : read(luwid, "QMA", "*", kQueue))
      if (contains(row, attribute(7, "2")) && contains(row, attribute(20, "1"))) ++count;
    return count;
  };
  EXPECT_EQ(dynamicQueues(421), 0);
  const Acted saved = act(422, "QMA", 5, "QMA", kQueueManager, attribute(3808, "1"));
  EXPECT_EQ(saved.codes, Codes("0", "0"));
  ASSERT_EQ(saved.rows.size(), 1u);
  EXPECT_TRUE(contains(saved.rows[0], attribute(3808, "1"))) << saved.rows[0];
  EXPECT_EQ(dynamicQueues(423), 1);
  EXPECT_EQ(stop().status, 0);
}

}  // namespace
