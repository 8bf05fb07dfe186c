// A fuzzing input played on a broker's private segment, for the harnesses of
// the segment's readers (the broker agent's collectors, zbndebug): the segment
// is written as the plug-in node writes it (nodes placed, messages counted,
// event templates and events posted), bytes of the input are put over its
// areas (statistics, event templates, event data), and the reader reads it
// between the steps and after them. The segment is made for one script and
// goes with it (the last handle out removes it).
// Input: up to 32 steps, each a byte for what it is (its value modulo 6) and
// its bytes:
//   0 place a node: group, flow and node (bytes), node type (byte), sub-flow (record)
//   1 count a message into the node placed last: size / 64, elapsed and queued ms (bytes)
//   2 register the last node's event template (record: its message), post events (byte: how many, to 7)
//   3 remove the node placed last
//   4 put bytes over an area: which (byte), offset past its eyecatcher (two bytes, little-endian), the bytes (record)
//   5 the reader reads
#pragma once

#include <functional>
#include <memory>

#include "fuzz/testing/input_reader.h"
#include "zbn/model/testing/plugin_writer.h"
#include "zbn/model/zbncbrkr.h"

namespace zbn::testing {

// The broker whose segment a script writes.
inline constexpr const char* kScriptUuid = "SEGFUZZ-0000-4000-8000-000000000001";
inline constexpr const char* kScriptLabel = "BRK1";

class SegmentScript {
 public:
  SegmentScript();
  ~SegmentScript();
  // False when the segment could not be made.
  bool OK() const;
  // Plays the input's steps; read is the reader's turn.
  void play(fuzz::InputReader& input, const std::function<void()>& read);

 private:
  PluginWriter writer_;
  ZBN_Shared_Memory segment_;  // a second handle, which reaches the event areas
  ZBN_Events_Area events_;
};

}  // namespace zbn::testing
