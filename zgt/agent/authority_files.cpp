/*
 * Works out which files hold an object's authorities and remembers the paths found. Free functions
 * pick a file name out of listing lines, put the auth directory into it and, for a queue manager,
 * spread it into three files. CMCachedAuthorityTable maps an object name and a normalised type to
 * a path. Its entries carry stamps from one counter that each successful lookup advances, so the
 * lowest stamp marks the entry unused for longest, and insert purges by it once the limit is
 * passed. Table methods nest while holding the lock, which therefore has to be recursive.
 */
#include "zgt/agent/authority_files.h"

#include <strings.h>

#include <cstring>

#include "agf/bss1.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/utilities.h"

namespace zgt {

namespace {

constexpr const char* kUnit = "ZGTCAGAF";
constexpr const char* AuthQualifier = "/auth";
constexpr short kQueueManager = 0, kQueue = 1, kChannel = 2, kClientConnection = 19;

bool isQueueType(short type) { return type >= 5 && type <= 8; }
bool isChannelType(short type) {
  return (type >= 9 && type <= 13) || type == 15 || type == 16 || type == kClientConnection;
}

// Holds the table's recursive lock for a scope.
using TableLock = CMMutexHandle;

}  // namespace

const char* authorityObjectWord(const CMResourceType& resourceType) {
  const short type = resourceType.getResourceType();
  // The exact numbers come before the ranges: 19 is also a channel type to isChannelType, yet must
  // give "clntconn". A type with no word gives null, which callers must test.
  switch (type) {
    case kQueueManager: return "qmgr";
    case kQueue: return "queue";
    case kChannel: return "channel";
    case 3: return "process";
    case 4: return "namelist";
    case kClientConnection: return "clntconn";
    case 20: return "authinfo";
    case 21: return "cfstruct";
    case 22: return "listener";
    case 23: return "service";
    default: break;
  }
  if (isQueueType(type)) return "queue";
  if (isChannelType(type)) return "channel";
  return nullptr;
}

int isChannelResourceType(const CMResourceType& resourceType) {
  const short type = resourceType.getResourceType();
  return type == kChannel || isChannelType(type) ? 1 : 0;
}

int findAuthFileInListing(const RWSlistCollectables& lines, const char* objectName, int queueManager,
                          RWCString& fileName) {
  ZGT_TRACE_FUNCTION(kUnit, "findAuthFileInListing", ZDW_TRACE_PUBLIC);
  const bool detail = (ZGT_TRACE_FLAGS() & RAS1_DETAIL) != 0;
  const char* name = objectName != nullptr ? objectName : "";
  bool matched = false;
  for (size_t i = 0; i < lines.entries(); ++i) {
    const auto* line = dynamic_cast<const RWCollectableString*>(lines.at(i));
    if (line == nullptr) continue;
    if (detail) ZGT_TRACE_LINE("Next record from dspvxfls is %s", line->data());
    // The name sits in the string record after the matching one, so a match in the last record
    // still ends as not listed, with fileName unchanged.
    if (matched) {
      fileName = *line;
      fileName = fileName.strip(RWCString::both, ' ');
      if (detail) ZGT_TRACE_LINE("File name found in dspvxfls output is %s", fileName.data());
      return ZGT_TRACE_RESULT(0);
    }
    const char* p = line->data();
    const char* end = p + line->length();
    while (p < end && !matched) {
      while (p < end && *p == ' ') ++p;
      const char* word = p;
      while (p < end && *p != ' ') ++p;
      const size_t length = static_cast<size_t>(p - word);
      if (length == 0) break;
      // The length is compared too, so APP.Q1 is not found in APP.Q10. Case matters.
      const auto equals = [&](const char* text) {
        return std::strlen(text) == length && std::memcmp(word, text, length) == 0;
      };
      matched = equals(name) || (queueManager != 0 && equals("QMGR"));
    }
  }
  if (detail) ZGT_TRACE_LINE("Unable to find authorization filename in DSPVXFLS output");
  return ZGT_TRACE_RESULT(AuthFileNotListed);
}

int insertAuthQualifier(RWCString& fileName) {
  ZGT_TRACE_FUNCTION(kUnit, "insertAuthQualifier", ZDW_TRACE_PUBLIC);
  const bool detail = (ZGT_TRACE_FLAGS() & RAS1_DETAIL) != 0;
  const auto improper = [&] {
    if (detail) ZGT_TRACE_LINE("File name is in improper format");
    return ZGT_TRACE_RESULT(AuthFileNameImproper);
  };
  // D: the directory part (before the last "/"); N: D's last component.
  size_t directoryEnd = fileName.last('/');
  if (directoryEnd == RW_NPOS) return improper();
  // The directory part needs a slash before its last component: "/Q1" and "dir/Q1" are improper
  // and stay unchanged.
  size_t slashBeforeN = directoryEnd == 0 ? RW_NPOS : fileName(0, directoryEnd).last('/');
  if (slashBeforeN == RW_NPOS) return improper();
  const RWCString component = fileName(slashBeforeN + 1, directoryEnd - slashBeforeN - 1);
  // This level is stepped over, in upper or lower case, so that the qualifier lands before the
  // directory above it.
  if (strcasecmp(component.data(), "@MANGLED") == 0) {
    directoryEnd = slashBeforeN;
    slashBeforeN = directoryEnd == 0 ? RW_NPOS : fileName(0, directoryEnd).last('/');
    if (slashBeforeN == RW_NPOS) return improper();
  }
  // "/a/QM1/queues/Q1" becomes "/a/QM1/auth/queues/Q1", and "/a/QM1/queues/@MANGLED/Q1" becomes
  // "/a/QM1/auth/queues/@MANGLED/Q1".
  fileName.insert(slashBeforeN, AuthQualifier);
  if (detail) ZGT_TRACE_LINE("File name being returned is %s", fileName.data());
  return ZGT_TRACE_RESULT(0);
}

int appendSecurityFiles(const RWCString& authFile, int queueManager, RWCollection& out) {
  if (queueManager == 0) {
    out.insert(new CMCollectableString(authFile));
    return 0;
  }
  const size_t last = authFile.last('/');
  if (last == RW_NPOS) return AuthFileNameImproper;
  // The closing slash is kept. "/a/auth/qmgr/self" leads to "/a/auth/qmgr/self",
  // "/a/auth/qmgr/@class" and "/a/auth/@aclass".
  const RWCString directory = authFile(0, last + 1);
  out.insert(new CMCollectableString(directory + "self"));
  out.insert(new CMCollectableString(directory + "@class"));
  const size_t above = last == 0 ? RW_NPOS : authFile(0, last).last('/');
  if (above == RW_NPOS) return AuthFileNameImproper;
  out.insert(new CMCollectableString(authFile(0, above + 1) + "@aclass"));
  return 0;
}

// ---- CMCachedAuthorityFile ------------------------------------------------------------------------

CMCachedAuthorityFile::CMCachedAuthorityFile(const char* objectName, const CMResourceType& type, const char* path,
                                             uint32_t stamp)
    : objectName_(objectName != nullptr ? objectName : ""),
      type_(normalise(type)),
      path_(path != nullptr ? path : ""),
      stamp_(stamp) {}

CMResourceType CMCachedAuthorityFile::normalise(const CMResourceType& type) {
  const short number = type.getResourceType();
  // Queue types 5 to 8 share one key type, and the channel types share another, so an object
  // remembered under one kind is found under its others.
  if (isQueueType(number)) return CMResourceType(1, kQueue);
  if (isChannelType(number)) return CMResourceType(1, kChannel);
  return type;
}

// XORs the first four and last four bytes, which overlap in names of five to seven: APP.Q1 gives
// 0x4150502E ^ 0x502E5131 = 0x117E011F. The type is left out, so equal keys still hash alike and
// isEqual tells same-named objects apart.
unsigned CMCachedAuthorityFile::hash() const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(objectName_.data());
  const size_t length = objectName_.length();
  const auto bigEndianWord = [](const unsigned char* p, size_t count) {
    uint32_t word = 0;
    for (size_t i = 0; i < 4; ++i) word = (word << 8) | (i < count ? p[i] : 0u);
    return word;
  };
  if (length <= 4) return bigEndianWord(bytes, length);
  return bigEndianWord(bytes, 4) ^ bigEndianWord(bytes + length - 4, 4);
}

// Path and stamp take no part, so a probe with an empty path and stamp 0 finds the entry.
int CMCachedAuthorityFile::operator==(const CMCachedAuthorityFile& other) const {
  return objectName_ == other.objectName_ && type_.getType() == other.type_.getType() ? 1 : 0;
}

bool CMCachedAuthorityFile::isEqual(const RWCollectable* other) const {
  return other != nullptr && other->isA() == CMCachedAuthorityFileID &&
         *this == *static_cast<const CMCachedAuthorityFile*>(other);
}

// ---- CMCachedAuthorityTable -----------------------------------------------------------------------

std::atomic<int> CMCachedAuthorityTable::MaxSizeOfAuthorityCache{-1};

CMCachedAuthorityTable::CMCachedAuthorityTable() : RWHashTable(kBuckets) {
  ZGT_TRACE_FUNCTION(kUnit, "CMCachedAuthorityTable constructor", ZDW_TRACE_PUBLIC);
  // -1 means not read yet. The limit is static, so a table reads the environment only while it is
  // still -1 and otherwise shares the value.
  if (MaxSizeOfAuthorityCache == -1) MaxSizeOfAuthorityCache = CMAtoi(BSS1_GetEnv("ZGT_VX_MAXAUTHCACHE", "1000"));
}

CMCachedAuthorityTable::~CMCachedAuthorityTable() {
  TableLock hold(lock_);
  clearAndDestroy();
}

RWCString CMCachedAuthorityTable::getCachedAuthFileName(const char* objectName, const CMResourceType& type) {
  ZGT_TRACE_FUNCTION(kUnit, "CMCachedAuthorityTable::getCachedAuthFileName", ZDW_TRACE_PUBLIC);
  TableLock hold(lock_);
  const CMCachedAuthorityFile probe(objectName, type, "", 0);
  const auto* entry = static_cast<const CMCachedAuthorityFile*>(find(&probe));
  if (entry == nullptr) return RWCString();
  if ((ZGT_TRACE_FLAGS() & RAS1_DETAIL) != 0)
    ZGT_TRACE_LINE("Found authority file %s for resource %s type %i in cache", entry->getPath().data(),
                   entry->getObjectName().data(), static_cast<int>(entry->getResourceType().getType()));
  // Returned as a copy, because another thread may purge the entry once the lock is gone.
  return entry->getPath();
}

CMCachedAuthorityFile* CMCachedAuthorityTable::rememberAuthorityFile(const char* objectName,
                                                                      const CMResourceType& type, const char* path) {
  ZGT_TRACE_FUNCTION(kUnit, "CMCachedAuthorityTable::rememberAuthorityFile", ZDW_TRACE_PUBLIC);
  // A limit of 0 turns the cache off; callers must accept null.
  if (MaxSizeOfAuthorityCache == 0) return nullptr;
  TableLock hold(lock_);
  auto* entry = new CMCachedAuthorityFile(objectName, type, path, ++useCounter_);
  if ((ZGT_TRACE_FLAGS() & RAS1_DETAIL) != 0)
    ZGT_TRACE_LINE("Inserting authority file %s for resource %s type %i into cache", entry->getPath().data(),
                   entry->getObjectName().data(), static_cast<int>(entry->getResourceType().getType()));
  // insert may delete the new entry and return the one already held, whose path then stays. The
  // table owns the result in both cases.
  return static_cast<CMCachedAuthorityFile*>(insert(entry));
}

RWCollectable* CMCachedAuthorityTable::find(const RWCollectable* probe) const {
  TableLock hold(lock_);
  RWCollectable* found = RWHashTable::find(probe);
  if (auto* entry = dynamic_cast<CMCachedAuthorityFile*>(found)) entry->setStamp(++useCounter_);
  return found;
}

RWCollectable* CMCachedAuthorityTable::insert(RWCollectable* entry) {
  TableLock hold(lock_);
  if (RWCollectable* held = RWHashTable::find(entry)) {
    delete entry;
    return held;
  }
  RWHashTable::insert(entry);
  // A negative limit turns into a huge unsigned value: -2 becomes 4294967294, so nothing is
  // purged.
  const size_t capacity = static_cast<size_t>(static_cast<unsigned>(MaxSizeOfAuthorityCache));
  if (entries() > capacity) {
    // The entry just made carries the newest stamp, so it is never the one purged.
    purgeOldEntries(entries() - capacity);
  }
  return entry;
}

void CMCachedAuthorityTable::purgeOldEntries(size_t count) {
  ZGT_TRACE_FUNCTION(kUnit, "CMCachedAuthorityTable::purgeOldEntries", ZDW_TRACE_PUBLIC);
  TableLock hold(lock_);
  for (size_t n = 0; n < count; ++n) {
    CMCachedAuthorityFile* oldest = nullptr;
    // The iterator is made anew, as the previous round removed an entry. With a limit of 2 and
    // stamps A=1 and B=2, a lookup of A makes it 3; adding C with 4 then purges B.
    RWHashTableIterator next(*this);
    while (RWCollectable* object = next()) {
      auto* entry = static_cast<CMCachedAuthorityFile*>(object);
      // Stamps are handed out once and purged lowest first, so nothing left can be below the next
      // number and the scan can stop.
      if (entry->getStamp() == lastPurgedStamp_ + 1) {
        oldest = entry;
        break;
      }
      if (oldest == nullptr || entry->getStamp() < oldest->getStamp()) oldest = entry;
    }
    if (oldest == nullptr) return;
    lastPurgedStamp_ = oldest->getStamp();
    if ((ZGT_TRACE_FLAGS() & RAS1_DETAIL) != 0)
      ZGT_TRACE_LINE("Purging authority file %s for resource %s type %i from cache",
                  oldest->getPath().data(), oldest->getObjectName().data(),
                  static_cast<int>(oldest->getResourceType().getType()));
    // Removal has to hash and compare the entry, so it comes before the delete.
    RWHashTable::remove(oldest);
    delete oldest;
  }
}

}  // namespace zgt
