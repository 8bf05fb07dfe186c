// End to end: an agent with the generated table bindings runs zhpmain on a
// private socket, and agfctl lists every registered table's columns exactly
// as the binding describes them.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "agf/row_format.h"
#include "agf_test_process.h"
#include "table_probes.h"
#include "zvx_tables.h"
#include "zvxtest_testnl.h"

namespace {

using agftest::Outcome;

struct ListedColumn {
  std::string name, type;
  int length = 0, offset = 0;
};

// The columns of one table in agfctl's JSON listing, in order.
std::vector<ListedColumn> listedColumns(const std::string& json) {
  std::vector<ListedColumn> columns;
  const std::regex column(R"re(\{"name":"([^"]*)","type":"([^"]*)","length":(-?[0-9]+),"offset":(-?[0-9]+)\})re");
  for (auto it = std::sregex_iterator(json.begin(), json.end(), column); it != std::sregex_iterator(); ++it) {
    columns.push_back({(*it)[1].str(), (*it)[2].str(), std::stoi((*it)[3].str()), std::stoi((*it)[4].str())});
  }
  return columns;
}

std::vector<std::string> listedTables(const std::string& json) {
  std::vector<std::string> tables;
  const std::regex table(R"re((^|\n)\{"table":"([^"]*)")re");
  for (auto it = std::sregex_iterator(json.begin(), json.end(), table); it != std::sregex_iterator(); ++it) {
    tables.push_back((*it)[2].str());
  }
  return tables;
}

class ZvxTablesEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(agent_.start(ZVXTABLES_TEST_AGENT, why)) << why;
  }
  Outcome agfctl(std::vector<std::string> args) { return agent_.agfctl(AGFCTL, std::move(args)); }

  agftest::AgentUnderTest agent_;
};

TEST_F(ZvxTablesEndToEnd, TheAgentRegistersTheTablesWithACollector) {
  std::vector<std::string> expected;
  for (const ZVX_TableInit* table = zvx_table_inits; table->table != nullptr; ++table) expected.push_back(table->table);
  expected.push_back("TESTNL");  // the table of the tests, with its stand-in collector

  Outcome all = agfctl({"--json", "list"});
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(listedTables(all.out), expected) << all.out;
}

// One listing of every table serves the per-table checks (an agfctl call per
// table costs seconds on a loaded machine); naming a table is checked once.
TEST_F(ZvxTablesEndToEnd, ListsEveryColumnAsTheBindingDescribesIt) {
  Outcome all = agfctl({"--json", "list"});
  ASSERT_EQ(all.status, 0) << all.err;
  Outcome text = agfctl({"list"});
  ASSERT_EQ(text.status, 0) << text.err;
  const std::vector<std::string> tables = listedTables(all.out);
  ASSERT_FALSE(tables.empty());
  for (const std::string& table : tables) {
    SCOPED_TRACE(table);
    std::unique_ptr<qnagf> binding = table == "TESTNL" ? std::make_unique<TableProbe<zvxtest_testnl_base>>()
                                                       : makeZvxTableProbe(table.c_str());
    ASSERT_NE(binding, nullptr) << "no binding";

    const std::string start = "{\"table\":\"" + table + "\",\"application\":\"ZVX\",";
    const size_t at = all.out.find(start);
    ASSERT_NE(at, std::string::npos) << all.out;
    ASSERT_TRUE(at == 0 || all.out[at - 1] == '\n');
    const std::string json = all.out.substr(at, all.out.find('\n', at) - at);
    const std::vector<ListedColumn> listed = listedColumns(json);
    ASSERT_EQ(static_cast<int>(listed.size()), binding->NumColumns()) << json;
    for (int i = 0; i < binding->NumColumns(); ++i) {
      SCOPED_TRACE(i);
      ColumnInfo info{};
      ASSERT_EQ(binding->GetColumnInfo(&info, i), 0);
      EXPECT_EQ(listed[i].name, info.name);
      EXPECT_EQ(listed[i].type, agf::typeName(info.type));
      EXPECT_EQ(listed[i].length, info.length);
      EXPECT_EQ(listed[i].offset, info.offset);
    }

    const std::string header = table + " (ZVX, " + std::to_string(binding->RowSize()) + " bytes per row)\n";
    const size_t headerAt = text.out.find(header);
    EXPECT_TRUE(headerAt == 0 || (headerAt != std::string::npos && text.out[headerAt - 1] == '\n')) << text.out;
  }

  Outcome one = agfctl({"--json", "list", tables.back()});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(listedTables(one.out), std::vector<std::string>{tables.back()}) << one.out;
}

}  // namespace
