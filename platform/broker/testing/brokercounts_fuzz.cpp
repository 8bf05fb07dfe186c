// Fuzzing harness of the accounting counts an execution group hands to
// qfnbroker as text (broker/flow/accounting.h): what readCounts accepts stays
// within the limits and, written again, reads back the same; counts made from
// the input (names of any bytes, numbers of any size) read back as written
// when they keep the limits, and are refused when they do not.
// Input: a byte (bit 0: counts made from the input, else the rest is the
// text), then for made counts a byte for the number of flows and per flow its
// name (record), its numbers, a byte for the number of threads and one for the
// nodes; per thread its numbers; per node its label and type (records), its
// numbers and a byte for the number of terminals, each a label, a type and a
// number. A number is a byte below 250, or eight little-endian bytes after it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "broker/flow/accounting.h"
#include "fuzz/testing/broken.h"
#include "fuzz/testing/input_reader.h"

namespace {

using namespace broker;

void require(bool holds, const char* what, const std::string& text) {
  if (!holds) fuzz::Broken("brokercounts", std::string(what) + "\n" + text);
}

uint64_t number(fuzz::InputReader& input) {
  const uint8_t first = input.byte();
  if (first < 250) return first;
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(input.byte()) << (8 * i);
  return value;
}

uint32_t number32(fuzz::InputReader& input) { return static_cast<uint32_t>(number(input)); }

std::string name(fuzz::InputReader& input) {
  const std::vector<uint8_t> bytes = input.record();
  return std::string(bytes.begin(), bytes.end());
}

Meter meter(fuzz::InputReader& input) { return {number(input), number(input), number(input), number(input)}; }

// Whether counts keep every limit of readCounts.
bool withinLimits(const std::vector<FlowCount>& flows) {
  auto fits = [](const std::string& s) { return s.size() <= kMaxCountNameBytes; };
  if (flows.size() > kMaxCountFlows) return false;
  for (const FlowCount& f : flows) {
    if (!fits(f.name) || f.threads.size() > kMaxCountThreads || f.nodes.size() > kMaxCountNodes) return false;
    for (const NodeCount& n : f.nodes) {
      if (!fits(n.label) || !fits(n.type) || n.terminals.size() > kMaxCountTerminals) return false;
      for (const TerminalCount& t : n.terminals)
        if (!fits(t.label) || !fits(t.type)) return false;
    }
  }
  return true;
}

std::vector<FlowCount> madeCounts(fuzz::InputReader& input) {
  std::vector<FlowCount> flows(input.byte());
  for (FlowCount& f : flows) {
    f.name = name(input);
    f.messages = number(input);
    f.errors = number(input);
    f.commits = number(input);
    f.backouts = number(input);
    f.waitElapsed = number(input);
    f.waitCpu = number(input);
    f.threadsInPool = number32(input);
    f.elapsed = meter(input);
    f.cpu = meter(input);
    f.size = meter(input);
    f.threads.resize(input.byte());
    f.nodes.resize(input.byte());
    for (ThreadCount& t : f.threads) {
      t.number = number32(input);
      t.messages = number(input);
      t.elapsed = number(input);
      t.cpu = number(input);
      t.waitElapsed = number(input);
      t.waitCpu = number(input);
      t.size = meter(input);
    }
    for (NodeCount& n : f.nodes) {
      n.label = name(input);
      n.type = name(input);
      n.inputTerminals = number32(input);
      n.outputTerminals = number32(input);
      n.elapsed = meter(input);
      n.cpu = meter(input);
      n.terminals.resize(input.byte());
      for (TerminalCount& t : n.terminals) {
        t.label = name(input);
        t.type = name(input);
        t.invocations = number(input);
      }
    }
  }
  return flows;
}

// Counts that were read or are to be handed on: written, they read back the same.
void requireRoundTrip(const std::vector<FlowCount>& flows) {
  const std::string text = writeCounts(flows);
  std::string error;
  const auto back = readCounts(text, &error);
  require(back.has_value(), ("written counts are refused: " + error).c_str(), text);
  require(*back == flows, "written counts read back different", text);
  require(writeCounts(*back) == text, "counts read back are written differently", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  if ((input.byte() & 1) != 0) {
    const std::vector<FlowCount> flows = madeCounts(input);
    if (withinLimits(flows)) {
      requireRoundTrip(flows);
    } else {
      const std::string text = writeCounts(flows);
      require(!readCounts(text, nullptr).has_value(), "counts past a limit are read", text);
    }
    return 0;
  }
  const std::vector<uint8_t> rest = input.rest();
  const std::string text(rest.begin(), rest.end());
  std::string error;
  const auto flows = readCounts(text, &error);
  require(readCounts(text, nullptr).has_value() == flows.has_value(), "the error text changes the answer", text);
  if (!flows) {
    require(!error.empty(), "counts refused without a reason", text);
    return 0;
  }
  require(withinLimits(*flows), "counts read past a limit", text);
  requireRoundTrip(*flows);
  return 0;
}
