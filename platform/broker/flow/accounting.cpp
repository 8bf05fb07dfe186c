/*
 * Counts what the messages of one flow did and carries the counts as text. Flow threads pass each
 * finished message with its tally to FlowAccounting::add, which adds it under the mutex to each
 * set that is switched on; take hands a set out and starts a fresh one. writeCounts turns such
 * sets into lines of words and readCounts parses them back, relying on the same field order and on
 * each record following its parent. Meter is the shared building block for times and sizes.
 */
#include "broker/flow/accounting.h"

#include <charconv>
#include <sstream>

namespace broker {

// The count test makes the first value both min and max; without it the initial min of 0 would
// stay. Adding 5 and then 3 gives count 2, total 8, max 5, min 3.
void Meter::add(uint64_t value) {
  if (count == 0 || value < min) min = value;
  if (count == 0 || value > max) max = value;
  ++count;
  total += value;
}

void Meter::merge(const Meter& other) {
  // An empty meter holds min 0, which would otherwise be taken for a real smallest value.
  if (other.count == 0) return;
  if (count == 0 || other.min < min) min = other.min;
  if (count == 0 || other.max > max) max = other.max;
  count += other.count;
  total += other.total;
}

std::string_view kindWord(AccountingKind kind) { return kind == AccountingKind::kSnapshot ? "snapshot" : "archive"; }

std::optional<AccountingKind> kindFromWord(std::string_view word) {
  if (word == "snapshot") return AccountingKind::kSnapshot;
  if (word == "archive") return AccountingKind::kArchive;
  return std::nullopt;
}

FlowAccounting::FlowAccounting(std::string name, std::vector<NodeInfo> nodes, uint32_t threads)
    : name_(std::move(name)), nodes_(std::move(nodes)), threads_(threads) {
  // Built in the body, when name_, nodes_ and threads_ that empty() reads are already set.
  sets_ = {empty(), empty()};
}

// Builds a zeroed set with its full shape, so threads and nodes that did nothing still appear in
// the counts. It takes no lock, because setActive and take call it while they hold the mutex,
// which cannot be locked twice by one thread.
FlowCount FlowAccounting::empty() const {
  FlowCount c;
  c.name = name_;
  c.threadsInPool = threads_;
  // Thread number t lands at index t - 1, which add() uses to find it.
  for (uint32_t t = 1; t <= threads_; ++t) {
    ThreadCount thread;
    thread.number = t;
    c.threads.push_back(thread);
  }
  for (const NodeInfo& n : nodes_) {
    NodeCount node;
    node.label = n.label;
    node.type = n.type;
    if (n.input) {
      node.inputTerminals = 1;
      node.terminals.push_back({"in", "Input", 0});
    }
    if (n.output) {
      node.outputTerminals = 1;
      node.terminals.push_back({"out", "Output", 0});
    }
    c.nodes.push_back(std::move(node));
  }
  return c;
}

void FlowAccounting::setActive(AccountingKind kind, bool active) {
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t k = static_cast<size_t>(kind);
  // The set is cleared on the change from off to on only. Switching on an active kind keeps its
  // counts, and switching off leaves them for a later take.
  if (active && !active_[k]) sets_[k] = empty();
  active_[k] = active;
}

bool FlowAccounting::active(AccountingKind kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return active_[static_cast<size_t>(kind)];
}

void FlowAccounting::add(const Message& m, const MessageTally& tally) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t k = 0; k < sets_.size(); ++k) {
    if (!active_[k]) continue;
    FlowCount& c = sets_[k];
    ++c.messages;
    // A message is either committed or backed out, so messages equals commits plus backouts in
    // each set.
    if (m.failed) {
      ++c.errors;
      ++c.backouts;
    } else {
      ++c.commits;
    }
    c.elapsed.add(m.elapsed);
    c.cpu.add(m.cpu);
    c.size.add(m.size);
    c.waitElapsed += m.waitElapsed;
    c.waitCpu += m.waitCpu;
    // A thread number of 0 or beyond the pool still counts in the flow's totals but in no thread
    // record.
    if (m.thread >= 1 && m.thread <= c.threads.size()) {
      ThreadCount& t = c.threads[m.thread - 1];
      ++t.messages;
      t.elapsed += m.elapsed;
      t.cpu += m.cpu;
      t.waitElapsed += m.waitElapsed;
      t.waitCpu += m.waitCpu;
      t.size.add(m.size);
    }
    // Nodes are matched by position, so the tally must list them in the order given to the
    // constructor. outInvocations is indexed with the same i and must be as long as tally.nodes,
    // as MessageTally's constructor makes it.
    for (size_t i = 0; i < c.nodes.size() && i < tally.nodes.size(); ++i) {
      NodeCount& n = c.nodes[i];
      // A node can run several times for one message, so its whole meter is merged rather than one
      // value added.
      n.elapsed.merge(tally.nodes[i].elapsed);
      n.cpu.merge(tally.nodes[i].cpu);
      for (TerminalCount& t : n.terminals) {
        // The number of elapsed samples stands for the uses of the input terminal. The comparison
        // depends on the word "Input" that empty() puts there.
        if (t.type == "Input") t.invocations += tally.nodes[i].elapsed.count;
        else t.invocations += tally.outInvocations[i];
      }
    }
  }
}

FlowCount FlowAccounting::take(AccountingKind kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t k = static_cast<size_t>(kind);
  // Moving the set out and replacing it under one lock means that a message finishing at the same
  // time lands in either this result or the next, not in both. Whether the kind is active is
  // neither checked nor changed.
  FlowCount out = std::move(sets_[k]);
  sets_[k] = empty();
  return out;
}

// ---- Text form -----------------------------------------------------------------------

namespace {

// Bytes that would split or end a word become %XX.
std::string escape(std::string_view s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = s.empty() ? "%" : "";  // a lone "%" is the empty name
  for (unsigned char c : s) {
    // '%' itself is escaped too, so "a b" becomes "a%20b" and a name "%" becomes "%25", distinct
    // from the lone "%" of an empty name. Bytes above 0x7F stay as they are.
    if (c <= 0x20 || c == 0x7F || c == '%') {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool unescape(std::string_view s, std::string& out) {
  out.clear();
  if (s == "%") return true;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    unsigned value = 0;
    // Two characters must follow the '%'; "%4" at the end of a word is refused before from_chars
    // could read past it.
    if (i + 2 >= s.size()) return false;
    auto [end, ec] = std::from_chars(s.data() + i + 1, s.data() + i + 3, value, 16);
    // The end test demands that both characters are digits: for "4g" from_chars succeeds but stops
    // after the 4.
    if (ec != std::errc() || end != s.data() + i + 3) return false;
    out += static_cast<char>(value);
    i += 2;
  }
  return out.size() <= kMaxCountNameBytes;
}

// Writes its own leading blank, so callers add no separator before it. The order count, total,
// max, min must match Words::meter.
void meter(std::ostringstream& out, const Meter& m) {
  out << ' ' << m.count << ' ' << m.total << ' ' << m.max << ' ' << m.min;
}

// Holds the words of one line as views into the caller's text, which must outlive it, and reads
// them from left to right. Its readers return false on a missing or malformed word, so calls can
// be chained with && and stop at the first failure.
class Words {
 public:
  explicit Words(std::string_view line) {
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && line[i] == ' ') ++i;
      size_t start = i;
      while (i < line.size() && line[i] != ' ') ++i;
      if (i > start) words_.push_back(line.substr(start, i - start));
    }
  }
  size_t size() const { return words_.size(); }
  bool number(uint64_t& out) {
    if (next_ >= words_.size()) return false;
    std::string_view w = words_[next_++];
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
    // The whole word must be digits, so "12x" is refused; a number beyond 64 bits fails through
    // ec.
    return ec == std::errc() && end == w.data() + w.size();
  }
  bool number32(uint32_t& out) {
    uint64_t v = 0;
    if (!number(v) || v > UINT32_MAX) return false;
    out = static_cast<uint32_t>(v);
    return true;
  }
  bool name(std::string& out) { return next_ < words_.size() && unescape(words_[next_++], out); }
  bool meter(Meter& m) { return number(m.count) && number(m.total) && number(m.max) && number(m.min); }
  std::string_view first() const { return words_.empty() ? std::string_view() : words_[0]; }
  void skipFirst() { next_ = 1; }

 private:
  std::vector<std::string_view> words_;
  size_t next_ = 0;
};

}  // namespace

std::string writeCounts(const std::vector<FlowCount>& flows) {
  std::ostringstream out;
  for (const FlowCount& f : flows) {
    // Makes 21 words: the kind, the name, seven numbers and three meters of four. readCounts tests
    // this total, so a new field has to be added in both functions and in the number there.
    out << "flow " << escape(f.name) << ' ' << f.messages << ' ' << f.errors << ' ' << f.commits << ' ' << f.backouts
        << ' ' << f.waitElapsed << ' ' << f.waitCpu << ' ' << f.threadsInPool;
    meter(out, f.elapsed);
    meter(out, f.cpu);
    meter(out, f.size);
    out << '\n';
    for (const ThreadCount& t : f.threads) {
      out << "thread " << t.number << ' ' << t.messages << ' ' << t.elapsed << ' ' << t.cpu << ' ' << t.waitElapsed
          << ' ' << t.waitCpu;
      meter(out, t.size);
      out << '\n';
    }
    for (const NodeCount& n : f.nodes) {
      out << "node " << escape(n.label) << ' ' << escape(n.type) << ' ' << n.inputTerminals << ' '
          << n.outputTerminals;
      meter(out, n.elapsed);
      meter(out, n.cpu);
      out << '\n';
      for (const TerminalCount& t : n.terminals)
        out << "terminal " << escape(t.label) << ' ' << escape(t.type) << ' ' << t.invocations << '\n';
    }
  }
  return out.str();
}

std::optional<std::vector<FlowCount>> readCounts(std::string_view text, std::string* error) {
  std::vector<FlowCount> flows;
  int lineNumber = 0;
  auto fail = [&](const std::string& why) -> std::optional<std::vector<FlowCount>> {
    if (error != nullptr) *error = "line " + std::to_string(lineNumber) + ": " + why;
    return std::nullopt;
  };
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    Words w(text.substr(pos, end - pos));
    pos = end + 1;
    ++lineNumber;
    // Blank lines are skipped but still counted in lineNumber. A text without records gives an
    // empty list, not an error.
    if (w.size() == 0) continue;
    const std::string_view kind = w.first();
    w.skipFirst();
    if (kind == "flow") {
      if (flows.size() >= kMaxCountFlows) return fail("more than 256 flows");
      FlowCount f;
      // The word count is tested first, which also refuses extra words at the end that the field
      // readers would not notice.
      if (w.size() != 21 || !w.name(f.name) || !w.number(f.messages) || !w.number(f.errors) ||
          !w.number(f.commits) || !w.number(f.backouts) || !w.number(f.waitElapsed) || !w.number(f.waitCpu) ||
          !w.number32(f.threadsInPool) || !w.meter(f.elapsed) || !w.meter(f.cpu) || !w.meter(f.size))
        return fail("malformed flow record");
      flows.push_back(std::move(f));
    } else if (kind == "thread") {
      if (flows.empty()) return fail("a thread before the first flow");
      if (flows.back().threads.size() >= kMaxCountThreads) return fail("more than 64 threads");
      ThreadCount t;
      if (w.size() != 11 || !w.number32(t.number) || !w.number(t.messages) || !w.number(t.elapsed) ||
          !w.number(t.cpu) || !w.number(t.waitElapsed) || !w.number(t.waitCpu) || !w.meter(t.size))
        return fail("malformed thread record");
      flows.back().threads.push_back(t);
    } else if (kind == "node") {
      if (flows.empty()) return fail("a node before the first flow");
      if (flows.back().nodes.size() >= kMaxCountNodes) return fail("more than 256 nodes");
      NodeCount n;
      if (w.size() != 13 || !w.name(n.label) || !w.name(n.type) || !w.number32(n.inputTerminals) ||
          !w.number32(n.outputTerminals) || !w.meter(n.elapsed) || !w.meter(n.cpu))
        return fail("malformed node record");
      flows.back().nodes.push_back(std::move(n));
    } else if (kind == "terminal") {
      // The flow test must come first, since back() on an empty vector is undefined. A new flow
      // has no nodes yet, so a terminal cannot attach to a node of the flow before.
      if (flows.empty() || flows.back().nodes.empty()) return fail("a terminal before the first node");
      NodeCount& n = flows.back().nodes.back();
      if (n.terminals.size() >= kMaxCountTerminals) return fail("more than 16 terminals");
      TerminalCount t;
      if (w.size() != 4 || !w.name(t.label) || !w.name(t.type) || !w.number(t.invocations))
        return fail("malformed terminal record");
      n.terminals.push_back(std::move(t));
    } else {
      return fail("unknown record " + std::string(kind));
    }
  }
  return flows;
}

}  // namespace broker
