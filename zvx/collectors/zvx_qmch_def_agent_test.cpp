// QMCH_DEF's rows: which parameters each channel type reports, in what order,
// how exit lists are spread over rows, and which entries the terms select.
#include "zvx_qmch_def_agent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zvx/access/channel_inquiries.h"
#include "zvx/access/origin_node.h"

namespace zvx {
namespace {

// Builds a channel with blank-padded names and zeros elsewhere, so its exit lists are empty. A
// qmgrDefType of 255 is not the cluster receiver value 3, so a type 254 entry made here is matched
// through bit 0x400.
ZVX_ChannelDetails Details(int32_t channelType, int32_t transportType) {
  ZVX_ChannelDetails d;
  std::memset(&d, 0, sizeof d);
  std::memset(d.channelName, ' ', sizeof d.channelName);
  std::memcpy(d.channelName, "SVRCONN.1", 9);
  std::memset(d.clusterName, ' ', sizeof d.clusterName);
  std::memset(d.clusterQmgrName, ' ', sizeof d.clusterQmgrName);
  d.channelType = channelType;
  d.transportType = transportType;
  d.qmgrDefType = 255;
  return d;
}

struct Row {
  int32_t parameter;
  std::string value;
};

// Collects the rows and checks two rules on each one: both parameter columns carry the same
// number, and the converted value equals the plain one over its full width.
std::vector<Row> RowsOf(const ZVX_ChannelDetails& details) {
  static RAS1_EPB point = RAS1_POINT(nullptr, "RowsOf");
  CollectorTrace trace(point, __LINE__);
  const ZVX_Originnode_Data origin("QM1", "HOST1", 1004, 1, 819);
  std::vector<Row> rows;
  ForEachChannelParameterRow(details, origin, trace, [&](zvx_qmch_def_data_t& row) {
    EXPECT_EQ(row.parm_desc, row.parm_name);
    std::string value(row.parm_value, sizeof row.parm_value);
    // For an all-blank value find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
    // string is erased.
    value.erase(value.find_last_not_of(' ') + 1);
    EXPECT_EQ(std::string(row.uparm_val, strnlen(row.uparm_val, sizeof row.uparm_val)),
              std::string(row.parm_value, sizeof row.parm_value));
    rows.push_back({row.parm_name, value});
  });
  return rows;
}

std::vector<int32_t> ParametersOf(const std::vector<Row>& rows) {
  std::vector<int32_t> parameters;
  for (const Row& row : rows) parameters.push_back(row.parameter);
  return parameters;
}

// Type 7 is tested through bit 0x10, so parameter 3 with mask 2030 is left out while parameter 20
// with 723 is in. The empty exit lists 21, 22, 25 and 26 still count one row each.
TEST(ChannelDefinitionRows, AServerConnectionReportsItsParametersInTableOrder) {
  EXPECT_EQ(ParametersOf(RowsOf(Details(7, 2))),
            (std::vector<int32_t>{1, 2, 4, 5, 7, 10, 15, 20, 21, 22, 23, 24, 25, 26, 30, 43, 59, 60, 61, 62, 63, 64,
                                  65}));
}

// The definition type matters only for type 254. In the last case the function refuses a full mask
// because type 5 has no bit; the row builder does not ask it about that mask.
TEST(ChannelDefinitionRows, ApplicabilityByTypeTransportAndDefinitionType) {
  struct Case {
    const char* name;
    int mask;
    long type, transport, defType;
    int expected;
  } cases[] = {
      {"sender bit", 0x4, 1, 2, 0, 1},
      {"receiver without its bit", 0x4, 3, 2, 0, 0},
      {"transport 100 needs 0x40 or 0x800", 0x4, 1, 100, 0, 0},
      {"transport 100 with 0x40", 0x44, 1, 100, 0, 1},
      {"0x800 only with transport 100", 0x804, 1, 2, 0, 0},
      {"cluster receiver definition", 0x200, 254, 2, 3, 1},
      {"other cluster definition", 0x200, 254, 2, 1, 0},
      {"other cluster definition, its bit", 0x400, 254, 2, 1, 1},
      {"unknown type", 2047, 5, 2, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ZVX_RowParmForCType(c.mask, c.type, c.transport, c.defType), c.expected) << c.name;
}

TEST(ChannelDefinitionRows, FiveLongExitNamesGiveThreeRows) {
  ZVX_ChannelDetails d = Details(7, 2);
  std::string list;
  std::vector<std::string> names;
  for (char c : {'A', 'B', 'C', 'D', 'E'}) names.push_back(std::string(127, c));
  for (size_t i = 0; i < names.size(); ++i) list += (i == 0 ? "" : ",") + names[i];
  // Five names of 127 bytes and four commas. The first cut falls on the comma at offset 255, so a
  // full row holds 4 prefix bytes and 255 of text, 259 in all.
  ASSERT_EQ(list.size(), 639u);
  std::memcpy(d.sendExitNames, list.data(), list.size());
  std::vector<std::string> sent;
  for (const Row& row : RowsOf(d))
    if (row.parameter == 26) sent.push_back(row.value);
  EXPECT_EQ(sent, (std::vector<std::string>{"(1) " + names[0] + "," + names[1], "(2) " + names[2] + "," + names[3],
                                            "(3) " + names[4]}));
  EXPECT_EQ(sent[0].size(), 259u);
}

TEST(ChannelDefinitionRows, ExitListsWithoutCommasAreCutAtTheRoom) {
  const std::string list(600, 'X');
  // The pieces hold 260, 260 and 80 bytes, each behind a four-byte prefix.
  const std::vector<std::string> rows = ExitListRows(list.c_str(), static_cast<int>(list.size()), 819);
  std::string covered;
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string prefix = "(" + std::to_string(i + 1) + ") ";
    // An assertion that stops the test, because the text below is taken from behind this prefix.
    ASSERT_EQ(rows[i].rfind(prefix, 0), 0u) << i;
    EXPECT_LE(rows[i].size(), 264u) << i;
    covered += rows[i].substr(prefix.size());
  }
  // With no comma to drop at a cut, the joined pieces must give back the list byte for byte.
  EXPECT_EQ(covered, list);
  EXPECT_EQ(rows.size(), 3u);

  // A short list is one row as it stands.
  EXPECT_EQ(ExitListRows("EXIT.A,EXIT.B\0\0", 15, 819), (std::vector<std::string>{"EXIT.A,EXIT.B"}));

  // In UTF-8 a character is never cut in two.
  std::string utf8;
  // Each round adds one two-byte character, 400 bytes in total, which come out as pieces of 260
  // and 140.
  for (int i = 0; i < 200; ++i) utf8 += "\xC3\xA9";
  for (const std::string& row : ExitListRows(utf8.c_str(), static_cast<int>(utf8.size()), 1208)) {
    const size_t text = row.find(") ") + 2;
    // An even number of text bytes means that whole characters were kept.
    EXPECT_EQ((row.size() - text) % 2, 0u) << row.size();
  }
}

TEST(ChannelDefinitionRows, ClusterTermsSelectClusterQueueManagerEntries) {
  // The entry belongs to cluster CL1 under the name QM2, while the plain channel keeps blank
  // cluster columns.
  ZVX_ChannelDetails entry = Details(254, 2);
  std::memcpy(entry.clusterName, "CL1", 3);
  std::memcpy(entry.clusterQmgrName, "QM2", 3);
  const ZVX_ChannelDetails channel = Details(7, 2);
  struct Case {
    const char* name;
    ChannelDefinitionFilter filter;
    bool entry, channel;
  };
  // An empty string or a type of 0 stands for a term that was not given.
  auto filter = [](int32_t type, const char* cluster, const char* qmgr) {
    ChannelDefinitionFilter f;
    f.channelType = type;
    std::strcpy(f.clusterName, cluster);
    std::strcpy(f.clusterQmgrName, qmgr);
    return f;
  };
  // "QM" selects the entry by its beginning and with any cluster. In the last case the
  // queue-manager name fits, but CL2 does not match CL1, so both conditions must hold.
  const Case cases[] = {
      {"no terms", filter(0, "", ""), true, true},
      {"type 254", filter(254, "", ""), true, false},
      {"type 7", filter(7, "", ""), false, true},
      {"cluster queue manager begins with", filter(0, "", "QM"), true, false},
      {"other cluster", filter(0, "CL2", "QM2"), false, false},
  };
  // Each filter is tried on both channels, so a rule that lets too much through shows up as well
  // as one that lets too little.
  for (const Case& c : cases) {
    EXPECT_EQ(SelectChannelDetails(entry, c.filter), c.entry) << c.name;
    EXPECT_EQ(SelectChannelDetails(channel, c.filter), c.channel) << c.name;
  }
}

}  // namespace
}  // namespace zvx
