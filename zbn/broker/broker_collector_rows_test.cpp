// The broker collector's rows of the broker and its definitions, compared
// byte for byte with rows built column by column.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "zbn/broker/testing/discovered_collector.h"
#include "zbn/runtime/testing/owned_text.h"
#include "zbn/broker/broker_collector.h"

namespace zbn {
namespace {

// A collector whose dispatcher and self-discovery are set by the test.
class RowsCollector : public testing::DiscoveredCollector {
 public:
  using DiscoveredCollector::DiscoveredCollector;
  // Reaches the rows in two places: as brkr_qmgr of the broker row, and as the second attribute of
  // an input node that has no queueManagerName of its own.
  std::string qmgr = "QM1";
  // The broker row doesn't carry this value as it is. With 1 the tests expect brkr_qmsta 1, with 0
  // they expect 2.
  int connected = 1;

 protected:
  // The pointer belongs to qmgr and is good only until that string is changed or the collector is
  // destroyed.
  const char* dispatcherQmgrName() override { return qmgr.c_str(); }
  int dispatcherConnected() override { return connected; }
};

// Columns of an expected row: blank-padded text, or an integer.
template <size_t N>
void put(char (&column)[N], const std::string& text) {
  // The blanks go in first because the copy may be shorter than the column. No terminating null is
  // written, and text longer than N is cut, so a column can't be read as a C string.
  std::memset(column, ' ', N);
  std::memcpy(column, text.data(), std::min(N, text.size()));
}

// A text column and its Unicode twin.
template <size_t N, size_t M>
void putBoth(char (&column)[N], char (&unicode)[M], const std::string& text) {
  // Each column is padded or cut to its own width, so the two may differ in size. The same bytes
  // go into both, which is enough for the plain ASCII names used here.
  put(column, text);
  put(unicode, text);
}

// Sets every byte to a blank, integers and padding between columns included, so that whole rows
// can be compared with memcmp. An integer column that nobody assigns therefore holds blanks rather
// than 0, and an expected row must set each integer the collector writes. Rows handed to the
// collector start the same way, so that columns it leaves alone still match.
template <class Row>
Row blankRow() {
  Row row;
  std::memset(&row, ' ', sizeof row);
  return row;
}

// Returns the offset of the first byte that differs, or an empty string for equal rows. The offset
// counts from the start of the row, so the column is found from the row's layout.
template <class Row>
std::string differences(const Row& a, const Row& b) {
  std::string out;
  const auto* x = reinterpret_cast<const unsigned char*>(&a);
  const auto* y = reinterpret_cast<const unsigned char*>(&b);
  for (size_t i = 0; i < sizeof(Row); ++i)
    if (x[i] != y[i]) {
      out += "first difference at offset " + std::to_string(i);
      break;
    }
  return out;
}

// Both arguments must be variables of the same row type, since their addresses are taken and they
// are named more than once. The macro ends in an open stream without a semicolon, so a caller can
// append its own text with <<.
#define EXPECT_ROW_EQ(actual, expected) \
  EXPECT_TRUE(std::memcmp(&(actual), &(expected), sizeof(actual)) == 0) << differences(actual, expected)

// Holds one definitions tree that the tests share: G1 with three flows, the last of them with two
// nodes, G2 stopped with one flow, and G3 with none. The counts and rows expected below are
// derived from this tree, so a change in SetUp changes them too.
class BrokerRows : public ::testing::Test {
 protected:
  void SetUp() override {
    ZBN_Defined_Broker* root = collector_.getDefinedBroker();
    std::strcpy(root->traceLevel, "normal");
    std::strcpy(root->configMgrQmgrName, "CFGQM");
    // The set must exist before the first call of group(), which inserts into it without a check.
    root->children = new ZBN_Defined_Object_Set;
    g1_ = group("G1", "a-1", 0);
    flow(g1_, "F1", "f-1", "Started", 2);
    // The small first letter matters. The status is shown in the flow row as written, but the flow
    // isn't counted as active, which is why G1 expects three flows and only one started.
    flow(g1_, "F2", "f-2", "started", 2);
    // With neither label nor status, this flow shows how gaps are filled: both columns are
    // expected as "n/a". It is also the flow whose whole row is compared.
    ZBN_Defined_Mflow* f3 = flow(g1_, nullptr, "f-3", "", 1);
    f3->commitCount = 5;
    std::strcpy(f3->StatsArchivalOn, "");
    ZBN_Defined_Node* input = node(f3, "In", "n-1", "ComOrvVXInputNode");
    // No queueManagerName is added, so the second attribute of this node has to come from the
    // dispatcher.
    attribute(input, "queueName", "IN.Q");
    node(f3, "Other", "n-2", "SomethingElse");
    ZBN_Defined_Egroup* g2 = group("G2", "b-2", 1);
    // The flow says "Started", but its group is stopped. Its row is expected to read "Stopped" and
    // the group to count no active flow.
    flow(g2, "F4", "f-4", "Started", 2);
    group("G3", "c-3", 0);  // without flows
  }

  // Adds a group to the broker's set and returns it. Callers go on using the pointer after the
  // insertion to hang flows below the group. The label and uuid are set before the insertion, so
  // the set receives a complete object.
  ZBN_Defined_Egroup* group(const char* label, const char* uuid, int stopped) {
    auto* g = new ZBN_Defined_Egroup;
    g->label = testing::ownedText(label);
    g->uuid = testing::ownedText(uuid);
    g->stoppedOverride = stopped;
    std::strcpy(g->traceLevel, "none");
    g->traceLogFileSize = 7;
    std::strcpy(g->traceLogFileMode, "safe");
    // G3 gets no child set here, so the walks meet a group without one. flow() inserts without a
    // check and must not be called for such a group.
    if (std::strcmp(label, "G3") != 0) g->children = new ZBN_Defined_Object_Set;
    collector_.getDefinedBroker()->children->insert(g);
    return g;
  }
  // Needs a group that already has its child set. The label may be null, as for f-3, but the
  // status is copied with strcpy and must be a string that fits the field.
  ZBN_Defined_Mflow* flow(ZBN_Defined_Egroup* g, const char* label, const char* uuid, const char* status, int type) {
    auto* f = new ZBN_Defined_Mflow;
    f->label = testing::ownedText(label);
    f->uuid = testing::ownedText(uuid);
    std::strcpy(f->status, status);
    f->msgFlowType = type;
    g->children->insert(f);
    return f;
  }
  ZBN_Defined_Node* node(ZBN_Defined_Mflow* f, const char* label, const char* uuid, const char* type) {
    // The set is made with the first node, so a flow that never gets a node isn't given one here.
    // F1 is in that state when the node walk over it is expected to return no row.
    if (f->children == nullptr) f->children = new ZBN_Defined_Object_Set;
    auto* n = new ZBN_Defined_Node;
    n->label = testing::ownedText(label);
    n->uuid = testing::ownedText(uuid);
    n->nodeName = testing::ownedText(type);
    // Made even for a node without attributes, because attribute() inserts into it
    // unconditionally.
    n->children = new ZBN_Defined_Object_Set;
    f->children->insert(n);
    return n;
  }
  // An attribute has no field of its own for the value: the name goes into label and the value
  // into uuid. For queueName with IN.Q, label is "queueName" and uuid is "IN.Q".
  static void attribute(ZBN_Defined_Node* n, const char* name, const char* value) {
    auto* a = new ZBN_Defined_Attribute;
    a->label = testing::ownedText(name);
    a->uuid = testing::ownedText(value);
    n->children->insert(a);
  }
  template <class Row>
  void expectBroker(Row& row) {
    // The text must equal name_, from which the collector is constructed. expectGroup and
    // expectFlow build on this step, each adding the names of one more level.
    putBoth(row.broker, row.ubroker, "BRK1");
  }
  template <class Row>
  void expectGroup(Row& row, const char* group) {
    expectBroker(row);
    putBoth(row.exec_group, row.uexec_grop, group);
  }
  template <class Row>
  void expectFlow(Row& row, const char* group, const char* flow) {
    expectGroup(row, group);
    putBoth(row.msg_flow, row.umsg_flow, flow);
  }
  // Takes the top two attributes of a node of the type with the attributes.
  void top2(zbn_zbntdffn_data_t* row, const char* type,
            const std::vector<std::pair<std::string, std::string>>& attributes) {
    // The node is never put into the broker's tree, so the result depends on its type, its
    // attributes and the dispatcher's queue manager name alone. The row isn't cleared here, and
    // what a previous call left in it is still there when the collector starts.
    ZBN_Defined_Node n;
    n.nodeName = testing::ownedText(type);
    n.children = new ZBN_Defined_Object_Set;
    for (const auto& [name, value] : attributes) attribute(&n, name.c_str(), value.c_str());
    collector_.setTop2NodeAttributes(row, &n);
  }

  // Must stay declared before collector_. Members are initialised in the order of declaration, and
  // the collector's constructor receives this buffer.
  char name_[8] = "BRK1";
  RowsCollector collector_{name_};
  // Kept so that a test can add nodes to a flow of G1 after SetUp.
  ZBN_Defined_Egroup* g1_ = nullptr;
};

// The walks return 0 after their last row and are expected to leave all three levels null. That
// lets the same cursor start the next walk, as the node and attribute test does.
bool cursorEmpty(const brokerDataHandle& cursor) {
  return cursor.outer == nullptr && cursor.middle == nullptr && cursor.inner == nullptr;
}

TEST_F(BrokerRows, ExecutionGroupRows) {
  std::vector<zbn_zbntdfeg_data_t> expected;
  struct {
    const char* label;
    const char* uuid;
    // G1 has three flows, but only F1 counts as started: F2 is spelled "started" and f-3 has no
    // status. G2 counts 0 because the group is stopped.
    int count, started;
  } groups[] = {{"G1", "a-1", 3, 1}, {"G2", "b-2", 1, 0}, {"G3", "c-3", 0, 0}};
  for (const auto& g : groups) {
    auto row = blankRow<zbn_zbntdfeg_data_t>();
    expectGroup(row, g.label);
    put(row.dfeg_uuid, g.uuid);
    put(row.dfeg_tlevl, "none");
    put(row.dfeg_tlmod, "safe");
    row.dfeg_tlsiz = 7;
    row.dfeg_ulsiz = row.dfeg_elsiz = 0;
    row.dfeg_mfcnt = g.count;
    row.dfeg_mfact = g.started;
    // For G1 this gives 3 - 1 = 2 inactive flows, so any flow not counted as started is inactive,
    // whatever its status text.
    row.dfeg_mfina = g.count - g.started;
    expected.push_back(row);
  }
  // One buffer serves the whole walk, so a column the collector failed to rewrite would still show
  // the previous group and break the comparison.
  auto row = blankRow<zbn_zbntdfeg_data_t>();
  brokerDataHandle cursor;
  size_t index = 0;
  while (collector_.getExecGroupInfo(&row, &cursor) != 0) {
    // An assertion rather than an expectation, because a surplus row would otherwise index past
    // the end of the vector.
    ASSERT_LT(index, expected.size());
    EXPECT_ROW_EQ(row, expected[index]) << "group " << index;
    ++index;
  }
  EXPECT_EQ(index, expected.size());
  EXPECT_TRUE(cursorEmpty(cursor));
}

TEST_F(BrokerRows, FlowRowsWithGroupSelectionAndStoppedGroups) {
  struct Case {
    const char* name;
    const char* filter;
    std::vector<std::string> rows;  // group/flow/status
  } cases[] = {
      {"every group", nullptr, {"G1/F1/Started", "G1/F2/started", "G1/n/a/n/a", "G2/F4/Stopped"}},
      {"empty filter", "", {"G1/F1/Started", "G1/F2/started", "G1/n/a/n/a", "G2/F4/Stopped"}},
      {"one group", "G2", {"G2/F4/Stopped"}},
      {"letter case differs", "g1", {}},
      {"a group without flows", "G3", {}},
  };
  for (const Case& c : cases) {
    auto row = blankRow<zbn_zbntdfmf_data_t>();
    brokerDataHandle cursor;
    std::vector<std::string> rows;
    // The method takes a char* that isn't const, so the filter needs a writable copy. A null
    // filter also becomes an empty string here, and the call below tells the two apart by looking
    // at c.filter again.
    std::string filter = c.filter != nullptr ? c.filter : "";
    while (collector_.getMsgFlowInfo(&row, &cursor, c.filter != nullptr ? filter.data() : nullptr) != 0) {
      auto text = [](const char* column, size_t width) {
        std::string s(column, width);
        // For an all-blank column find_last_not_of returns npos, and npos + 1 wraps round to 0,
        // which gives an empty string.
        return s.substr(0, s.find_last_not_of(' ') + 1);
      };
      // The separator also occurs inside "n/a", so "G1/n/a/n/a" is to be read as group G1, flow
      // "n/a" and status "n/a".
      rows.push_back(text(row.exec_group, 256) + "/" + text(row.msg_flow, 256) + "/" + text(row.dfmf_stat, 8));
    }
    EXPECT_EQ(rows, c.rows) << c.name;
    // Checked for the selections without rows as well, since a walk that finds nothing must not
    // leave a position behind either.
    EXPECT_TRUE(cursorEmpty(cursor)) << c.name;
  }

  // The unlabelled flow's whole row.
  auto expected = blankRow<zbn_zbntdfmf_data_t>();
  expectFlow(expected, "G1", "n/a");
  put(expected.dfmf_uuid, "f-3");
  put(expected.dfmf_stat, "n/a");
  expected.dfmf_mftyp = 1;
  // The two nodes In and Other that SetUp hung below the flow.
  expected.dfmf_pncnt = 2;
  expected.dfmf_addin = expected.dfmf_cmint = 0;
  expected.dfmf_cmcnt = 5;
  // In this list the arrays decay to plain pointers and lose their widths, so put() can't be used
  // on them. The text is written at a fixed length instead, "n/a" and nine blanks, which makes 12
  // bytes.
  for (auto* column : {expected.dfmf_satl, expected.dfmf_sanl, expected.dfmf_sson, expected.dfmf_sstl,
                       expected.dfmf_ssnl, expected.dfmf_saof, expected.dfmf_ssof})
    std::memcpy(column, "n/a         ", 12);
  put(expected.dfmf_saon, "n/a");
  put(expected.dfmf_sars, "n/a");
  put(expected.dfmf_saao, "n/a");
  put(expected.dfmf_ssao, "n/a");
  auto row = blankRow<zbn_zbntdfmf_data_t>();
  brokerDataHandle cursor;
  // Without this count the test would pass if the walk never returned the flow f-3 at all.
  int found = 0;
  while (collector_.getMsgFlowInfo(&row, &cursor, nullptr) != 0) {
    if (std::memcmp(row.dfmf_uuid, "f-3", 3) == 0) {
      EXPECT_ROW_EQ(row, expected);
      ++found;
    }
  }
  EXPECT_EQ(found, 1);
}

TEST_F(BrokerRows, NodeRowsAndAttributeRows) {
  auto row = blankRow<zbn_zbntdffn_data_t>();
  brokerDataHandle cursor;
  std::vector<zbn_zbntdffn_data_t> rows;
  char group[] = "G1";
  while (collector_.getMsgProcNodeInfo(&row, &cursor, group, nullptr) != 0) rows.push_back(row);
  EXPECT_TRUE(cursorEmpty(cursor));
  // Must stop the test on failure, because rows[0] and rows[1] are read below.
  ASSERT_EQ(rows.size(), 2u);
  auto expected = blankRow<zbn_zbntdffn_data_t>();
  expectFlow(expected, "G1", "n/a");
  expected.dffn_mftyp = 1;
  putBoth(expected.node_label, expected.unode_labl, "In");
  put(expected.dffn_uuid, "n-1");
  putBoth(expected.node_name, expected.unode_name, "ComOrvVXInputNode");
  putBoth(expected.dffn_attr1, expected.udffn_atr1, "IN.Q");
  // The codes number the attribute names: 1 is queueName and 2 is queueManagerName. The node
  // defines only the first, so QM1 comes from the dispatcher.
  expected.dffn_desc1 = 1;
  putBoth(expected.dffn_attr2, expected.udffn_atr2, "QM1");
  expected.dffn_desc2 = 2;
  EXPECT_ROW_EQ(rows[0], expected);
  // The broker, group and flow columns and the flow type stay from the first row, as both nodes
  // belong to the same flow. Only the node's own columns change.
  putBoth(expected.node_label, expected.unode_labl, "Other");
  put(expected.dffn_uuid, "n-2");
  putBoth(expected.node_name, expected.unode_name, "SomethingElse");
  // An empty text still blanks the whole column. Without this step IN.Q and QM1 would remain in
  // the expected row.
  putBoth(expected.dffn_attr1, expected.udffn_atr1, "");
  putBoth(expected.dffn_attr2, expected.udffn_atr2, "");
  expected.dffn_desc1 = expected.dffn_desc2 = 0;
  EXPECT_ROW_EQ(rows[1], expected);

  char flowName[] = "F1";
  EXPECT_EQ(collector_.getMsgProcNodeInfo(&row, &cursor, nullptr, flowName), 0) << "a flow without nodes";
  EXPECT_TRUE(cursorEmpty(cursor));

  auto attributes = blankRow<zbn_zbntdfna_data_t>();
  char nodeLabel[] = " In ";
  char nothing[] = "";
  // No row is expected, although a node In with an attribute sits in the unlabelled flow of G1. An
  // empty flow name doesn't select that flow.
  EXPECT_EQ(collector_.getNodeAttributeInfo(&attributes, &cursor, group, nothing, nodeLabel), 0);
  EXPECT_TRUE(cursorEmpty(cursor));

  // A labelled flow with one node and its attributes.
  ZBN_Defined_Node* n = node(static_cast<ZBN_Defined_Mflow*>(g1_->findChildLabel("F1")), "Mon", "n-3",
                             "ComPellamMonitorNode");
  // Inserted first but expected second: the walk returns eventMessage before type, so rows don't
  // follow the order of insertion.
  attribute(n, "type", "begin");
  attribute(n, "eventMessage", "");
  auto expectedAttribute = blankRow<zbn_zbntdfna_data_t>();
  expectFlow(expectedAttribute, "G1", "F1");
  // The node is labelled "Mon" without blanks. The lookup has to ignore the blanks around the
  // requested label, while the row is expected to show the label as it was requested.
  putBoth(expectedAttribute.node_label, expectedAttribute.unode_labl, " Mon ");
  putBoth(expectedAttribute.node_name, expectedAttribute.unode_name, "ComPellamMonitorNode");
  char label[] = " Mon ";
  std::vector<std::string> names;
  while (collector_.getNodeAttributeInfo(&attributes, &cursor, group, flowName, label) != 0) {
    names.push_back(std::string(attributes.dfna_name, 12));
    auto expectedRow = expectedAttribute;
    // The name is pushed before this test, so the size is the number of the current row, counted
    // from 1.
    const bool isType = names.size() == 2;
    putBoth(expectedRow.dfna_name, expectedRow.udfna_name, isType ? "type" : "eventMessage");
    putBoth(expectedRow.dfna_val, expectedRow.udfna_val, isType ? "begin" : "");
    EXPECT_ROW_EQ(attributes, expectedRow) << names.size();
  }
  EXPECT_EQ(names.size(), 2u);
  EXPECT_TRUE(cursorEmpty(cursor));
}

TEST_F(BrokerRows, BrokerRowWithAndWithoutADiscoveredRecord) {
  zbn_zbntbrkr_data_t row;
  // A byte that no column is expected to hold by chance, so that what getBrokerInfo leaves alone
  // can be told from what it blanks. Only originnode is expected to keep it.
  std::memset(&row, 'x', sizeof row);
  collector_.discovered.systemName = "host1";
  collector_.discovered.platform = "Linux";
  collector_.discovered.platformVersion = "6";
  collector_.connected = 0;
  collector_.getBrokerInfo(&row);
  auto expected = blankRow<zbn_zbntbrkr_data_t>();
  std::memset(expected.originnode, 'x', sizeof expected.originnode);
  expectBroker(expected);
  put(expected.brkr_qmgr, "QM1");
  expected.brkr_qmsta = 2;
  put(expected.brkr_host, "host1");
  put(expected.brkr_plat, "Linux");
  put(expected.brkr_pver, "6");
  expected.brkr_egcnt = 3;
  put(expected.brkr_tlevl, "normal");
  put(expected.brkr_cfgqm, "CFGQM");
  expected.brkr_bstat = 0;
  put(expected.brkr_trust, "n/a");
  put(expected.brkr_migr, "n/a");
  expected.brkr_pid = 0;
  // Sixteen characters '0', not binary zeros, since the start time is a text column.
  std::memset(expected.brkr_jbsdt, '0', 16);
  expected.brkr_type = expected.brkr_stint = expected.brkr_cfgt = expected.brkr_cfgdt = 0;
  expected.brkr_hport = expected.brkr_trcsz = expected.brkr_fadl = 0;
  // Without a discovered record the flow counts are 0 although the tree holds four flows. The
  // group count is still 3.
  expected.brkr_mfcnt = expected.brkr_mfact = expected.brkr_mfina = 0;
  EXPECT_ROW_EQ(row, expected);

  // A reference, so the assignments below change the collector's own record and are seen by the
  // next getBrokerInfo call.
  BrokerDiscoveredData& record = collector_.discovered.record;
  collector_.discovered.found = true;
  collector_.connected = 1;
  record.running = 1;
  std::strcpy(record.trustedQM, "yes");
  record.adminAgentPID = 4242;
  std::strcpy(record.uuidNative, "0123");
  std::strcpy(record.dataSourceNameNative, "DSN");
  std::strcpy(record.dataSourceNameUTF8, "DSN");
  std::strcpy(record.jobName, "bipbroker");
  // Exactly 16 characters, the length compared below. The terminating null isn't part of the
  // column.
  std::strcpy(record.startTime, "1261214120000000");
  std::strcpy(record.release, "6.0");
  record.componentType = 1;
  record.statisticsMajorInterval = 60;
  record.configurationTimeout = 300;
  record.configurationDelayTimeout = 60;
  record.httpListenerPort = 7080;
  record.httpListenerTraceSize = 4;
  record.fadLevel = 2;
  collector_.getBrokerInfo(&row);
  expected.brkr_qmsta = 1;
  expected.brkr_bstat = 1;
  put(expected.brkr_trust, "yes");
  put(expected.brkr_migr, "no");
  expected.brkr_pid = 4242;
  put(expected.brkr_uuid, "0123");
  putBoth(expected.brkr_dsrc, expected.ubrkr_dsrc, "DSN");
  put(expected.brkr_jobn, "bipbroker");
  std::memcpy(expected.brkr_jbsdt, "1261214120000000", 16);
  // The record leaves these two unset, which gives "n/a". In the first row, without a record, they
  // were expected blank.
  put(expected.brkr_psacc, "n/a");
  put(expected.brkr_trclv, "n/a");
  put(expected.brkr_ver, "6.0");
  expected.brkr_type = 1;
  expected.brkr_stint = 60;
  expected.brkr_cfgt = 300;
  expected.brkr_cfgdt = 60;
  expected.brkr_hport = 7080;
  expected.brkr_trcsz = 4;
  expected.brkr_fadl = 2;
  // Started flows count only with exactly "Started" and in groups not stopped.
  expected.brkr_mfcnt = 4;
  // The four flows are F1, F2, f-3 and F4. F2 fails on its spelling, f-3 on its empty status and
  // F4 on its stopped group, so F1 alone is active and three are inactive.
  expected.brkr_mfact = 1;
  expected.brkr_mfina = 3;
  EXPECT_ROW_EQ(row, expected);
}

TEST_F(BrokerRows, AWalkOverABrokerWithoutGroupsWritesOnlyTheBrokerNames) {
  delete collector_.getDefinedBroker()->children;
  // Cleared at once, so that neither the walks nor the broker's destruction meet the deleted set.
  collector_.getDefinedBroker()->children = nullptr;
  auto groupRow = blankRow<zbn_zbntdfeg_data_t>();
  brokerDataHandle cursor;
  EXPECT_EQ(collector_.getExecGroupInfo(&groupRow, &cursor), 0);
  auto expected = blankRow<zbn_zbntdfeg_data_t>();
  // The names are written before the walk finds that there is no group, so a result of 0 doesn't
  // mean that the row is unchanged.
  expectBroker(expected);
  EXPECT_ROW_EQ(groupRow, expected);
  auto flowRow = blankRow<zbn_zbntdfmf_data_t>();
  EXPECT_EQ(collector_.getMsgFlowInfo(&flowRow, &cursor, nullptr), 0);
  auto nodeRow = blankRow<zbn_zbntdffn_data_t>();
  EXPECT_EQ(collector_.getMsgProcNodeInfo(&nodeRow, &cursor, nullptr, nullptr), 0);
  EXPECT_TRUE(cursorEmpty(cursor));
}

// Every attribute name of the top-two numbering, by its code.
const char* const kAttributeNames[] = {
    nullptr, "queueName", "queueManagerName", "messageType", "messageSet", "type", "eventMessage", "dataSource",
    "computeExpression", "statement", "filterExpression", "targetFormat", "subscriptionPoint", "implicitStreamNaming",
    "messageNumber", "messageText", "destination", "filePath", "collectQueueTime", "set", "labelName", "genQueueName",
    "genQMName", "mode", "VXIpdpEnable", "VXIpdpPort", "DebugNodeID", "OriginalFlowUuid", "mapName", "traceFile",
    "trace", "subFlowName", "aggregateName", "folderName", "URLSpecifier", "ignoreTransportFailures", "port",
    "mappingExpression", "stylesheetName", "timeoutInterval", "unsolicitedTimeout", "timeoutForClient",
    "timeoutForServer", "generateDefaultHttpHeaders", "authentication", "stylesheetPath", "javaClass",
    "uniqueIdentifier", "requestPersistence", "operationMode", "initialContextFactory", "locationJndiBindings"};

TEST_F(BrokerRows, TopTwoAttributesOfEveryNodeType) {
  struct Case {
    const char* type;
    // An index into kAttributeNames. The entry {"ComOrvComputeNode", 8, 7} means computeExpression
    // in the first column and dataSource in the second.
    int code1;
    // Here 0 means that the type has no second attribute, which is why the name table starts with
    // a null entry.
    int code2;
  };
  const Case types[] = {
      {"ComOrvVXInputNode", 1, 2}, {"ComOrvVXOutputNode", 1, 2}, {"ComOrvCheckNode", 5, 19},
      {"ComPellamMonitorNode", 5, 6}, {"ComOrvComputeNode", 8, 7}, {"ComOrvDatabaseNode", 9, 7},
      {"ComOrvFilterNode", 10, 7}, {"ComOrvVarnFormatterNode", 11, 0}, {"ComOrvPSServiceNode", 13, 12},
      {"ComOrvResetContentDescriptorNode", 3, 4}, {"ComOrvThrowNode", 14, 15}, {"ComOrvTraceNode", 16, 17},
      {"ComOrvLabelNode", 20, 0}, {"ComOrvVXeInputNode", 21, 22}, {"ComOrvVXeOutputNode", 1, 2},
      {"ComOrvRouteToLabelNode", 23, 0}, {"ComOrvSCADAInputNode", 24, 25}, {"ComOrvDebugNode", 26, 27},
      {"VARNMapNode", 11, 28}, {"VARNRulesEvaluationNode", 29, 30}, {"VARNTransformNode", 11, 28},
      {"ComOrvAggregateControl", 32, 39}, {"ComOrvAggregateReply", 32, 40}, {"ComOrvAggregateRequest", 33, 0},
      {"ComOrvWSInput", 34, 41}, {"ComOrvWSRequest", 34, 42}, {"ComOrvWSReply", 35, 43},
      {"ComOrvJMSIPInput", 36, 44}, {"ComOrvJMSIPOptimizedFlow", 36, 44}, {"ComOrvMapping", 37, 7},
      {"ComOrvXslVxsi", 38, 45}, {"ComOrvVXGetNode", 1, 2}, {"ComOrvVXOptimizedFlowNode", 1, 2},
      {"ComOrvJavaComputeNode", 46, 0}, {"ComOrvValidateNode", 5, 19}, {"ComOrvTimeoutControlNode", 47, 48},
      {"ComOrvTimeoutNotificationNode", 47, 49}, {"ComOrvJMSClientInputNode", 50, 51},
      {"ComOrvJMSClientOutputNode", 50, 51}};
  // Catches an entry lost or added by accident. A new node type needs its line in the table and a
  // new number here.
  ASSERT_EQ(sizeof types / sizeof types[0], 39u);
  // The value carries the code, so a wrong choice shows which attribute was taken: code 8 gives
  // "value8".
  auto value = [](int code) { return "value" + std::to_string(code); };
  auto column = [](const char* c) {
    std::string s(c, 256);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  };
  // Shared by all cases and never cleared, so the collector must write both attributes and both
  // codes on each call, or the values of the previous type would show.
  zbn_zbntdffn_data_t row;
  for (const Case& c : types) {
    std::vector<std::pair<std::string, std::string>> attributes;
    // Each node gets all 51 attributes at once, so the case tests the choice and not mere
    // presence. The monitor node, for example, could also offer subFlowName or collectQueueTime,
    // but eventMessage takes the second place.
    for (int code = 1; code <= 51; ++code) attributes.emplace_back(kAttributeNames[code], value(code));
    top2(&row, c.type, attributes);
    EXPECT_EQ(row.dffn_desc1, c.code1) << c.type;
    EXPECT_EQ(row.dffn_desc2, c.code2) << c.type;
    EXPECT_EQ(column(row.dffn_attr1), value(c.code1)) << c.type;
    EXPECT_EQ(column(row.udffn_atr1), value(c.code1)) << c.type;
    EXPECT_EQ(column(row.dffn_attr2), c.code2 != 0 ? value(c.code2) : "") << c.type;
  }

  struct Special {
    const char* name;
    const char* type;
    std::vector<std::pair<std::string, std::string>> attributes;
    int code1;
    std::string attr1;
    int code2;
    std::string attr2;
  };
  // Nodes with attributes missing or unusual. An empty eventMessage gives way to subFlowName, with
  // code 31 instead of 6. A value with a leading blank, " 12", is still copied to its column, but
  // its code becomes 0 and the second attribute isn't affected.
  const Special specials[] = {
      {"input node without queue manager: the dispatcher's", "ComOrvVXInputNode", {{"queueName", "Q"}}, 1, "Q", 2,
       "QM1"},
      {"output node without queue manager: none", "ComOrvVXOutputNode", {{"queueName", "Q"}}, 1, "Q", 0, ""},
      {"monitor: sub-flow name", "ComPellamMonitorNode", {{"type", "t"}, {"eventMessage", ""}, {"subFlowName", "S"}},
       5, "t", 31, "S"},
      {"monitor: queue time", "ComPellamMonitorNode", {{"type", "t"}, {"collectQueueTime", "yes"}}, 5, "t", 18, "yes"},
      {"monitor: none of the three", "ComPellamMonitorNode", {{"type", "t"}}, 5, "t", 0, ""},
      {"a leading blank clears the code", "ComOrvThrowNode", {{"messageNumber", " 12"}, {"messageText", "x"}}, 0,
       " 12", 15, "x"},
      {"unknown type", "Unknown", {{"queueName", "Q"}}, 0, "", 0, ""},
      {"type compared with letter case", "comorvvxinputnode", {{"queueName", "Q"}}, 0, "", 0, ""},
  };
  for (const Special& s : specials) {
    top2(&row, s.type, s.attributes);
    EXPECT_EQ(row.dffn_desc1, s.code1) << s.name;
    EXPECT_EQ(column(row.dffn_attr1), s.attr1) << s.name;
    EXPECT_EQ(row.dffn_desc2, s.code2) << s.name;
    EXPECT_EQ(column(row.dffn_attr2), s.attr2) << s.name;
    EXPECT_EQ(column(row.udffn_atr2), s.attr2) << s.name;
  }
}

// Without a uuid the type is 0. A uuid of hex digits in groups of 8-4-4-4-12, in either letter
// case, gives 2, and other text gives 1. The label can override this: with a null label, or with
// more text after InterbrokerForQMgr, even a well-formed uuid gives 1. The malformed cases are a
// dash moved by one place, a "g" among the digits, and one digit too few.
TEST(MsgFlowType, FromLabelAndUuid) {
  struct Case {
    const char* label;
    const char* uuid;
    int type;
  } cases[] = {
      {nullptr, "12345678-1234-1234-1234-123456789abc", 1},
      {"InterbrokerForQMgrQM1", "12345678-1234-1234-1234-123456789abc", 1},
      {"InterbrokerForQMgr", "12345678-1234-1234-1234-123456789ABC", 2},
      {"InterbrokerForQMgr", nullptr, 0},
      {"Flow", nullptr, 0},
      {"Flow", "12345678-1234-1234-1234-123456789abc", 2},
      {"Flow", "12345678-1234-1234-12341-23456789abc", 1},
      {"Flow", "12345678-1234-1234-1234-123456789abg", 1},
      {"Flow", "12345678-1234-1234-1234-123456789ab", 1},
      {"Flow", "SYSTEM.FLOW", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ZBN_Broker_Collector::getMsgFlowType(c.label, c.uuid), c.type)
        << (c.label ? c.label : "(null)") << " " << (c.uuid ? c.uuid : "(null)");
}

}  // namespace
}  // namespace zbn
