// Fixed-seed, bounded fuzz loop: arbitrary bytes as the areas of a broker's
// segment, read back by the tree rebuild, the event collection and the dump.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "agf/ras1.h"
#include "zbn/model/testing/model_root.h"
#include "zbn/model/zbncbrkr.h"

namespace zbn {
namespace {

// Record-like bytes: mostly headers of valid types with small lengths, so that
// the readers get past the first record often.
void scramble(std::mt19937& random, ZBN_Shared_Area* area) {
  auto* base = static_cast<unsigned char*>(area->getAddress());
  uint32_t size = static_cast<uint32_t>(area->getSize());
  unsigned char* p = base + kHeaderSize;
  unsigned char* end = base + size;
  while (p < end) {
    size_t piece = std::min<size_t>(end - p, 8 + random() % 160);
    for (size_t i = 0; i < piece; ++i) p[i] = static_cast<unsigned char>(random() % 4 == 0 ? random() : random() % 3);
    if (piece >= 12 && random() % 3 != 0) {  // the type's 4 bytes at 8 within the piece
      std::memcpy(p, "RCRD", 4);
      int32_t type = static_cast<int32_t>(random() % 11);
      std::memcpy(p + 8, &type, 4);
    }
    p += piece;
  }
  ZBN_MemoryHeader header;
  std::memcpy(&header, base, sizeof header);
  header.nextOffset = static_cast<int32_t>(random() % (size + 64)) - 32;
  header.lastOffset = random() % 5 == 0 ? static_cast<int32_t>(random()) : static_cast<int32_t>(random() % (size + 64));
  header.lastUpdate = {static_cast<uint32_t>(random()), static_cast<uint32_t>(random() % 1000)};
  std::memcpy(base, &header, sizeof header);
}

TEST(SegmentFuzz, ArbitraryAreasAreReadWithoutHarm) {
  testing::ModelRoot::get().setConfiguration("ZBNMemorySize 4096\n");
  std::mt19937 random(3601);
  ZBN_String uuid("SEGFUZZ");
  ZBN_String label("BRK");
  ZBN_Resource_ID id(&uuid, &label);
  ZBN_Broker holder(&id);
  ASSERT_TRUE(holder.OK());
  ZBN_Shared_Memory segment(&holder);
  segment.init();
  ZBN_Events_Area events;
  events.init(&segment);
  ASSERT_TRUE(events.OK());
  ZBN_Shared_Area* areas[] = {holder.getStatsArea(), events.getTemplatesArea(), events.getDataArea()};
  agf::TraceCapture capture;
  for (int round = 0; round < 150; ++round) {
    ZBN_Broker reader(&id);
    ASSERT_TRUE(reader.OK());
    ZBN_Ordered_Record_Set collected;
    reader.getEvents(&collected);
    for (ZBN_Shared_Area* area : areas) scramble(random, area);
    for (int keepAll = 0; keepAll < 2; ++keepAll) {
      reader.flush();
      reader.readStatsArea(keepAll);
      reader.initStatistics();
      ZBN_STIR input(0), output(0), other(0);
      reader.getStatistics(&input, &output, &other);
    }
    reader.getEvents(&collected);
    reader.getEvents(&collected);
    collected.clearAndDestroy();
    if (round % 10 == 0) reader.dump();
    reader.isEmpty();
    reader.isEventAreaEmpty();
    capture.clear();
  }
  testing::ModelRoot::get().removeSegments();
  testing::ModelRoot::get().setConfiguration("");
}

}  // namespace
}  // namespace zbn
