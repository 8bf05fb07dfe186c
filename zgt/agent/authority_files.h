// Authority files of a queue manager's objects: the object-type words of the
// middleware's authority programs, the walk over the lines the file-listing
// program (dspvxfls) prints, the rewriting of the path it prints into the path
// of the authority file ("/auth" inserted before the object's class
// directory), the queue manager's three security files, and the per-connection
// cache of the paths found (CMCachedAuthorityTable), which spares a program
// run per object.
#pragma once

#include <atomic>
#include <cstdint>

#include "rw/collect.h"
#include "rw/colclass.h"
#include "rw/cstring.h"
#include "rw/hashtab.h"
#include "rw/slistcol.h"
#include "zgt/framework/attribute_key.h"
#include "zgt/framework/collectable.h"
#include "zgt/framework/memory_manager.h"
#include "zgt/framework/mutex.h"

namespace zgt {

inline constexpr RWClassID CMCachedAuthorityFileID = 0x6FFE;

// Result codes of the authority-file lookups.
enum : int {
  AuthFileNotListed = 733,
  AuthFileNameImproper = 734,
  AuthNoObjectTypeWord = 739,
  AuthNoPrincipalAttribute = 754,
};

// The word the authority programs take for the resource type ("qmgr",
// "queue", ...), or null for a type they do not know.
const char* authorityObjectWord(const CMResourceType& type);
// 1 for a channel or client-connection channel of any kind.
int isChannelResourceType(const CMResourceType& type);

// The file name the listing names for the object: the line after the first line
// one of whose words (split at runs of blanks) equals the object name exactly,
// or "QMGR" for the queue manager, with blanks removed at both ends. 0, or 733.
int findAuthFileInListing(const RWSlistCollectables& lines, const char* objectName, int queueManager,
                          RWCString& fileName);
// Inserts "/auth" before the "/" that precedes the object's class directory (a
// last directory "@MANGLED", in any case, is passed over). 0, or 734 with the
// name unchanged when it holds too few "/".
int insertAuthQualifier(RWCString& fileName);
// Appends the security files of the object whose authority file is given, as
// collectable strings: the file itself, or for the queue manager "self" and
// "@class" in its directory and "@aclass" in the directory above. 0, or 734
// (what was appended before stays).
int appendSecurityFiles(const RWCString& authFile, int queueManager, RWCollection& out);

// One remembered authority file: the key is the object name and the resource
// type, generic for queues and channels.
class CMCachedAuthorityFile : public CMCollectable {
 public:
  CMCachedAuthorityFile(const char* objectName, const CMResourceType& type, const char* path, uint32_t stamp);
  CMCachedAuthorityFile(const CMCachedAuthorityFile& other) = default;
  CMCachedAuthorityFile& operator=(const CMCachedAuthorityFile& other) = default;
  ~CMCachedAuthorityFile() override = default;

  RWClassID isA() const override { return CMCachedAuthorityFileID; }
  unsigned hash() const override;
  bool isEqual(const RWCollectable* other) const override;
  // Same object name (exactly) and same normalised resource type.
  int operator==(const CMCachedAuthorityFile& other) const;

  // Queues of every kind become the generic queue, channels of every kind the
  // generic channel; other types stay as they are.
  static CMResourceType normalise(const CMResourceType& type);

  const RWCString& getObjectName() const { return objectName_; }
  CMResourceType getResourceType() const { return type_; }
  const RWCString& getPath() const { return path_; }
  uint32_t getStamp() const { return stamp_; }
  void setStamp(uint32_t stamp) { stamp_ = stamp; }

 private:
  RWCString objectName_;
  CMResourceType type_;
  RWCString path_;
  uint32_t stamp_;
};

// The cache of one direct connection: at most MaxSizeOfAuthorityCache entries
// (0 off, negative unlimited), the least recently used going first.
class CMCachedAuthorityTable : public RWHashTable, public CMMemoryManager {
 public:
  static constexpr size_t kBuckets = 733;
  // -1 until a table reads "ZGT_VX_MAXAUTHCACHE" (default 1000) as a decimal
  // number (no digits give 0); tables made on several connection threads at
  // once read it together.
  static std::atomic<int> MaxSizeOfAuthorityCache;

  CMCachedAuthorityTable();
  ~CMCachedAuthorityTable() override;
  CMCachedAuthorityTable(const CMCachedAuthorityTable&) = delete;
  CMCachedAuthorityTable& operator=(const CMCachedAuthorityTable&) = delete;

  // The remembered path, or an empty text; a hit makes the entry the most
  // recently used.
  RWCString getCachedAuthFileName(const char* objectName, const CMResourceType& type);
  // The entry now held for the key, or null when the cache is off.
  CMCachedAuthorityFile* rememberAuthorityFile(const char* objectName, const CMResourceType& type,
                                               const char* path);

  RWCollectable* find(const RWCollectable* probe) const override;
  // Keeps an equal entry already held (the new one is deleted); purges the
  // least recently used entries when the capacity is exceeded.
  RWCollectable* insert(RWCollectable* entry) override;
  void purgeOldEntries(size_t count);

 private:
  mutable CMMutex lock_;
  mutable uint32_t useCounter_ = 0;
  uint32_t lastPurgedStamp_ = 0;
};

}  // namespace zgt
