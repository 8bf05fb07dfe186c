#include "zbn/model/zbncshm.h"

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "zbn/model/zbncarea.h"
#include "zbn/model/zbncglbl.h"
#include "zbn/model/zbncreg.h"
#include "zbn/model/zbncrept.h"
#include "zbn/model/zbncres.h"
#include "zbn/model/zbncwait.h"

namespace zbn {

namespace {

constexpr const char* kSegmentEyecatcher = "zbncshme";
void* const kAttachFailed = reinterpret_cast<void*>(-1);

// One attachment of the process. A segment id of 0 is valid: "attached" says
// whether the entry holds an attachment.
struct AttachEntry {
  bool used;      // the key is set (entries are packed from the start)
  bool attached;
  int32_t key;
  int32_t shmId;
  void* address;
  int32_t count;
};
AttachEntry zbnshmsegments[kAttachTableEntries];
// The table is the process's own: besides the named lock, whose file a handle
// made after the process followed the temporary directory elsewhere no longer
// shares with older handles, one mutex of the process guards it.
std::mutex attachTableLock;

bool usableAddress(const void* block) { return block != nullptr && block != kAttachFailed; }

// Refusals already reported, by key-file path: a refusal is reported when it
// differs from the last one of its key file, and forgotten once the segment
// is used again, so that one cause is reported once however often it is met.
std::mutex refusalsLock;
std::map<std::string, std::string>& refusals() {
  static auto* reported = new std::map<std::string, std::string>;
  return *reported;
}

void reportRefusal(RAS1_EPB* point, int line, const char* operation, const char* path, ZBN_String text) {
  {
    std::lock_guard<std::mutex> guard(refusalsLock);
    std::string& last = refusals()[path];
    if (last == text.getcValue()) return;
    last = text.getcValue();
  }
  ZBN_ReportCallFailure(point, line, operation, "ZBN_Shared_Memory::init", text.getcValue());
}

// A failed call of init that the next init would meet again (every cycle of
// the agent): reported, with its error text and what mends it, like a refusal.
void reportRepeatedFailure(RAS1_EPB* point, int line, const char* operation, const char* path,
                           const std::string& advice = "") {
  ZBN_String error = ZBN_GetLastError(0);
  reportRefusal(point, line, operation, path, (std::string(error.getcValue()) + advice).c_str());
}

void forgetRefusal(const char* path) {
  std::lock_guard<std::mutex> guard(refusalsLock);
  refusals().erase(path);
}

// The System V key of a file, as ftok derives it from the file's identity:
// taken from the file that was opened, never from a name looked up again.
key_t keyOf(const struct stat& file, int project) {
  return static_cast<key_t>((file.st_ino & 0xffff) | ((file.st_dev & 0xff) << 16) |
                            (static_cast<unsigned>(project & 0xff) << 24));
}

// The key file: created (mode 0660, subject to the creation mask) when
// missing, in the temporary directory as it was opened and never through a
// symbolic link; used only when it is a regular file of the broker's user (the
// effective user), which is closed to others when it was open to them. The
// key is that of the file opened here; identity receives the file's. A
// refusal says what mends it when another user may have put the file there.
key_t keyOfKeyFile(const char* path, const char* leaf, struct stat* identity, struct stat* directoryIdentity,
                   RAS1_EPB* point) {
  std::string refusal;
  const int directory = ZBN_TempDirectoryDescriptor(&refusal);
  if (directory < 0 || fstat(directory, directoryIdentity) != 0) {
    if (directory >= 0) refusal = ZBN_GetLastError(0).getcValue();
    reportRefusal(point, __LINE__, "open", path, refusal.c_str());
    return -1;
  }
  if (std::strchr(leaf, '/') != nullptr) {
    reportRefusal(point, __LINE__, "open", path,
                  ZBN_Format_Message("Key file %s is not in the temporary directory: refused", path));
    return -1;
  }
  const std::string advice = ZBN_TempDirectoryAdvice(*directoryIdentity);
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  int fd = openat(directory, leaf, kFlags | O_CREAT | O_EXCL, 0660);
  if (fd < 0 && errno == EEXIST) fd = openat(directory, leaf, kFlags);
  if (fd < 0) {
    reportRepeatedFailure(point, __LINE__, "open", path, advice);
    return -1;
  }
  struct stat info {};
  key_t key = -1;
  if (fstat(fd, &info) != 0) {
    ZBN_ReportCallFailure(point, __LINE__, "fstat", "ZBN_Shared_Memory::init");
  } else if (!S_ISREG(info.st_mode)) {
    reportRefusal(point, __LINE__, "open", path,
                  ZBN_Format_Message("Key file %s is not a regular file: refused%s", path, advice.c_str()));
  } else if (info.st_uid != geteuid()) {
    reportRefusal(point, __LINE__, "open", path,
                  ZBN_Format_Message("Key file %s belongs to user %u, not to user %u: refused%s", path,
                                     static_cast<unsigned>(info.st_uid), static_cast<unsigned>(geteuid()),
                                     advice.c_str()));
  } else if ((info.st_mode & 0007) != 0 && fchmod(fd, info.st_mode & 0770) != 0) {
    ZBN_ReportCallFailure(point, __LINE__, "fchmod", "ZBN_Shared_Memory::init");
  } else {
    key = keyOf(info, 1);
    *identity = info;
    if (ZBN_TraceOn(point, ZBN_TRACE_FLOW)) ZBN_Trace(point, __LINE__, ZBN_TRACE_FLOW, "ftok = %08X %s", static_cast<unsigned>(key), path);
    // Other processes find the key file by its name: one that names another file by now is not used.
    struct stat named {};
    if (fstatat(directory, leaf, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != info.st_dev ||
        named.st_ino != info.st_ino) {
      reportRefusal(point, __LINE__, "ftok", path,
                    ZBN_Format_Message("Key file %s was replaced: refused%s", path, advice.c_str()));
      key = -1;
    }
  }
  if (close(fd) != 0) ZBN_ReportCallFailure(point, __LINE__, "close", "ZBN_Shared_Memory::init");
  return key;
}

// The record at the end of the segment that names the key file the segment
// was made for: its device, its inode and a hash of its name. A System V key
// holds only parts of the key file's identity (the low 16 bits of its inode,
// the low 8 of its device), so the key files of two brokers, or a broker's and
// one of a segment left behind, can give the same key: the record tells the
// segments apart. The areas end before it.
struct KeyFileRecord {
  char eyecatcher[8];
  int32_t marker;
  uint32_t size;
  uint64_t device;
  uint64_t inode;
  uint64_t name;  // FNV-1a of the key file's name in the temporary directory
};
static_assert(sizeof(KeyFileRecord) == 40);
constexpr const char* kKeyFileEyecatcher = "zbncshmk";

KeyFileRecord recordOf(const struct stat& keyFile, const char* leaf) {
  KeyFileRecord record{};
  std::memcpy(record.eyecatcher, kKeyFileEyecatcher, sizeof record.eyecatcher);
  record.marker = 1;
  record.size = sizeof record;
  record.device = static_cast<uint64_t>(keyFile.st_dev);
  record.inode = static_cast<uint64_t>(keyFile.st_ino);
  record.name = 14695981039346656037ull;
  for (const char* c = leaf; *c != '\0'; ++c)
    record.name = (record.name ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
  return record;
}

// Whether the segment's record is the key file's: read through an attachment
// of its own, so that the process's shared attachments are not touched. A
// segment too small for the record, or without one, was not made for it.
enum class MadeFor { ThisKeyFile, Another, Unknown };
MadeFor madeFor(int id, const shmid_ds& info, const KeyFileRecord& expected) {
  if (info.shm_segsz < static_cast<size_t>(kHeaderSize) + sizeof(KeyFileRecord)) return MadeFor::Another;
  void* block = shmat(id, nullptr, SHM_RDONLY);
  if (block == kAttachFailed) return MadeFor::Unknown;
  KeyFileRecord found;
  std::memcpy(&found, static_cast<const unsigned char*>(block) + info.shm_segsz - sizeof found, sizeof found);
  shmdt(block);
  return std::memcmp(&found, &expected, sizeof found) == 0 ? MadeFor::ThisKeyFile : MadeFor::Another;
}

// What an existing segment is to the broker's user.
enum class Found { Own, Altered, Foreign, Unknown };

// Own: made by and belonging to the broker's user, closed to others, for this
// key file. Altered: made by it, but handed to another user or opened to
// others since, who may have attached it; or made for another key file and
// left behind (attached by no process). Foreign: made by another user, or
// made for another key file and in use (another broker's whose key is the
// same). The refusal of another user's segment ends with advice, what mends
// it when others see the key file (ZBN_TempDirectoryAdvice).
Found examineSegment(int id, const char* path, const KeyFileRecord& record, const std::string& advice,
                     RAS1_EPB* point) {
  shmid_ds info{};
  if (shmctl(id, IPC_STAT, &info) != 0) {
    ZBN_ReportCallFailure(point, __LINE__, "shmctl IPC_STAT", "ZBN_Shared_Memory::init");
    return Found::Unknown;
  }
  const unsigned user = geteuid();
  if (info.shm_perm.cuid != user) {
    reportRefusal(point, __LINE__, "shmget", path,
                  ZBN_Format_Message("Segment %i of key file %s was made by user %u, not by user %u: refused%s",
                                     id, path, static_cast<unsigned>(info.shm_perm.cuid), user, advice.c_str()));
    return Found::Foreign;
  }
  if (info.shm_perm.uid != user || (info.shm_perm.mode & 0007) != 0) {
    // Each removal is its own event: reported every time, not kept as a refusal.
    ZBN_String text = ZBN_Format_Message(
        "Segment %i of key file %s belonged to user %u with mode %03o: removed and made again", id, path,
        static_cast<unsigned>(info.shm_perm.uid), static_cast<unsigned>(info.shm_perm.mode & 0777));
    ZBN_ReportCallFailure(point, __LINE__, "shmget", "ZBN_Shared_Memory::init", text.getcValue());
    return Found::Altered;
  }
  const MadeFor made = madeFor(id, info, record);
  if (made == MadeFor::Unknown) {
    ZBN_ReportCallFailure(point, __LINE__, "shmat", "ZBN_Shared_Memory::init");
    return Found::Unknown;
  }
  if (made == MadeFor::Another && info.shm_nattch == 0) {
    ZBN_String text = ZBN_Format_Message(
        "Segment %i of the key of key file %s was made for another key file and left behind: removed and made again",
        id, path);
    ZBN_ReportCallFailure(point, __LINE__, "shmget", "ZBN_Shared_Memory::init", text.getcValue());
    return Found::Altered;
  }
  if (made == MadeFor::Another) {
    reportRefusal(point, __LINE__, "shmget", path,
                  ZBN_Format_Message("Segment %i of the key of key file %s was made for another key file and is in "
                                     "use: refused",
                                     id, path));
    return Found::Foreign;
  }
  return Found::Own;
}

}  // namespace

ZBN_Shared_Memory::ZBN_Shared_Memory(const ZBN_VXSI_Resource* owner) : broker(owner) {
  ZBN_String attachName = ZBN_Format_Message("zbn_attach_%i", static_cast<int>(getpid()));
  attachMutex = new (std::nothrow) ZBN_Name_Mutex(attachName.getcValue());
  segmentName = ZBN_TempDirectory();
  segmentName += getUuid();
  segmentName += ".zbncshme";
  const char* path = segmentName.getcValue();
  segmentPath = path != nullptr ? path : "";
  const uint64_t areasBytes = 3 * static_cast<uint64_t>(ZBN_AreaSize()) + kHeaderSize;
  requestedBytes = areasBytes + sizeof(KeyFileRecord);
  setSize(static_cast<uint32_t>(areasBytes));
  setEyecatcher(kSegmentEyecatcher);
}

ZBN_Shared_Memory::~ZBN_Shared_Memory() { cleanup(); }

ZBN_String ZBN_Shared_Memory::getUuid() const { return broker != nullptr ? broker->getUuid() : ZBN_String(); }

void ZBN_Shared_Memory::init() {
  ZBN_POINT("zbncshm", "ZBN_Shared_Memory::init");
  ZBN_ENTRY();
  ZBN_TRACE(ZBN_TRACE_FLOW, "Initializing shared memory segment");
  if (status != 0) return;
  segmentMutex = new (std::nothrow) ZBN_Name_Mutex(segmentPath.c_str());
  if (segmentMutex == nullptr) {
    ZBN_TRACE(ZBN_TRACE_FLOW, "Can't create Mutex");
    ZBN_ReportAllocationFailure(&RAS1__EPB_, __LINE__, "ZBN_Shared_Memory::init");
    status = 301;
    return;
  }
  if (!segmentMutex->OK() || attachMutex == nullptr || !attachMutex->OK()) {
    ZBN_TRACE(ZBN_TRACE_FLOW, "Mutex NOT OK");
    delete segmentMutex;
    segmentMutex = nullptr;
    status = 301;
    return;
  }
  ZBN_TRACE(ZBN_TRACE_FLOW, "Mutex OK");
  // Without the segment's lock nothing is created or attached: no statistics.
  if (!take(segmentMutex)) {
    status = 301;
    return;
  }
  address = nullptr;
  const char* path = segmentPath.c_str();
  key_t key = keyOfKeyFile(path, keyFileLeaf(), &keyFile, &keyDirectory, &RAS1__EPB_);
  const KeyFileRecord record = recordOf(keyFile, keyFileLeaf());
  bool created = false;
  if (key == -1) {
    status = 301;
  } else if (requestedBytes > UINT32_MAX) {
    // The header holds the size in 32 bits: such a segment cannot be described.
    errno = EINVAL;
    reportRepeatedFailure(&RAS1__EPB_, __LINE__, "shmget", path);
    status = 301;
  } else {
    shmId = shmget(key, requestedBytes, IPC_CREAT | IPC_EXCL | 0660);
    created = shmId != -1;
    // One smaller than this process's size is examined all the same: one left
    // behind for another key file is removed; one of this key file is refused.
    bool smaller = false;
    if (shmId == -1 && errno == EEXIST) {
      shmId = shmget(key, requestedBytes, IPC_CREAT | 0660);
      if (shmId == -1 && errno == EINVAL) {
        shmId = shmget(key, 0, 0);
        smaller = shmId != -1;
        if (!smaller) errno = EINVAL;
      }
      if (shmId == -1) reportRepeatedFailure(&RAS1__EPB_, __LINE__, "shmget", path);
    }
    // An existing segment is attached only when it is the broker user's own;
    // one of that user that others may have used is replaced by a new one.
    // Only a segment made here may follow: one that another user makes in
    // between is not taken.
    Found found = created || shmId == -1
                      ? Found::Own
                      : examineSegment(shmId, path, record, ZBN_TempDirectoryAdvice(keyDirectory), &RAS1__EPB_);
    if (found == Found::Own && smaller) {
      errno = EINVAL;
      reportRepeatedFailure(&RAS1__EPB_, __LINE__, "shmget", path);
      found = Found::Foreign;
    }
    if (found == Found::Altered) {
      if (shmctl(shmId, IPC_RMID, nullptr) != 0) {
        ZBN_ReportCallFailure(&RAS1__EPB_, __LINE__, "shmgctl IPC_RMID", "ZBN_Shared_Memory::init");
        shmId = -1;
      } else {
        shmId = shmget(key, requestedBytes, IPC_CREAT | IPC_EXCL | 0660);
        created = shmId != -1;
        if (shmId == -1) ZBN_ReportCallFailure(&RAS1__EPB_, __LINE__, "shmget", "ZBN_Shared_Memory::init");
      }
    } else if (found != Found::Own) {
      shmId = -1;
    }
    if (shmId == -1) {
      ZBN_TRACE(ZBN_TRACE_FLOW, "shmget failed. ID %i Error %i", shmId, errno);
      status = 301;
    }
  }
  if (status == 0) {
    ZBN_TRACE(ZBN_TRACE_FLOW, "Shared area successfully created. ID %i", shmId);
    void* block = zbn_attach(shmId, key);
    shmid_ds info{};
    if (usableAddress(block) && shmctl(shmId, IPC_STAT, &info) == 0 &&
        info.shm_segsz >= kHeaderSize + sizeof(KeyFileRecord)) {
      ZBN_TRACE(ZBN_TRACE_FLOW, "zbn_attach adddress = 0x%llX",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(block)));
      setAddress(block);
      segmentBytes = info.shm_segsz - sizeof(KeyFileRecord);
      segmentKey = key;
      segmentMadeAt = static_cast<int64_t>(info.shm_ctime);
      forgetRefusal(path);
      if (created) {
        std::memset(address, 0, requestedBytes);
        std::memcpy(address + segmentBytes, &record, sizeof record);
        setNextPosition(getFirstPosition());
      } else {
        getHeader();
      }
    } else {
      reportRepeatedFailure(&RAS1__EPB_, __LINE__, "zbn_attach", path);
      if (usableAddress(block)) zbn_dettach(block);
      // One made here (the attach table's lock not had in time, say) is
      // attached by no process, since every attach is made under the segment's
      // lock held here: it goes, rather than stay on the host without its key
      // file's record.
      if (created && shmctl(shmId, IPC_RMID, nullptr) != 0)
        ZBN_ReportCallFailure(&RAS1__EPB_, __LINE__, "shmgctl IPC_RMID", "ZBN_Shared_Memory::init");
      shmId = -1;
      status = 301;
    }
  } else {
    shmId = -1;
  }
  segmentMutex->release();
}

int ZBN_Shared_Memory::isRemoved() {
  if (status != 0 || shmId == -1 || !usableAddress(address)) return 0;
  shmid_ds ours{};
  // Gone, marked for removal (its key is then no longer its own), or its id
  // taken by a segment made since.
  if (shmctl(shmId, IPC_STAT, &ours) != 0) return 1;
  if ((ours.shm_perm.mode & SHM_DEST) != 0) return 1;
  return static_cast<int64_t>(ours.shm_ctime) != segmentMadeAt ? 1 : 0;
}

int ZBN_Shared_Memory::isReplaced() {
  if (status != 0 || shmId == -1 || !usableAddress(address)) return kSegmentCurrent;
  bool stale = isRemoved() != 0;
  // The key file is looked up where the temporary directory's path leads now:
  // one made again gives a new key, a directory moved elsewhere another file.
  // A directory that is refused, or a missing key file, gives no new segment.
  const int directory = ZBN_TempDirectoryDescriptor();
  struct stat current {};
  struct stat named {};
  if (directory < 0 || fstat(directory, &current) != 0) return stale ? kSegmentGone : kSegmentCurrent;
  stale = stale || current.st_dev != keyDirectory.st_dev || current.st_ino != keyDirectory.st_ino;
  if (fstatat(directory, keyFileLeaf(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode))
    return stale ? kSegmentGone : kSegmentCurrent;
  // A key file made again may give the same key: its identity tells it apart.
  const key_t key = keyOf(named, 1);
  stale = stale || key != segmentKey || named.st_dev != keyFile.st_dev || named.st_ino != keyFile.st_ino;
  // The broker's segment now: the one its key names, unless that is ours or
  // is itself marked for removal.
  const int id = shmget(key, 0, 0);
  shmid_ds info{};
  const bool another = id != -1 && shmctl(id, IPC_STAT, &info) == 0 && (info.shm_perm.mode & SHM_DEST) == 0 &&
                       (id != shmId || static_cast<int64_t>(info.shm_ctime) != segmentMadeAt);
  if (another) return kSegmentReplaced;
  return stale ? kSegmentGone : kSegmentCurrent;
}

const char* ZBN_Shared_Memory::replacementText(int state) {
  if (state == kSegmentReplaced) return "Shared memory segment replaced; attaching the new one.";
  if (state == kSegmentGone) return "Shared memory segment removed or left behind; waiting for the broker's new one.";
  return "Shared memory segment current.";
}

void* ZBN_Shared_Memory::allocate(ZBN_Shared_Area* area) {
  ZBN_POINT("zbncshm", "ZBN_Shared_Memory::allocate");
  ZBN_ENTRY();
  if (status != 0 || !usableAddress(address) || segmentMutex == nullptr || area == nullptr) return nullptr;
  if (!take(segmentMutex)) return nullptr;
  void* result = nullptr;
  bool corrupt = false;
  uint64_t offset = kHeaderSize;
  // Walk the placed areas by their stored sizes, never past the segment.
  while (offset + kHeaderSize <= segmentBytes) {
    unsigned char* position = address + offset;
    if (position[0] == 0) break;
    if (std::memcmp(position, area->getEyecatcher(), 8) == 0) {
      result = position;
      break;
    }
    uint32_t step;
    std::memcpy(&step, position + 12, 4);
    if (step < kHeaderSize || step > segmentBytes - offset) {
      corrupt = true;
      break;
    }
    offset += step;
  }
  if (result == nullptr && !corrupt) {
    auto* next = static_cast<unsigned char*>(getNextPosition());
    uint64_t at = static_cast<uint64_t>(header.nextOffset);
    uint64_t areaBytes = static_cast<uint32_t>(area->getSize());
    if (header.nextOffset >= kHeaderSize && areaBytes >= kHeaderSize && at + areaBytes <= segmentBytes) {
      std::memset(next, 0, areaBytes);
      area->setAddress(next);
      area->setNextPosition(area->getFirstPosition());
      setNextPosition(next + areaBytes);
      result = next;
    }
  }
  segmentMutex->release();
  if (result == nullptr) ZBN_TRACE(ZBN_TRACE_FLOW, "No room for area %.8s", static_cast<const char*>(area->getEyecatcher()));
  return result;
}

void* ZBN_Shared_Memory::zbn_attach(int id, int key) {
  ZBN_POINT("zbncshm", "ZBN_Shared_Memory::zbn_attach");
  if (!take(attachMutex)) return kAttachFailed;
  std::unique_lock<std::mutex> table(attachTableLock);
  bool dump = ZBN_TraceOn(&RAS1__EPB_, ZBN_TRACE_DETAIL);
  if (dump) ZBN_DumpMemory(zbnshmsegments, sizeof zbnshmsegments, "zbnshmsegments table");
  void* result = nullptr;
  int i = 0;
  int detached = -1;  // the first entry whose segment is no longer attached
  int unattachedOfKey = -1;  // an entry of this key whose segment went
  for (; i < kAttachTableEntries; ++i) {
    AttachEntry& entry = zbnshmsegments[i];
    if (!entry.used) break;
    if (entry.key == key && entry.attached && entry.shmId == id) {
      ++entry.count;
      result = entry.address;
      break;
    }
    // A segment of this key that was replaced may still be attached for
    // other handles: its entry stays theirs, the new segment takes another.
    if (entry.key == key && !entry.attached && unattachedOfKey < 0) unattachedOfKey = i;
    if (!entry.attached && detached < 0) detached = i;
  }
  if (result == nullptr && unattachedOfKey >= 0) i = unattachedOfKey;
  // A segment made again after its removal has a new key file and often a new
  // key: when every entry is used, one whose segment went takes the new key, so
  // that a long-running process is not refused for good after 50 such keys.
  if (result == nullptr && i == kAttachTableEntries && detached >= 0) i = detached;
  if (result == nullptr) {
    if (i == kAttachTableEntries) {
      // Every entry holds an attachment: refused, the table is not written beyond its end.
      errno = ENOSPC;
      result = kAttachFailed;
    } else {
      AttachEntry& entry = zbnshmsegments[i];
      void* block = shmat(id, nullptr, 0);
      // A failed attach is not remembered: the next init tries again.
      entry = {true, block != kAttachFailed, key, id, block != kAttachFailed ? block : nullptr,
               block != kAttachFailed ? 1 : 0};
      ZBN_TRACE(ZBN_TRACE_FLOW, "shmat adddress = 0x%llX",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(block)));
      result = block;
    }
  }
  if (dump) ZBN_DumpMemory(zbnshmsegments, sizeof zbnshmsegments, "zbnshmsegments table");
  table.unlock();
  attachMutex->release();
  return result;
}

int ZBN_Shared_Memory::zbn_dettach(void* block) {
  ZBN_POINT("zbncshm", "ZBN_Shared_Memory::zbn_dettach");
  // The attach lock is this process's own; the table's lock alone keeps the
  // table whole. A handle that lets go is never left attached for a lock wait
  // that ran out: a long-running reader would keep every segment it dropped.
  const bool held = take(attachMutex);
  std::unique_lock<std::mutex> table(attachTableLock);
  bool dump = ZBN_TraceOn(&RAS1__EPB_, ZBN_TRACE_DETAIL);
  if (dump) ZBN_DumpMemory(zbnshmsegments, sizeof zbnshmsegments, "zbnshmsegments table");
  int result = 0;
  for (AttachEntry& entry : zbnshmsegments) {
    if (!entry.attached || entry.address != block) continue;
    if (block != nullptr && --entry.count <= 0) {
      result = shmdt(block);
      entry.attached = false;
      entry.shmId = 0;
      entry.address = nullptr;
      entry.count = 0;
    }
    break;
  }
  if (dump) ZBN_DumpMemory(zbnshmsegments, sizeof zbnshmsegments, "zbnshmsegments table");
  table.unlock();
  if (held) attachMutex->release();
  return result;
}

const char* ZBN_Shared_Memory::keyFileLeaf() {
  ZBN_String temporary = ZBN_TempDirectory();
  size_t skip = temporary.getcValue() != nullptr ? std::strlen(temporary.getcValue()) : 0;
  return segmentPath.size() >= skip ? segmentPath.c_str() + skip : "";
}

// The key file this handle used, in the temporary directory where its path
// leads now: a file that has taken its name since is left alone, and so is
// the key file of a directory the process has left.
void ZBN_Shared_Memory::removeKeyFile() {
  ZBN_POINT("zbncshm", "ZBN_Shared_Memory::cleanup");
  std::string refusal;
  const int directory = ZBN_TempDirectoryDescriptor(&refusal);
  struct stat named {};
  if (directory < 0) {
    ZBN_ReportCallFailure(&RAS1__EPB_, __LINE__, "unlink", "ZBN_Shared_Memory::cleanup", refusal.c_str());
  } else if (fstatat(directory, keyFileLeaf(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) ZBN_ReportCallFailure(&RAS1__EPB_, __LINE__, "unlink", "ZBN_Shared_Memory::cleanup");
  } else if (named.st_dev == keyFile.st_dev && named.st_ino == keyFile.st_ino &&
             unlinkat(directory, keyFileLeaf(), 0) != 0) {
    ZBN_ReportCallFailure(&RAS1__EPB_, __LINE__, "unlink", "ZBN_Shared_Memory::cleanup");
  }
}

int ZBN_Shared_Memory::take(ZBN_Name_Mutex* mutex) {
  if (ZBN_GetLock(mutex, lockWaitSeconds)) return 1;
  lockWasMissed = 1;
  return 0;
}

void ZBN_Shared_Memory::cleanup() {
  ZBN_POINT("zbncshm", "ZBN_Shared_Memory::cleanup");
  // The handle always lets go of its attachment. Without the segment's lock
  // the segment is removed only once no process has it attached (or when it
  // was replaced). Nothing attached, nothing to do under the lock (and no
  // second wait for it).
  const bool attachedHere = usableAddress(address) && attachMutex != nullptr;
  const bool held = segmentMutex != nullptr && attachedHere && take(segmentMutex);
  // A segment that its key file, as it is now, no longer leads to is found
  // by no init any more: without the lock it is marked for removal all the
  // same, and goes with its last detach; otherwise nobody would ever remove
  // it. One only changed (isRemoved) may still be the broker's: left alone.
  if (attachedHere && !held && isRemoved() == 0 && isReplaced() != kSegmentCurrent &&
      shmctl(shmId, IPC_RMID, nullptr) != 0 && errno != EINVAL && errno != EIDRM)
    ZBN_ReportCallFailure(&RAS1__EPB_, __LINE__, "shmgctl IPC_RMID", "ZBN_Shared_Memory::cleanup");
  if (attachedHere && zbn_dettach(address) != 0)
    ZBN_ReportCallFailure(&RAS1__EPB_, __LINE__, "zbn_dettach", "ZBN_Shared_Memory::cleanup");
  if (held) {
    shmid_ds info{};
    if (shmctl(shmId, IPC_STAT, &info) != 0) {
      // A segment removed while attached (replaced) went with its last detach.
      if (errno != EINVAL && errno != EIDRM)
        ZBN_ReportCallFailure(&RAS1__EPB_, __LINE__, "shmctl IPC_STAT", "ZBN_Shared_Memory::cleanup");
    } else if (info.shm_nattch == 0) {
      if (shmctl(shmId, IPC_RMID, nullptr) != 0) {
        ZBN_ReportCallFailure(&RAS1__EPB_, __LINE__, "shmgctl IPC_RMID", "ZBN_Shared_Memory::cleanup");
      } else {
        removeKeyFile();
      }
    }
    segmentMutex->release();
  } else if (attachedHere) {
    // Without the lock (another process keeps it: a stopped one, say) the
    // last process out marks the segment for removal all the same, as a
    // replaced one is, and removes its key file while that still names it:
    // otherwise both would stay on the host until a later process cleans up.
    // A process that attached meanwhile keeps it; one that holds the lock to
    // attach it finds it gone and makes a new one at its next attempt.
    shmid_ds info{};
    if (shmctl(shmId, IPC_STAT, &info) == 0 && info.shm_nattch == 0 && (info.shm_perm.mode & SHM_DEST) == 0 &&
        static_cast<int64_t>(info.shm_ctime) == segmentMadeAt) {
      if (shmctl(shmId, IPC_RMID, nullptr) == 0) {
        removeKeyFile();
      } else if (errno != EINVAL && errno != EIDRM) {
        ZBN_ReportCallFailure(&RAS1__EPB_, __LINE__, "shmgctl IPC_RMID", "ZBN_Shared_Memory::cleanup");
      }
    }
  }
  shmId = -1;
  address = nullptr;
  segmentBytes = 0;
  delete attachMutex;
  delete segmentMutex;
  attachMutex = nullptr;
  segmentMutex = nullptr;
  status = 301;
}

}  // namespace zbn
