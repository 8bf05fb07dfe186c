// Subnode registration, host association, deregistration and send results,
// what agfctl info shows of them, and the subnodes a request names.
#include "agf/subnode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agf/agf.h"
#include "agf/framework_internal.h"
#include "agf/requests.h"
#include "agf/row_format.h"
#include "agf/test_tables.h"

namespace agf {
namespace {

// The registry and the forced results live as long as the process, so each test has to hand them
// on empty to the next.
class Subnodes : public testing::Test {
 protected:
  void TearDown() override {
    // Forcing is removed first: a forced "deregister" or "send" would turn the cleanup below into
    // a no-op.
    for (const char* function : {"register", "host", "deregister", "send"}) forceSubnodeResult(function, -1);
    // The loop walks a copy, and each call only queues a removal; the send after it carries them
    // out.
    for (const SubnodeRecord& record : registeredSubnodes()) AGF_Subnode_Deregister(record.node.c_str());
    AGF_Subnode_SendRequest();
  }
  static int registerBroker(const char* node) {
    // The count of 2 must match the two affinity texts after it, as the callee cannot check it.
    return AGF_Subnode_Register_nAff(node, "BN", "06.01.01", 2, "AFF_ONE", "AFF_TWO");
  }
  static std::vector<std::string> nodeNames() {
    std::vector<std::string> names;
    for (const SubnodeRecord& record : registeredSubnodes()) names.push_back(record.node);
    return names;
  }
};

TEST_F(Subnodes, ChangesTakeEffectWhenSent) {
  ASSERT_EQ(registerBroker("BRK1::ZBNB"), 0);
  // Accepted although the node is not registered yet: the association waits behind the
  // registration and finds the record when the send applies both in order.
  ASSERT_EQ(AGF_SubnodeRegisterHost("BRK1::ZBNB", "Linux", "here", "127.0.0.1"), 0);
  EXPECT_TRUE(registeredSubnodes().empty()) << "nothing before the send";
  EXPECT_EQ(AGF_Subnode_SendRequest(), 0);
  std::vector<SubnodeRecord> records = registeredSubnodes();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].node, "BRK1::ZBNB");
  EXPECT_EQ(records[0].product, "BN");
  EXPECT_EQ(records[0].version, "06.01.01");
  EXPECT_EQ(records[0].affinities, (std::vector<std::string>{"AFF_ONE", "AFF_TWO"}));
  EXPECT_EQ(records[0].info, "Linux");
  EXPECT_EQ(records[0].location, "here");
  EXPECT_EQ(records[0].address, "127.0.0.1");

  EXPECT_EQ(AGF_Subnode_SendRequest(), 7) << "nothing pending";
  ASSERT_EQ(AGF_Subnode_Deregister("BRK1::ZBNB"), 0);
  // A queued deregistration leaves the record visible until the next send.
  EXPECT_EQ(nodeNames().size(), 1u);
  EXPECT_EQ(AGF_Subnode_SendRequest(), 0);
  EXPECT_TRUE(registeredSubnodes().empty());
}

TEST_F(Subnodes, RefusesEmptyAndOverlongNames) {
  // 32 characters is the longest name accepted, so the pair tests both sides of the limit.
  const std::string longest(32, 'B');
  const std::string tooLong(33, 'B');
  struct Case {
    const char* what;
    std::string node;
    bool accepted;
  } cases[] = {{"empty", "", false}, {"32 characters", longest, true}, {"33 characters", tooLong, false}};
  for (const Case& c : cases) {
    // The accepted name queues a registration, a host association and a deregistration, which one
    // send later applies in that order, leaving no record.
    EXPECT_EQ(registerBroker(c.node.c_str()) == 0, c.accepted) << c.what;
    EXPECT_EQ(AGF_SubnodeRegisterHost(c.node.c_str(), "", "", "") == 0, c.accepted) << c.what;
    EXPECT_EQ(AGF_Subnode_Deregister(c.node.c_str()) == 0, c.accepted) << c.what;
  }
  // A null node is refused with 1; with a count of 0 no affinity arguments are expected.
  EXPECT_EQ(AGF_Subnode_Register_nAff(nullptr, "BN", "1", 0), 1);
  AGF_Subnode_SendRequest();
  EXPECT_TRUE(registeredSubnodes().empty()) << "the 32-character node was registered and deregistered";
}

TEST_F(Subnodes, ATestCanForceResults) {
  forceSubnodeResult("register", 5);
  forceSubnodeResult("send", 9);
  // The forced answer comes back before anything is queued, so this registration leaves no trace.
  EXPECT_EQ(registerBroker("BRK1::ZBNB"), 5);
  EXPECT_EQ(AGF_Subnode_SendRequest(), 9);
  forceSubnodeResult("register", -1);
  forceSubnodeResult("send", -1);
  // A result of 7 rather than 0 proves that the forced registration queued nothing.
  EXPECT_EQ(AGF_Subnode_SendRequest(), 7) << "a forced call changed nothing";
  EXPECT_TRUE(registeredSubnodes().empty());
}

TEST_F(Subnodes, InfoShowsTheOriginNodeAndTheSubnodes) {
  ASSERT_EQ(AGF_SetNodeType("ZBNA"), 0);
  ASSERT_EQ(registerBroker("BRK2::ZBNB"), 0);
  ASSERT_EQ(AGF_SubnodeRegisterHost("BRK2::ZBNB", "Linux", "lab", "10.1.1.1"), 0);
  ASSERT_EQ(AGF_Subnode_SendRequest(), 0);
  wire::AgentInfo info = registeredAgentInfo();
  EXPECT_EQ(info.originnode, AGF_GetOriginnode());
  ASSERT_EQ(info.subnodes.size(), 1u);
  // The information goes through the wire encoding and back, so the table and JSON checks below
  // also cover what decoding preserves.
  auto decoded = wire::decodeInfo(wire::encodeInfo(info));
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->subnodes.size(), 1u);
  EXPECT_EQ(decoded->subnodes[0].node, "BRK2::ZBNB");
  EXPECT_EQ(decoded->subnodes[0].affinities.size(), 2u);
  EXPECT_EQ(decoded->subnodes[0].address, "10.1.1.1");
  EXPECT_EQ(decoded->originnode, info.originnode);

  const std::string table = formatInfo(*decoded);
  // Searching for a fragment leaves the rest of the output free to change; the table is printed
  // when the search fails.
  EXPECT_NE(table.find("origin node: " + info.originnode + "\n"), std::string::npos) << table;
  // The indentation is part of the expectation: two spaces before the node, four before its
  // affinities and host line.
  EXPECT_NE(table.find("  BRK2::ZBNB  BN 06.01.01\n    affinity AFF_ONE\n    affinity AFF_TWO\n"
                       "    host Linux | lab | 10.1.1.1\n"),
            std::string::npos)
      << table;
  const std::string json = jsonInfo(*decoded);
  EXPECT_NE(json.find("\"subnodes\":[{\"node\":\"BRK2::ZBNB\",\"product\":\"BN\",\"version\":\"06.01.01\","
                      "\"affinities\":[\"AFF_ONE\",\"AFF_TWO\"],\"info\":\"Linux\",\"location\":\"lab\","
                      "\"address\":\"10.1.1.1\"}]"),
            std::string::npos)
      << json;
}

TEST(IdentityParts, SubsystemIdAndNodeTypeRefuseEmptyAndOverlongValues) {
  // One character over the limit, the shortest value that must be refused for length.
  const std::string tooLong(AGF_MAX_IDENTITY_PART + 1, 'X');
  EXPECT_NE(AGF_SetSubsystemId(""), 0);
  EXPECT_NE(AGF_SetSubsystemId(tooLong.c_str()), 0);
  EXPECT_NE(AGF_SetNodeType(""), 0);
  EXPECT_NE(AGF_SetNodeType(nullptr), 0);
  // An ordinary value must still pass, so the refusals above are not simply the answer to
  // everything.
  EXPECT_EQ(AGF_SetNodeType("ZBNA"), 0);
}

// Gives openRequest a consumer to deliver to; the rows do not matter here, so they are dropped and
// 0 is returned.
class Collector : public RowConsumer {
 public:
  int deliver(const char*, size_t, size_t) override { return 0; }
};

// What a request on ZTSQUEUE says of its subnodes, for the nodes its query named.
struct NodeView {
  std::string destination;
  std::vector<std::string> walked;
  bool onOne = false, onTwo = false, onOnePrefix = false;
};

NodeView viewOf(const std::vector<std::string>& nodes) {
  // A static local is initialized once, so ztsqueue_init runs a single time however often viewOf
  // is called.
  static const int registered = ztsqueue_init();
  (void)registered;
  wire::Query query;
  query.table = "ZTSQUEUE";
  query.nodes = nodes;
  std::string error;
  qnagf* request = openRequest(query, "bob", std::make_shared<Collector>(), error);
  // An ASSERT macro cannot be used in a function that returns a value, so the failure is recorded
  // here and the null check below returns an empty view.
  EXPECT_NE(request, nullptr) << error;
  NodeView view;
  if (request == nullptr) return view;
  view.destination = request->DestinationNode();
  // The walk below ends at the first null from GetSubnode; each name is copied into the view
  // because the request is closed before the view is returned.
  request->ResetGetSubnode();
  while (char* node = request->GetSubnode()) view.walked.emplace_back(node);
  // The third name is ONE::ZBNB without its last letter, so finding it on the list would mean that
  // names are matched by prefix.
  char one[] = "ONE::ZBNB", two[] = "TWO::ZBNB", prefix[] = "ONE::ZBN";
  view.onOne = request->OnSubnodeList(one) != 0;
  view.onTwo = request->OnSubnodeList(two) != 0;
  view.onOnePrefix = request->OnSubnodeList(prefix) != 0;
  closeRequest(request);
  return view;
}

TEST_F(Subnodes, RequestsNameOneTwoOrEveryRegisteredSubnode) {
  ASSERT_EQ(registerBroker("ONE::ZBNB"), 0);
  ASSERT_EQ(registerBroker("TWO::ZBNB"), 0);
  // Without the send both registrations would still be pending, and the query without nodes would
  // have no subnodes to name.
  ASSERT_EQ(AGF_Subnode_SendRequest(), 0);

  NodeView one = viewOf({"ONE::ZBNB"});
  EXPECT_EQ(one.destination, "ONE::ZBNB");
  EXPECT_EQ(one.walked, (std::vector<std::string>{"ONE::ZBNB"}));
  EXPECT_TRUE(one.onOne);
  EXPECT_FALSE(one.onTwo);
  EXPECT_FALSE(one.onOnePrefix) << "membership is exact";

  // Named against registration order on purpose: the walk must follow the query's order, and the
  // first name becomes the destination.
  NodeView two = viewOf({"TWO::ZBNB", "ONE::ZBNB"});
  EXPECT_EQ(two.destination, "TWO::ZBNB");
  EXPECT_EQ(two.walked, (std::vector<std::string>{"TWO::ZBNB", "ONE::ZBNB"}));
  EXPECT_TRUE(two.onOne && two.onTwo);

  // A query that names no nodes stands for every registered subnode, in registration order, with
  // the first as destination.
  NodeView every = viewOf({});
  EXPECT_EQ(every.walked, (std::vector<std::string>{"ONE::ZBNB", "TWO::ZBNB"}));
  EXPECT_EQ(every.destination, "ONE::ZBNB");
  EXPECT_TRUE(every.onOne && every.onTwo);
}

}  // namespace
}  // namespace agf
