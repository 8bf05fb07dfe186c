// Message-flow accounting in an execution group: what each flow processed (messages,
// elapsed and CPU times, sizes, per thread, per node and per terminal) since the
// counts were last taken. Each flow keeps two sets, one for snapshots and one for
// archives; a set counts while its kind is switched on for the flow ("active" in
// the flow's StatsSnapPublicationOn or StatsArchivalOn). The group hands the sets to
// qfnbroker as text (writeCounts, readCounts), which publishes them.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace broker {

// Total, largest and smallest of a series of values.
struct Meter {
  uint64_t count = 0, total = 0, max = 0, min = 0;
  void add(uint64_t value);
  void merge(const Meter& other);
  bool operator==(const Meter&) const = default;
};

struct TerminalCount {
  std::string label, type;  // type "Input" or "Output"
  uint64_t invocations = 0;
  bool operator==(const TerminalCount&) const = default;
};
struct NodeCount {
  std::string label, type;
  Meter elapsed, cpu;  // microseconds per invocation, the node's own share
  uint32_t inputTerminals = 0, outputTerminals = 0;
  std::vector<TerminalCount> terminals;
  bool operator==(const NodeCount&) const = default;
};
struct ThreadCount {
  uint32_t number = 0;  // 1 for the flow's first thread
  uint64_t messages = 0, elapsed = 0, cpu = 0, waitElapsed = 0, waitCpu = 0;
  Meter size;
  bool operator==(const ThreadCount&) const = default;
};
struct FlowCount {
  std::string name;
  uint64_t messages = 0, errors = 0, commits = 0, backouts = 0;
  uint64_t waitElapsed = 0, waitCpu = 0;
  uint32_t threadsInPool = 0;
  Meter elapsed, cpu, size;  // per message: microseconds and bytes
  std::vector<ThreadCount> threads;
  std::vector<NodeCount> nodes;
  bool operator==(const FlowCount&) const = default;
};

enum class AccountingKind { kSnapshot = 0, kArchive = 1 };
// "snapshot" or "archive", and back; nullopt for any other word.
std::string_view kindWord(AccountingKind kind);
std::optional<AccountingKind> kindFromWord(std::string_view word);

// What one message did in one flow thread, gathered without a lock and added to
// the flow's sets when the message is finished.
struct MessageTally {
  explicit MessageTally(size_t nodes) : nodes(nodes), outInvocations(nodes, 0) {}
  struct NodeTally {
    Meter elapsed, cpu;
  };
  std::vector<NodeTally> nodes;
  std::vector<uint64_t> outInvocations;  // per node, through its "out" terminal
  uint64_t childElapsed = 0, childCpu = 0;  // of the nodes below the one running
};

// The two sets of one flow, filled by its threads.
class FlowAccounting {
 public:
  // A node of the flow: its label, its type (class) and whether it has an "in"
  // and an "out" terminal.
  struct NodeInfo {
    std::string label, type;
    bool input = true, output = true;
    bool operator==(const NodeInfo&) const = default;
  };
  FlowAccounting(std::string name, std::vector<NodeInfo> nodes, uint32_t threads);

  // True when the flow has these nodes and threads: a flow built again the same
  // way keeps counting into this object.
  bool fits(const std::vector<NodeInfo>& nodes, uint32_t threads) const { return nodes == nodes_ && threads == threads_; }
  // Switches counting of a kind on or off; switching on starts from zero.
  void setActive(AccountingKind kind, bool active);
  bool active(AccountingKind kind) const;
  // One message finished on a thread (1-based): its size, elapsed and CPU
  // microseconds, the wait for it, whether it failed, and its node tally.
  struct Message {
    uint32_t thread = 1;
    uint64_t size = 0, elapsed = 0, cpu = 0, waitElapsed = 0, waitCpu = 0;
    bool failed = false;
  };
  void add(const Message& message, const MessageTally& tally);
  // The counts of a kind since the last take, which start again from zero.
  FlowCount take(AccountingKind kind);

 private:
  FlowCount empty() const;

  mutable std::mutex mutex_;
  std::string name_;
  std::vector<NodeInfo> nodes_;
  uint32_t threads_;
  std::array<bool, 2> active_{false, false};
  std::array<FlowCount, 2> sets_;
};

// Limits of readCounts.
inline constexpr size_t kMaxCountFlows = 256;
inline constexpr size_t kMaxCountThreads = 64;
inline constexpr size_t kMaxCountNodes = 256;
inline constexpr size_t kMaxCountTerminals = 16;
inline constexpr size_t kMaxCountNameBytes = 1024;  // a name or type, unescaped

// The counts as lines of words ("flow", "thread", "node", "terminal" records,
// each after the one it belongs to); names escaped so that they stay one word.
std::string writeCounts(const std::vector<FlowCount>& flows);
// Reads that text back; nullopt with *error when a line is malformed or a limit is
// passed.
std::optional<std::vector<FlowCount>> readCounts(std::string_view text, std::string* error);

}  // namespace broker
