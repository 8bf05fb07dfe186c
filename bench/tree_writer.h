// The writer process of a large test broker's statistics area
// (zbnamfst_tree_writer, the plug-in build of the data model): it places the
// nodes, answers "ready" and keeps its segment until its input closes. Its
// answer is awaited for a set-up's bound, which grows with the machine's load
// (bench/bounded_wait.h), and no longer than the writer runs.
#pragma once

#include <chrono>
#include <string>

#include "bounded_wait.h"
#include "zbn/runtime/testing/piped_child.h"

namespace bench {

class TreeWriter : public zbn::testing::PipedChild {
 public:
  TreeWriter(const std::string& uuid, const std::string& label, int nodes)
      : PipedChild(ZBNAMFST_TREE_WRITER, {uuid, label, std::to_string(nodes)}, setUpBound()) {}
  // Whether the writer is ready; otherwise why not.
  bool ready(std::string& why) {
    if (answered("ready")) return true;
    why = "the writer of the broker's area was not ready within " +
          std::to_string(std::chrono::duration_cast<std::chrono::seconds>(patience()).count()) + " s, or ended";
    return false;
  }
};

}  // namespace bench
