/*
 * Decides which user id and access level a client gets for the messages of a queue, and keeps the
 * lists of access entries behind that decision. MsgAuthorize is the entry point: it either returns
 * a configured level directly or asks the manager's list and then the group's list through
 * isAuthorized. That method hands each entry to a check function installed at run time, so
 * SetAuthCheckItem has to be called before entries can apply. Each list owns private copies of its
 * entries.
 */
#include "zvx/runtime/agf_ci_qaccess.h"

#include <cstring>

#include "zvx/runtime/config_text.h"
#include "zvx/runtime/trace.h"

namespace zvx {

namespace {
constexpr int kTraceDetail = 0x01;
TracePoint kDump = RAS1_POINT("zvxqacc", "AGFCISetQAccess::dumpData");
TracePoint kInsert = RAS1_POINT("zvxqacc", "AGFCIQAccessQueue::insert");
TracePoint kIsAuthorized = RAS1_POINT("zvxqacc", "AGFCIQAccessQueue::isAuthorized");
TracePoint kMsgAuthorize = RAS1_POINT("zvxqacc", "AGFCIQAccessQueue::MsgAuthorize");

// The buffer size the entry check writes into (12 characters and an end mark).
constexpr int kCheckBufferSize = 13;
// An id taken from an entry keeps at most 11 characters.
constexpr int kEntryIdLength = 11;
// The client id keeps its first 12 characters.
constexpr int kClientIdLength = 12;

// One pointer shared by all lists and set through SetAuthCheckItem. While it is null no entry
// applies, so a QACCESS lookup ends in the default result with kMsgAccessNone.
AuthCheckItemFunction authCheckItem = nullptr;

void traceResult(const char* heading, const char* queueName, const char* clientId, const char* id, int level) {
  if (!TraceOn(kMsgAuthorize, kTraceDetail)) return;
  TracePrintf(kMsgAuthorize, kTraceDetail, "%s,szQueueName is: [%s], szClientID is: [%s]\n", heading, queueName,
              clientId);
  TracePrintf(kMsgAuthorize, kTraceDetail, "szAuthorizedID is :[%s], iOugMsgAccess is :[%d]\n", id, level);
}
}  // namespace

AGFCISetQAccess::AGFCISetQAccess()
    : strQName{}, strMsgAuthUsers{}, strMsgAccount{}, iMsgAccess(kMsgAccessNone), strOwner{},
      iOwnerType(kOwnerNone), iStatus(0) {}

// Queue mask and user list together form the key of an entry, compared exactly. Account, level and
// owner are left out, so two entries that differ only in level count as the same one for insert,
// modify and remove.
int AGFCISetQAccess::operator==(const AGFCISetQAccess& other) const {
  return std::strcmp(strQName, other.strQName) == 0 && std::strcmp(strMsgAuthUsers, other.strMsgAuthUsers) == 0;
}

void AGFCISetQAccess::dumpData() const {
  TracePrintf(kDump, kTraceDetail, "strQName is :[%s]\t strMsgAuthUsers is :[%s]\t strMsgAccount is :[%s]\n",
              strQName, strMsgAuthUsers, strMsgAccount);
  TracePrintf(kDump, kTraceDetail, "iMsgAccess is :[%d]\t strOwner is :[%s]\t iOwnerType is :[%d]\t iStatus is :[%d]\n",
              iMsgAccess, strOwner, iOwnerType, iStatus);
}

AGFCIQAccessQueue::~AGFCIQAccessQueue() { clear(); }

AGFCIQAccessQueue::AGFCIQAccessQueue(const AGFCIQAccessQueue& other) : CMMemoryManager() { *this = other; }

// Makes a deep copy, because both lists delete their entries. The self test must come before
// clear(), which would otherwise destroy the entries about to be copied.
AGFCIQAccessQueue& AGFCIQAccessQueue::operator=(const AGFCIQAccessQueue& other) {
  if (this == &other) return *this;
  clear();
  for (const AGFCISetQAccess* entry : other.entries_) {
    auto* copy = new AGFCISetQAccess(*entry);
    if (copy != nullptr) entries_.push_back(copy);
  }
  return *this;
}

// Emptying the vector after the deletes keeps a later clear() or the destructor from deleting the
// same pointers again.
void AGFCIQAccessQueue::clear() {
  for (AGFCISetQAccess* entry : entries_) delete entry;
  entries_.clear();
}

// Returns the index of the first equal entry. Without a match it returns the list size, which is
// not a valid index, so callers test found first.
int AGFCIQAccessQueue::find(const AGFCISetQAccess& entry, int& found) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (*entries_[i] == entry) {
      found = 1;
      return static_cast<int>(i);
    }
  }
  found = 0;
  return static_cast<int>(entries_.size());
}

int AGFCIQAccessQueue::insert(const AGFCISetQAccess& entry) {
  int found = 0;
  find(entry, found);
  if (found) {
    TracePrintf(kInsert, kTraceDetail, "The Item exists when insert, QNameMask is :[%s], MsgAuthUsers is[%s]\n",
                entry.strQName, entry.strMsgAuthUsers);
    return 0;
  }
  // The list stores its own copy, so the caller may reuse or destroy the entry it passed in.
  auto* copy = new AGFCISetQAccess(entry);
  if (copy == nullptr) return 0;
  entries_.push_back(copy);
  return 1;
}

// Overwrites the entry with the same key, or appends a new one when there is none. Overwriting
// keeps its position, which matters because isAuthorized prefers the earlier of two entries with
// equal levels.
void AGFCIQAccessQueue::modify(const AGFCISetQAccess& entry) {
  int found = 0;
  const int index = find(entry, found);
  if (found) {
    *entries_[index] = entry;
    return;
  }
  auto* copy = new AGFCISetQAccess(entry);
  if (copy != nullptr) entries_.push_back(copy);
}

int AGFCIQAccessQueue::remove(const AGFCISetQAccess& entry) {
  int found = 0;
  const int index = find(entry, found);
  if (!found) return 0;
  // The vector holds plain pointers and erase() would only drop the pointer, so the object is
  // deleted first.
  delete entries_[index];
  entries_.erase(entries_.begin() + index);
  return 1;
}

void AGFCIQAccessQueue::dumpData() const {
  for (const AGFCISetQAccess* entry : entries_) entry->dumpData();
}

// Goes through the whole list and keeps the applying entry with the lowest level; on a tie the
// earlier one stays. With applying levels 3, 1, 1 the second entry replaces the first and the
// third is skipped. When no entry applies, authorizedId and level stay untouched. authorizedId
// needs room for 12 bytes.
int AGFCIQAccessQueue::isAuthorized(const char* queueName, const char* clientId, char* authorizedId,
                                    int& level) const {
  if (authCheckItem == nullptr) return 0;
  int applied = 0;
  for (const AGFCISetQAccess* entry : entries_) {
    // Declared inside the loop so that each check starts with a zeroed buffer and no id is left
    // over from the previous entry.
    char work[kCheckBufferSize] = {};
    if (authCheckItem(entry->strQName, entry->strMsgAuthUsers, entry->strMsgAccount, queueName, clientId, work,
                      kCheckBufferSize) != 1) {
      continue;
    }
    work[kCheckBufferSize - 1] = '\0';
    // level is read only once an entry has applied, so the value the caller passes in has no
    // influence.
    if (applied && entry->iMsgAccess >= level) continue;
    applied = 1;
    level = entry->iMsgAccess;
    // strncpy adds no end mark when the source fills the length, so the next line sets it. A
    // 12-character id loses its last character here.
    std::strncpy(authorizedId, work, kEntryIdLength);
    authorizedId[kEntryIdLength] = '\0';
    TracePrintf(kIsAuthorized, kTraceDetail, "QAccess entry [%s] applies, level %d\n", entry->strQName, level);
  }
  return applied;
}

// Fills authorizedId and level on every path, including the one that returns 0. The manager's list
// takes precedence: once one of its entries applies, the group's list is not asked, even if it
// holds a lower level. authorizedId must have room for 13 bytes, since the full client id may be
// copied into it.
int AGFCIQAccessQueue::MsgAuthorize(int configuredLevel, const AGFCIQAccessQueue& groupList,
                                    const AGFCIQAccessQueue& managerList, const char* queueName,
                                    const char* clientId, char* authorizedId, int& level) {
  // The zero fill provides the end mark when the client id has 12 or more characters.
  char client[kClientIdLength + 1] = {};
  std::strncpy(client, clientId != nullptr ? clientId : "", kClientIdLength);
  // Trailing blanks go after the cut to 12 characters, so "AB  " becomes "AB" and an id of blanks
  // becomes empty. For an empty id the index starts at -1 and the loop does not run.
  for (int i = static_cast<int>(std::strlen(client)) - 1; i >= 0 && client[i] == ' '; --i) client[i] = '\0';
  if (queueName == nullptr) queueName = "";

  int result = 1;
  // With any other configured level the access lists are not consulted: the client keeps its own
  // id and gets that level.
  if (configuredLevel != kMsgAccessUseQAccess) {
    std::strcpy(authorizedId, client);
    level = configuredLevel;
    if (TraceOn(kMsgAuthorize, kTraceDetail)) {
      TracePrintf(kMsgAuthorize, kTraceDetail, "MsgAccess not defined as QACCESS, so return the original clientID\n");
      TracePrintf(kMsgAuthorize, kTraceDetail, "szQueueName is: [%s], szClientID is: [%s]\n", queueName, client);
      TracePrintf(kMsgAuthorize, kTraceDetail, "szAuthorizedID is :[%s], iOugMsgAccess is :[%d]\n", authorizedId,
                  level);
    }
  } else if (managerList.isAuthorized(queueName, client, authorizedId, level)) {
    traceResult("Returned from manager level authorization", queueName, client, authorizedId, level);
  } else if (groupList.isAuthorized(queueName, client, authorizedId, level)) {
    traceResult("Returned from group level authorization", queueName, client, authorizedId, level);
  } else {
    // isAuthorized wrote nothing in this case, so both outputs are set here: the client's own id,
    // but with kMsgAccessNone.
    std::strcpy(authorizedId, client);
    level = kMsgAccessNone;
    traceResult("Not match any setting, set the default value. authorization", queueName, client, authorizedId,
                level);
    result = 0;
  }
  // The caller always passes a user id on: the agent's own user is one blank.
  if (authorizedId[0] == '\0') std::strcpy(authorizedId, " ");
  return result;
}

// Replaces the check for all lists at once; passing null brings back the state in which no entry
// applies.
void AGFCIQAccessQueue::SetAuthCheckItem(AuthCheckItemFunction check) { authCheckItem = check; }

}  // namespace zvx
