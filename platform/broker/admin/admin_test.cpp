// The administration face's logic: the XML reader, topic patterns, the RFH2
// header, the answers to report and control commands, registrations,
// publications and the fault switches.
#include <gtest/gtest.h>

#include <cstring>

#include "broker/admin/core.h"
#include "broker/admin/rfh2.h"
#include "vx/names.h"

namespace broker::admin {
namespace {

// Stands both in the commands and in the broker under test; the two must agree, or commands are
// refused as meant for another broker.
constexpr const char* kUuid = "b0000000-0000-4000-8000-000000000001";

// Tests rely on the order and gaps here. F1 is the first flow of EG1 and state is its first
// attribute; F2 has nothing but a state, and EG2 has no attributes, so whatever else they report
// must come from defaults.
const char* kDeployment =
    "group EG1 e0000000-0000-4000-8000-000000000001\n"
    "  traceLevel=debug\n"
    "  traceLogFileSize=2048\n"
    "  eventLogFileMode=wrap\n"
    "flow F1 f0000000-0000-4000-8000-000000000001\n"
    "  state=started\n"
    "  additionalInstances=2\n"
    "  commitCount=5\n"
    "  StatsArchivalOn=active\n"
    "node IN a0000000-0000-4000-8000-000000000001\n"
    "  class=ComOrvVXInputNode\n"
    "  queueName=IN.Q\n"
    "node OUT a0000000-0000-4000-8000-000000000002\n"
    "  class=ComOrvVXOutputNode\n"
    "  queueName=OUT.Q\n"
    "flow F2 f0000000-0000-4000-8000-000000000002\n"
    "  state=stopped\n"
    "group EG2 e0000000-0000-4000-8000-000000000002\n"
    "flow F3 f0000000-0000-4000-8000-000000000003\n";

// Reads the text anew on each call, so a test may change its copy freely. After a failed read it
// records the failure and returns an empty deployment instead of reading an empty optional.
Deployment deployment() {
  std::string error;
  auto d = readDeployment(kDeployment, &error);
  EXPECT_TRUE(d) << error;
  return d.value_or(Deployment{});
}

// Gives the opening tag alone; the caller's body has to end with the closing Broker tag.
std::string brokerElement() { return std::string("<Broker uuid=\"") + kUuid + "\" label=\"B1\" version=\"1\">"; }

// Records a failure with the text and goes on with an empty element, so later checks fail by value
// rather than crash.
XmlElement parsed(const std::string& text) {
  std::string error;
  auto e = parseXml(text, &error);
  EXPECT_TRUE(e) << error << "\n" << text;
  return e.value_or(XmlElement{});
}

// Accepts null so that the result of find or child can be passed straight in. The two markers tell
// a missing element from a missing attribute in a failed check.
std::string attr(const XmlElement* e, const char* name) {
  return e == nullptr ? "<no element>" : e->attribute(name).value_or("<none>");
}

// ---- XML reader -----------------------------------------------------------------

TEST(AdminXml, ReadsElementsAttributesTextAndReferences) {
  // Covers both quote styles, a skipped declaration and comment, and both number forms: decimal 65
  // is A and hexadecimal 42 is B, so y reads "<&AB".
  XmlElement e = parsed("<?xml version=\"1.0\"?><!-- c --><A x='1' y=\"&lt;&amp;&#65;&#x42;\">t<B/><C>u</C></A>");
  EXPECT_EQ(e.name, "A");
  EXPECT_EQ(attr(&e, "y"), "<&AB");
  // An element's text is its own: the "u" inside C does not join the "t" of A.
  EXPECT_EQ(e.text, "t");
  EXPECT_EQ(e.find("C")->text, "u");
}

TEST(AdminXml, RefusesWhatItMustNotRead) {
  // Each text must be refused as a whole. The last case is one past 10FFFF, the highest Unicode
  // code point.
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"doctype with an entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>"},
      {"unknown entity", "<a>&e;</a>"},
      {"unclosed", "<a><b></a>"},
      {"two roots", "<a/><b/>"},
      {"empty", ""},
      {"attribute twice", "<a x='1' x='2'/>"},
      {"no name", "<<a/>"},
      {"deep nesting", [] {
         std::string s;
         for (int i = 0; i < 100; ++i) s += "<a>";
         return s;
       }()},
      {"reference beyond unicode", "<a>&#x110000;</a>"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parseXml(c.text, &error)) << c.name;
    // A refusal also has to say why, since callers put this text into their messages.
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

// ---- Topics -------------------------------------------------------------------

TEST(AdminTopics, PatternsMatchByLevels) {
  // '#' stands for any number of levels including none, so "$SYS/Broker/B1/#" matches
  // "$SYS/Broker/B1" itself. '+' stands for exactly one level, which may be empty: "a/+/c" matches
  // "a//c", but "$SYS/Broker/+/Status" does not match "$SYS/Broker/Status".
  struct Case {
    const char* pattern;
    const char* topic;
    bool match;
  } cases[] = {
      {"$SYS/Broker/B1/#", "$SYS/Broker/B1/Status", true},
      {"$SYS/Broker/B1/#", "$SYS/Broker/B1/Status/ExecutionGroup/EG1", true},
      {"$SYS/Broker/B1/#", "$SYS/Broker/B1", true},
      {"$SYS/Broker/B1/#", "$SYS/Broker/B2/Status", false},
      {"$SYS/Broker/+/Status", "$SYS/Broker/B1/Status", true},
      {"$SYS/Broker/+/Status", "$SYS/Broker/B1/Status/ExecutionGroup/EG1", false},
      {"$SYS/Broker/+/Status", "$SYS/Broker/Status", false},
      {"a/+/c", "a//c", true},
      {"#", "anything/at/all", true},
      {"a/b", "a/b", true},
      {"a/b", "a/b/c", false},
      {"+", "a", true},
      {"+", "a/b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(topicMatches(c.pattern, c.topic), c.match) << c.pattern << " " << c.topic;
}

// ---- RFH2 ---------------------------------------------------------------------

TEST(AdminRfh2, BuildsAndReadsInBothEncodings) {
  for (VXLONG encoding : {VXENC_NORMAL, VXENC_REVERSED}) {
    std::string data = buildRfh2({"<psc><Command>Publish</Command></psc>"}, "<Body/>", encoding);
    std::string error;
    auto m = parseRfh2(data, encoding, &error);
    ASSERT_TRUE(m) << error;
    ASSERT_EQ(m->folders.size(), 1u);
    // The folder text has 37 characters, so it must come back with its padding, at 40 or another
    // multiple of four.
    EXPECT_EQ(m->folders[0].size() % 4, 0u) << encoding;
    EXPECT_EQ(m->body, "<Body/>");
    // The structure length stands at offset 8 in the encoding's byte order.
    uint32_t length = encoding == VXENC_NORMAL
                          ? (uint32_t(uint8_t(data[8])) << 24 | uint32_t(uint8_t(data[11])))
                          : (uint32_t(uint8_t(data[8])) | uint32_t(uint8_t(data[11])) << 24);
    // The structure length ends where the body begins, and "<Body/>" has seven characters.
    EXPECT_EQ(length, data.size() - 7) << encoding;
  }
}

TEST(AdminRfh2, AHeaderInTheOtherByteOrderThanDeclaredIsReadByItsVersion) {
  std::string data = buildRfh2({"<psc><Command>RegSub</Command></psc>"}, "", VXENC_NORMAL);
  // The declared encoding is deliberately wrong; the reader has to notice it from the version
  // field and still find the folder.
  auto m = parseRfh2(data, VXENC_REVERSED, nullptr);
  ASSERT_TRUE(m);
  ASSERT_EQ(m->folders.size(), 1u);
  // rfind from position 0 is a test for a prefix, needed because padding may follow the folder
  // text.
  EXPECT_EQ(m->folders[0].rfind("<psc><Command>RegSub</Command></psc>", 0), 0u);
}

TEST(AdminRfh2, RefusesLengthsOutsideTheData) {
  std::string good = buildRfh2({"<psc></psc>"}, "", VXENC_NORMAL);
  // Starts from a good header and spoils one thing at a time, so each refusal has a single cause.
  struct Case {
    const char* name;
    std::string data;
  } cases[] = {
      {"short", good.substr(0, 20)},
      {"identifier", "XXXX" + good.substr(4)},
      {"structure length beyond", [&] {
         std::string d = good;
         // Offset 8 is the highest byte of the structure length in this encoding, so the length
         // becomes over two thousand million while staying positive.
         d[8] = 0x7F;
         return d;
       }()},
      {"folder length beyond", [&] {
         std::string d = good;
         // The first folder's length follows the 36 fixed bytes, so this is its highest byte.
         d[36] = 0x7F;
         return d;
       }()},
  };
  for (const Case& c : cases) EXPECT_FALSE(parseRfh2(c.data, VXENC_NORMAL, nullptr)) << c.name;
}

// ---- Commands -----------------------------------------------------------------

class AdminCommands : public ::testing::Test {
 protected:
  // Takes a command from its text to the reply an agent would read. answer_ keeps the decision
  // with the changes asked for, and reply_ the reply text read back through the XML reader, so the
  // checks also prove that the reply is well formed.
  CommandAnswer ask(const std::string& body) {
    view_.name = "B1";
    view_.uuid = kUuid;
    // The view points at the fixture's members, so what a test puts into pubsub_ or config_
    // between two calls shows in the next answer.
    view_.deployment = &deployment_;
    view_.pubsub = &pubsub_;
    view_.config = &config_;
    answer_ = answerCommand(parsed(brokerElement() + body), view_);
    std::string result = answer_.result;
    // Replaces the former reply; element pointers taken from it must not be used afterwards.
    reply_ = parsed(replyText(answer_, view_, &result));
    return answer_;
  }

  Deployment deployment_ = deployment();
  PubSubState pubsub_;
  PubSubConfig config_;
  BrokerView view_;
  CommandAnswer answer_;
  XmlElement reply_;
};

TEST_F(AdminCommands, BrokerControlCarriesTheRootAndTheTraceLevel) {
  ask("<Report><BrokerControl></BrokerControl></Report></Broker>");
  EXPECT_EQ(attr(&reply_, "uuid"), kUuid);
  EXPECT_EQ(attr(&reply_, "label"), "B1");
  EXPECT_EQ(attr(&reply_, "version"), "1");
  // Nothing in the view sets a trace level, so the report falls back to "none".
  EXPECT_EQ(attr(reply_.find("ReportResponse.BrokerControl"), "traceLevel"), "none");
  EXPECT_EQ(attr(reply_.find("OverallCompletionCode"), "result"), "success");
  EXPECT_EQ(attr(reply_.find("OverallCompletionCode.LogEntry"), "number"), "0");
}

TEST_F(AdminCommands, ExecutionGroupsOnePerReportResponse) {
  ask("<Report recursive=\"no\"><AllExecutionGroups/></Report></Broker>");
  std::vector<const XmlElement*> groups;
  // Each group is expected in a ReportResponse of its own rather than several groups in one.
  for (const XmlElement& c : reply_.children)
    if (c.name == "ReportResponse") groups.push_back(c.child("ExecutionGroup"));
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(attr(groups[0], "uuid"), "e0000000-0000-4000-8000-000000000001");
  EXPECT_EQ(attr(groups[0], "label"), "EG1");
  EXPECT_EQ(attr(groups[0], "traceLevel"), "debug");
  // EG2 sets none of these in the deployment, yet the reply must carry them.
  for (const char* a : {"userTraceLevel", "traceFilter", "userTraceFilter"})
    EXPECT_NE(attr(groups[1], a), "<none>") << a;
  EXPECT_EQ(attr(groups[1], "label"), "EG2");
}

TEST_F(AdminCommands, FlowsOfAGroupWithTheLogsAnsweredAsTheAgentReadsThem) {
  // Two reports are asked for in one command. The answer keeps them apart and in order, so the
  // first child of the group holds the logs and the second the flows.
  ask("<ExecutionGroup uuid=\"e0000000-0000-4000-8000-000000000001\"><Report recursive=\"no\"><TraceLog/>"
      "<UserTraceLog/><EventLog/></Report><Report recursive=\"no\"><AllMessageFlows/></Report>"
      "</ExecutionGroup></Broker>");
  EXPECT_EQ(attr(reply_.find("ExecutionGroup"), "uuid"), "e0000000-0000-4000-8000-000000000001");
  EXPECT_EQ(attr(reply_.find("ExecutionGroup.ReportResponse.TraceLog"), "fileSize"), "2048");
  // No user trace settings are deployed, so "safe" is a default, while the file size above and the
  // mode below come from EG1's attributes.
  EXPECT_EQ(attr(reply_.find("ExecutionGroup.ReportResponse.UserTraceLog"), "fileMode"), "safe");
  // The command asks for EventLog, but the answer's element is named EventTraceLog.
  EXPECT_EQ(attr(reply_.find("ExecutionGroup.ReportResponse.EventTraceLog"), "fileMode"), "wrap");
  const XmlElement* g = reply_.find("ExecutionGroup");
  ASSERT_EQ(g->children.size(), 2u);
  std::vector<const XmlElement*> flows;
  for (const XmlElement& f : g->children[1].children) flows.push_back(&f);
  ASSERT_EQ(flows.size(), 2u);
  EXPECT_EQ(attr(flows[0], "label"), "F1");
  EXPECT_EQ(attr(flows[0], "additionalInstances"), "2");
  EXPECT_EQ(attr(flows[0], "commitCount"), "5");
  EXPECT_EQ(attr(flows[0], "StatsArchivalOn"), "active");
  // F2 deploys only its state, so these attributes have to be filled in by the answer.
  for (const char* a : {"uuid", "traceLevel", "userTraceLevel", "traceFilter", "userTraceFilter", "commitInterval",
                        "coordinatedTransaction", "StatsArchiveThreadDataLevel", "StatsArchiveNodeDataLevel",
                        "StatsSnapPublicationOn", "StatsSnapThreadDataLevel", "StatsSnapNodeDataLevel",
                        "StatsArchiveOutputFormat", "StatsSnapOutputFormat", "StatsArchiveReset",
                        "StatsArchiveAccountingOrigin", "StatsSnapAccountingOrigin"})
    EXPECT_NE(attr(flows[1], a), "<none>") << a;
}

TEST_F(AdminCommands, StatusOfTheFlowsInBothStates) {
  ask("<ExecutionGroup uuid=\"e0000000-0000-4000-8000-000000000001\"><Status><AllMessageFlows/></Status>"
      "</ExecutionGroup></Broker>");
  const XmlElement* s = reply_.find("ExecutionGroup.StatusResponse");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->children.size(), 2u);
  // The deployed values "started" and "stopped" appear capitalised in a status answer, in
  // deployment order.
  EXPECT_EQ(attr(&s->children[0], "status"), "Started");
  EXPECT_EQ(attr(&s->children[1], "status"), "Stopped");
  EXPECT_EQ(attr(&s->children[1], "uuid"), "f0000000-0000-4000-8000-000000000002");
}

TEST_F(AdminCommands, NodeDataOneElementPerNodeNamedByItsType) {
  ask("<ExecutionGroup uuid=\"e0000000-0000-4000-8000-000000000001\"><Report recursive=\"yes\"><MessageFlow "
      "uuid=\"f0000000-0000-4000-8000-000000000001\"/></Report></ExecutionGroup></Broker>");
  const XmlElement* f = reply_.find("ExecutionGroup.ReportResponse.MessageFlow");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(attr(f, "uuid"), "f0000000-0000-4000-8000-000000000001");
  // The element's name is the value of the node's class line. The class is therefore not repeated
  // as an attribute, while other settings such as queueName are.
  const XmlElement* in = f->child("ComOrvVXInputNode");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(attr(in, "label"), "IN");
  EXPECT_EQ(attr(in, "uuid"), "a0000000-0000-4000-8000-000000000001");
  EXPECT_EQ(attr(in, "queueName"), "IN.Q");
  EXPECT_EQ(attr(in, "class"), "<none>");
  EXPECT_NE(f->child("ComOrvVXOutputNode"), nullptr);
}

TEST_F(AdminCommands, TheConfigurationManagerSubscribesToEveryBrokersStatus) {
  // The second line lacks the queue manager and must be passed over, which the single child
  // counted below confirms.
  config_ = readPubSubConfig("configmgr CM CFGQM\nconfigmgr missing\n");
  ask("<ControlGroup><DynamicSubscriptionEngine><Report recursive=\"yes\"><AllTopics/></Report>"
      "</DynamicSubscriptionEngine></ControlGroup></Broker>");
  const XmlElement* t = reply_.find("ControlGroup.DynamicSubscriptionEngine.ReportResponse.Topic");
  EXPECT_EQ(attr(t, "name"), "$SYS/Broker/+/Status");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->children.size(), 1u);
  // The client identifier joins the manager's name, its queue manager and a fixed reply queue with
  // colons.
  EXPECT_EQ(attr(&t->children[0], "clientId"), "CM:CFGQM:SYSTEM.BROKER.ADMIN.REPLY");
}

TEST_F(AdminCommands, PublishSubscribeReports) {
  config_.neighbours.push_back({"B2", "C1", "QM2", ""});
  // This entry and the subscriber below share the topic "a/b", so the report has to join them
  // under one Topic element.
  config_.acl.push_back({"a/b", "alice", "allow", "deny", "inherit"});
  Subscriber s;
  s.topic = "a/b";
  s.replyQueue = "R.Q";
  s.replyQMgr = "QM1";
  s.user = "bob";
  pubsub_.subscribe(s);
  // A retained publication is kept by topic and subscription point together, so these two do not
  // replace each other.
  pubsub_.retain({"x/y", ""}, "<b/>");
  pubsub_.retain({"x/y", "P1"}, "<b/>");
  ask("<ControlGroup><DynamicSubscriptionEngine><Report recursive=\"yes\"><AllNeighbours/></Report>"
      "</DynamicSubscriptionEngine></ControlGroup></Broker>");
  const XmlElement* n = reply_.find("ControlGroup.DynamicSubscriptionEngine.ReportResponse.Neighbour");
  EXPECT_EQ(attr(n, "name"), "B2");
  EXPECT_EQ(attr(n, "collectiveId"), "C1");
  // Guards the step to the child, since attr accepts null but a call through a null parent would
  // not work.
  EXPECT_EQ(attr(n ? n->child("VXBrokerConnection") : nullptr, "queueManagerName"), "QM2");

  ask("<ControlGroup><DynamicSubscriptionEngine><Report recursive=\"yes\"><AllTopics/></Report>"
      "</DynamicSubscriptionEngine></ControlGroup></Broker>");
  const XmlElement* t = reply_.find("ControlGroup.DynamicSubscriptionEngine.ReportResponse.Topic");
  EXPECT_EQ(attr(t, "name"), "a/b");
  EXPECT_EQ(attr(t ? t->child("ACLEntry") : nullptr, "principal"), "alice");
  // For an ordinary subscriber the identifier is "VX", the reply queue manager and the reply
  // queue.
  EXPECT_EQ(attr(t ? t->child("Subscription") : nullptr, "clientId"), "VX:QM1:R.Q");
  EXPECT_EQ(attr(t ? t->child("Subscription") : nullptr, "user"), "bob");

  ask("<ControlGroup><DynamicSubscriptionEngine><Report recursive=\"yes\"><AllRetainedPublications/></Report>"
      "</DynamicSubscriptionEngine></ControlGroup></Broker>");
  // Has to be looked up again, because the last command replaced reply_ and with it the element t
  // pointed to.
  t = reply_.find("ControlGroup.DynamicSubscriptionEngine.ReportResponse.Topic");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(attr(t, "name"), "x/y");
  // Both subscription points of the topic come under one Topic element, in the order they were
  // stored.
  ASSERT_EQ(t->children.size(), 2u);
  EXPECT_EQ(attr(&t->children[1], "subscriptionPoint"), "P1");
}

TEST_F(AdminCommands, ControlCommandsAskForChangesAndRefusedOnesChangeNothing) {
  // The answer lists what is to be done and leaves doing it to the caller, so the cases do not
  // affect one another. Deleting a retained publication succeeds here although none is stored. The
  // first case also has blanks between elements and after the root, which must not matter.
  struct Case {
    const char* name;
    std::string body;
    std::string result;
    // Counts change requests, not flows: one request names a group and carries a list of flows.
    size_t flowChanges, deletes;
  } cases[] = {
      {"stop one flow",
       "<ExecutionGroup uuid=\"e0000000-0000-4000-8000-000000000001\">   <Stop><MessageFlow "
       "uuid=\"f0000000-0000-4000-8000-000000000001\"/></Stop></ExecutionGroup></Broker>   ",
       "success", 1, 0},
      {"start all flows",
       "<ExecutionGroup uuid=\"e0000000-0000-4000-8000-000000000002\"><Start><AllMessageFlows/></Start>"
       "</ExecutionGroup></Broker>",
       "success", 1, 0},
      {"unknown flow",
       "<ExecutionGroup uuid=\"e0000000-0000-4000-8000-000000000001\"><Start><MessageFlow uuid=\"nope\"/></Start>"
       "</ExecutionGroup></Broker>",
       "failure", 0, 0},
      {"unknown group", "<ExecutionGroup uuid=\"nope\"><Start><AllMessageFlows/></Start></ExecutionGroup></Broker>",
       "failure", 0, 0},
      {"delete one retained",
       "<ControlGroup><DynamicSubscriptionEngine><Topic name=\"x/y\"><Delete><RetainedPublication "
       "subscriptionPoint=\"P1\"/></Delete></Topic></DynamicSubscriptionEngine></ControlGroup></Broker>",
       "success", 0, 1},
      {"unknown command", "<Frobnicate/></Broker>", "failure", 0, 0},
  };
  for (const Case& c : cases) {
    ask(c.body);
    EXPECT_EQ(answer_.result, c.result) << c.name;
    EXPECT_EQ(answer_.flowChanges.size(), c.flowChanges) << c.name;
    EXPECT_EQ(answer_.retainedDeletes.size(), c.deletes) << c.name;
    if (c.result == "failure") {
      // A failure must carry a reason number, so that an agent can tell one refusal from another.
      EXPECT_NE(answer_.reason, 0) << c.name;
    }
  }
  ask("<ExecutionGroup uuid=\"e0000000-0000-4000-8000-000000000001\"><Stop><MessageFlow "
      "uuid=\"f0000000-0000-4000-8000-000000000001\"/></Stop></ExecutionGroup></Broker>");
  ASSERT_EQ(answer_.flowChanges.size(), 1u);
  // The command names group and flow by uuid, while the change request gives their labels.
  EXPECT_EQ(answer_.flowChanges[0].group, "EG1");
  EXPECT_EQ(answer_.flowChanges[0].flows, std::vector<std::string>{"F1"});
  EXPECT_FALSE(answer_.flowChanges[0].start);
}

TEST_F(AdminCommands, ACommandForAnotherBrokerIsRefused) {
  view_.uuid = kUuid;
  // Calls answerCommand directly because ask would put the right uuid in front. The rest of the
  // view is left unset, so the refusal has to rest on the uuid alone.
  answer_ = answerCommand(parsed("<Broker uuid=\"other\"><Report><BrokerControl/></Report></Broker>"), view_);
  EXPECT_EQ(answer_.result, "failure");
  EXPECT_EQ(answer_.reason, kReasonOtherBroker);
}

// ---- The core: messages in, messages out ---------------------------------------

VXMD commandDescriptor(const char* replyQ = "AGENT.REPLY") {
  VXMD md = VXMD_DEFAULT;
  // The format field is eight characters without a terminating null, hence memcpy and a fixed
  // count.
  std::memcpy(md.Format, kXmlFormat, 8);
  md.CodedCharSetId = 1208;
  vx::setField(md.ReplyToQ, replyQ);
  // A recognisable message identifier, which the reply must bring back as its correlation
  // identifier.
  std::memcpy(md.MsgId, "MSGID-0000000000000000001", 24);
  return md;
}

VXMD controlDescriptor(const std::string& correl, VXLONG encoding = VXENC_NORMAL) {
  VXMD md = VXMD_DEFAULT;
  std::memcpy(md.Format, VXFMT_RF_HEADER_2, 8);
  md.Encoding = encoding;
  vx::setField(md.ReplyToQ, "AGENT.REPLY");
  // The field has 24 bytes: a shorter identity is padded with blanks, a longer one is cut.
  std::memset(md.CorrelId, ' ', 24);
  std::memcpy(md.CorrelId, correl.data(), std::min<size_t>(correl.size(), 24));
  return md;
}

// Puts the values in as they are, without escaping, so they must not contain markup characters.
std::string pscFolder(const std::string& command, const std::vector<std::string>& opts, const std::string& topic) {
  std::string f = "<psc><Command>" + command + "</Command>";
  for (const std::string& o : opts) f += "<RegOpt>" + o + "</RegOpt>";
  return f + "<Topic>" + topic + "</Topic></psc>";
}

// A message from the core taken apart: its first folder, its body, and whether it answers a
// request or is a publication.
struct Received {
  std::string folder, body;
  bool response = false;
};
Received take(const Outgoing& o) {
  // Uses the encoding the message itself declares, so a descriptor that disagreed with its data
  // would show up here.
  auto m = parseRfh2(o.data, o.md.Encoding, nullptr);
  EXPECT_TRUE(m);
  Received r;
  if (m && !m->folders.empty()) r.folder = m->folders[0];
  if (m) r.body = m->body;
  // Answers to control messages start with a pscr folder, which tells them from publications.
  r.response = r.folder.rfind("<pscr>", 0) == 0;
  return r;
}

class AdminCoreTest : public ::testing::Test {
 protected:
  AdminCoreTest()
      : core_("B1", "QM1", kUuid, [] { return deployment(); },
              [this](const FlowChange& c, std::string*) {
                changes_.push_back(c);
                return true;
              }) {}

  // Registers with the two options most tests need: CorrelAsId makes the correlation identifier
  // part of the subscriber's identity, and InformIfRet asks for retained publications at once. The
  // encoding goes into both descriptor and header.
  std::vector<Outgoing> subscribe(const std::string& correl, const std::string& topic,
                                  std::vector<std::string> opts = {"CorrelAsId", "InformIfRet"},
                                  VXLONG encoding = VXENC_NORMAL) {
    return core_.onControl(controlDescriptor(correl, encoding),
                           buildRfh2({pscFolder("RegSub", opts, topic)}, "", encoding));
  }

  // Declared before core_ so that it exists for as long as the core can call the function that
  // fills it.
  std::vector<FlowChange> changes_;
  AdminCore core_;
};

TEST_F(AdminCoreTest, ACommandIsAnsweredOnItsReplyQueueWithItsMessageId) {
  VXMD md = commandDescriptor();
  auto out = core_.onCommand(md, brokerElement() + "<Report><BrokerControl/></Report></Broker>");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].queue, "AGENT.REPLY");
  // An agent finds its reply by this: the request's message identifier comes back as the
  // correlation identifier.
  EXPECT_EQ(0, std::memcmp(out[0].md.CorrelId, md.MsgId, 24));
  EXPECT_EQ(std::string(out[0].md.Format, 8), kXmlFormat);
  EXPECT_EQ(out[0].md.CodedCharSetId, 1208);
  EXPECT_EQ(attr(parsed(out[0].data).find("OverallCompletionCode"), "result"), "success");
}

TEST_F(AdminCoreTest, TheBrokerControlReportShowsTheTraceLevelTheRegistryHolds) {
  // Sends a full command each time, so a remembered level would be noticed.
  auto traceLevel = [this] {
    auto out = core_.onCommand(commandDescriptor(), brokerElement() + "<Report><BrokerControl/></Report></Broker>");
    return out.empty() ? std::string() : attr(parsed(out[0].data).find("ReportResponse.BrokerControl"), "traceLevel");
  };
  EXPECT_EQ(traceLevel(), "none");
  std::string stored = "debug";
  // The reader holds a reference to the local string, so assigning to it later changes what the
  // next report finds.
  core_.setTraceLevelReader([&stored] { return stored; });
  EXPECT_EQ(traceLevel(), "debug");
  stored = "normal";
  EXPECT_EQ(traceLevel(), "normal") << "read again for every report";
}

TEST_F(AdminCoreTest, ARegistrationIsAnsweredAndGetsPublicationsInTheEncodingSet) {
  // The second pass registers the same identity again. One publication per pass and the count
  // after the loop show that it replaced the first.
  for (const char* encoding : {"273", "546"}) {
    ASSERT_TRUE(core_.setSwitch("encoding", encoding, nullptr));
    auto out = subscribe("AGENT::Events", "$SYS/Broker/B1/#");
    // The answer to the registration comes first; retained publications could follow it.
    ASSERT_GE(out.size(), 1u);
    Received r = take(out[0]);
    EXPECT_TRUE(r.response);
    EXPECT_NE(r.folder.find("<Completion>ok</Completion>"), std::string::npos);
    EXPECT_NE(r.folder.find("<Reason>0</Reason>"), std::string::npos);
    // Compares the 13 characters of the identity and leaves out the padding after them.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out[0].md.CorrelId), 13), "AGENT::Events");
    auto pubs = core_.publish("$SYS/Broker/B1/Topic/a", "<Body/>", false);
    ASSERT_EQ(pubs.size(), 1u) << encoding;
    EXPECT_EQ(pubs[0].md.Encoding, std::stoi(encoding));
    EXPECT_EQ(std::string(pubs[0].md.Format, 8), VXFMT_RF_HEADER_2);
    Received p = take(pubs[0]);
    EXPECT_NE(p.folder.find("<Command>Publish</Command>"), std::string::npos);
    EXPECT_NE(p.folder.find("<Topic>$SYS/Broker/B1/Topic/a</Topic>"), std::string::npos);
    // A publication sent as it happens must not be marked as retained.
    EXPECT_EQ(p.folder.find("IsRetainedPub"), std::string::npos);
    EXPECT_EQ(p.body, "<Body/>");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pubs[0].md.CorrelId), 13), "AGENT::Events");
  }
  // The same identity and pattern registered twice is one subscriber.
  EXPECT_EQ(core_.subscriptionCount(), 1u);
}

TEST_F(AdminCoreTest, TheRetainedStatusIsSentAtRegistration) {
  // Published before anyone has registered, so the status can reach the subscriber only by having
  // been retained.
  core_.brokerStatus(true);
  auto out = subscribe("AGENT::Events", "$SYS/Broker/B1/#");
  ASSERT_EQ(out.size(), 2u);
  Received r = take(out[1]);
  EXPECT_NE(r.folder.find("<Topic>$SYS/Broker/B1/Status</Topic>"), std::string::npos);
  EXPECT_NE(r.folder.find("<PubOpt>IsRetainedPub</PubOpt>"), std::string::npos);
  XmlElement body = parsed(r.body);
  EXPECT_EQ(attr(body.find("StatusChange"), "new"), "Started");
  // Without InformIfRet nothing retained comes.
  EXPECT_EQ(subscribe("OTHER", "$SYS/Broker/B1/#", {"CorrelAsId"}).size(), 1u);
}

TEST_F(AdminCoreTest, PatternsChooseTheSubscribers) {
  subscribe("ALL", "$SYS/Broker/B1/#");
  subscribe("STATUS", "$SYS/Broker/+/Status");
  // publish returns one message per matching subscriber. The broker's own status fits both
  // patterns, a group's status only the '#' one, and another broker's status only the '+' one.
  EXPECT_EQ(core_.publish("$SYS/Broker/B1/Status", "", false).size(), 2u);
  EXPECT_EQ(core_.publish("$SYS/Broker/B1/Status/ExecutionGroup/EG1", "", false).size(), 1u);
  EXPECT_EQ(core_.publish("$SYS/Broker/B2/Status", "", false).size(), 1u);
  EXPECT_EQ(core_.publish("other", "", false).size(), 0u);
}

TEST_F(AdminCoreTest, ADeregistrationEndsTheSubscription) {
  subscribe("ALL", "$SYS/Broker/B1/#");
  // Gives the same identity and pattern as the registration, which is how the subscription to end
  // is found.
  auto out = core_.onControl(controlDescriptor("ALL"),
                             buildRfh2({pscFolder("DeregSub", {"CorrelAsId"}, "$SYS/Broker/B1/#")}, "", VXENC_NORMAL));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NE(take(out[0]).folder.find("<Completion>ok</Completion>"), std::string::npos);
  EXPECT_EQ(core_.subscriptionCount(), 0u);
}

TEST_F(AdminCoreTest, AStopCommandChangesTheFlowAndPublishesItsStatus) {
  subscribe("ALL", "$SYS/Broker/B1/#");
  auto out = core_.onCommand(commandDescriptor(),
                             brokerElement() + "<ExecutionGroup uuid=\"e0000000-0000-4000-8000-000000000001\">"
                                               "<Stop><MessageFlow uuid=\"f0000000-0000-4000-8000-000000000001\"/>"
                                               "</Stop></ExecutionGroup></Broker>");
  ASSERT_EQ(changes_.size(), 1u);
  EXPECT_FALSE(changes_[0].start);
  ASSERT_EQ(out.size(), 2u);  // the reply first, then the event
  EXPECT_EQ(out[0].queue, "AGENT.REPLY");
  Received event = take(out[1]);
  // The topic ends in the group's label, while the body names broker, group and flow by uuid.
  EXPECT_NE(event.folder.find("<Topic>$SYS/Broker/B1/Status/ExecutionGroup/EG1</Topic>"), std::string::npos);
  XmlElement body = parsed(event.body);
  EXPECT_EQ(attr(&body, "uuid"), kUuid);
  EXPECT_EQ(attr(body.find("ExecutionGroup"), "uuid"), "e0000000-0000-4000-8000-000000000001");
  EXPECT_EQ(attr(body.find("ExecutionGroup.Stop.MessageFlow"), "uuid"), "f0000000-0000-4000-8000-000000000001");
}

TEST_F(AdminCoreTest, DeploymentChangesArePublishedAsConfigurationEvents) {
  subscribe("ALL", "$SYS/Broker/B1/#");
  Deployment before = deployment(), after = deployment();
  // F1 already has commitCount 5, so this adds a second entry of that name; the difference between
  // the lists is enough to report a change.
  after.groups[0].flows[0].attributes.emplace_back("commitCount", "9");  // changed
  after.groups[0].flows.erase(after.groups[0].flows.begin() + 1);       // F2 deleted
  after.groups[1].flows.push_back(after.groups[1].flows[0]);
  after.groups[1].flows.back().label = "F4";  // created
  // With a uuid of its own the copy is taken for a new flow instead of a second F3.
  after.groups[1].flows.back().uuid = "f0000000-0000-4000-8000-000000000004";
  auto out = core_.deploymentChanged(before, after);
  // Changes are gathered by group: two in EG1 and one in EG2 make two events.
  ASSERT_EQ(out.size(), 2u);
  Received eg1 = take(out[0]), eg2 = take(out[1]);
  EXPECT_NE(eg1.folder.find("$SYS/Broker/B1/Configuration/ExecutionGroup/EG1"), std::string::npos);
  XmlElement b1 = parsed(eg1.body), b2 = parsed(eg2.body);
  const XmlElement* g1 = b1.find("ExecutionGroup");
  ASSERT_NE(g1, nullptr);
  ASSERT_EQ(g1->children.size(), 2u);
  // F1 was changed and F2 deleted, reported in that order within the one event.
  EXPECT_NE(g1->children[0].child("Change"), nullptr);
  EXPECT_NE(g1->children[1].child("Delete"), nullptr);
  EXPECT_NE(b2.find("ExecutionGroup.MessageFlow.Create"), nullptr);
  // A state change alone is no configuration change, but a Status event.
  after = before;
  // The state is F1's first attribute, as kDeployment lists it first.
  after.groups[0].flows[0].attributes[0].second = "stopped";
  out = core_.deploymentChanged(before, after);
  ASSERT_EQ(out.size(), 1u);
  Received status = take(out[0]);
  EXPECT_NE(status.folder.find("$SYS/Broker/B1/Status/ExecutionGroup/EG1"), std::string::npos);
  EXPECT_EQ(attr(parsed(status.body).find("ExecutionGroup.Stop.MessageFlow"), "label"), "F1");
}

// Every fault switch, with what it does to the next command or deregistration.
TEST_F(AdminCoreTest, FaultSwitches) {
  const std::string command = brokerElement() + "<Report><BrokerControl/></Report></Broker>";
  // A switch name with its value, and a check on the messages that the next command then yields.
  struct Case {
    const char* name;
    const char* value;
    std::function<void(const std::vector<Outgoing>&)> check;
  } cases[] = {
      {"noreply", "on", [](const auto& out) { EXPECT_TRUE(out.empty()); }},
      {"result", "failure",
       [](const auto& out) { EXPECT_EQ(attr(parsed(out.at(0).data).find("OverallCompletionCode"), "result"), "failure"); }},
      {"result", "warning text",
       [](const auto& out) {
         // The result text is passed on as set, even when it is neither success nor failure.
         EXPECT_EQ(attr(parsed(out.at(0).data).find("OverallCompletionCode"), "result"), "warning text");
       }},
      {"noresult", "on",
       [](const auto& out) { EXPECT_EQ(attr(parsed(out.at(0).data).find("OverallCompletionCode"), "result"), "<none>"); }},
      {"malformed", "on", [](const auto& out) { EXPECT_FALSE(parseXml(out.at(0).data, nullptr)); }},
      {"unknownreply", "on",
       [](const auto& out) {
         ASSERT_EQ(out.size(), 2u);
         // The command yields two replies whose correlation identifiers differ, so an agent has to
         // pick out its own.
         EXPECT_NE(0, std::memcmp(out[0].md.CorrelId, out[1].md.CorrelId, 24));
       }},
  };
  for (const Case& c : cases) {
    // A new core for each case, since a switch would otherwise stay set for the next one. The
    // command is a report and changes no flow, so no change function is supplied.
    AdminCore core("B1", "QM1", kUuid, [] { return deployment(); }, nullptr);
    std::string error;
    ASSERT_TRUE(core.setSwitch(c.name, c.value, &error)) << c.name << " " << error;
    SCOPED_TRACE(c.name);
    c.check(core.onCommand(commandDescriptor(), command));
  }
  // The delay is the face's to wait; the core only keeps it.
  EXPECT_TRUE(core_.setSwitch("delay", "2.5", nullptr));
  EXPECT_EQ(core_.replyDelaySeconds(), 2.5);
  // A deregistration answered with a failure keeps the subscription.
  subscribe("ALL", "$SYS/Broker/B1/#");
  ASSERT_TRUE(core_.setSwitch("deregfailure", "on", nullptr));
  auto out = core_.onControl(controlDescriptor("ALL"),
                             buildRfh2({pscFolder("DeregSub", {"CorrelAsId"}, "$SYS/Broker/B1/#")}, "", VXENC_NORMAL));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NE(take(out[0]).folder.find("<Completion>failure</Completion>"), std::string::npos);
  EXPECT_EQ(core_.subscriptionCount(), 1u);
  // Values that are not valid are refused.
  for (auto [name, value] : {std::pair{"encoding", "999"}, {"delay", "-1"}, {"noreply", "maybe"}, {"nosuch", "1"}})
    EXPECT_FALSE(core_.setSwitch(name, value, nullptr)) << name;
}

TEST_F(AdminCoreTest, MalformedControlMessagesGetAFailure) {
  // The data cannot be read, but the descriptor still names a reply queue, so the sender is told
  // of the failure and nothing is registered.
  auto out = core_.onControl(controlDescriptor("X"), "not a header at all");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NE(take(out[0]).folder.find("<Completion>failure</Completion>"), std::string::npos);
  EXPECT_EQ(core_.subscriptionCount(), 0u);
}

}  // namespace
}  // namespace broker::admin
