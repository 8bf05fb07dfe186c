// Fuzzing harness of a broker's segment as zbndebug reads it: the dump tool
// finds the broker in the registry of the private root and dumps its private
// segment, written and overwritten by the input
// (zbn/model/testing/segment_script.h), each time the script lets the reader
// read and at the end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "agf/ras1.h"
#include "zbn/model/testing/model_root.h"
#include "zbn/model/testing/segment_script.h"
#include "zbndebug.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using zbn::testing::ModelRoot;
  ModelRoot::get().setConfiguration("ZBNMemorySize 4096\n");
  ModelRoot::writeFile(ModelRoot::get().root() + "/var/fvxi/registry/" + zbn::testing::kScriptLabel +
                           "/CurrentVersion/BrokerUUID",
                       std::string(zbn::testing::kScriptUuid) + "\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  agf::TraceCapture trace;
  fuzz::InputReader input(data, size);
  {
    zbn::testing::SegmentScript script;
    if (!script.OK()) return 0;
    auto dump = [&] {
      ZBN_Debug().discover();
      trace.clear();
    };
    script.play(input, dump);
    dump();
  }
  zbn::testing::ModelRoot::get().removeSegments();
  return 0;
}
