// Random predicate lists (columns, value types, lengths, values) fed to the
// filter extraction, with and without dumps and trace entries: nothing may
// read out of bounds or fail under the sanitizers. Fixed seed, bounded.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "zgt/framework/filter_extraction.h"
#include "zgt/framework/framework_trace.h"
#include "zgt/framework/testing/filter_request.h"

namespace {

TEST(FilterExtractionFuzz, RandomPredicateLists) {
  std::mt19937 random(20261214);
  const char* const columns[] = {"MGSYS", "REQTYPE", "ATTRBLOB", "OTHER", ""};
  const int32_t types[] = {FLT1_VALUE_TEXT, FLT1_VALUE_INTEGER, 0, 500, -1};
  agf::TraceCapture capture;  // the dumps stay in memory
  for (int round = 0; round < 1500; ++round) {
    std::vector<zgt::testing::Predicate> predicates;
    const int count = static_cast<int>(random() % 9);
    for (int i = 0; i < count; ++i) {
      zgt::testing::Predicate p;
      p.column = columns[random() % 5];
      p.valueType = types[random() % 5];
      const bool negative = random() % 8 == 0;
      const size_t length = random() % (random() % 4 == 0 ? 1400 : 12);
      p.valueLength = negative ? static_cast<uint16_t>(0x8000 + random() % 0x8000) : static_cast<uint16_t>(length);
      p.value.resize(negative ? 0 : length);
      for (char& c : p.value) c = "<>;0123456789ab\0"[random() % 16];
      predicates.push_back(p);
    }
    zgt::testing::FilterRequest request(predicates);
    RWCString system, type, blob;
    const _ZDWFilterTableDef table[] = {{&system, "MGSYS"}, {&type, "REQTYPE"}, {&blob, "ATTRBLOB"}};
    zgt::CMAgentFrameworkComponentTraceEntry entry("ZDWFUZZ");
    ZDWExtractFilterInfo(request, table, 3, static_cast<int>(random() % 2), random() % 2 ? &entry : nullptr);
    EXPECT_LE(system.length(), 1400u);
    EXPECT_LE(type.length(), 1400u);
    EXPECT_LE(blob.length(), 1400u);
    capture.clear();
  }
}

}  // namespace
