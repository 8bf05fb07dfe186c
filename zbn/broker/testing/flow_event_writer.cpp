// A monitoring node of a test broker in a process of its own (the plug-in
// build of the data model). Places one input node with its event template,
// then either posts the given number of events and ends, or (without a
// count) answers commands on its standard input until it closes:
//   count N   counts N messages of 100 bytes into the node
//   hold      takes the node's statistics record lock and keeps it
//   release   releases it
//   hold segment, release segment   the same with the segment's lock
// Each command is answered "ok" on standard output ("ready" after the start).
//   zbnaflev_writer UUID LABEL [EVENTS]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <memory>

#include "zbn/model/testing/plugin_writer.h"
#include "zbn/model/zbncmutx.h"
#include "zbn/model/zbncreg.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s UUID LABEL [EVENTS]\n", argv[0]);
    return 2;
  }
  zbn::testing::PluginWriter writer(argv[1], argv[2]);
  if (!writer.OK()) return 3;
  const zbn::testing::NodePlace place{"group1", "flow1", "node1", zbn::ZBN_NT_INPUT, ""};
  // A lock wait of the fast test clock that runs out on a loaded machine (the
  // agent under test reads the segment meanwhile) is tried again, as the
  // plug-in node does, a bounded number of times.
  constexpr int kTries = 50;
  zbn::ZBN_Node* node = nullptr;
  for (int i = 0; i < kTries && node == nullptr; ++i) node = writer.placeNode(place);
  if (node == nullptr) return 4;
  zbn::ZBN_EVTR* eventTemplate = nullptr;
  for (int i = 0; i < kTries && eventTemplate == nullptr; ++i) {
    eventTemplate = writer.registerTemplate(place, "node raised an exception");
  }
  if (eventTemplate == nullptr) return 5;
  if (argc == 4) {
    const int events = std::atoi(argv[3]);
    for (int i = 1; i <= events; ++i) {
      if (writer.postEvent(eventTemplate, i) != 0) return 6;
    }
    return 0;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  char line[64];
  std::unique_ptr<zbn::ZBN_Name_Mutex> segment;
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    int count = 0;
    if (std::strcmp(line, "hold\n") == 0) {
      if (!node->getStatsRecord()->lock()) return 9;
    } else if (std::strcmp(line, "release\n") == 0) {
      node->getStatsRecord()->unlock();
    } else if (std::strcmp(line, "hold segment\n") == 0) {
      // The lock of the segment's key file, as every process names it.
      zbn::ZBN_String name = zbn::ZBN_TempDirectory();
      name += argv[1];
      name += ".zbncshme";
      segment = std::make_unique<zbn::ZBN_Name_Mutex>(name.getcValue());
      if (!segment->OK() || !segment->get()) return 10;
    } else if (std::strcmp(line, "release segment\n") == 0) {
      if (segment) segment->release();
      segment.reset();
    } else if (std::sscanf(line, "count %d", &count) == 1) {
      for (int i = 0; i < count; ++i) {
        if (writer.count(node, 100) != 0) return 8;
      }
    } else {
      return 7;
    }
    std::printf("ok\n");
    std::fflush(stdout);
  }
  return 0;
}
