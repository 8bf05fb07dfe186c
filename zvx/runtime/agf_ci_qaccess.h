// Queue-access entries (SET QACCESS) and the message-access decision: which
// level a portal user gets on a queue and under which user id the agent acts.
#pragma once

#include <cstdint>
#include <vector>

#include "zvx/runtime/memory_manager.h"

namespace zvx {

// Access levels, in increasing order; USEQACCESS hands the decision to the lists.
inline constexpr int kMsgAccessNone = 1;
inline constexpr int kMsgAccessDesc = 3;
inline constexpr int kMsgAccessRetry = 5;
inline constexpr int kMsgAccessData = 7;
inline constexpr int kMsgAccessDelete = 9;
inline constexpr int kMsgAccessUseQAccess = 11;

// Owner kinds of queue, channel, event-queue and access entries.
inline constexpr int kOwnerNone = 0;
inline constexpr int kOwnerManager = 1;
inline constexpr int kOwnerGroup = 2;

// One SET QACCESS entry.
class AGFCISetQAccess : public CMMemoryManager {
 public:
  AGFCISetQAccess();
  AGFCISetQAccess(const AGFCISetQAccess&) = default;
  AGFCISetQAccess& operator=(const AGFCISetQAccess&) = default;

  // Equal when queue mask and user masks are equal; the other fields do not count.
  int operator==(const AGFCISetQAccess& other) const;
  void dumpData() const;

  char strQName[49];
  char strMsgAuthUsers[256];
  char strMsgAccount[21];
  int32_t iMsgAccess;
  char strOwner[49];
  int32_t iOwnerType;
  int32_t iStatus;
};

// The check of one access entry for one request: 1 when the queue name matches
// the queue mask, the client id one of the user masks and the account is valid,
// with the user id to act under written to outId (at most outSize - 1 characters).
using AuthCheckItemFunction = int (*)(const char* queueMask, const char* userMasks, const char* account,
                                      const char* queueName, const char* clientId, char* outId, int outSize);

// An ordered list of access entries that it owns.
class AGFCIQAccessQueue : public CMMemoryManager {
 public:
  AGFCIQAccessQueue() = default;
  ~AGFCIQAccessQueue();
  AGFCIQAccessQueue(const AGFCIQAccessQueue& other);
  AGFCIQAccessQueue& operator=(const AGFCIQAccessQueue& other);

  // Position of the first equal entry (found 1), else found 0 and the count.
  int find(const AGFCISetQAccess& entry, int& found) const;
  // Appends a copy unless an equal entry is held: 1 appended, 0 not.
  int insert(const AGFCISetQAccess& entry);
  // An equal entry takes every field of entry; otherwise a copy is appended.
  void modify(const AGFCISetQAccess& entry);
  // Takes the equal entry out and destroys it: 1 done, 0 none held.
  int remove(const AGFCISetQAccess& entry);
  void dumpData() const;

  int entries() const { return static_cast<int>(entries_.size()); }
  const AGFCISetQAccess& at(int index) const { return *entries_[index]; }

  // The decision over this list: the lowest level among the entries that apply
  // (the first on a tie) with its user id cut to 11 characters; 1 when any applied.
  int isAuthorized(const char* queueName, const char* clientId, char* authorizedId, int& level) const;

  // The whole decision for one request. authorizedId receives up to 12
  // characters and an end mark. 1 when the level comes from the configured
  // level or an entry; 0 when USEQACCESS found no entry (level NONE).
  static int MsgAuthorize(int configuredLevel, const AGFCIQAccessQueue& groupList,
                          const AGFCIQAccessQueue& managerList, const char* queueName, const char* clientId,
                          char* authorizedId, int& level);

  // The entry check lives with the name masks of message manipulation; start-up
  // installs it. Until then no entry applies, so USEQACCESS grants nothing.
  static void SetAuthCheckItem(AuthCheckItemFunction check);

 private:
  void clear();
  std::vector<AGFCISetQAccess*> entries_;
};

}  // namespace zvx
