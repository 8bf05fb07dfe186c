/*
 * Keeps an in-process registry of subnodes that changes in two steps: the register, host and
 * deregister calls check the name and queue a change, and the send applies the queue in call order
 * and empties it. Queue, registry and forced results sit in one shared object, whose mutex each
 * entry point holds throughout. Readers get a copy holding only applied changes.
 */
#include "agf/subnode.h"

#include <cstdarg>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

namespace {

constexpr int kRefused = 1;
constexpr int kNothingPending = 7;
constexpr size_t kMaxSubnodeName = 32;

// Only the fields of its kind are filled: product, version and affinities for kRegister, the three
// host texts for kHost, the node alone for kDeregister.
struct PendingChange {
  enum Kind { kRegister, kHost, kDeregister } kind;
  agf::SubnodeRecord record;
};

struct Subnodes {
  std::mutex mutex;
  std::vector<agf::SubnodeRecord> registered;
  std::vector<PendingChange> pending;
  std::map<std::string, int> forced;
};

Subnodes& subnodes() {
  static Subnodes instance;
  return instance;
}

std::string text(const char* value) { return value != nullptr ? value : ""; }

bool acceptableName(const char* node) {
  return node != nullptr && *node != '\0' && std::strlen(node) <= kMaxSubnodeName;
}

// The caller holds s.mutex, here and in findLocked.
std::optional<int> forcedLocked(Subnodes& s, const char* function) {
  auto found = s.forced.find(function);
  if (found == s.forced.end()) return std::nullopt;
  return found->second;
}

// The pointer goes into the vector's storage, so it is good only until registered next grows or
// shrinks.
agf::SubnodeRecord* findLocked(Subnodes& s, const std::string& node) {
  for (agf::SubnodeRecord& record : s.registered) {
    if (record.node == node) return &record;
  }
  return nullptr;
}

}  // namespace

int AGF_Subnode_Register_nAff(const char* node, const char* product, const char* version, int count, ...) {
  Subnodes& s = subnodes();
  std::lock_guard<std::mutex> hold(s.mutex);
  // Checked before the arguments, so a forced result is returned even for a name that would be
  // refused.
  if (auto forced = forcedLocked(s, "register")) return *forced;
  if (!acceptableName(node) || count < 0) return kRefused;
  PendingChange change{PendingChange::kRegister, {}};
  change.record.node = node;
  change.record.product = text(product);
  change.record.version = text(version);
  va_list affinities;
  va_start(affinities, count);
  // Reads exactly count arguments, so the caller must pass that many const char* texts; a null one
  // becomes an empty affinity.
  for (int i = 0; i < count; ++i) change.record.affinities.push_back(text(va_arg(affinities, const char*)));
  va_end(affinities);
  s.pending.push_back(std::move(change));
  return 0;
}

int AGF_SubnodeRegisterHost(const char* node, const char* info, const char* location, const char* address) {
  Subnodes& s = subnodes();
  std::lock_guard<std::mutex> hold(s.mutex);
  if (auto forced = forcedLocked(s, "host")) return *forced;
  if (!acceptableName(node)) return kRefused;
  PendingChange change{PendingChange::kHost, {}};
  change.record.node = node;
  change.record.info = text(info);
  change.record.location = text(location);
  change.record.address = text(address);
  s.pending.push_back(std::move(change));
  return 0;
}

int AGF_Subnode_Deregister(const char* node) {
  Subnodes& s = subnodes();
  std::lock_guard<std::mutex> hold(s.mutex);
  if (auto forced = forcedLocked(s, "deregister")) return *forced;
  if (!acceptableName(node)) return kRefused;
  PendingChange change{PendingChange::kDeregister, {}};
  change.record.node = node;
  s.pending.push_back(std::move(change));
  return 0;
}

int AGF_Subnode_SendRequest() {
  Subnodes& s = subnodes();
  std::lock_guard<std::mutex> hold(s.mutex);
  if (auto forced = forcedLocked(s, "send")) return *forced;
  if (s.pending.empty()) return kNothingPending;
  for (PendingChange& change : s.pending) {
    // Looked up afresh for each change, as an earlier one in the same queue may have added or
    // moved records.
    agf::SubnodeRecord* known = findLocked(s, change.record.node);
    switch (change.kind) {
      case PendingChange::kRegister:
        // Registering a known node again replaces these three fields but keeps its place and its
        // host texts.
        if (known != nullptr) {
          known->product = change.record.product;
          known->version = change.record.version;
          known->affinities = change.record.affinities;
        } else {
          s.registered.push_back(change.record);
        }
        break;
      case PendingChange::kHost:
        if (known != nullptr) {
          known->info = change.record.info;
          known->location = change.record.location;
          known->address = change.record.address;
        }
        break;
      case PendingChange::kDeregister:
        // The pointer difference is the index: for the third record it is 2. Later records move
        // down, which keeps registration order.
        if (known != nullptr) s.registered.erase(s.registered.begin() + (known - s.registered.data()));
        break;
    }
  }
  s.pending.clear();
  return 0;
}

namespace agf {

std::vector<SubnodeRecord> registeredSubnodes() {
  Subnodes& s = subnodes();
  std::lock_guard<std::mutex> hold(s.mutex);
  return s.registered;
}

void forceSubnodeResult(const std::string& function, int result) {
  Subnodes& s = subnodes();
  std::lock_guard<std::mutex> hold(s.mutex);
  // Zero is a forced result too: the call then reports success without queueing or sending
  // anything.
  if (result < 0) {
    s.forced.erase(function);
  } else {
    s.forced[function] = result;
  }
}

}  // namespace agf
