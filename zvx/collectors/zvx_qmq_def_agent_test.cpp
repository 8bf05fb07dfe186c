// QMQ_DEF's rows: which parameters each queue type reports, in what order,
// and which queues the cluster terms select.
#include "zvx_qmq_def_agent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zvx/access/origin_node.h"
#include "zvx/access/queue_inquiries.h"

namespace zvx {
namespace {

// Checks the queue definition rows without a queue manager: descriptors are built by hand here,
// with blank-padded names that have no terminator and the cluster queue manager in typeName1.
// ParametersOf runs such a descriptor through ForEachQueueParameterRow and returns the parameter
// numbers, while the other tests call the type mapping and the selection rule directly. Each test
// walks a table of cases and names the failing case in its message.
ZVX_QueueDetails Details(int32_t queueType, const char* cluster = "", const char* clusterQmgr = "") {
  ZVX_QueueDetails d;
  std::memset(&d, 0, sizeof d);
  std::memset(d.queueName, ' ', sizeof d.queueName);
  std::memcpy(d.queueName, "Q1", 2);
  std::memset(d.clusterName, ' ', sizeof d.clusterName);
  std::memcpy(d.clusterName, cluster, std::strlen(cluster));
  std::memset(d.typeName1, ' ', sizeof d.typeName1);
  std::memcpy(d.typeName1, clusterQmgr, std::strlen(clusterQmgr));
  d.queueType = queueType;
  return d;
}

// Collects the numbers in the order of delivery, so a comparison with the result covers the order
// of the table as well as its masks. The number is copied out of each row because the row is
// reused.
std::vector<int32_t> ParametersOf(const ZVX_QueueDetails& details) {
  static RAS1_EPB point = RAS1_POINT(nullptr, "ParametersOf");
  CollectorTrace trace(point, __LINE__);
  const ZVX_Originnode_Data origin("QM1", "HOST1", 1004, 1, 819);
  std::vector<int32_t> parameters;
  ForEachQueueParameterRow(details, origin, trace, [&](zvx_qmq_def_data_t& row) {
    EXPECT_EQ(row.parm_desc, row.parm_name);
    parameters.push_back(row.parm_name);
  });
  return parameters;
}

// The vectors must change together with kParameters. A local queue reports all that a model queue
// does and also 38, 41, 42, 45, 53, 54 and 55; the unknown type 5 keeps only the parameters marked
// for all types.
TEST(QueueDefinitionRows, EachQueueTypeReportsItsParametersInTableOrder) {
  struct Case {
    const char* name;
    int32_t type;
    std::vector<int32_t> parameters;
  };
  const Case cases[] = {
      {"remote", 6, {1, 2, 3, 6, 7, 8, 32, 33, 34, 38, 41, 42, 45, 53, 54}},
      {"alias", 3, {1, 2, 3, 6, 7, 8, 9, 35, 38, 41, 42, 45, 53, 54}},
      {"cluster", 7, {1, 2, 3, 6, 7, 8, 41, 43, 44, 45, 46, 53, 54}},
      {"model", 2, {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 36, 37, 16, 15, 17, 18, 19,
                    20, 21, 22, 23, 24, 25, 26, 27, 29, 30, 31, 39, 49, 50, 51, 52}},
      {"local", 1, {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 36, 37, 16, 15, 17, 18, 19, 20, 21,
                    22, 23, 24, 25, 26, 27, 29, 30, 31, 38, 39, 41, 42, 45, 49, 50, 51, 52, 53, 54, 55}},
      {"unknown type", 5, {1, 2, 3, 6, 7, 8}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParametersOf(Details(c.type)), c.parameters) << c.name;
}

// Mask 30 is 2 + 4 + 8 + 16 and lacks the local bit. Mask 3 with type 3 gives 0 because an alias
// needs bit 4; testing the mask against the type number itself would wrongly give 1.
TEST(QueueDefinitionRows, RowParmForQTypeMapsEachTypeToItsBit) {
  struct Case {
    int mask;
    long type;
    int expected;
  };
  const Case cases[] = {{1, 1, 1}, {2, 2, 1}, {4, 3, 1}, {8, 6, 1}, {16, 7, 1}, {30, 1, 0},
                        {31, 4, 0}, {31, 5, 0}, {31, 0, 0}, {3, 3, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(ZVX_RowParmForQType(c.mask, c.type), c.expected) << "mask " << c.mask << " type " << c.type;
}

// The second and third cases fix the rule that a cluster queue is refused without a queue-manager
// term, even when its cluster name matches.
TEST(QueueDefinitionRows, ClusterTermsSelectClusterQueuesByTheBeginningOfTheirNames) {
  struct Case {
    const char* name;
    ZVX_QueueDetails details;
    const char* cluster;
    const char* clusterQmgr;
    bool selected;
  };
  const Case cases[] = {
      {"local without terms", Details(1), "", "", true},
      {"cluster queue without a queue-manager term", Details(7, "CL1", "QM1"), "", "", false},
      {"cluster queue without a queue-manager term, cluster given", Details(7, "CL1", "QM1"), "CL1", "", false},
      {"queue-manager name equal", Details(7, "CL1", "QM1"), "", "QM1", true},
      {"queue-manager name its beginning", Details(7, "CL1", "QM1.EAST"), "", "QM1", true},
      {"another queue manager", Details(7, "CL1", "QM2"), "", "QM1", false},
      {"local queue under a queue-manager term", Details(1, "CL1"), "", "QM1", false},
      {"cluster name its beginning", Details(7, "CL1.EU", "QM1"), "CL1", "QM1", true},
      {"another cluster", Details(7, "CL2", "QM1"), "CL1", "QM1", false},
  };
  for (const Case& c : cases) {
    // A new filter for each case keeps names of the case before from remaining; queueName stays
    // empty, as the selection does not read it.
    QueueDefinitionFilter filter;
    std::strcpy(filter.clusterName, c.cluster);
    std::strcpy(filter.clusterQmgrName, c.clusterQmgr);
    EXPECT_EQ(SelectQueueDetails(c.details, filter), c.selected) << c.name;
  }
}

}  // namespace
}  // namespace zvx
