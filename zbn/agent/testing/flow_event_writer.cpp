// A monitoring node of a test broker in a process of its own (the plug-in
// build of the data model): places one node with its event template and
// posts the given number of events, then ends.
//   zbnaflev_writer UUID LABEL EVENTS
#include <cstdio>
#include <cstdlib>

#include "zbn/model/testing/plugin_writer.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s UUID LABEL EVENTS\n", argv[0]);
    return 2;
  }
  zbn::testing::PluginWriter writer(argv[1], argv[2]);
  if (!writer.OK()) return 3;
  const zbn::testing::NodePlace place{"group1", "flow1", "node1", zbn::ZBN_NT_INPUT, ""};
  if (writer.placeNode(place) == nullptr) return 4;
  zbn::ZBN_EVTR* eventTemplate = writer.registerTemplate(place, "node raised an exception");
  if (eventTemplate == nullptr) return 5;
  const int events = std::atoi(argv[3]);
  for (int i = 1; i <= events; ++i) {
    if (writer.postEvent(eventTemplate, i) != 0) return 6;
  }
  return 0;
}
