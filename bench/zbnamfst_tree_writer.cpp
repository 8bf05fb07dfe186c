// The monitoring nodes of a large test broker for the flow-statistics
// benchmark, in a process of its own (the plug-in build of the data model):
// groups of 10 flows of 25 nodes, the first node of a flow an input node, the
// last an output node, nodes 5 to 14 in sub-flow S1 and 15 to 24 in S2; the
// tree is written in one pass under the area lock and one message counted
// into every node. Prints "ready" and keeps the segment until its standard
// input closes.
//   zbnamfst_tree_writer UUID LABEL NODES
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "zbn/model/testing/plugin_writer.h"

namespace {

using zbn::testing::resourceId;

constexpr int kNodesPerFlow = 25;
constexpr int kFlowsPerGroup = 10;

int nodeType(int position) {
  if (position == 0) return zbn::ZBN_NT_INPUT;
  if (position == kNodesPerFlow - 1) return zbn::ZBN_NT_OUTPUT;
  return zbn::ZBN_NT_OTHER;
}

const char* subFlow(int position) {
  if (position >= 15) return "S2";
  if (position >= 5) return "S1";
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s UUID LABEL NODES\n", argv[0]);
    return 2;
  }
  const int nodes = std::atoi(argv[3]);
  zbn::testing::PluginWriter writer(argv[1], argv[2]);
  if (!writer.OK() || nodes <= 0) return 3;
  zbn::ZBN_Broker& broker = writer.broker();
  broker.getStatsArea()->lock();
  if (broker.readStatsArea(1).getCode() != 0) return 4;
  std::vector<zbn::ZBN_Node*> placed;
  zbn::ZBN_Execution_Group* group = nullptr;
  zbn::ZBN_Message_Flow* flow = nullptr;
  for (int n = 0; n < nodes; ++n) {
    const std::string number = std::to_string(n);
    if (n % (kNodesPerFlow * kFlowsPerGroup) == 0) {
      zbn::ZBN_Resource_ID id = resourceId("g" + number, "EG" + number);
      group = broker.insertExecutionGroup(&id);
      if (group == nullptr) return 5;
      group->setProcessId(4711);
    }
    if (n % kNodesPerFlow == 0) {
      zbn::ZBN_Resource_ID id = resourceId("f" + number, "F" + number);
      flow = group->insertMessageFlow(&id);
      if (flow == nullptr) return 5;
    }
    zbn::ZBN_Resource_ID id = resourceId("n" + number, "N" + number);
    zbn::ZBN_Node* node = flow->insertNode(&id);
    if (node == nullptr) return 5;
    node->setNodeType(static_cast<zbn::ZBN_NodeType>(nodeType(n % kNodesPerFlow)));
    zbn::ZBN_String name(subFlow(n % kNodesPerFlow));
    node->setSubFlowName(&name);
    placed.push_back(node);
  }
  broker.resetStatistics(0);
  broker.getStatsArea()->unlock();
  for (zbn::ZBN_Node* node : placed) {
    if (writer.count(node, 100).getCode() != 0) return 6;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  char line[16];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
  }
  return 0;
}
