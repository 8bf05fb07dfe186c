// Fuzzing harness of a broker's statistics segment as the broker agent reads
// it: a private segment written and overwritten by the input
// (testing/segment_script.h), read by one view of the broker as the agent's
// statistics and events collectors read it cycle after cycle: the tree
// rebuilt from the statistics area, its figures summed, the events joined
// with their templates.
#include <cstddef>
#include <cstdint>

#include "agf/ras1.h"
#include "zbn/model/testing/model_root.h"
#include "zbn/model/testing/segment_script.h"

namespace {

using namespace zbn;

// One cycle of the agent's collectors on their view of the broker.
void readCycle(ZBN_Broker& reader) {
  reader.isSegmentReplaced();
  reader.flush();
  reader.readStatsArea(0);
  reader.initStatistics();
  reader.lastResetTime();
  ZBN_STIR input(0), output(0), other(0);
  reader.getStatistics(&input, &output, &other);
  ZBN_Ordered_Record_Set events;
  reader.getEvents(&events);
  events.clearAndDestroy();
  reader.isEmpty();
  reader.isEventAreaEmpty();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zbn::testing::ModelRoot::get().setConfiguration("ZBNMemorySize 4096\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  agf::TraceCapture trace;
  fuzz::InputReader input(data, size);
  {
    zbn::testing::SegmentScript script;
    if (!script.OK()) return 0;
    ZBN_Resource_ID id = zbn::testing::resourceId(zbn::testing::kScriptUuid, zbn::testing::kScriptLabel);
    ZBN_Broker reader(&id);
    script.play(input, [&] {
      readCycle(reader);
      trace.clear();
    });
    readCycle(reader);
  }
  zbn::testing::ModelRoot::get().removeSegments();
  return 0;
}
