/*
 * Feeds XML parameter documents to a ZBN_Parms object and checks the return code, the logged
 * messages, the traced dump and the getters. The fixture owns the object under test, a private
 * directory for the documents and the message capture. Each call of parse replaces dump_, so a
 * dump check concerns the latest document, while log_ keeps growing through a test and key checks
 * see earlier parses too unless the test slices them. Values set by one document stay in parms_,
 * so tests that need the defaults again build a new object first.
 */
#include "zbn/runtime/parameters.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "agf/testing/fifo_call.h"
#include "rw/slistcol.h"
#include "zbn/runtime/agent_services.h"
#include "zbn/runtime/testing/message_capture.h"
#include "zbn/runtime/name_mask.h"

namespace zbn {
namespace {

using testing::LoggedMessage;
using testing::MessageCapture;

// A path that cannot be opened yields an empty string, so a missing golden file shows up as a dump
// that differs from an empty text.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Parameter files are written into a private directory; the dump of every
// parse is compared with a golden file of testdata/parms.
class ParmsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable array
    // and dir_ is taken from it afterwards.
    char pattern[] = "/tmp/zbnaparm.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // rmdir removes only an empty directory, so the files go first. A test that creates something
    // without adding it to files_ has to remove it itself.
    for (const std::string& file : files_) unlink(file.c_str());
    rmdir(dir_.c_str());
  }

  std::string write(const std::string& content) {
    // The count of files_ keeps the names distinct within a test: parms0.xml, then parms1.xml.
    // This holds only as long as each new path is pushed.
    std::string path = dir_ + "/parms" + std::to_string(files_.size()) + ".xml";
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the path is handed to a parse.
    std::ofstream(path, std::ios::binary) << content;
    files_.push_back(path);
    return path;
  }

  // Parses the file (none: no argument) into parms_; keeps the dump and the messages.
  int parse(const char* path) {
    // The capture lives for this one call, so the dump collected below holds no records of an
    // earlier parse.
    agf::TraceCapture trace;
    char program[] = "zbnagent";
    // argv needs writable characters, which the copy provides. Without a path argc is 1, and it is
    // that count, not the empty argv[1], that says there is no argument.
    std::string file = path != nullptr ? path : "";
    char* argv[] = {program, file.data(), nullptr};
    int result = parms_->parse(path != nullptr ? 2 : 1, argv);
    dump_.clear();
    // Records before the heading are skipped and everything from it to the end of the trace is
    // kept, which relies on parse writing the dump last.
    bool inDump = false;
    for (const agf::TraceRecord& record : trace.records()) {
      if (record.text == "ZBNAgent parameter contents:") inDump = true;
      if (inDump) dump_ += record.text + "\n";
    }
    return result;
  }
  int parseText(const std::string& content) { return parse(write(content).c_str()); }

  std::string golden(const char* name) { return readFile(std::string(ZBN_PARMS_DIR) + "/" + name + ".dump"); }

  // Joins id and key because one id comes from several places: ZBNA057W is logged with
  // zbnaparm.009 for discoveryInterval and with zbnaparm.008 for retainProductEvents.
  std::vector<std::string> keys() {
    std::vector<std::string> out;
    for (const LoggedMessage& m : log_.messages()) out.push_back(m.id + " " + m.key);
    return out;
  }

  // Declared ahead of parms_, so it is constructed before the object under test and destroyed
  // after it.
  MessageCapture log_;
  std::unique_ptr<ZBN_Parms> parms_ = std::make_unique<ZBN_Parms>();
  std::string dir_;
  std::vector<std::string> files_;
  std::string dump_;
};

using Keys = std::vector<std::string>;

// One object serves all five parses, as none of these inputs changes a value. Only the missing
// file logs a message, so the count is still 1 after the three files without markup.
TEST_F(ParmsTest, DefaultsStandWithoutArgumentMissingFileOrEmptyFile) {
  EXPECT_EQ(parse(nullptr), 1);
  EXPECT_EQ(dump_, golden("defaults"));
  EXPECT_TRUE(keys().empty());
  std::string missing = dir_ + "/missing.xml";
  EXPECT_EQ(parse(missing.c_str()), 1);
  EXPECT_EQ(dump_, golden("defaults"));
  EXPECT_EQ(keys(), Keys({"ZBNA052E zbnaparm.001"}));
  EXPECT_EQ(parseText(""), 1);
  EXPECT_EQ(parseText("\n\n\n"), 1);
  EXPECT_EQ(parseText("no markup at all\n"), 1);
  EXPECT_EQ(dump_, golden("defaults"));
  EXPECT_EQ(keys().size(), 1u);
}

// A parameter file that is no regular file is one that cannot be opened, at
// once: a FIFO without a writer does not hold the agent at its start.
TEST_F(ParmsTest, AParameterFileThatIsNoRegularFileCannotBeOpened) {
  const std::string fifo = dir_ + "/fifo.xml";
  const std::string directory = dir_ + "/directory.xml";
  ASSERT_TRUE(agf::testing::makeFifo(fifo));
  // TearDown unlinks the FIFO through files_, but unlink does not remove a directory, hence the
  // separate rmdir at the end of this test.
  files_.push_back(fifo);
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
  for (const std::string& path : {fifo, directory}) {
    SCOPED_TRACE(path);
    const size_t logged = keys().size();
    // Starts as 0 so that a parse that never returns a result also fails the check for 1. The call
    // runs under a time limit because a plain open of a FIFO for reading blocks until a writer
    // appears.
    int result = 0;
    EXPECT_TRUE(agf::testing::endsWithin(fifo, [&] { result = parse(path.c_str()); }));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dump_, golden("defaults"));
    EXPECT_EQ(keys().size(), logged + 1);
    EXPECT_EQ(keys().back(), "ZBNA052E zbnaparm.001");
  }
  rmdir(directory.c_str());
}

TEST_F(ParmsTest, RefusedValuesKeepTheirDefaults) {
  // The result is not simply 0 for a refused value: most number cases still give 1, whereas the
  // last two cases give 0. 3000000000 does not fit int32_t and appears as 3000000000 - 4294967296
  // = -1294967296. The values 0, abc and -5 add ZBNA091E and ZBNA092E to the warning, while
  // 3000000000, 2147483647 and 10001 bring ZBNA057W alone. 10001 is one above kMaxRetainCount.
  struct Case {
    const char* name;
    const char* document;
    int result;
    Keys keys;
    const char* insert;  // a text the first message holds
  } cases[] = {
      {"interval 0", "<ZBNAgent discoveryInterval='0'/>", 1,
       {"ZBNA057W zbnaparm.009", "ZBNA091E zbnaxmlr.012", "ZBNA092E zbnaxmlr.013"}, "value 0 of parameter discoveryInterval"},
      {"interval of letters", "<ZBNAgent discoveryInterval='abc'/>", 1,
       {"ZBNA057W zbnaparm.009", "ZBNA091E zbnaxmlr.012", "ZBNA092E zbnaxmlr.013"}, "value 0 of"},
      {"interval above the signed range", "<ZBNAgent discoveryInterval='3000000000'/>", 1, {"ZBNA057W zbnaparm.009"},
       "value -1294967296 of parameter discoveryInterval"},
      {"product events beyond the retain bound", "<ZBNAgent retainProductEvents='2147483647'/>", 1,
       {"ZBNA057W zbnaparm.008"}, "value 2147483647 of parameter retainProductEvents"},
      {"broker events beyond the retain bound", "<ZBNAgent defaultRetainBrokerEvents='10001'/>", 1,
       {"ZBNA057W zbnaparm.006"}, "value 10001 of parameter defaultRetainBrokerEvents"},
      {"statistic interval", "<ZBNAgent defaultStatisticInterval='-5'/>", 1,
       {"ZBNA057W zbnaparm.010", "ZBNA091E zbnaxmlr.012", "ZBNA092E zbnaxmlr.013"}, "defaultStatInterval"},
      {"empty reply queue", "<ZBNAgent defaultReplyQueueName=''/>", 1, {"ZBNA057W zbnaparm.012"}, "defaultReplyQueueName"},
      {"unknown accounting type", "<ZBNAgent defaultHistoricalAccountingType='Sometimes'/>", 1,
       {"ZBNA057W zbnaparm.037"}, "defaultHistoricalAccountingType"},
      {"version 0", "<ZBNAgent version='0'/>", 1, {"ZBNA091E zbnaxmlr.012", "ZBNA092E zbnaxmlr.013"}, "version"},
      {"blank profile path", "<ZBNAgent defaultVxsiProfilePath='  '/>", 0,
       {"ZBNA091E zbnaxmlr.012", "ZBNA092E zbnaxmlr.013"}, "defaultVxsiProfilePath"},
      {"collect node data", "<ZBNAgent defaultCollectNodeData='maybe'/>", 0,
       {"ZBNA091E zbnaxmlr.012", "ZBNA092E zbnaxmlr.013"}, "defaultCollectNodeData"},
  };
  for (const Case& c : cases) {
    // The log runs on across the cases, so this index marks where the messages of the current case
    // begin. The new object keeps a value accepted by one case from showing in the dump of the
    // next.
    size_t before = log_.messages().size();
    parms_ = std::make_unique<ZBN_Parms>();
    EXPECT_EQ(parseText(c.document), c.result) << c.name;
    EXPECT_EQ(dump_, golden("defaults")) << c.name;
    std::vector<LoggedMessage> all = log_.messages();
    Keys got;
    for (size_t i = before; i < all.size(); ++i) got.push_back(all[i].id + " " + all[i].key);
    EXPECT_EQ(got, c.keys) << c.name;
    // EXPECT_EQ does not end the test, so this guard prevents an access past the end when a case
    // logged nothing.
    if (all.size() > before) {
      EXPECT_NE(all[before].text.find(c.insert), std::string::npos) << c.name << ": " << all[before].text;
    }
  }
}

TEST_F(ParmsTest, AllValuesAndTheirOverrides) {
  EXPECT_EQ(parse((std::string(ZBN_PARMS_DIR) + "/full.xml").c_str()), 1);
  EXPECT_EQ(dump_, golden("full"));
  EXPECT_TRUE(keys().empty()) << ::testing::PrintToString(keys());
  EXPECT_STREQ(parms_->getAgentID(), "BK01");
  EXPECT_EQ(parms_->getRetainProductEvents(), 30);
  EXPECT_EQ(parms_->getDiscoveryInterval(), 120);
  EXPECT_EQ(parms_->getHoldTimeForQuery(), 90);
  EXPECT_EQ(parms_->getCommandTimeoutInterval(), 45);
  EXPECT_EQ(parms_->getMaxCommandRetryCount(), 2);
  EXPECT_EQ(parms_->getMaxAgentCollectionThreads(), 8);
  EXPECT_EQ(parms_->getDefaultCollectNodeData(), 1);
  EXPECT_STREQ(parms_->getDefaultVxsiPath(), "/opt/vxsi/profile.sh");

  char broker[] = "BRK1";
  BrokerParmData* merged = parms_->determineBrokerParms(broker);
  ASSERT_NE(merged, nullptr);
  // Compares pointers, not text: the merged record borrows the caller's name, so the caller's
  // buffer must outlive the record.
  EXPECT_EQ(merged->name, broker);
  EXPECT_STREQ(merged->alias, "FirstBroker");
  EXPECT_STREQ(merged->vxsiProfilePath, "/opt/brk1/profile.sh");
  EXPECT_EQ(merged->statisticInterval, 30u);
  EXPECT_EQ(merged->flowEventInterval, 25u);        // the agent-wide value
  EXPECT_EQ(merged->historicalAccountingType, 2u);  // Snapshot
  EXPECT_EQ(merged->retainRecentArchiveSamples, 6u);
  // The agent-wide value is 1, as the unlisted broker below shows, so this 0 comes from the
  // broker's own setting.
  EXPECT_EQ(merged->collectNodeData, 0u);
  // BrokerParmData has no destructor, so delete frees the record alone and leaves the strings it
  // points to untouched.
  delete merged;
  // A broker without an element still gets a record, filled with the agent-wide values; alias has
  // no such default and stays null.
  char other[] = "UNLISTED";
  merged = parms_->determineBrokerParms(other);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->alias, nullptr);
  EXPECT_EQ(merged->statisticInterval, 120u);
  EXPECT_EQ(merged->flowEventInterval, 25u);
  EXPECT_EQ(merged->historicalAccountingType, 1u);  // All
  EXPECT_EQ(merged->collectNodeData, 1u);
  delete merged;
  char empty[] = "";
  EXPECT_EQ(parms_->determineBrokerParms(empty), nullptr);
  EXPECT_EQ(parms_->determineBrokerParms(nullptr), nullptr);

  char qmgr[] = "QM1";
  QmgrParmData* queues = parms_->determineQmgrParms(qmgr);
  ASSERT_NE(queues, nullptr);
  EXPECT_STREQ(queues->qmgrName, "QM1");
  EXPECT_STREQ(queues->replyQueueName, "QM1.REPLY");
  EXPECT_STREQ(queues->replyQueueModel, "AGENT.MODEL");  // the agent-wide model
  delete queues;
  char otherQmgr[] = "QM9";
  queues = parms_->determineQmgrParms(otherQmgr);
  ASSERT_NE(queues, nullptr);
  EXPECT_STREQ(queues->replyQueueName, "AGENT.REPLY");
  delete queues;
  EXPECT_EQ(parms_->determineQmgrParms(empty), nullptr);
}

TEST_F(ParmsTest, ValuesCutToTheirFields) {
  // 49 characters are one more than a char[49] field holds beside its terminator, so 48 remain.
  // The agent id has room for four: a-b c is cut to its first four characters, and the hyphen and
  // the blank become underscores, giving a_b_. The message still quotes the uncut text.
  std::string q49(49, 'Q');
  EXPECT_EQ(parseText("<ZBNAgent agentId='a-b c' defaultReplyQueueName='" + q49 + "'>\n"
                      "  <ConnectQueueManager name='" + q49 + "' replyQueueName='" + q49 + "' replyQueueModel='M'/>\n"
                      "</ZBNAgent>\n"),
            1);
  EXPECT_EQ(dump_, golden("cut"));
  EXPECT_EQ(keys(), Keys({"ZBNA056W zbnaparm.005", "ZBNA056W zbnaparm.013", "ZBNA056W zbnaparm.021",
                          "ZBNA056W zbnaparm.022"}));
  EXPECT_NE(log_.messages()[0].text.find("agentId is too long and was cut: a-b c"), std::string::npos);
  EXPECT_STREQ(parms_->getAgentID(), "a_b_");
}

// The three leading bytes are the UTF-8 byte order mark. The next test expects the same golden
// dump, so both documents must keep the same values.
TEST_F(ParmsTest, TextBeforeTheFirstMarkupIsDropped) {
  EXPECT_EQ(parseText("\xEF\xBB\xBF<ZBNAgent agentId='BOM1' retainProductEvents='12'/>\n"), 1);
  EXPECT_EQ(dump_, golden("bom"));
  EXPECT_TRUE(keys().empty());
}

TEST_F(ParmsTest, LineBreaksVanishSoAttributesNeedABlankBeforeTheBreak) {
  EXPECT_EQ(parseText("<ZBNAgent agentId='BOM1' \nretainProductEvents='12'/>\n"), 1);
  EXPECT_EQ(dump_, golden("bom"));
  EXPECT_TRUE(keys().empty());
  // With the break removed, the closing quote of agentId runs straight into retainProductEvents,
  // which is not well-formed XML. The parse fails and the new object keeps its defaults. The first
  // parse logged nothing, so the three keys below belong to this one.
  parms_ = std::make_unique<ZBN_Parms>();
  std::string path = write("<ZBNAgent agentId='BOM1'\nretainProductEvents='12'/>\n");
  EXPECT_EQ(parse(path.c_str()), 0);
  EXPECT_EQ(dump_, golden("defaults"));
  EXPECT_EQ(keys(), Keys({"ZBNA091E zbnaxmlr.012", "ZBNA092E zbnaxmlr.013", "ZBNA053E zbnaparm.002"}));
  EXPECT_NE(log_.messages()[2].text.find(path), std::string::npos);
}

TEST_F(ParmsTest, LongLinesAreReadInPieces) {
  std::string users;
  // Forty names and 39 commas make 50 + 180 + 39 = 269 characters. Accepting user39, the last
  // name, shows that the tail of the line arrived; refusing user40 although user4 is listed shows
  // that a mask must match the whole name.
  for (int i = 0; i < 40; ++i) users += (i > 0 ? "," : "") + std::string("user") + std::to_string(i);
  EXPECT_EQ(parseText("<ZBNAgent defaultTakeActionAuthUsers='" + users + "'/>\n"), 1);
  EXPECT_EQ(parms_->isAuthorized("user39", nullptr), 1);
  EXPECT_EQ(parms_->isAuthorized("user40", nullptr), 0);
}

TEST_F(ParmsTest, BrokerElements) {
  EXPECT_EQ(parseText("<ZBNAgent>\n"
                      "  <MonitorBroker name='B1' retainBrokerEvents='-3' statisticInterval='0'/>\n"
                      "  <MonitorBroker name='B1' alias='second'/>\n"
                      "  <MonitorBroker name='b1' colour='red' takeActionAuthUsers='admin,ops*'/>\n"
                      "  <Unknown/>\n"
                      "</ZBNAgent>\n"),
            1);
  EXPECT_EQ(dump_, golden("brokers"));
  // In document order: -3 and 0 each bring a warning and the ZBNA091E, ZBNA092E pair, the second
  // B1 is a duplicate, then come the unknown attribute colour and the unknown element. b1 is no
  // duplicate of B1, so the check for duplicates respects case. None of this makes the parse fail.
  EXPECT_EQ(keys(), Keys({"ZBNA057W zbnaparm.014", "ZBNA091E zbnaxmlr.012", "ZBNA092E zbnaxmlr.013",
                          "ZBNA057W zbnaparm.016", "ZBNA091E zbnaxmlr.012", "ZBNA092E zbnaxmlr.013",
                          "ZBNA059W zbnaparm.019", "ZBNA058W zbnaparm.018", "ZBNA058W zbnaparm.030"}));
  char b1[] = "B1";
  char lower[] = "b1";
  char other[] = "B2";
  BrokerParmData* merged = parms_->determineBrokerParms(b1);
  EXPECT_EQ(merged->retainBrokerEvents, 10u);  // refused: the agent-wide default applies
  EXPECT_EQ(merged->alias, nullptr);           // the duplicate was ignored
  delete merged;
  EXPECT_EQ(parms_->isMonitoredBroker(b1), 1);
  EXPECT_EQ(parms_->isMonitoredBroker(lower), 1);
  EXPECT_EQ(parms_->isMonitoredBroker(other), 0);
  EXPECT_EQ(parms_->isMonitoredBroker(nullptr), 0);
  // Without any MonitorBroker element there is no restriction, so a name that was refused above
  // counts as monitored here.
  ZBN_Parms defaults;
  EXPECT_EQ(defaults.isMonitoredBroker(other), 1);
}

// Tests both sides of the bound: 10000 is accepted and 10001 refused. The refusal affects only its
// own attribute, not the rest of the element.
TEST_F(ParmsTest, ABrokersRetainCountBeyondTheBoundIsRefused) {
  EXPECT_EQ(parseText("<ZBNAgent><MonitorBroker name='B1' retainFlowEvents='10001' retainBrokerEvents='10000'/>"
                      "</ZBNAgent>"),
            1);
  EXPECT_EQ(keys(), Keys({"ZBNA057W zbnaparm.015"}));
  char b1[] = "B1";
  BrokerParmData* merged = parms_->determineBrokerParms(b1);
  EXPECT_EQ(merged->retainFlowEvents, 10u);  // refused: the agent-wide default applies
  EXPECT_EQ(merged->retainBrokerEvents, 10000u);
  delete merged;
}

TEST_F(ParmsTest, ElementsWithoutANameFail) {
  EXPECT_EQ(parseText("<ZBNAgent><MonitorBroker alias='x'/><ConnectQueueManager name='' size='1'/></ZBNAgent>"), 0);
  // The unknown attribute size is reported before the unusable name, so attributes are examined
  // even when the element is then rejected. Neither element leaves a record in the dump.
  EXPECT_EQ(keys(), Keys({"ZBNA060E zbnaparm.020", "ZBNA058W zbnaparm.024", "ZBNA060E zbnaparm.026"}));
  EXPECT_EQ(dump_, golden("defaults"));
}

// The first element for a name wins: R2 from the second QM1 is dropped and not used to fill the
// refused queue name, which falls back to the agent-wide default.
TEST_F(ParmsTest, QueueManagerElements) {
  EXPECT_EQ(parseText("<ZBNAgent><ConnectQueueManager name='QM1' replyQueueName='' replyQueueModel='M1'/>"
                      "<ConnectQueueManager name='QM1' replyQueueName='R2'/></ZBNAgent>"),
            1);
  EXPECT_EQ(keys(), Keys({"ZBNA057W zbnaparm.033", "ZBNA059W zbnaparm.025"}));
  char qm1[] = "QM1";
  QmgrParmData* merged = parms_->determineQmgrParms(qm1);
  EXPECT_STREQ(merged->replyQueueName, "ZBN.AGENT.REPLY.QUEUE");
  EXPECT_STREQ(merged->replyQueueModel, "M1");
  delete merged;
}

TEST_F(ParmsTest, Authorisation) {
  ZBN_Parms defaults;
  char none[] = "";
  char b1[] = "B1";
  EXPECT_EQ(defaults.isAuthorized("anyone", none), 1);
  EXPECT_EQ(defaults.isAuthorized("anyone", b1), 1);

  EXPECT_EQ(parseText("<ZBNAgent defaultTakeActionAuthUsers='root'>"
                      "<MonitorBroker name='B1' takeActionAuthUsers='admin,OPS*'/><MonitorBroker name='B2'/>"
                      "</ZBNAgent>"),
            1);
  char b2[] = "B2";
  // A broker's own list replaces the agent-wide one instead of adding to it: root is refused on B1
  // but accepted on B2, which has no list. ops7 matches OPS* regardless of case, and adm fails
  // because admin must match in full. Without a broker name the agent-wide list decides.
  struct Case {
    const char* user;
    char* broker;
    int authorized;
  } cases[] = {
      {"admin", b1, 1}, {"ADMIN", b1, 1}, {"ops7", b1, 1},    {"root", b1, 0},   {"adm", b1, 0},
      {"root", b2, 1},  {"admin", b2, 0}, {"root", none, 1},  {"root", nullptr, 1}, {"admin", none, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parms_->isAuthorized(c.user, c.broker), c.authorized)
        << c.user << " on " << (c.broker != nullptr ? c.broker : "(null)");
  }

  // A new object drops the lists set above. The attribute is present this time and root is
  // refused, unlike the defaults object, which has no list and lets anyone pass.
  parms_ = std::make_unique<ZBN_Parms>();
  EXPECT_EQ(parseText("<ZBNAgent defaultTakeActionAuthUsers=''/>"), 1);
  EXPECT_EQ(parms_->isAuthorized("root", none), 0);
  EXPECT_EQ(parms_->isAuthorized("", none), 0);
}

TEST_F(ParmsTest, MaskListsSplitAtCommasAfterTheFirstCharacter) {
  // The search for a comma starts at the second character of each piece. In a,,b the first piece
  // is a, and the rest, ,b, has no comma after its first character, so it stays whole. Blanks are
  // kept, and a trailing comma yields an empty last mask.
  struct Case {
    const char* text;
    std::vector<std::string> masks;
  } cases[] = {
      {"*", {"*"}}, {"a,b", {"a", "b"}}, {",a", {",a"}}, {"a,,b", {"a", ",b"}}, {"a, b", {"a", " b"}}, {"a,", {"a", ""}},
  };
  for (const Case& c : cases) {
    RWSlistCollectables* list = parms_->setupTakeActionAuthUsers(c.text);
    ASSERT_NE(list, nullptr);
    std::vector<std::string> got;
    for (size_t i = 0; i < list->entries(); ++i) got.push_back(static_cast<ZBN_Mask*>(list->at(i))->getMask());
    EXPECT_EQ(got, c.masks) << c.text;
    // The list holds pointers, so the masks have to be destroyed before the list itself is
    // deleted.
    list->clearAndDestroy();
    delete list;
  }
  EXPECT_EQ(parms_->setupTakeActionAuthUsers(nullptr), nullptr);
  EXPECT_EQ(parms_->getHistoricalAccountingType("archive"), 3);
  EXPECT_EQ(parms_->getHistoricalAccountingType("NONE"), 4);
  // The whole word has to match, so a longer text that begins with a valid type gives 0.
  EXPECT_EQ(parms_->getHistoricalAccountingType("Archives"), 0);
}

TEST_F(ParmsTest, NativeNamesAreConvertedToTheLocalCodePage) {
  // The code page is a process-wide global, so it is restored straight after the parse, ahead of
  // the ASSERT that could leave the test. The native name was converted during the parse and is
  // not affected: the UTF-8 pair C3 B8 became the single byte F8 of code page 819.
  int32_t saved = ZBN_CodepageId;
  ZBN_CodepageId = 819;
  EXPECT_EQ(parseText("<ZBNAgent><MonitorBroker name='Br\xC3\xB8ker'/></ZBNAgent>"), 1);
  ZBN_CodepageId = saved;
  ASSERT_NE(parms_->getBrokerParms(), nullptr);
  EXPECT_STREQ(parms_->getBrokerParms()->name, "Br\xC3\xB8ker");
  EXPECT_STREQ(parms_->getBrokerParms()->nativeName, "Br\xF8ker");
}

}  // namespace
}  // namespace zbn
