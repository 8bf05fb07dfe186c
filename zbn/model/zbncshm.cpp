#include "zbn/model/zbncshm.h"

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "zbn/model/zbncarea.h"
#include "zbn/model/zbncglbl.h"
#include "zbn/model/zbncreg.h"
#include "zbn/model/zbncrept.h"
#include "zbn/model/zbncres.h"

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

bool usableAddress(const void* block) { return block != nullptr && block != kAttachFailed; }

// The key file: created (mode 0660, subject to the creation mask) when
// missing, never through a symbolic link, and a regular file.
bool ensureKeyFile(const char* path, RAS1_EPB* point) {
  struct stat info {};
  if (lstat(path, &info) == 0) {
    if (S_ISREG(info.st_mode)) return true;
    errno = EINVAL;
    ZBN_ReportCallFailure(point, __LINE__, "open", "ZBN_Shared_Memory::init");
    return false;
  }
  int fd = open(path, O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0660);
  if (fd < 0) {
    ZBN_ReportCallFailure(point, __LINE__, "open", "ZBN_Shared_Memory::init");
    return false;
  }
  if (close(fd) != 0) ZBN_ReportCallFailure(point, __LINE__, "close", "ZBN_Shared_Memory::init");
  return true;
}

}  // namespace

ZBN_Shared_Memory::ZBN_Shared_Memory(const ZBN_VXSI_Resource* owner) : broker(owner) {
  ZBN_String attachName = ZBN_Format_Message("zbn_attach_%i", static_cast<int>(getpid()));
  attachMutex = new (std::nothrow) ZBN_Name_Mutex(attachName.getcValue());
  segmentName = ZBN_TempDirectory();
  segmentName += getUuid();
  segmentName += ".zbncshme";
  requestedBytes = 3 * static_cast<uint64_t>(ZBN_AreaSize()) + kHeaderSize;
  setSize(static_cast<uint32_t>(requestedBytes));
  setEyecatcher(kSegmentEyecatcher);
}

ZBN_Shared_Memory::~ZBN_Shared_Memory() { cleanup(); }

ZBN_String ZBN_Shared_Memory::getUuid() const { return broker != nullptr ? broker->getUuid() : ZBN_String(); }

void ZBN_Shared_Memory::init() {
  ZBN_POINT("zbncshm", "ZBN_Shared_Memory::init");
  ZBN_ENTRY();
  ZBN_TRACE(ZBN_TRACE_FLOW, "Initializing shared memory segment");
  if (status != 0) return;
  segmentMutex = new (std::nothrow) ZBN_Name_Mutex(segmentName.getcValue());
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
  segmentMutex->get();
  address = nullptr;
  const char* path = segmentName.getcValue();
  key_t key = -1;
  if (ensureKeyFile(path, &RAS1__EPB_)) {
    key = ftok(path, 1);
    ZBN_TRACE(ZBN_TRACE_FLOW, "ftok = %08X %s", static_cast<unsigned>(key), path);
    if (key == -1) ZBN_ReportCallFailure(&RAS1__EPB_, __LINE__, "ftok", "ZBN_Shared_Memory::init");
  }
  bool created = false;
  if (key == -1) {
    status = 301;
  } else if (requestedBytes > UINT32_MAX) {
    // The header holds the size in 32 bits: such a segment cannot be described.
    errno = EINVAL;
    ZBN_ReportCallFailure(&RAS1__EPB_, __LINE__, "shmget", "ZBN_Shared_Memory::init");
    status = 301;
  } else {
    shmId = shmget(key, requestedBytes, IPC_CREAT | IPC_EXCL | 0660);
    created = shmId != -1;
    if (shmId == -1 && errno == EEXIST) {
      shmId = shmget(key, requestedBytes, IPC_CREAT | 0660);
      if (shmId == -1) ZBN_ReportCallFailure(&RAS1__EPB_, __LINE__, "shmget", "ZBN_Shared_Memory::init");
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
    if (usableAddress(block) && shmctl(shmId, IPC_STAT, &info) == 0 && info.shm_segsz >= kHeaderSize) {
      ZBN_TRACE(ZBN_TRACE_FLOW, "zbn_attach adddress = 0x%llX",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(block)));
      setAddress(block);
      segmentBytes = info.shm_segsz;
      if (created) {
        std::memset(address, 0, requestedBytes);
        setNextPosition(getFirstPosition());
      } else {
        getHeader();
      }
    } else {
      ZBN_ReportCallFailure(&RAS1__EPB_, __LINE__, "zbn_attach", "ZBN_Shared_Memory::init");
      if (usableAddress(block)) zbn_dettach(block);
      shmId = -1;
      status = 301;
    }
  } else {
    shmId = -1;
  }
  segmentMutex->release();
}

void* ZBN_Shared_Memory::allocate(ZBN_Shared_Area* area) {
  ZBN_POINT("zbncshm", "ZBN_Shared_Memory::allocate");
  ZBN_ENTRY();
  if (status != 0 || !usableAddress(address) || segmentMutex == nullptr || area == nullptr) return nullptr;
  segmentMutex->get();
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
  attachMutex->get();
  bool dump = ZBN_TraceOn(&RAS1__EPB_, ZBN_TRACE_DETAIL);
  if (dump) ZBN_DumpMemory(zbnshmsegments, sizeof zbnshmsegments, "zbnshmsegments table");
  void* result = nullptr;
  int i = 0;
  int detached = -1;  // the first entry whose segment is no longer attached
  for (; i < kAttachTableEntries; ++i) {
    AttachEntry& entry = zbnshmsegments[i];
    if (!entry.used) break;
    if (entry.key == key) {
      if (entry.attached && entry.shmId == id) {
        ++entry.count;
        result = entry.address;
      }
      break;
    }
    if (!entry.attached && detached < 0) detached = i;
  }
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
  attachMutex->release();
  return result;
}

int ZBN_Shared_Memory::zbn_dettach(void* block) {
  ZBN_POINT("zbncshm", "ZBN_Shared_Memory::zbn_dettach");
  attachMutex->get();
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
  attachMutex->release();
  return result;
}

void ZBN_Shared_Memory::cleanup() {
  ZBN_POINT("zbncshm", "ZBN_Shared_Memory::cleanup");
  if (segmentMutex != nullptr) segmentMutex->get();
  if (usableAddress(address) && attachMutex != nullptr) {
    if (zbn_dettach(address) != 0) ZBN_ReportCallFailure(&RAS1__EPB_, __LINE__, "zbn_dettach", "ZBN_Shared_Memory::cleanup");
    shmid_ds info{};
    if (shmctl(shmId, IPC_STAT, &info) != 0) {
      ZBN_ReportCallFailure(&RAS1__EPB_, __LINE__, "shmctl IPC_STAT", "ZBN_Shared_Memory::cleanup");
    } else if (info.shm_nattch == 0) {
      if (shmctl(shmId, IPC_RMID, nullptr) != 0) {
        ZBN_ReportCallFailure(&RAS1__EPB_, __LINE__, "shmgctl IPC_RMID", "ZBN_Shared_Memory::cleanup");
      } else if (unlink(segmentName.getcValue()) != 0) {
        ZBN_ReportCallFailure(&RAS1__EPB_, __LINE__, "unlink", "ZBN_Shared_Memory::cleanup");
      }
    }
  }
  if (segmentMutex != nullptr) segmentMutex->release();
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
