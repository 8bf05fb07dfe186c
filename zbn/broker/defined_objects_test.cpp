/*
 * Checks the defined-object tree from three sides: how its sets sort, find and drop members, how
 * XML replies fill the objects, and what a dump writes. The plain tests build objects by hand and
 * pass them to sets, which own them from then on. The reply tests share a fixture: text is parsed
 * into a reply, an element is looked up in it, and setXMLData copies from there into an object. An
 * element comes from the current reply, so it has to be looked up again after another parse.
 */
#include "zbn/broker/defined_objects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "rw/factory.h"
#include "zbn/runtime/column_utilities.h"
#include "zbn/runtime/testing/owned_text.h"
#include "zbn/runtime/requests.h"
#include "zbn/runtime/xml_reply.h"

namespace zbn {
namespace {

// The caller owns the result until it inserts it into a set. Both strings are separate heap copies
// because the object owns and frees them; a null argument leaves the field null, which the sort
// and find cases rely on.
template <class T>
T* make(const char* label, const char* uuid = nullptr) {
  T* object = new T;
  object->label = testing::ownedText(label);
  object->uuid = testing::ownedText(uuid);
  return object;
}

// Walks the set by index, so the result shows its sort order. A null label is written as "(null)",
// since a std::string cannot be built from a null pointer.
std::vector<std::string> labels(const ZBN_Defined_Object_Set& set) {
  std::vector<std::string> out;
  for (size_t i = 0; i < set.entries(); ++i) out.push_back(set.member(i)->label ? set.member(i)->label : "(null)");
  return out;
}

using Labels = std::vector<std::string>;

TEST(DefinedObjectTest, EveryClassAnswersTheTreeIdentityAndTheFactoryMakesThePlainObject) {
  std::unique_ptr<RWCollectable> created(getRWFactory()->create(RWStringID("ZBN_Defined_Object")));
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->isA(), 32759);
  EXPECT_EQ(getRWFactory()->classID("ZBN_Defined_Object"), 32759);
  std::vector<std::unique_ptr<ZBN_Defined_Object>> all;
  all.emplace_back(new ZBN_Defined_Broker);
  all.emplace_back(new ZBN_Defined_Egroup);
  all.emplace_back(new ZBN_Defined_Mflow);
  all.emplace_back(new ZBN_Defined_Node);
  all.emplace_back(new ZBN_Defined_Attribute);
  all.emplace_back(new ZBN_Defined_Neighbor);
  all.emplace_back(new ZBN_Defined_BrokerConnection);
  all.emplace_back(new ZBN_Defined_Topic);
  all.emplace_back(new ZBN_Defined_Subscription);
  all.emplace_back(new ZBN_Defined_RetainedPub);
  all.emplace_back(new ZBN_Defined_ACLEntry);
  for (auto& object : all) {
    EXPECT_EQ(object->isA(), 32759);
    EXPECT_EQ(object->defined, 1);
    // newSpecies hands over a new object, so the unique_ptr has to free it.
    std::unique_ptr<RWCollectable> species(object->newSpecies());
    EXPECT_EQ(species->isA(), 32759);
  }
  // The casts here and below go by position in the list above: 2 is the flow, 0 the broker.
  // Reordering the list without changing these indexes would cast to the wrong class.
  auto* flow = static_cast<ZBN_Defined_Mflow*>(all[2].get());
  // The flow's constructor presets the statistics settings to "n/a", which marks a flow no report
  // has filled yet. After a report, a setting it did not carry is empty instead.
  EXPECT_STREQ(flow->StatsArchivalOn, "n/a");
  EXPECT_STREQ(flow->StatsSnapAccountingOrigin, "n/a");
  EXPECT_STREQ(flow->status, "");
  EXPECT_EQ(static_cast<ZBN_Defined_Broker*>(all[0].get())->version, 1u);
}

// One table of sort keys: each case inserts objects in the given order and
// expects the set's order of their labels.
struct OrderCase {
  const char* name;
  // A function rather than a list of objects, so that each case's objects are created only when
  // its turn comes and go straight into a set that owns them.
  std::vector<ZBN_Defined_Object*> (*build)();
  Labels expected;
};

std::vector<ZBN_Defined_Object*> baseLabels() {
  return {make<ZBN_Defined_Node>("b"), make<ZBN_Defined_Node>("A"), make<ZBN_Defined_Node>(nullptr),
          make<ZBN_Defined_Node>("ab")};
}
// Letter case is ignored in the uuid: "axx" and "AXX" tie, so the labels decide and g0 precedes
// g2, with "Bxx" after both. Byte order would have put "Bxx" between them. The null uuid of g3
// sorts first.
std::vector<ZBN_Defined_Object*> groupsByUuid() {
  return {make<ZBN_Defined_Egroup>("g1", "Bxx"), make<ZBN_Defined_Egroup>("g2", "axx"),
          make<ZBN_Defined_Egroup>("g3", nullptr), make<ZBN_Defined_Egroup>("g0", "AXX")};
}
// The higher type wins before any uuid is looked at, so f2 leads in spite of its uuid "z". The two
// flows of type 1 share uuid "a" and fall back to the label, e1 before f1; f0 keeps the default
// type 0 and comes last.
std::vector<ZBN_Defined_Object*> flowsByType() {
  auto* f0 = make<ZBN_Defined_Mflow>("f0", "a");
  auto* f1 = make<ZBN_Defined_Mflow>("f1", "a");
  f1->msgFlowType = 1;
  auto* f2 = make<ZBN_Defined_Mflow>("f2", "z");
  f2->msgFlowType = 2;
  auto* f1b = make<ZBN_Defined_Mflow>("e1", "a");
  f1b->msgFlowType = 1;
  return {f0, f1, f2, f1b};
}
// The subscription point sorts before the user: c4 has no point and leads, although its user "u"
// is greater than the "a" of c3. c1 and c2 differ in point and user by letter case alone and come
// out as inserted.
std::vector<ZBN_Defined_Object*> subscriptions() {
  auto sub = [](const char* client, const char* user, const char* point) {
    auto* s = make<ZBN_Defined_Subscription>(client, user);
    s->subscriptionPoint = testing::ownedText(point);
    return s;
  };
  return {sub("c1", "u", "p"), sub("c2", "U", "P"), sub("c3", "a", "p"), sub("c4", "u", nullptr)};
}
// Labels run against the expected order, so they cannot produce it by chance. The empty queue
// manager comes first, then "qm1" before "QM2", which holds only when letter case is ignored.
std::vector<ZBN_Defined_Object*> connections() {
  auto connection = [](const char* label, const char* qmgr) {
    auto* c = make<ZBN_Defined_BrokerConnection>(label);
    std::strcpy(c->queueManagerName, qmgr);
    return c;
  };
  return {connection("x", "QM2"), connection("y", "qm1"), connection("z", "")};
}

const OrderCase kOrderCases[] = {
    {"label without letter case, null first", baseLabels, {"(null)", "A", "ab", "b"}},
    {"groups by uuid, then label", groupsByUuid, {"g3", "g0", "g2", "g1"}},
    {"flows by type descending, then uuid, then label", flowsByType, {"f2", "e1", "f1", "f0"}},
    {"equal subscriptions keep insertion order", subscriptions, {"c4", "c3", "c1", "c2"}},
    {"broker connections by queue manager", connections, {"z", "y", "x"}},
};

TEST(DefinedObjectTest, SetsKeepTheSortKeyOfTheirClass) {
  for (const OrderCase& c : kOrderCases) {
    ZBN_Defined_Object_Set set;
    for (ZBN_Defined_Object* object : c.build()) set.insert(object);
    EXPECT_EQ(labels(set), c.expected) << c.name;
  }
}

struct FindCase {
  const char* name;
  std::vector<const char*> members;
  const char* probe;
  // Counts in the order of insertion, not in set order, because the set may sort the members
  // differently.
  int expected;  // index in members, -1 for none
};

// In the first case " N " sorts ahead of "N", as a blank is less than a letter, so a search that
// stopped at the first trimmed match would return the wrong member. In the second neither label is
// exact, and the later one in the set, "N  ", is taken. Trimming applies to both sides, as the
// padded probe shows.
const FindCase kFindCases[] = {
    {"exact wins over an earlier trimmed candidate", {" N ", "N"}, "N", 1},
    {"last trimmed candidate", {" N", "N  "}, "N", 1},
    {"null name", {"N"}, nullptr, -1},
    {"letter case is no match", {"n"}, "N", -1},
    {"blank-padded name finds the plain label", {"N"}, "  N ", 0},
    {"members without label are skipped", {nullptr, "N"}, "N", 1},
    {"different length is no candidate", {"NN"}, "N", -1},
};

TEST(DefinedObjectTest, FindLabelPrefersTheExactLabelThenTheLastTrimmedCandidate) {
  for (const FindCase& c : kFindCases) {
    ZBN_Defined_Object_Set set;
    // Plain pointers for comparing identity; the set owns the objects, so nothing is deleted
    // through this list.
    std::vector<ZBN_Defined_Object*> objects;
    for (const char* label : c.members) {
      objects.push_back(make<ZBN_Defined_Node>(label));
      set.insert(objects.back());
    }
    ZBN_Defined_Object* found = set.findLabel(c.probe);
    EXPECT_EQ(found, c.expected < 0 ? nullptr : objects[static_cast<size_t>(c.expected)]) << c.name;
  }
}

TEST(DefinedObjectTest, FindUuidIsExactAndSkipsMissingUuids) {
  ZBN_Defined_Object parent;
  // A parent whose child list was never created answers null, so callers need not test children
  // first.
  EXPECT_EQ(parent.findChildUUID("u1"), nullptr);
  parent.children = new ZBN_Defined_Object_Set;
  parent.children->insert(make<ZBN_Defined_Egroup>("a", nullptr));
  auto* b = make<ZBN_Defined_Egroup>("b", "u1");
  parent.children->insert(b);
  EXPECT_EQ(parent.findChildUUID("u1"), b);
  // The search respects letter case, although the sort order of groups ignores it.
  EXPECT_EQ(parent.findChildUUID("U1"), nullptr);
  EXPECT_EQ(parent.findChildUUID(nullptr), nullptr);
  EXPECT_EQ(parent.findChildLabel("b"), b);
}

// The writers' mark-and-clean refresh: reported objects are taken out,
// updated and inserted again; the rest go with their subtrees.
TEST(DefinedObjectTest, MarkAndCleanKeepsReportedSubtreesAndMovesARelabelledGroup) {
  ZBN_Defined_Object_Set groups;
  auto* g1 = make<ZBN_Defined_Egroup>("one", "u1");
  auto* g2 = make<ZBN_Defined_Egroup>("two", "u1");
  auto* g3 = make<ZBN_Defined_Egroup>("three", "u3");
  for (auto* g : {g1, g2, g3}) {
    g->children = new ZBN_Defined_Object_Set;
    g->children->insert(make<ZBN_Defined_Mflow>("flow", "f"));
    groups.insert(g);
  }
  // "one" and "two" share uuid u1 and are ordered by label; "three" follows because of u3, though
  // by label alone it would stand between them.
  ASSERT_EQ(labels(groups), Labels({"one", "two", "three"}));

  groups.markNotDefined();
  // The report lists "one" relabelled "zzz" and "two"; "three" is gone.
  for (ZBN_Defined_Egroup* reported : {g1, g2}) {
    // The group must leave the set before its label changes: the label is part of the sort key,
    // and changing it in place could leave the vector out of order. While it is out, the set does
    // not own it, so it has to be inserted again.
    ASSERT_EQ(groups.removeMember(reported), reported);
    // Clears the mark set by markNotDefined; without this the cleaning pass would drop the group
    // even though it was reported.
    reported->defined = 1;
    if (reported == g1) {
      delete[] g1->label;
      g1->label = testing::ownedText("zzz");
    }
    groups.insert(reported);
  }
  groups.cleanNotDefined();
  EXPECT_EQ(labels(groups), Labels({"two", "zzz"}));
  // The relabelled group is still the same object and still has its flow, so a refresh does not
  // rebuild the subtree. g3 was destroyed by the cleaning and must not be touched any more.
  EXPECT_EQ(groups.member(1), g1);
  EXPECT_EQ(labels(*g1->children), Labels({"flow"}));

  // Marking with no report in between empties the set, so cleaning belongs only after a complete
  // report has been applied.
  groups.markNotDefined();
  groups.cleanNotDefined();
  EXPECT_EQ(groups.entries(), 0u);
}

// The lists are created empty on purpose of the test: what keeps a topic alive is that a list
// exists, not that it has members.
ZBN_Defined_Topic* topic(ZBN_Defined_Topic_Set& set, const char* name, bool subscriptions, bool retained,
                         bool acl) {
  auto* t = make<ZBN_Defined_Topic>(name);
  if (subscriptions) t->children = new ZBN_Defined_Object_Set;
  if (retained) t->retainedPubs = new ZBN_Defined_Object_Set;
  if (acl) t->aclEntries = new ZBN_Defined_Object_Set;
  set.insert(t);
  return t;
}

// Topic data means subscriptions and access-control entries; retained publications arrive
// separately. Dropping topic data leaves "s" and "a" with nothing, while "both" survives on its
// retained list. Dropping retained data then removes "both", and "r" lives on its new subscription
// list until topic data is dropped again. The order is pre-clean, refill, then clean.
TEST(DefinedObjectTest, TopicsLiveWhileEitherReportListsSomethingUnderThem) {
  ZBN_Defined_Topic_Set topics;
  ZBN_Defined_Topic* retainedOnly = topic(topics, "r", false, true, false);
  topic(topics, "s", true, false, false);
  topic(topics, "a", false, false, true);
  topic(topics, "both", true, true, false);

  // Topic data arrives again for "r" only.
  topics.preCleanTopicData();
  // Stands in for the arriving report. The topic was made without a subscription list, so no
  // earlier list is lost by the assignment.
  retainedOnly->children = new ZBN_Defined_Object_Set;
  topics.cleanUnusedTopics();
  EXPECT_EQ(labels(topics), Labels({"both", "r"}));
  EXPECT_NE(retainedOnly->retainedPubs, nullptr);

  // Retained data without anything; then topic data without "r".
  topics.preCleanRetainedPubData();
  topics.cleanUnusedTopics();
  EXPECT_EQ(labels(topics), Labels({"r"}));
  topics.preCleanTopicData();
  topics.cleanUnusedTopics();
  EXPECT_EQ(topics.entries(), 0u);
}

class DefinedObjectReplyTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ZBN_XML_ReplyMessage::initXMLParser(), 1); }
  void TearDown() override {
    // The reply goes before the parser is shut down; as a fixture member it would otherwise be
    // destroyed only after TearDown.
    reply_.reset();
    ZBN_XML_ReplyMessage::termXMLParser();
  }
  ZBN_XML_ReplyMessage* parse(const std::string& text) {
    // The old reply was built on message_, so it is released before that buffer is cleared and
    // written again.
    reply_.reset();
    message_.clearMessage();
    message_.write(text.size(), text.data());
    message_.setDataOffset(0);
    reply_ = std::make_unique<ZBN_XML_ReplyMessage>(&message_, XMLWholeBuffer);
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. A failed parse is
    // recorded and the test goes on.
    EXPECT_EQ(reply_->getStatus(), 0) << text;
    return reply_.get();
  }
  // The path starts below the root element of the reply last parsed, and index picks among
  // elements of the same path. When nothing is found the failure is recorded and null returned.
  CZBXNode* element(const char* path, int index = 0) {
    CZBXNode* out = nullptr;
    reply_->getArrayHandle(nullptr, path, index, &out);
    EXPECT_NE(out, nullptr) << path;
    return out;
  }

  ZBN_VX_Message message_;
  std::unique_ptr<ZBN_XML_ReplyMessage> reply_;
};

// Empty tokens are skipped: "::a::QM2" has the two tokens a and QM2, and the second names the
// queue manager. A third token gives the queue unless queueName was reported, and without either
// the default queue is used. A name with fewer than two tokens, such as "QM3" or ":", stays as it
// is.
TEST_F(DefinedObjectReplyTest, BrokerConnectionNamesFromColonSeparatedTokens) {
  struct Case {
    const char* name;
    const char* attributes;
    const char* qmgr;
    const char* queue;
  } cases[] = {
      {"three tokens", "queueManagerName='a:QM1:Q1'", "QM1", "Q1"},
      {"three tokens with a reported queue", "queueManagerName='a:QM1:Q1' queueName='MINE'", "QM1", "MINE"},
      {"two tokens", "queueManagerName='::a::QM2'", "QM2", ZBN_Defined_BrokerConnection::kDefaultQueue},
      {"no colon", "queueManagerName='QM3'", "QM3", ZBN_Defined_BrokerConnection::kDefaultQueue},
      {"empty first token", "queueManagerName=':'", ":", ZBN_Defined_BrokerConnection::kDefaultQueue},
  };
  for (const Case& c : cases) {
    parse(std::string("<r><Connection ") + c.attributes + "/></r>");
    // A new object for each case, so that a queue name left by an earlier one cannot pass for the
    // default.
    ZBN_Defined_BrokerConnection connection;
    connection.setXMLData(reply_.get(), element("Connection"));
    EXPECT_STREQ(connection.queueManagerName, c.qmgr) << c.name;
    EXPECT_STREQ(connection.queueName, c.queue) << c.name;
  }
}

TEST_F(DefinedObjectReplyTest, BrokerAndGroupReportsFillTheirFields) {
  ZBN_Defined_Broker broker;
  parse("<Broker uuid='B-1' label='BRK' version='5'><ReportResponse><BrokerControl traceLevel='debug'/>"
        "</ReportResponse></Broker>");
  broker.setXMLData(reply_.get());
  EXPECT_STREQ(broker.uuid, "B-1");
  EXPECT_STREQ(broker.label, "BRK");
  EXPECT_EQ(broker.version, 5u);
  EXPECT_STREQ(broker.traceLevel, "debug");
  // The transient reference is cleared once its text has been copied, so the broker holds no
  // pointer into a reply that the next parse destroys.
  EXPECT_EQ(broker.xmlUuid, nullptr);

  // A second report without the attributes: fixed fields emptied, owned strings kept.
  parse("<Broker version=''/>");
  broker.setXMLData(reply_.get());
  EXPECT_STREQ(broker.uuid, "B-1");
  EXPECT_STREQ(broker.label, "BRK");
  // A number that is present but empty reads as 0xFFFFFFFF, and so does text that is no number, as
  // fileSize='x' shows below.
  EXPECT_EQ(broker.version, 0xFFFFFFFFu);
  EXPECT_STREQ(broker.traceLevel, "");

  ZBN_Defined_Egroup group;
  parse("<Broker><ExecutionGroup label='G1' traceLevel='none' userTraceFilter='all'/></Broker>");
  // With takeLabel 0 the settings are filled but the label is left alone. The label is part of the
  // group's sort key, so taking it calls for a group that is not in a set at the time.
  group.setXMLData1(reply_.get(), element("ExecutionGroup"), 0);
  EXPECT_EQ(group.label, nullptr);
  EXPECT_STREQ(group.traceLevel, "none");
  EXPECT_STREQ(group.userTraceFilter, "all");
  group.setXMLData1(reply_.get(), element("ExecutionGroup"), 1);
  EXPECT_STREQ(group.label, "G1");

  parse("<Broker><ExecutionGroup><ReportResponse><TraceLog fileSize='100' fileMode='safe'/>"
        "<EventTraceLog fileSize='x'/></ReportResponse></ExecutionGroup></Broker>");
  group.setXMLData2(reply_.get());
  EXPECT_EQ(group.traceLogFileSize, 100u);
  EXPECT_STREQ(group.traceLogFileMode, "safe");
  EXPECT_EQ(group.userTraceLogFileSize, 0u);
  EXPECT_EQ(group.eventLogFileSize, 0xFFFFFFFFu);
}

TEST_F(DefinedObjectReplyTest, FlowReportFillsSettingsAndAMissingStatisticsSettingIsEmpty) {
  parse("<ExecutionGroup><MessageFlow label='F1' commitCount='7' additionalInstances='' coordinatedTransaction='yes'"
        " StatsSnapNodeDataLevel='basic' StatsArchiveAccountingOrigin='this-origin-is-far-longer-than-32-chars'/>"
        "</ExecutionGroup>");
  ZBN_Defined_Mflow flow;
  flow.setXMLData(reply_.get(), element("MessageFlow"), 1);
  EXPECT_STREQ(flow.label, "F1");
  EXPECT_EQ(flow.commitCount, 7u);
  EXPECT_EQ(flow.commitInterval, 0u);
  EXPECT_EQ(flow.additionalInstances, 0xFFFFFFFFu);
  EXPECT_STREQ(flow.coordinatedTransaction, "yes");
  EXPECT_STREQ(flow.StatsSnapNodeDataLevel, "basic");
  EXPECT_STREQ(flow.StatsArchivalOn, "");
  // The field has 32 bytes, so 31 characters are kept and the last byte ends the string.
  EXPECT_STREQ(flow.StatsArchiveAccountingOrigin, std::string("this-origin-is-far-longer-than-32-chars", 31).c_str());
}

TEST_F(DefinedObjectReplyTest, SubscriptionFilterIsCutTo256AndAclAndNeighbourTakeTheirNames) {
  std::string filter(300, 'f');
  parse("<t><Subscription clientId='C' user='U' subscriptionPoint='SP' filter='" + filter +
        "' persistent='yes' localOnly='no'/><ACL principal='P' publish='allow'/>"
        "<Neighbor name='N' collectiveId='C1'/><Empty clientId=''/></t>");
  ZBN_Defined_Subscription subscription;
  subscription.setXMLData(reply_.get(), element("Subscription"));
  EXPECT_STREQ(subscription.label, "C");
  EXPECT_STREQ(subscription.uuid, "U");
  EXPECT_STREQ(subscription.subscriptionPoint, "SP");
  // The filter is an owned string but still limited to kFilterLength: of the 300 characters the
  // first 256 remain.
  EXPECT_EQ(std::string(subscription.filter), filter.substr(0, 256));
  EXPECT_STREQ(subscription.persistent, "yes");
  EXPECT_EQ(subscription.xmlFilter, nullptr);

  ZBN_Defined_Subscription empty;
  empty.setXMLData(reply_.get(), element("Empty"));
  // An empty attribute gives a null label, not an empty string, so code reading the label has to
  // allow for null.
  EXPECT_EQ(empty.label, nullptr);

  ZBN_Defined_ACLEntry acl;
  acl.setXMLData(reply_.get(), element("ACL"));
  EXPECT_STREQ(acl.label, "P");
  EXPECT_STREQ(acl.publish, "allow");
  EXPECT_STREQ(acl.subscribe, "");

  ZBN_Defined_Neighbor neighbor;
  neighbor.setXMLData(reply_.get(), element("Neighbor"));
  EXPECT_STREQ(neighbor.label, "N");
  EXPECT_STREQ(neighbor.uuid, "C1");
}

// A subscription's creation and expiry stamps are kept in 19 characters and
// read by the positions of their fields: text after them, and the
// separators, are not looked at; a stamp too short for its fields, or an
// empty one, gives the zero column.
TEST_F(DefinedObjectReplyTest, SubscriptionStampsAreReadByPosition) {
  // The cases keep pointers to this text, so it must outlive the table.
  const std::string zeros(16, '0');
  struct Case {
    const char* stamp;
    const char* column;
  } cases[] = {
      {"2026-01-02 03:04:05", "1260102030405000"},
      {"2026-01-02 03:04:05junk", "1260102030405000"},
      {"2026-01-02 03:04:05.5", "1260102030405000"},
      {"2026-01-02 03:04:05-and-a-tail-longer-than-any-field", "1260102030405000"},
      {"2026-01-02T03:04:05", "1260102030405000"},
      {"2026-01-02 03:04", zeros.c_str()},
      {"", zeros.c_str()},
  };
  for (const Case& c : cases) {
    parse(std::string("<t><Subscription clientId='C' createTimeStamp='") + c.stamp + "' expiryTimeStamp='" + c.stamp +
          "'/></t>");
    ZBN_Defined_Subscription subscription;
    subscription.setXMLData(reply_.get(), element("Subscription"));
    for (const char* field : {subscription.createTimeStamp, subscription.expiryTimeStamp}) {
      char column[16];
      ZBN_SetTimeColumn(column, field, sizeof column, 0);
      // The 16 digits fill the array with no room for a terminator, so the string is built from an
      // explicit length.
      EXPECT_EQ(std::string(column, sizeof column), c.column) << c.stamp;
    }
  }
}

// One object of each class hangs in the tree, so the dump has to reach every list: children,
// neighbours, topics, and the three lists of a topic.
TEST(DefinedObjectTest, DumpPrintsEachObjectUnderItsHeading) {
  ZBN_Defined_Broker broker;
  broker.label = testing::ownedText("BRK");
  std::strcpy(broker.traceLevel, "none");
  broker.children = new ZBN_Defined_Object_Set;
  auto* group = make<ZBN_Defined_Egroup>("G", "u");
  group->children = new ZBN_Defined_Object_Set;
  auto* flow = make<ZBN_Defined_Mflow>("F", "f");
  flow->children = new ZBN_Defined_Object_Set;
  auto* node = make<ZBN_Defined_Node>("N", "n");
  node->nodeName = testing::ownedText("SomeNode");
  node->children = new ZBN_Defined_Object_Set;
  node->children->insert(make<ZBN_Defined_Attribute>("attr", "value"));
  flow->children->insert(node);
  group->children->insert(flow);
  broker.children->insert(group);
  broker.neighbors = new ZBN_Defined_Object_Set;
  auto* neighbor = make<ZBN_Defined_Neighbor>("NB");
  neighbor->children = new ZBN_Defined_Object_Set;
  neighbor->children->insert(new ZBN_Defined_BrokerConnection);
  broker.neighbors->insert(neighbor);
  broker.topics = new ZBN_Defined_Topic_Set;
  auto* t = make<ZBN_Defined_Topic>("T");
  t->children = new ZBN_Defined_Object_Set;
  t->children->insert(make<ZBN_Defined_Subscription>("C"));
  t->retainedPubs = new ZBN_Defined_Object_Set;
  t->retainedPubs->insert(make<ZBN_Defined_RetainedPub>("R"));
  t->aclEntries = new ZBN_Defined_Object_Set;
  t->aclEntries->insert(make<ZBN_Defined_ACLEntry>("P"));
  broker.topics->insert(t);

  // The capture has to exist before the dump, as it collects the trace lines written from here on.
  agf::TraceCapture capture;
  broker.dumpObject();
  const std::string text = capture.text();
  size_t at = 0;
  for (const char* heading :
       {"Defined Broker Object", "Defined Execution Group Object", "Defined Message Flow Object",
        "Defined Node Object", "Defined Attribute Object", "Defined Neighbor Object", "Defined BrokerConnection Object",
        "Defined Topic Object", "Defined Subscription Object", "Defined Retained Publication Object",
        "Defined ACL Entry Object"}) {
    // Each search starts at the previous heading, so the test also fixes the order: parents before
    // children, neighbours before topics, and under a topic subscriptions, then retained
    // publications, then access-control entries.
    size_t found = text.find(heading, at);
    ASSERT_NE(found, std::string::npos) << heading << " in order in\n" << text;
    at = found;
  }
  EXPECT_TRUE(capture.contains("Object Label: BRK")) << text;
  EXPECT_TRUE(capture.contains("    traceLevel.........none")) << text;
  // An attribute keeps its name in label and its value in uuid, so the value appears on the UUID
  // line.
  EXPECT_TRUE(capture.contains("Object UUID:  value")) << text;
}

}  // namespace
}  // namespace zbn
