// The rows the collectors fill from known data-access records.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "zvx/access/definitions.h"
#include "zvx/access/manager_summary.h"
#include "zvx/access/origin_node.h"
#include "zvx_qman_def_agent.h"
#include "zvx_qmanager_agent.h"
#include "zvx_qmchannel_agent.h"
#include "zvx_qmqueue_agent.h"

namespace zvx {
namespace {

// Reads exactly width characters, since row columns carry no terminator; a zero byte inside the
// column stays in the string and makes a comparison with blanks fail.
std::string Field(const char* column, size_t width) { return std::string(column, width); }
// Cuts text that is too long as well as filling text that is too short: Padded("QM1", 5) gives
// "QM1" and two blanks.
std::string Padded(const std::string& text, size_t width) {
  std::string field = text.substr(0, width);
  field.resize(width, ' ');
  return field;
}
// N comes from the array itself, so the copy fills the member to its last byte and writes no
// terminator.
template <size_t N>
void Set(char (&field)[N], const std::string& text) {
  std::memcpy(field, Padded(text, N).data(), N);
}

RAS1_EPB point = RAS1_POINT(nullptr, "collector_rows_test");

// The tests vary only the platform: with 1 the mainframe columns are filled, with 1004 they are
// not.
ZVX_Originnode_Data Origin(int platform) { return ZVX_Originnode_Data("QM1", "HOST1", platform, 1, 819); }

// Everything a type could show is set whatever the type, cluster queue manager included, so a
// column that comes out empty was left out by FillQueueRow and not by missing input.
ZVX_GetQueueDefinitions_Data QueueRecord(const char* name, int32_t type) {
  ZVX_GetQueueDefinitions_Data record;
  Set(record.qname, name);
  Set(record.qdesc, "a queue");
  record.qtype = type;
  record.current = 1;
  // The lengths leave out the literals' terminators: a date takes 12 characters, ten of date and
  // two blanks, a time takes 8.
  std::memcpy(record.crdate, "2009-01-08  ", 12);
  std::memcpy(record.crtime, "10.00.00", 8);
  std::memcpy(record.altdate, "1999-12-31  ", 12);
  std::memcpy(record.alttime, "23.59.59", 8);
  record.qdeftype = 1;
  record.qusage = 0;
  Set(record.qclusqmgr, "QMC");
  return record;
}

TEST(QueueRow, TypeDecidesCreationClusterAndDefinitionColumns) {
  struct Case {
    const char* name;
    int32_t type;
    std::string created;
    int32_t deftype;
    int32_t usage;
    std::string clustered;
    int32_t clqtype;
    std::string clusqmgr;
  };
  // Sixteen zeros are how a timestamp column shows that the type has no such time.
  const std::string none(16, '0');
  // The creation time 2009-01-08 10.00.00 becomes 1 09 01 08 10 00 00 000: a century digit, the
  // two-digit year, month, day, hour, minute, second and three zeros. Types 1 and 2 show it as
  // creation time, type 7 shows the same time in the cluster column, and types 3 and 6 show it
  // nowhere. Definition type and usage are -1 where the type has none.
  const Case cases[] = {
      {"local", 1, "1090108100000000", 1, 0, none, 255, Padded("", 48)},
      {"model", 2, "1090108100000000", 1, 0, none, 255, Padded("", 48)},
      {"alias", 3, none, -1, -1, none, 255, Padded("", 48)},
      {"remote", 6, none, -1, -1, none, 255, Padded("", 48)},
      {"cluster", 7, none, -1, -1, "1090108100000000", 1, Padded("QMC", 48)},
  };
  const ZVX_Originnode_Data origin = Origin(1004);
  CollectorTrace trace(point, __LINE__);
  for (const Case& c : cases) {
    const ZVX_GetQueueDefinitions_Data record = QueueRecord("Q.A", c.type);
    zvx_qmqueue_data_t row{};
    FillQueueRow(row, record, origin, trace);
    EXPECT_EQ(Field(row.qname, 48), Padded("Q.A", 48)) << c.name;
    EXPECT_EQ(row.qtype, c.type) << c.name;
    EXPECT_EQ(Field(row.qcrdat_tim, 16), c.created) << c.name;
    EXPECT_EQ(row.qdeftype, c.deftype) << c.name;
    EXPECT_EQ(row.qusage, c.usage) << c.name;
    EXPECT_EQ(Field(row.cldat_tim, 16), c.clustered) << c.name;
    EXPECT_EQ(row.clqtype, c.clqtype) << c.name;
    EXPECT_EQ(Field(row.qclusqmgr, 48), c.clusqmgr) << c.name;
    // The alteration time is expected for all five types. 1999-12-31 23.59.59 gives the century
    // digit 0 and year 99, where the creation year 2009 gives 1 and 09.
    EXPECT_EQ(Field(row.altdat_tim, 16), "0991231235959000") << c.name;
    EXPECT_EQ(row.qdefstate, 1) << c.name;
    // This column is read up to its first zero byte, unlike the blank-padded ones, so the
    // description has to arrive with its blanks up to 64 characters and a zero after them.
    EXPECT_EQ(std::string(row.uqdesc), Padded("a queue", 64)) << c.name;
  }
}

TEST(QueueRow, QueueSharingColumnsOnlyOnTheMainframe) {
  ZVX_GetQueueDefinitions_Data record = QueueRecord("Q.A", 1);
  std::memcpy(record.qsgname, "QSG1", 4);
  std::memcpy(record.strname, "STRUCTURE001", 12);
  record.qsgdisp = 2;
  CollectorTrace trace(point, __LINE__);
  zvx_qmqueue_data_t row{};
  FillQueueRow(row, record, Origin(1), trace);
  EXPECT_EQ(Field(row.qsgname, 4), "QSG1");
  EXPECT_EQ(Field(row.strname, 12), "STRUCTURE001");
  EXPECT_EQ(row.qsgdisp, 2);
  // The same row is filled again on purpose: it still holds QSG1, STRUCTURE001 and 2 from the
  // first call, so the second call passes only if it overwrites them with blanks and 0.
  FillQueueRow(row, record, Origin(1004), trace);
  EXPECT_EQ(Field(row.qsgname, 4), "    ");
  EXPECT_EQ(Field(row.strname, 12), Padded("", 12));
  EXPECT_EQ(row.qsgdisp, 0);
}

TEST(ChannelRow, ConnectionNameIsBlankPadded) {
  ZVX_GetChannelDefinitions_Data record;
  Set(record.chname, "TO.QM2");
  // Ten characters are copied with neither terminator nor padding; the test expects blanks in the
  // other 254 positions of the column.
  std::memcpy(record.chconnam, "host(1414)", 10);
  record.chtype = 1;
  record.current = 1;
  CollectorTrace trace(point, __LINE__);
  zvx_qmchannel_data_t row{};
  FillChannelRow(row, record, Origin(1004), trace);
  EXPECT_EQ(Field(row.chconnam, 264), Padded("host(1414)", 264));
  EXPECT_EQ(Field(row.chname, 20), Padded("TO.QM2", 20));
  EXPECT_EQ(row.chbatsize, -1) << "not in the reply";
  // A channel of type 1 shows the same 255 and zero timestamp as a queue that is not a cluster
  // queue.
  EXPECT_EQ(row.clqmtype, 255);
  EXPECT_EQ(Field(row.cldat_tim, 16), std::string(16, '0'));
  EXPECT_EQ(Field(row.qsgname, 4), "    ");
}

// The base record of the manager and parameter tests. Members not set here keep what the record's
// own construction gives them; the dead-letter queue name is one the tests rely on.
ZVX_GetManager_Data Summary() {
  ZVX_GetManager_Data s;
  Set(s.qmname, "QM1");
  Set(s.host_name, "HOST1");
  s.type = 'L';
  s.q_total = 40;
  s.q_hidep_c = 3;
  s.ch_tact = 5;
  s.ch_tinact = 2;
  return s;
}

// The percentage is in tenths: 3 of 40 queues is 7.5 percent, shown as 75 (3 * 1000 / 40). With no
// queues the result has to be 0, without a division by the total. The channel total is the sum of
// active and inactive ones, 5 + 2 = 7.
TEST(ManagerRow, DerivedColumns) {
  struct Case {
    const char* name;
    int32_t total, high;
    // Holds the small number 1, 3 or 9 itself, not a digit character. Of these, 1 gives 'Y' in
    // msgsecure, 3 and 9 give 'N'.
    char access;
    int32_t expectedPercent;
    char expectedSecure;
  };
  const Case cases[] = {
      {"40 queues, 3 high", 40, 3, 1, 75, 'Y'},
      {"no queues", 0, 0, 1, 0, 'Y'},
      {"access DESC", 40, 3, 3, 75, 'N'},
      {"access DELETE", 40, 3, 9, 75, 'N'},
  };
  for (const Case& c : cases) {
    ZVX_GetManager_Data s = Summary();
    s.q_total = c.total;
    s.q_hidep_c = c.high;
    s.msgaccess = c.access;
    // Declared without an initializer, unlike the queue and channel rows, so the checked columns
    // depend on FillManagerRow writing them itself.
    zvx_qmanager_data_t row;
    FillManagerRow(row, s, Origin(1004));
    EXPECT_EQ(row.q_hidep_p, c.expectedPercent) << c.name;
    EXPECT_EQ(Field(row.msgsecure, 4), std::string(1, c.expectedSecure) + "   ") << c.name;
    EXPECT_EQ(row.ch_total, 7) << c.name;
    EXPECT_EQ(Field(row.type, 4), "L   ") << c.name;
    EXPECT_EQ(Field(row.dlq_name, 48), Padded("", 48)) << c.name << ": empty dead-letter queue name";
    EXPECT_EQ(Field(row.qmname, 48), Padded("QM1", 48)) << c.name;
    EXPECT_EQ(Field(row.sys_name, 4), "    ") << c.name;
    EXPECT_EQ(row.lm_quiesce, 0) << c.name << ": mainframe columns off the mainframe";
  }
}

std::vector<zvx_qman_def_data_t> ParameterRows(int32_t commandLevel) {
  ZVX_GetManager_Data s = Summary();
  s.cmdlevel = commandLevel;
  std::vector<zvx_qman_def_data_t> rows;
  CollectorTrace trace(point, __LINE__);
  // Each row is copied as it is handed over, so the vector does not depend on what happens to the
  // referenced row afterwards.
  ForEachManagerParameterRow(s, Origin(1004), trace, [&](zvx_qman_def_data_t& row) { rows.push_back(row); });
  return rows;
}

// Both the number and the order of rows depend on the command level: 600 gives 57 rows from
// parameter 1 to 140, while 110 gives 59 that start with 25 and 26 before 1. The size is asserted
// first, so front, back and the indexes below are valid.
TEST(ManagerParameterRows, CommandLevelDecidesTheTable) {
  const auto rows600 = ParameterRows(600);
  ASSERT_EQ(rows600.size(), 57u);
  EXPECT_EQ(rows600.front().parm_name, 1);
  EXPECT_EQ(rows600.front().grouptype, 1);
  EXPECT_EQ(Field(rows600.front().parm_value, 64), Padded("QM1", 64));
  EXPECT_EQ(rows600.back().parm_name, 140);
  for (const auto& row : rows600) {
    if (row.parm_name == 96) {
      EXPECT_EQ(row.grouptype, 1);
    }
    if (row.parm_name == 2) {
      EXPECT_STREQ(row.parm_type, "QMAN_DEF.AUTHOREV");
    }
    if (row.parm_name == 5) {
      // The command level is shown as decimal text: "600" and eight blanks in the first eleven
      // characters.
      EXPECT_EQ(Field(row.parm_value, 11), Padded("600", 11));
    }
  }
  // A row's enumeration name carries nothing of the row before it.
  for (const auto& row : rows600) {
    const std::string type(row.parm_type, sizeof row.parm_type);
    // Finds the end of the name, then looks for anything but zero bytes behind it. A short name
    // written over a longer one would leave letters after its terminator and fail here. A name
    // that fills the whole member has no zero byte, and the search then starts at the end and
    // finds nothing.
    const size_t end = type.find('\0');
    EXPECT_EQ(type.find_first_not_of('\0', end == std::string::npos ? type.size() : end), std::string::npos)
        << "parameter " << row.parm_name << ": " << type.c_str();
  }
  const auto rows110 = ParameterRows(110);
  ASSERT_EQ(rows110.size(), 59u);
  EXPECT_EQ(rows110[0].parm_name, 25);
  EXPECT_EQ(rows110[1].parm_name, 26);
  EXPECT_EQ(rows110[2].parm_name, 1);
}

// The two SSL names: attribute 36 shows the revocation namelist (PCF 2050, a
// 48-character name) and attribute 37 the key repository (PCF 2049, up to 256
// characters), as the summary keeps them; 38 the cryptographic hardware.
TEST(ManagerParameterRows, SslAttributesComeFromTheirSummaryFields) {
  ZVX_GetManager_Data s = Summary();
  s.cmdlevel = 600;
  Set(s.sslcrlnl, "CRL.NAMELIST");
  Set(s.sslkeyr, "/var/vxm/qmgrs/QM1/ssl/key");
  Set(s.sslcryp, "GSK_ACCELERATOR");
  // Keyed by parameter number, so the checks do not depend on row order. A parameter that gave no
  // row reads as an empty string, which differs from 48 padded characters and fails the test.
  std::map<int32_t, std::string> values;
  CollectorTrace trace(point, __LINE__);
  ForEachManagerParameterRow(s, Origin(1004), trace, [&](zvx_qman_def_data_t& row) {
    values[row.parm_name] = Field(row.parm_value, 48);
  });
  EXPECT_EQ(values[36], Padded("CRL.NAMELIST", 48));
  EXPECT_EQ(values[37], Padded("/var/vxm/qmgrs/QM1/ssl/key", 48));
  EXPECT_EQ(values[38], Padded("GSK_ACCELERATOR", 48));
}

}  // namespace
}  // namespace zvx
