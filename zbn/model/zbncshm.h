// ZBN_Shared_Memory: one process's handle on a broker's System V segment. The
// key comes from a key file named after the broker's uuid; the segment holds
// a 32-byte header, three areas, found by their eyecatchers, and at its end a
// 40-byte record naming the key file it was made for (its device, inode and
// name: two key files can give the same key). A segment of the key made for
// another key file is removed and made again when no process has it attached
// (left behind), and refused while one has (another broker's). One table per
// process (50 entries) lets all handles of the process share one attachment.
// The key file and the segment are used only when they are the broker's
// user's (the process's effective user) and closed to others. The key file is
// made, used and removed in the temporary directory where its configured path
// leads at that moment (ZBN_TempDirectoryDescriptor).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "zbn/model/zbncmm.h"
#include "zbn/model/zbncmutx.h"
#include "zbn/model/zbncstr.h"

namespace zbn {

class ZBN_Shared_Area;
class ZBN_VXSI_Resource;

inline constexpr int kAttachTableEntries = 50;

class ZBN_Shared_Memory : public ZBN_Memory_Manager {
 public:
  // The handle for the resource whose uuid names the segment; nothing shared
  // is touched yet.
  explicit ZBN_Shared_Memory(const ZBN_VXSI_Resource* broker);
  virtual ~ZBN_Shared_Memory();
  ZBN_Shared_Memory(const ZBN_Shared_Memory&) = delete;
  ZBN_Shared_Memory& operator=(const ZBN_Shared_Memory&) = delete;

  // Creates or attaches the segment; OK() tells whether it is usable.
  virtual void init();
  // Detaches; the last process out removes the segment and its key file.
  void cleanup();
  // The area's block, placed when it is not there yet; null when it cannot be.
  void* allocate(ZBN_Shared_Area* area);
  ZBN_String getUuid() const;
  const char* getSegmentName() const { return segmentPath.c_str(); }
  // The segment's identifier; -1 without a segment.
  int getShmId() const { return shmId; }
  // Whether the segment attached here is still the broker's. Not when it was
  // removed (a process that found it altered made a new one, or a user removed
  // it), its key file now gives another key or is another file, its key now
  // names another segment or one made at another time, or the temporary
  // directory's path leads to another directory than the one its key file lay
  // in. A reader or
  // writer then attaches anew: kSegmentReplaced when the broker has a new
  // segment already, kSegmentGone when it has none yet (the next attach makes
  // it). kSegmentCurrent (0) while it is current or nothing is attached.
  static constexpr int kSegmentCurrent = 0, kSegmentReplaced = 1, kSegmentGone = 2;
  int isReplaced();
  // What a reader says of a state of isReplaced: that it attaches the new
  // segment, or that it waits for one.
  static const char* replacementText(int state);
  // 1 when the segment attached here was removed or is marked for removal:
  // the part of isReplaced that asks only the segment (one system call), for
  // a check at every message.
  int isRemoved();
  // The first byte behind the areas' part of the segment (the key file's record follows).
  const unsigned char* getSegmentEnd() const { return address + segmentBytes; }

  void* zbn_attach(int id, int key);
  int zbn_dettach(void* block);

  // How long the segment's and the attach table's locks are waited for (a
  // message's wait unless set), and whether one of them was not had in time.
  void setLockWait(double seconds) { lockWaitSeconds = seconds; }
  int lockMissed() const { return lockWasMissed; }

 private:
  ZBN_Name_Mutex* segmentMutex = nullptr;
  const ZBN_VXSI_Resource* broker;
  ZBN_String segmentName;
  // Its 8-bit text, made once: the threads of a node that ask at once whether
  // the segment was replaced never share the string's conversion buffer.
  std::string segmentPath;
  int32_t shmId = -1;
  ZBN_Name_Mutex* attachMutex = nullptr;
  uint64_t requestedBytes = 0;  // 3 x area size + 32 + the key file's record, in 64 bits
  uint64_t segmentBytes = 0;    // the real size (IPC_STAT) less the key file's record
  struct stat keyFile {};       // the identity of the key file whose key was used
  struct stat keyDirectory {};  // and of the temporary directory it lay in
  int32_t segmentKey = -1;      // the key the segment was attached with
  int64_t segmentMadeAt = 0;    // its creation time (IPC_STAT) when attached

  // The key file's name in the temporary directory.
  const char* keyFileLeaf();
  void removeKeyFile();
  double lockWaitSeconds = kLockWaitSeconds;
  int lockWasMissed = 0;
  // Takes the lock within lockWaitSeconds; notes a wait that ran out.
  int take(ZBN_Name_Mutex* mutex);
};

}  // namespace zbn
