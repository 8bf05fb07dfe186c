/*
 * Tests the summary apart from its counting: initial markers, parsing of replies, version text,
 * start-up state and release of a chain. Replies are built in memory with NewParameter, except one
 * laid out value by value to hold a structure of an unknown type. Character fields are compared
 * over their full width, so padding and cut-off are checked together with the value. Whether a
 * manager counts as remote depends on the global pAGFBaseContainer, which one test replaces for
 * its duration.
 */
#include "zvx/access/manager_summary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "zvx/access/free_data.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/testing/pcf_test_bytes.h"

namespace zvx {
namespace {

// The text must not be longer than width: the subtraction is unsigned and would wrap to a huge
// count, making the string constructor throw.
std::string padded(const std::string& text, size_t width) { return text + std::string(width - text.size(), ' '); }
// The fields carry no terminator, so they are read by length; NUL bytes stay in the string and are
// compared too.
std::string field(const char* data, size_t width) { return std::string(data, width); }

std::unique_ptr<PCFMessage> reply() { return std::make_unique<PCFMessage>(512, 65536); }

TEST(ManagerSummary, StartsWithItsInitialValues) {
  ZVX_GetManager_Data summary;
  EXPECT_EQ(summary.next, nullptr);
  EXPECT_EQ(summary.status, 3);
  EXPECT_EQ(field(summary.stdat_tim, 16), "0000000000000000");
  EXPECT_EQ(field(summary.version, 8), std::string(8, ' '));
  // A name not yet set consists of NUL bytes, while version above starts as blanks.
  EXPECT_EQ(field(summary.qmname, 48), std::string(48, '\0'));
  EXPECT_EQ(summary.cmdlevel, 0);
  struct Marker {
    const char* name;
    int32_t value, expected;
  } markers[] = {
      {"chad", summary.chad, 255},         {"distl", summary.distl, 255},     {"acctq", summary.acctq, -10},
      {"acctint", summary.acctint, -1},    {"monq", summary.monq, -10},       {"statint", summary.statint, -1},
      {"lm_quiesce", summary.lm_quiesce, 255}, {"lm_offstat", summary.lm_offstat, 255},
      {"lm_pctfull", summary.lm_pctfull, 0}, {"q_total", summary.q_total, 0},
  };
  // lm_pctfull and q_total stand for the fields that keep the zero bytes, among neighbours that
  // get a marker.
  for (const Marker& m : markers) EXPECT_EQ(m.value, m.expected) << m.name;
}

TEST(ManagerSummary, ParsesTheAttributesOfAReply) {
  auto message = reply();
  message->NewParameter(31, 600L);
  message->NewParameter(2, 819L);
  message->NewParameter(13, 4194304L);
  // A reported 0 has to replace the marker 255, which would otherwise be taken for a missing
  // value.
  message->NewParameter(55, 0L);
  message->NewParameter(134, 1L);
  message->NewParameter(2014, "Test manager");
  message->NewParameter(2006, padded("DLQ", 48).c_str());
  // The text is 12 characters longer than the 48-byte field.
  message->NewParameter(2035, std::string(60, 'R').c_str());
  message->NewParameter(32, 3L);
  // No table holds this id, so the walk has to pass over it without effect.
  message->NewParameter(9999, 5L);
  ZVX_GetManager_Data summary;
  // Both fields get values that differ from what parameter 32 would give, 3 and U, so that an
  // unwanted write shows.
  summary.platform = 1004;
  summary.type = 'L';
  summary.Parse_Mgr_Data(message.get());
  EXPECT_EQ(summary.cmdlevel, 600);
  EXPECT_EQ(summary.ccsid, 819);
  EXPECT_EQ(summary.maxmsgl, 4194304);
  EXPECT_EQ(summary.chad, 0);
  EXPECT_EQ(summary.acctq, 1);
  EXPECT_EQ(summary.chadev, 255) << "not in the reply: marker kept";
  EXPECT_EQ(field(summary.qmdesc, 64), padded("Test manager", 64));
  EXPECT_EQ(field(summary.dlq_name, 48), padded("DLQ", 48));
  EXPECT_EQ(field(summary.repos, 48), std::string(48, 'R')) << "cut at the field";
  EXPECT_EQ(summary.platform, 1004) << "a local agent keeps its own platform";
  EXPECT_EQ(summary.type, 'L');
}

// A reply whose header counts 2^31 - 1 parameters and whose second structure
// is of a type the cursor cannot step over: the walk ends there, where every
// further round of the count would read the same structure again.
TEST(ManagerSummary, AStructureTheCursorCannotPassEndsTheWalk) {
  testing::PCFBytes bytes(false);
  // The level is placed first to prove that parsing took place. The second structure has type 77,
  // length 16 and then the id and value of a CCSID: if its type were ignored, ccsid would become
  // 819.
  bytes.header(2, 2, 0x7fffffff).integer(31, 600).i32(77).i32(16).i32(2).i32(819);
  // The message is created with exactly the size of the bytes, which are then copied in, and the
  // data length is set after that.
  PCFMessage message(static_cast<long>(bytes.bytes.size()), kPCFSizeLimit);
  std::memcpy(message.Address(), bytes.bytes.data(), bytes.bytes.size());
  message.SetDataLength(static_cast<long>(bytes.bytes.size()));
  ZVX_GetManager_Data summary;
  summary.Parse_Mgr_Data(&message);
  EXPECT_EQ(summary.cmdlevel, 600);
  EXPECT_EQ(summary.ccsid, 0) << "the unknown structure is no integer";
}

TEST(ManagerSummary, ARemoteManagerShowsItsOwnPlatform) {
  AGFBaseContainer container;
  auto* manager = new AGFCISetManager();
  manager->Remote = 1;
  container.SetManagers.push_back(manager);
  // The global points to a local container during the loop and must be restored before that
  // container goes away. The checks are EXPECT, which continue after a failure; an ASSERT could
  // leave the function with the pointer dangling.
  AGFBaseContainer* saved = pAGFBaseContainer;
  pAGFBaseContainer = &container;
  // The last pair has a code without a letter of its own and falls to R, though platform still
  // keeps the 99.
  const std::pair<long, char> platforms[] = {{1, 'M'}, {2, 'O'}, {3, 'U'}, {4, '4'},  {5, 'W'},
                                             {11, 'N'}, {12, 'V'}, {13, 'K'}, {27, 'E'}, {99, 'R'}};
  for (const auto& [code, letter] : platforms) {
    auto message = reply();
    message->NewParameter(32, code);
    ZVX_GetManager_Data summary;
    summary.Parse_Mgr_Data(message.get());
    EXPECT_EQ(summary.platform, code);
    EXPECT_EQ(summary.type, letter) << code;
  }
  pAGFBaseContainer = saved;
}

TEST(ManagerSummary, VersionFromTheCommandLevel) {
  auto message = reply();
  message->NewParameter(31, 600L);
  ZVX_GetManager_Data summary;
  char modelVersion[29] = {};
  summary.setVXVersion(message.get(), modelVersion, sizeof modelVersion);
  EXPECT_EQ(summary.cmdlevel16, 600);
  EXPECT_EQ(field(summary.version, 8), "6.0.0   ");
  EXPECT_STREQ(modelVersion, "6.0.0");

  auto without = reply();
  without->NewParameter(2, 819L);
  // The default arguments leave out the model's text. The summary is reused from above, so an
  // unwanted write would replace its 6.0.0.
  summary.setVXVersion(without.get());
  EXPECT_EQ(field(summary.version, 8), "6.0.0   ") << "no command level, no change";
}

TEST(ManagerSummary, InitAndInitNames) {
  ZVX_GetManager_Data summary;
  summary.InitNames("host1", "QM1", 3);
  EXPECT_EQ(field(summary.host_name, 48), padded("host1", 48));
  EXPECT_EQ(field(summary.qmname, 48), padded("QM1", 48));
  EXPECT_EQ(summary.platform, 1004);
  EXPECT_EQ(summary.type, 'L');
  EXPECT_EQ(summary.msgaccess, 3);

  summary.Init("20090108", "101530", "SYSTEM.DEAD.LETTER.QUEUE");
  // The year 2009 appears as 109, followed by month, day and time, and three zeros fill the 16
  // characters.
  EXPECT_EQ(field(summary.stdat_tim, 16), "1090108101530000");
  EXPECT_EQ(summary.status, 1);
  EXPECT_EQ(field(summary.dlq_name, 48), padded("SYSTEM.DEAD.LETTER.QUEUE", 48));
  EXPECT_EQ(field(summary.sys_name, 4), "    ");
  EXPECT_EQ(field(summary.host_jobn, 8), std::string(8, ' '));

  // The second Init on the same object shows that an empty date erases the earlier stamp.
  summary.Init("", "", "");
  EXPECT_EQ(field(summary.stdat_tim, 16), "0000000000000000");
}

// The start date and time are read as "%4d%2d%2d" and "%2d%2d%2d" and their
// positions copied into the stamp without validation.
TEST(ManagerSummary, InitReadsTheStartAsNumbers) {
  // Only the leading digits count: 10153000 is read as 10, 15 and 30, and a trailing x is ignored.
  // Short input leaves zeros, so 1015 has second 0. Month 13 and hour 25 are copied as they are,
  // and without a date the time is dropped.
  const struct {
    const char* date;
    const char* time;
    const char* stamp;
  } cases[] = {
      {"20090108", "101530", "1090108101530000"},  {"20090108", "10153000", "1090108101530000"},
      {"19991231", "235959", "0991231235959000"},  {"20090108", "", "1090108000000000"},
      {"2009010", "101530", "1090100101530000"},   {"20090108x", "101530", "1090108101530000"},
      {"20091308", "101530", "1091308101530000"},  {"20090108", "1015", "1090108101500000"},
      {"20090108", "256000", "1090108256000000"},  {"", "101530", "0000000000000000"},
  };
  for (const auto& c : cases) {
    ZVX_GetManager_Data summary;
    summary.Init(c.date, c.time, "DLQ");
    EXPECT_EQ(field(summary.stdat_tim, 16), c.stamp) << '"' << c.date << "\" \"" << c.time << '"';
  }
}

TEST(ZVX_FreeData, ReleasesAWholeChainAndTheByteCountReturns) {
  // A null chain must be accepted; the call precedes the first reading of the byte count.
  ZVX_FreeData(static_cast<ZVX_GetManager_Data*>(nullptr));
  const uint32_t before = CMMemoryManager::currentAllocation();
  ZVX_GetManager_Data* chain = nullptr;
  for (int i = 0; i < 3; ++i) {
    auto* copy = new ZVX_GetManager_Data();
    // Each new object is put in front of the chain, so only the last one made is held directly and
    // the other two are reachable through next alone. The count returns to its start only if all
    // three are released.
    copy->next = chain;
    chain = copy;
  }
  EXPECT_EQ(CMMemoryManager::currentAllocation(), before + 3 * sizeof(ZVX_GetManager_Data));
  ZVX_FreeData(chain);
  EXPECT_EQ(CMMemoryManager::currentAllocation(), before);
}

}  // namespace
}  // namespace zvx
