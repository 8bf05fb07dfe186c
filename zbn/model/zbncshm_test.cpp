#include "zbn/model/zbncshm.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "zbn/model/testing/model_root.h"
#include "zbn/model/zbncarea.h"
#include "zbn/model/zbncbyte.h"
#include "zbn/model/zbncevnt.h"
#include "zbn/model/zbncmutx.h"
#include "zbn/model/testing/lock_holder.h"
#include "zbn/model/testing/other_process_lock.h"
#include "zbn/model/zbncres.h"
#include "zbn/model/zbncstir.h"

namespace zbn {
namespace {

using testing::ModelRoot;

constexpr uint32_t kArea = 4096;

// The event-template area's eyecatcher, to place a second area.
class SecondArea : public ZBN_Shared_Area {
 public:
  explicit SecondArea(const ZBN_String& uuid) : ZBN_Shared_Area(uuid + ".zbncetar") { setAreaEyecatcher("zbncetar"); }
  int getType() override { return 3; }
};

class Segment : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = &ModelRoot::get();
    root_->setConfiguration("ZBNMemorySize 4096\n");
    std::string name = std::string("UUID-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    uuid_ = name.c_str();
    ZBN_String label("BRK");
    ZBN_Resource_ID id(&uuid_, &label);
    broker_ = new ZBN_VXSI_Resource(ZBN_RT_BROKER, &id);
  }
  void TearDown() override {
    delete broker_;
    root_->removeSegments();
    root_->setConfiguration("");
  }
  std::string keyFile() const { return root_->tempDirectory() + ZBN_String(uuid_).getcValue() + ".zbncshme"; }
  bool segmentExists() const {
    key_t key = ftok(keyFile().c_str(), 1);
    return key != -1 && shmget(key, 0, 0) != -1;
  }
  static ZBN_MemoryHeader headerAt(const void* block) {
    ZBN_MemoryHeader header;
    std::memcpy(&header, block, sizeof header);
    return header;
  }
  // Lets go of the handle while another process keeps the lock of the file.
  static void cleanupWhileHeld(ZBN_Shared_Memory& handle, const std::string& lockFile) {
    handle.setLockWait(0.05);
    testing::LockHolder holder(lockFile);
    ASSERT_TRUE(holder.held());
    handle.cleanup();
    EXPECT_EQ(handle.lockMissed(), 1);
  }
  static int offsetIn(const ZBN_Shared_Memory& segment, const void* p) {
    return static_cast<int>(static_cast<const unsigned char*>(p) - static_cast<const unsigned char*>(segment.getAddress()));
  }

  ModelRoot* root_ = nullptr;
  ZBN_String uuid_;
  ZBN_VXSI_Resource* broker_ = nullptr;
};

TEST_F(Segment, FirstProcessCreatesTheKeyFileAndTheSegmentAndTheLastRemovesThem) {
  ZBN_Shared_Memory segment(broker_);
  segment.init();
  ASSERT_TRUE(segment.OK());
  EXPECT_EQ(access(keyFile().c_str(), F_OK), 0);
  ZBN_MemoryHeader header = headerAt(segment.getAddress());
  EXPECT_EQ(std::memcmp(header.eyecatcher, "zbncshme", 8), 0);
  EXPECT_EQ(header.marker, 1);
  EXPECT_EQ(header.size, 3 * kArea + 32);
  EXPECT_EQ(header.nextOffset, 32);
  EXPECT_EQ(header.lastOffset, 32);
  EXPECT_STREQ(segment.getSegmentName(), keyFile().c_str());
  segment.cleanup();
  EXPECT_FALSE(segment.OK());
  EXPECT_FALSE(segmentExists());
  EXPECT_NE(access(keyFile().c_str(), F_OK), 0) << "the key file goes with the segment";
  EXPECT_NE(access(ZBN_LockFileName(keyFile().c_str()).getcValue(), F_OK), 0) << "no process has the lock files";
  std::string attachLock = ZBN_LockFileName(("zbn_attach_" + std::to_string(getpid())).c_str()).getcValue();
  EXPECT_NE(access(attachLock.c_str(), F_OK), 0);
}

TEST_F(Segment, SecondProcessAttachesAndFindsTheAreaByEyecatcher) {
  ZBN_Shared_Memory segment(broker_);
  segment.init();
  ASSERT_TRUE(segment.OK());
  ZBN_Stats_Area stats(uuid_);
  stats.init(&segment);
  ASSERT_TRUE(stats.OK());
  EXPECT_EQ(offsetIn(segment, stats.getAddress()), 32);
  EXPECT_EQ(headerAt(segment.getAddress()).nextOffset, static_cast<int>(32 + kArea));
  ZBN_STIR record(1);
  ASSERT_EQ(stats.put(&record).getCode(), 0);
  int status = testing::runInChild([&] {
    ZBN_Shared_Memory mine(broker_);
    mine.init();
    if (!mine.OK()) return 1;
    if (headerAt(mine.getAddress()).nextOffset != static_cast<int>(32 + kArea)) return 2;
    SecondArea second(uuid_);
    second.init(&mine);
    ZBN_Stats_Area found(uuid_);
    found.init(&mine);
    if (!found.OK() || !second.OK()) return 3;
    if (offsetIn(mine, found.getAddress()) != 32) return 4;
    if (offsetIn(mine, second.getAddress()) != static_cast<int>(32 + kArea)) return 5;
    ZBN_Ordered_Record_Set records;
    if (found.read(&records).getCode() != 0 || records.entries() != 1) return 6;
    records.clearAndDestroy();
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(headerAt(segment.getAddress()).nextOffset, static_cast<int>(32 + 2 * kArea)) << "the child placed one";
  segment.cleanup();
  EXPECT_FALSE(segmentExists()) << "the child had left";
}

TEST_F(Segment, TwoHandlesInOneProcessShareOneAttachment) {
  ZBN_Shared_Memory first(broker_);
  ZBN_Shared_Memory second(broker_);
  first.init();
  second.init();
  ASSERT_TRUE(first.OK() && second.OK());
  EXPECT_EQ(first.getAddress(), second.getAddress());
  int id = first.getShmId();
  first.cleanup();
  shmid_ds info{};
  ASSERT_EQ(shmctl(id, IPC_STAT, &info), 0);
  EXPECT_EQ(info.shm_nattch, 1u);
  EXPECT_EQ(headerAt(second.getAddress()).marker, 1) << "still mapped";
  second.cleanup();
  EXPECT_FALSE(segmentExists());
}

// A lock that another process keeps past the wait leaves the segment as it is
// (not removed), yet the handle that lets go is detached all the same: a
// reader that drops its views must not keep the segments alive.
// A handle lets go of its attachment when a lock is not had in time, and the
// last process out removes the segment and its key file all the same: without
// the segment's lock (another process keeps it: a stopped one, say) it marks
// the segment for removal, as a replaced one is, rather than leave both on the
// host until a later process cleans up.
TEST_F(Segment, AHandleLetsGoOfItsAttachmentWhenALockIsNotHadInTime) {
  const struct {
    const char* lock;
    std::string lockFile;
  } cases[] = {
      {"the segment's lock", ZBN_LockFileName(keyFile().c_str()).getcValue()},
      {"the attach table's lock", ZBN_LockFileName(("zbn_attach_" + std::to_string(getpid())).c_str()).getcValue()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lock);
    ZBN_Shared_Memory reader(broker_);
    reader.init();
    ASSERT_TRUE(reader.OK());
    const int id = reader.getShmId();
    cleanupWhileHeld(reader, c.lockFile);
    shmid_ds info{};
    const bool left = shmctl(id, IPC_STAT, &info) == 0;
    EXPECT_FALSE(left) << "the last process out leaves the segment behind";
    if (left) shmctl(id, IPC_RMID, nullptr);
    EXPECT_NE(access(keyFile().c_str(), F_OK), 0) << "the key file goes with the segment";
    unlink(keyFile().c_str());
  }
}

// One that lets go without the segment's lock while another attachment of
// the segment remains (another process, or another handle of this one) is
// not the last out: the segment and its key file stay for the others.
TEST_F(Segment, ASegmentLetGoWithoutItsLockStaysWhileAnotherHasItAttached) {
  for (const bool sameProcess : {true, false}) {
    SCOPED_TRACE(sameProcess ? "another handle of this process" : "another attachment");
    ZBN_Shared_Memory reader(broker_);
    reader.init();
    ASSERT_TRUE(reader.OK());
    const int id = reader.getShmId();
    ZBN_Shared_Memory other(broker_);
    void* raw = nullptr;
    if (sameProcess) {
      other.init();
      ASSERT_TRUE(other.OK());
    } else {
      raw = shmat(id, nullptr, SHM_RDONLY);
      ASSERT_NE(raw, reinterpret_cast<void*>(-1));
    }
    cleanupWhileHeld(reader, ZBN_LockFileName(keyFile().c_str()).getcValue());
    shmid_ds info{};
    ASSERT_EQ(shmctl(id, IPC_STAT, &info), 0) << "removed under another attachment";
    EXPECT_EQ(info.shm_perm.mode & SHM_DEST, 0) << "marked for removal under another attachment";
    EXPECT_EQ(access(keyFile().c_str(), F_OK), 0) << "the key file stays with the segment";
    if (sameProcess) {
      other.cleanup();
    } else {
      shmdt(raw);
      ZBN_Shared_Memory last(broker_);
      last.init();
      ASSERT_TRUE(last.OK());
      last.cleanup();
    }
    EXPECT_FALSE(segmentExists()) << "the last one out removes it";
  }
}

// A segment that is no longer the broker's (made again under a new key file)
// is found by no init any more: a reader that lets go of it without the
// segment's lock marks it for removal, else it would stay on the host for good.
TEST_F(Segment, AReplacedSegmentLetGoWithoutItsLockGoesWithItsLastDetach) {
  ZBN_Shared_Memory reader(broker_);
  reader.init();
  ASSERT_TRUE(reader.OK());
  const int old = reader.getShmId();
  const std::string held = keyFile() + ".held";  // keeps the old key file's inode, so the new one has another key
  ASSERT_EQ(link(keyFile().c_str(), held.c_str()), 0);
  ASSERT_EQ(unlink(keyFile().c_str()), 0);
  ZBN_Shared_Memory broker(broker_);
  broker.init();
  ASSERT_TRUE(broker.OK());
  ASSERT_NE(broker.getShmId(), old);
  ASSERT_EQ(reader.isReplaced(), ZBN_Shared_Memory::kSegmentReplaced);
  cleanupWhileHeld(reader, ZBN_LockFileName(keyFile().c_str()).getcValue());
  shmid_ds info{};
  const bool left = shmctl(old, IPC_STAT, &info) == 0;
  EXPECT_FALSE(left) << "the old segment stays with no attachment";
  if (left) shmctl(old, IPC_RMID, nullptr);
  EXPECT_EQ(broker.isReplaced(), ZBN_Shared_Memory::kSegmentCurrent) << "the broker's segment is left alone";
  unlink(held.c_str());
  broker.cleanup();
  EXPECT_FALSE(segmentExists());
}

// A segment made by an init that then does not have the attach table's lock
// in time is removed again: attached by no one and without its key file's
// record, it would stay on the host, and the next init would take it for one
// left behind by another key file.
TEST_F(Segment, ASegmentMadeButNotAttachedForALockNotHadInTimeGoesAgain) {
  const std::string attachLock = ZBN_LockFileName(("zbn_attach_" + std::to_string(getpid())).c_str()).getcValue();
  RAS1_Configure("*:0x80");
  agf::TraceCapture trace;
  ZBN_Shared_Memory maker(broker_);
  maker.setLockWait(0.05);
  {
    testing::LockHolder holder(attachLock);
    ASSERT_TRUE(holder.held());
    maker.init();
    EXPECT_FALSE(maker.OK());
    EXPECT_EQ(maker.lockMissed(), 1);
    EXPECT_FALSE(segmentExists()) << "the segment made by this init stays behind";
  }
  ZBN_Shared_Memory next(broker_);
  next.init();
  ASSERT_TRUE(next.OK());
  EXPECT_FALSE(trace.contains("left behind")) << trace.text();
  next.cleanup();
  EXPECT_FALSE(segmentExists());
}

TEST_F(Segment, ALargerAreaSizeThanTheCreatorsIsRefused) {
  ZBN_Shared_Memory creator(broker_);
  creator.init();
  ASSERT_TRUE(creator.OK());
  root_->setConfiguration("ZBNMemorySize 8192\n");
  RAS1_Configure("*:0x80");
  agf::TraceCapture trace;
  ZBN_Shared_Memory larger(broker_);
  larger.init();
  EXPECT_FALSE(larger.OK());
  // Met again at every try (each cycle of the agent): reported once.
  ZBN_Shared_Memory again(broker_);
  again.init();
  EXPECT_FALSE(again.OK());
  size_t reports = 0;
  for (const auto& record : trace.records()) reports += record.text.rfind("Function shmget failed.", 0) == 0;
  EXPECT_EQ(reports, 1u) << trace.text();
}

TEST_F(Segment, ASizeBeyondTheHeaderIsRefusedBeforeItCouldWrap) {
  root_->setConfiguration("ZBNMemorySize 2147483647\n");
  agf::TraceCapture trace;
  ZBN_Shared_Memory huge(broker_);
  huge.init();
  EXPECT_FALSE(huge.OK());
  EXPECT_TRUE(trace.contains("Function shmget failed.")) << trace.text();
  EXPECT_FALSE(segmentExists());
}

// Private segments that go with the test, also when an assertion ends it early.
class PrivateSegments {
 public:
  explicit PrivateSegments(int count) {
    for (int i = 0; i < count; ++i) {
      int id = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
      if (id != -1) ids.push_back(id);
    }
  }
  ~PrivateSegments() {
    for (int id : ids) shmctl(id, IPC_RMID, nullptr);
  }
  std::vector<int> ids;
};

TEST_F(Segment, AttachTableReattachesAndRefusesThe51st) {
  ZBN_Shared_Memory handle(broker_);
  PrivateSegments segments(kAttachTableEntries + 1);
  const std::vector<int>& ids = segments.ids;
  ASSERT_EQ(ids.size(), static_cast<size_t>(kAttachTableEntries + 1));
  void* first = handle.zbn_attach(ids[0], 1000);
  ASSERT_NE(first, reinterpret_cast<void*>(-1));
  EXPECT_EQ(handle.zbn_dettach(first), 0);
  void* again = handle.zbn_attach(ids[0], 1000);
  ASSERT_NE(again, reinterpret_cast<void*>(-1)) << "attached again after the full detach";
  ASSERT_NE(again, nullptr);
  static_cast<unsigned char*>(again)[0] = 1;
  std::vector<void*> attached{again};
  for (int i = 1; i < kAttachTableEntries; ++i) attached.push_back(handle.zbn_attach(ids[i], 1000 + i));
  EXPECT_EQ(handle.zbn_attach(ids[kAttachTableEntries], 9999), reinterpret_cast<void*>(-1)) << "no 51st entry";
  for (void* block : attached) EXPECT_EQ(handle.zbn_dettach(block), 0);
  void* late = handle.zbn_attach(ids[kAttachTableEntries], 9999);
  ASSERT_NE(late, reinterpret_cast<void*>(-1)) << "an entry whose segment went takes the 51st key";
  EXPECT_EQ(handle.zbn_dettach(late), 0);
}

// Who made and may use a broker's key file and segment. Another user is uid
// 65534; its segments are made by a child that runs as that user.
constexpr uid_t kOtherUser = 65534;

struct Foreign {
  const char* name;
  bool otherOwnsKeyFile;     // the key file is chowned to the other user
  mode_t keyFileMode;
  int segmentMaker;          // 0 none, 1 the broker's user, 2 the other user, 3 the broker (a process that ended)
  mode_t segmentMode;        // as made
  int segmentOwnerSet;       // -1 left, else IPC_SET to this uid (mode 0660)
  bool accepted;
  bool sameSegment;          // the segment found is attached, not a new one
  const char* report;        // in the trace, once over two inits
};

const Foreign kForeign[] = {
    {"own key file and segment", false, 0660, 3, 0660, -1, true, true, nullptr},
    {"own key file open to others", false, 0666, 0, 0, -1, true, false, nullptr},
    {"key file of another user", true, 0660, 0, 0, -1, false, false, "belongs to user 65534"},
    {"segment made by another user", false, 0660, 2, 0666, -1, false, false, "was made by user 65534"},
    {"segment made by another user, handed over", false, 0660, 2, 0600, 0, false, false, "was made by user 65534"},
    {"own segment handed to another user", false, 0660, 1, 0660, 65534, true, false, "removed and made again"},
    {"own segment open to others", false, 0660, 1, 0666, -1, true, false, "removed and made again"},
};

TEST_F(Segment, OnlyAKeyFileAndSegmentOfTheBrokersUserClosedToOthersAreUsed) {
  ASSERT_EQ(geteuid(), 0u) << "the other user's files and segments are made as root";
  const uint32_t bytes = 3 * kArea + 32;
  for (const Foreign& c : kForeign) {
    SCOPED_TRACE(c.name);
    PrivateSegments made(0);  // every segment seen here goes, also when an assertion ends the case
    std::string path = keyFile();
    int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchmod(fd, c.keyFileMode), 0);
    if (c.otherOwnsKeyFile) {
      ASSERT_EQ(fchown(fd, kOtherUser, kOtherUser), 0);
    }
    close(fd);
    key_t key = ftok(path.c_str(), 1);
    ASSERT_NE(key, -1);
    int before = -1;
    if (c.segmentMaker == 1) {
      before = shmget(key, bytes, IPC_CREAT | IPC_EXCL | c.segmentMode);
    } else if (c.segmentMaker == 3) {
      // Made by a process of the broker that ended without removing it.
      ASSERT_EQ(testing::runInChild([&] {
                  auto* maker = new ZBN_Shared_Memory(broker_);
                  maker->init();
                  return maker->OK() ? 0 : 1;
                }),
                0);
      before = shmget(key, 0, 0);
    } else if (c.segmentMaker == 2) {
      int status = testing::runInChild([&] {
        if (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) return 1;
        return shmget(key, bytes, IPC_CREAT | IPC_EXCL | c.segmentMode) == -1 ? 2 : 0;
      });
      before = shmget(key, 0, 0);
      ASSERT_EQ(status, 0);
    }
    if (before != -1) made.ids.push_back(before);
    ASSERT_EQ(before != -1, c.segmentMaker != 0);
    if (c.segmentOwnerSet >= 0) {
      shmid_ds set{};
      ASSERT_EQ(shmctl(before, IPC_STAT, &set), 0);
      set.shm_perm.uid = static_cast<uid_t>(c.segmentOwnerSet);
      set.shm_perm.mode = 0660;
      ASSERT_EQ(shmctl(before, IPC_SET, &set), 0);
    }
    RAS1_Configure("*:0x80");
    agf::TraceCapture trace;
    ZBN_Shared_Memory first(broker_);
    first.init();
    if (first.getShmId() != -1) made.ids.push_back(first.getShmId());
    ZBN_Shared_Memory second(broker_);
    second.init();
    EXPECT_EQ(first.OK() != 0, c.accepted);
    EXPECT_EQ(second.OK() != 0, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(first.getShmId() == before, c.sameSegment);
      shmid_ds info{};
      ASSERT_EQ(shmctl(first.getShmId(), IPC_STAT, &info), 0);
      EXPECT_EQ(info.shm_perm.uid, 0u);
      EXPECT_EQ(info.shm_perm.cuid, 0u);
      EXPECT_EQ(info.shm_perm.mode & 0777, 0660u);
      struct stat keyInfo {};
      ASSERT_EQ(stat(path.c_str(), &keyInfo), 0);
      EXPECT_EQ(keyInfo.st_mode & 0007, 0u) << "the key file is closed to others";
      if (!c.sameSegment && before != -1) {
        EXPECT_NE(shmctl(before, IPC_STAT, &info), 0) << "the old one is removed";
      }
    } else {
      EXPECT_EQ(first.getShmId(), -1);
      shmid_ds info{};
      if (before != -1) {
        ASSERT_EQ(shmctl(before, IPC_STAT, &info), 0) << "another user's segment is left alone";
        EXPECT_EQ(info.shm_nattch, 0u) << "and never attached";
      } else {
        EXPECT_FALSE(segmentExists());
      }
    }
    if (c.report != nullptr) {
      size_t seen = 0;
      for (const auto& r : trace.records()) seen += r.text.find(c.report) != std::string::npos;
      EXPECT_EQ(seen, 1u) << trace.text();
    }
    first.cleanup();
    second.cleanup();
    root_->removeSegments();
  }
}

// Keys hold only parts of a key file's identity: another key file can give the
// same key. A segment of the key made for another key file (here one that
// names none, as one of an older layout) is removed and made again when no
// process has it attached, and refused, logged once and left alone while one
// has; the broker's own is then made by a later init once it is gone.
TEST_F(Segment, ASegmentOfTheKeyMadeForAnotherKeyFileIsNeverTaken) {
  struct Case {
    const char* name;
    uint32_t bytes;   // as made
    bool inUse;       // attached by another process
    const char* report;
  };
  const Case cases[] = {
      {"left behind", 3 * kArea + 32 + 40, false,
       "was made for another key file and left behind: removed and made again"},
      {"left behind, smaller", 3 * kArea + 32, false, "was made for another key file and left behind"},
      {"in use", 3 * kArea + 32 + 40, true, "was made for another key file and is in use: refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrivateSegments made(0);
    ModelRoot::writeFile(keyFile(), "");
    const key_t key = ftok(keyFile().c_str(), 1);
    ASSERT_NE(key, -1);
    const int other = shmget(key, c.bytes, IPC_CREAT | IPC_EXCL | 0660);
    ASSERT_NE(other, -1);
    made.ids.push_back(other);
    void* attached = c.inUse ? shmat(other, nullptr, 0) : nullptr;
    if (c.inUse) {
      ASSERT_NE(attached, reinterpret_cast<void*>(-1));
      std::memset(attached, 0x5a, c.bytes);  // another broker's data
    }
    RAS1_Configure("*:0x80");
    agf::TraceCapture trace;
    for (int round = 0; round < 2; ++round) {
      ZBN_Shared_Memory segment(broker_);
      segment.init();
      if (segment.getShmId() != -1) made.ids.push_back(segment.getShmId());
      EXPECT_EQ(segment.OK() != 0, !c.inUse) << "round " << round;
      EXPECT_NE(segment.getShmId(), other) << "round " << round;
      if (segment.OK()) {
        ZBN_Stats_Area stats(uuid_);
        stats.init(&segment);
        EXPECT_TRUE(stats.OK());
        EXPECT_TRUE(stats.isEmpty()) << "a new segment, none of the other's data";
      }
      segment.cleanup();
    }
    size_t seen = 0;
    for (const auto& r : trace.records()) seen += r.text.find(c.report) != std::string::npos;
    EXPECT_EQ(seen, 1u) << trace.text();
    shmid_ds info{};
    if (c.inUse) {
      ASSERT_EQ(shmctl(other, IPC_STAT, &info), 0) << "another broker's segment is left alone";
      EXPECT_EQ(info.shm_nattch, 1u) << "and attached only by its own";
      EXPECT_EQ(static_cast<unsigned char*>(attached)[c.bytes - 1], 0x5a);
      ASSERT_EQ(shmdt(attached), 0);
    } else {
      EXPECT_NE(shmctl(other, IPC_STAT, &info), 0) << "the one left behind is removed";
    }
    root_->removeSegments();
    unlink(keyFile().c_str());
  }
}

// A segment removed and made again gets a new key file; when its inode is not
// the old one's, the key is new too, and the process attaches each time.
TEST_F(Segment, ASegmentMadeAgainUnderNewKeysIsAttachedEachTime) {
  std::vector<std::string> held;
  for (int round = 0; round < 2 * kAttachTableEntries; ++round) {
    ZBN_Shared_Memory segment(broker_);
    segment.init();
    ASSERT_TRUE(segment.OK()) << "round " << round;
    // A second name keeps the key file's inode in use, so the next key file gets another.
    held.push_back(keyFile() + ".held" + std::to_string(round));
    ASSERT_EQ(link(keyFile().c_str(), held.back().c_str()), 0);
    segment.cleanup();
    ASSERT_FALSE(segmentExists()) << "round " << round;
  }
  for (const std::string& name : held) unlink(name.c_str());
}

// Where another user may rename the temporary directory (its parent
// world-writable without the sticky bit) and put a link to a directory of
// theirs in its place, the path now leads to that user's directory: it is
// refused and said so, and nothing is made or removed behind the link.
TEST_F(Segment, ATemporaryDirectoryExchangedWithALinkToAnotherUsersDirectoryIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "the other user's directory is made as root";
  {
    ZBN_Shared_Memory before(broker_);
    before.init();
    ASSERT_TRUE(before.OK());
  }
  std::string opened = root_->tempDirectory();
  opened.pop_back();
  const std::string foreign = opened + ".foreign";
  const std::string link = opened + ".link";
  ASSERT_EQ(mkdir(foreign.c_str(), 0777), 0);
  ASSERT_EQ(chown(foreign.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(symlink(foreign.c_str(), link.c_str()), 0);
  ASSERT_EQ(renameat2(AT_FDCWD, opened.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE), 0);
  // From here on the temporary directory's name is the link, and ".link" the opened directory.
  struct Restore {
    std::string opened, link, foreign;
    ~Restore() {
      renameat2(AT_FDCWD, opened.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
      unlink(link.c_str());
      std::filesystem::remove_all(foreign);
    }
  } restore{opened, link, foreign};
  const std::string leaf = std::string("/") + ZBN_String(uuid_).getcValue() + ".zbncshme";
  // A file of the same name behind the link, which must stay.
  ModelRoot::writeFile(foreign + leaf, "");
  RAS1_Configure("*:0x80");
  agf::TraceCapture trace;
  for (int attempt = 0; attempt < 2; ++attempt) {
    ZBN_Shared_Memory segment(broker_);
    segment.init();
    EXPECT_FALSE(segment.OK());
    segment.cleanup();
  }
  size_t refusals = 0;
  for (const auto& record : trace.records())
    refusals += record.text.find("belongs to user 65534, not to user 0 or root: refused") != std::string::npos;
  EXPECT_EQ(refusals, 1u) << "said once while it lasts\n" << trace.text();
  struct stat info {};
  EXPECT_EQ(lstat((foreign + leaf).c_str(), &info), 0) << "the other user's file stays";
  EXPECT_NE(lstat((foreign + "/zbnmutx.0").c_str(), &info), 0) << "no lock directory behind the link";
  EXPECT_NE(lstat((link + leaf).c_str(), &info), 0) << "nothing made in the directory that was left";
}

// Another local user who puts the lock directory or the key file of the
// broker's name into a temporary directory open to everyone (the default
// "/tmp/") keeps the broker from its statistics: the refusal stays, and says
// which setting mends it. In a directory closed to others only root puts
// such files, and the refusal says nothing more; a temporary directory of
// another user is mended by the same setting.
TEST_F(Segment, ARefusalOfWhatAnotherUserPutThereSaysWhichSettingMendsIt) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const std::string temporary = root_->tempDirectory();
  const std::string lockDirectory = temporary + "zbnmutx.0";
  const std::string setting =
      "; set ZBNTempDirectory in " + root_->configurationFile() + " to a directory that only user 0 can write";
  struct stat original {};
  ASSERT_EQ(stat(temporary.c_str(), &original), 0);
  {
    ZBN_Shared_Memory made(broker_);  // the lock directory exists
    made.init();
    ASSERT_TRUE(made.OK());
  }
  struct Case {
    const char* name;
    mode_t temporaryMode;
    const char* planted;  // the path given to the other user
    std::string report;   // without the setting
    bool advised;
  } cases[] = {
      {"lock directory, temporary directory open to all", 01777, lockDirectory.c_str(),
       "Function OpenMutex failed. Lock directory " + lockDirectory + " belongs to user 65534, not to user 0: refused",
       true},
      {"key file, temporary directory open to all", 01777, nullptr,
       "Function open failed. Key file " + keyFile() + " belongs to user 65534, not to user 0: refused", true},
      {"lock directory, temporary directory closed to others", 0700, lockDirectory.c_str(),
       "Function OpenMutex failed. Lock directory " + lockDirectory + " belongs to user 65534, not to user 0: refused",
       false},
      {"key file, temporary directory closed to others", 0700, nullptr,
       "Function open failed. Key file " + keyFile() + " belongs to user 65534, not to user 0: refused", false},
      {"temporary directory of another user", 0700, temporary.c_str(),
       "Function OpenMutex failed. Temporary directory " + temporary +
           " belongs to user 65534, not to user 0 or root: refused",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string planted = c.planted != nullptr ? c.planted : keyFile();
    if (c.planted == nullptr) ModelRoot::writeFile(planted, "");
    {
      struct Restore {
        std::string temporary, planted;
        mode_t mode;
        bool remove;
        ~Restore() {
          chmod(temporary.c_str(), mode);
          if (remove) {
            unlink(planted.c_str());
          } else {
            chown(planted.c_str(), 0, 0);
          }
        }
      } restore{temporary, planted, original.st_mode & 07777, c.planted == nullptr};
      ASSERT_EQ(chmod(temporary.c_str(), c.temporaryMode), 0);
      ASSERT_EQ(chown(planted.c_str(), kOtherUser, kOtherUser), 0);
      RAS1_Configure("*:0x80");
      agf::TraceCapture trace;
      for (int attempt = 0; attempt < 2; ++attempt) {
        ZBN_Shared_Memory segment(broker_);
        segment.init();
        EXPECT_FALSE(segment.OK()) << "no statistics";
        segment.cleanup();
      }
      const std::string expected = c.report + (c.advised ? setting : "") + ".";
      size_t reports = 0;
      for (const auto& record : trace.records()) reports += record.text == expected;
      EXPECT_EQ(reports, 1u) << expected << "\n" << trace.text();
    }
    // Used again once mended: a refusal met later is reported again.
    ZBN_Shared_Memory usable(broker_);
    usable.init();
    EXPECT_TRUE(usable.OK()) << "usable again once mended";
    usable.cleanup();
  }
}

// The temporary directory is renamed and made again, or a link in its path
// is pointed elsewhere, while processes use it: a reader attached to the
// segment whose key file lay in the old directory learns that it is no longer
// the broker's (gone until a process makes one in the new directory, then
// replaced), a new handle makes or attaches the segment in the new directory,
// and a lock made after the change meets the other processes' in the new
// directory, even while an older lock of its name is still held in the old.
TEST_F(Segment, ReadersAndLocksFollowTheTemporaryDirectoryWhereItsPathLeadsNow) {
  std::string configured = root_->tempDirectory();
  configured.pop_back();
  struct Case {
    const char* name;
    bool link;  // the path's last directory is a link, pointed at a new directory
  } cases[] = {{"renamed and made again", false}, {"a link pointed elsewhere", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string original = configured + ".original";
    const std::string replacement = configured + ".new";
    // Puts the original directory back under the configured name, whatever happened.
    struct Restore {
      std::string configured, original, replacement;
      ~Restore() {
        std::error_code ignored;
        std::filesystem::remove(configured, ignored);  // a link, or the new directory once emptied
        std::filesystem::remove_all(configured, ignored);
        std::filesystem::rename(original, configured, ignored);
        std::filesystem::remove_all(replacement, ignored);
      }
    } restore{configured, original, replacement};
    if (c.link) {
      ASSERT_EQ(rename(configured.c_str(), original.c_str()), 0);
      ASSERT_EQ(symlink(original.c_str(), configured.c_str()), 0);
    }
    ZBN_Name_Mutex older("follow-lock");
    ASSERT_TRUE(older.OK());
    ZBN_Shared_Memory reader(broker_);
    reader.init();
    ASSERT_TRUE(reader.OK());
    const int old = reader.getShmId();
    EXPECT_EQ(reader.isReplaced(), ZBN_Shared_Memory::kSegmentCurrent);
    RAS1_Configure("*:0x80");
    agf::TraceCapture trace;
    if (c.link) {
      ASSERT_EQ(mkdir(replacement.c_str(), 0700), 0);
      const std::string repointed = configured + ".repointed";
      ASSERT_EQ(symlink(replacement.c_str(), repointed.c_str()), 0);
      ASSERT_EQ(rename(repointed.c_str(), configured.c_str()), 0);
    } else {
      ASSERT_EQ(rename(configured.c_str(), original.c_str()), 0);
      ASSERT_EQ(mkdir(configured.c_str(), 0700), 0);
      ASSERT_EQ(chmod(configured.c_str(), 01777), 0);
    }
    EXPECT_EQ(reader.isReplaced(), ZBN_Shared_Memory::kSegmentGone) << "no segment in the new directory yet";
    ZBN_Shared_Memory writer(broker_);
    writer.init();
    ASSERT_TRUE(writer.OK());
    EXPECT_NE(writer.getShmId(), old);
    EXPECT_EQ(reader.isReplaced(), ZBN_Shared_Memory::kSegmentReplaced);
    EXPECT_EQ(writer.isReplaced(), ZBN_Shared_Memory::kSegmentCurrent);
    size_t followed = 0;
    for (const auto& record : trace.records())
      followed += record.text.find("names another directory now: following it") != std::string::npos;
    EXPECT_EQ(followed, 1u) << trace.text();
    // The lock file of a lock made now lies in the new directory, and another
    // process holding that lock there keeps this one out.
    ZBN_Name_Mutex newer("follow-lock");
    ASSERT_TRUE(newer.OK());
    struct stat inNew {};
    EXPECT_EQ(stat(ZBN_LockFileName("follow-lock").getcValue(), &inNew), 0);
    EXPECT_FALSE(testing::hadWhileAnotherProcessHolds(newer, "follow-lock")) << "one lock, one file: the other process's hold keeps it";
    reader.cleanup();
    shmid_ds info{};
    EXPECT_NE(shmctl(old, IPC_STAT, &info), 0) << "the old segment went with its last detach";
    writer.cleanup();
    EXPECT_FALSE(segmentExists());
  }
}

// A broker process that finds its segment opened to others removes it and
// makes a new one; one whose key file is made again gets a new key. A reader
// attached to the old segment learns it was replaced, and its attachment is
// its own until it detaches: the new segment takes another entry of the
// attach table, so the old one goes with the reader's last detach.
TEST_F(Segment, AReaderLearnsThatItsSegmentWasReplacedAndDetachesTheOldOne) {
  struct Case {
    const char* name;
    bool newKeyFile;
  } cases[] = {{"made again after it was found altered", false}, {"made again under a new key file", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZBN_Shared_Memory reader(broker_);
    reader.init();
    ASSERT_TRUE(reader.OK());
    const int old = reader.getShmId();
    EXPECT_EQ(reader.isReplaced(), 0);
    std::string held;
    if (c.newKeyFile) {
      // The old key file's inode stays in use, so the new file gets another
      // and with it another key.
      held = keyFile() + ".held";
      ASSERT_EQ(link(keyFile().c_str(), held.c_str()), 0);
      ASSERT_EQ(unlink(keyFile().c_str()), 0);
      EXPECT_EQ(reader.isReplaced(), 0) << "no key file: nothing new yet";
    } else {
      shmid_ds opened{};
      ASSERT_EQ(shmctl(old, IPC_STAT, &opened), 0);
      opened.shm_perm.mode = 0666;
      ASSERT_EQ(shmctl(old, IPC_SET, &opened), 0);
    }
    ZBN_Shared_Memory broker(broker_);
    broker.init();
    ASSERT_TRUE(broker.OK());
    ASSERT_NE(broker.getShmId(), old);
    EXPECT_EQ(reader.isReplaced(), 1);
    EXPECT_EQ(broker.isReplaced(), 0);
    ZBN_Shared_Memory renewed(broker_);
    renewed.init();
    EXPECT_EQ(renewed.getShmId(), broker.getShmId()) << "a new reader attaches the new segment";
    EXPECT_NE(renewed.getAddress(), reader.getAddress());
    RAS1_Configure("*:0x80");
    agf::TraceCapture trace;
    reader.cleanup();
    shmid_ds info{};
    EXPECT_NE(shmctl(old, IPC_STAT, &info), 0) << "the reader was the last out of the old segment";
    struct stat keyInfo {};
    EXPECT_EQ(stat(keyFile().c_str(), &keyInfo), 0) << "the new segment's key file stays";
    EXPECT_EQ(broker.isReplaced(), 0);
    EXPECT_FALSE(trace.contains("Function shmctl IPC_STAT failed")) << trace.text();
    if (!held.empty()) unlink(held.c_str());
    renewed.cleanup();
    broker.cleanup();
    EXPECT_FALSE(segmentExists());
  }
}

// The root a test process leaves when it is killed: its key file and segment,
// and its owner lock, held by a process that is killed or still runs.
class LeftRoot {
 public:
  LeftRoot(const std::string& directory, bool ownerLives) {
    std::string pattern = directory + "zbnmodel.XXXXXX";
    base = mkdtemp(pattern.data()) != nullptr ? pattern : "";
    ModelRoot::writeFile(base + "/keys/BR-left.zbncshme", "");
    segment = shmget(ftok((base + "/keys/BR-left.zbncshme").c_str(), 1), 4096, IPC_CREAT | 0600);
    int ready[2];
    if (pipe(ready) != 0) return;
    owner = fork();
    if (owner == 0) {
      int lock = open((base + "/owner.lock").c_str(), O_RDWR | O_CREAT, 0600);
      flock(lock, LOCK_EX);
      (void)!write(ready[1], "x", 1);
      pause();
      _exit(0);
    }
    char byte;
    (void)!read(ready[0], &byte, 1);
    close(ready[0]);
    close(ready[1]);
    if (!ownerLives) end();
  }
  ~LeftRoot() {
    end();
    if (segment != -1) shmctl(segment, IPC_RMID, nullptr);
    std::filesystem::remove_all(base);
  }
  void end() {
    if (owner <= 0) return;
    kill(owner, SIGKILL);
    waitpid(owner, nullptr, 0);
    owner = -1;
  }
  bool segmentExists() const { return segment != -1 && shmctl(segment, IPC_STAT, &info_) == 0; }

  std::string base;
  int segment = -1;
  pid_t owner = -1;
  mutable shmid_ds info_{};
};

TEST_F(Segment, TheNextTestProcessRemovesWhatAKilledOneLeft) {
  const std::string directory = root_->tempDirectory();
  LeftRoot killed(directory, false);
  LeftRoot living(directory, true);
  ASSERT_TRUE(killed.segmentExists() && living.segmentExists());
  ModelRoot::removeLeftovers(directory);
  EXPECT_FALSE(killed.segmentExists());
  EXPECT_FALSE(std::filesystem::exists(killed.base));
  EXPECT_TRUE(living.segmentExists()) << "its owner still runs";
  EXPECT_TRUE(std::filesystem::exists(living.base + "/keys/BR-left.zbncshme"));
}

class Area : public Segment {
 protected:
  void SetUp() override {
    Segment::SetUp();
    segment_ = new ZBN_Shared_Memory(broker_);
    segment_->init();
    ASSERT_TRUE(segment_->OK());
    stats_ = new ZBN_Stats_Area(uuid_);
    stats_->init(segment_);
    ASSERT_TRUE(stats_->OK());
  }
  void TearDown() override {
    delete stats_;
    delete segment_;
    Segment::TearDown();
  }
  ZBN_MemoryHeader areaHeader() const { return headerAt(stats_->getAddress()); }
  ZBN_Shared_Memory* segment_ = nullptr;
  ZBN_Stats_Area* stats_ = nullptr;
};

TEST_F(Area, AppendRewriteAndAFullArea) {
  EXPECT_EQ(stats_->getType(), 1);
  ZBN_Ordered_Record_Set none;
  EXPECT_EQ(stats_->read(&none).getCode(), 0);
  EXPECT_TRUE(none.isEmpty());
  EXPECT_EQ(stats_->isEmpty(), 1);
  std::vector<ZBN_STIR*> records;
  for (int i = 0; i < 23; ++i) {
    records.push_back(new ZBN_STIR(1));
    ASSERT_EQ(stats_->put(records.back()).getCode(), 0) << i;
  }
  int remaining = static_cast<int>(kArea) - 32 - 23 * 168;  // 200
  ZBN_String label;
  std::string tooLong(static_cast<size_t>((remaining - 62) / 2 + 1), 'u');
  ZBN_String uuidTooLong(tooLong.c_str());
  ZBN_Resource_ID longId(&uuidTooLong, &label);
  ZBN_NOIR oneMore(&longId);
  ASSERT_EQ(oneMore.size(), remaining + 2);
  ZBN_MemoryHeader before = areaHeader();
  std::memset(static_cast<unsigned char*>(stats_->getAddress()) + 24, 0, 8);
  EXPECT_EQ(stats_->put(&oneMore).getCode(), 2);
  ZBN_MemoryHeader after = areaHeader();
  EXPECT_EQ(after.nextOffset, before.nextOffset);
  EXPECT_EQ(after.lastOffset, before.lastOffset);
  EXPECT_NE(after.lastUpdate.seconds, 0u) << "the stamp is renewed";
  EXPECT_EQ(oneMore.getAddress(), nullptr);
  std::string exact(static_cast<size_t>((remaining - 62) / 2), 'u');
  ZBN_String uuidExact(exact.c_str());
  ZBN_Resource_ID exactId(&uuidExact, &label);
  ZBN_NOIR fits(&exactId);
  ASSERT_EQ(fits.size(), remaining);
  EXPECT_EQ(stats_->put(&fits).getCode(), 0) << "a record may end at the area's end";
  EXPECT_EQ(areaHeader().nextOffset, static_cast<int>(kArea));
  ZBN_STIR late(1);
  EXPECT_EQ(stats_->put(&late).getCode(), 2);
  records[3]->markDeleted();
  records[3]->updateStatistics({0, 0}, {0, 9}, 99);
  EXPECT_EQ(stats_->put(records[3]).getCode(), 0) << "rewritten in place in a full area";
  ZBN_STIR reread(0);
  reread.setAddress(records[3]->getAddress());
  EXPECT_EQ(stats_->get(&reread).getCode(), 0);
  EXPECT_TRUE(reread.isDeleted());
  EXPECT_EQ(reread.getSumSize(), 99);
  ZBN_STIR unplaced(0);
  EXPECT_EQ(stats_->get(&unplaced).getCode(), 0);
  EXPECT_EQ(stats_->put(nullptr).getCode(), 3);
  EXPECT_EQ(stats_->read(nullptr).getCode(), 3);
  for (ZBN_STIR* r : records) delete r;
}

TEST_F(Area, ReadReturnsRecordsNewerThanTheStampInAreaOrder) {
  ZBN_REIR unstamped;
  ZBN_String u("U"), l("L");
  ZBN_Resource_ID id(&u, &l);
  ZBN_BRIR broker(&id);
  ZBN_NOIR node(&id);
  ZBN_STIR stats(1);
  node.markDeleted();
  for (ZBN_Record* r : std::initializer_list<ZBN_Record*>{&unstamped, &broker, &node, &stats}) {
    ASSERT_EQ(stats_->put(r).getCode(), 0);
  }
  ZBN_Ordered_Record_Set all;
  EXPECT_EQ(stats_->read(&all).getCode(), 0);
  ASSERT_EQ(all.entries(), 3u) << "the unstamped record is never returned";
  ZBN_Ordered_Record_Set_Iterator next(all);
  EXPECT_EQ(next.getNext()->type(), 2);
  ZBN_Record* deleted = next.getNext();
  EXPECT_EQ(deleted->type(), 5);
  EXPECT_TRUE(deleted->isDeleted()) << "deleted records are returned too";
  EXPECT_EQ(deleted->getAddress(), node.getAddress());
  EXPECT_EQ(next.getNext()->type(), 6);
  all.clearAndDestroy();
  ZBN_Record_Set newer;
  EXPECT_EQ(stats_->read(&newer, stats.timeStamp()).getCode(), 0);
  for (ZBN_Record_Set_Iterator it(newer); ZBN_Record* r = it.getNext();) {
    EXPECT_TRUE(r->isNewer(stats.timeStamp()));
    EXPECT_NE(std::memcmp(r->getRecordId(), stats.getRecordId(), 16), 0) << "a record at the stamp is not returned";
  }
  _TimeStamp justBefore = broker.timeStamp();
  justBefore = justBefore.milliseconds > 0 ? _TimeStamp{justBefore.seconds, justBefore.milliseconds - 1}
                                           : _TimeStamp{justBefore.seconds - 1, 999};
  ZBN_Record_Set fromBroker;
  EXPECT_EQ(stats_->read(&fromBroker, justBefore).getCode(), 0);
  EXPECT_EQ(fromBroker.entries(), 3u) << "one millisecond earlier returns the broker record and those after it";
  fromBroker.clearAndDestroy();
  newer.clearAndDestroy();
  // An unknown type ends the read with 1; the records before it stay.
  auto* typeField = static_cast<unsigned char*>(stats.getAddress()) + 8;
  putI32(typeField, 12);
  ZBN_Ordered_Record_Set partial;
  EXPECT_EQ(stats_->read(&partial).getCode(), 1);
  EXPECT_EQ(partial.entries(), 2u);
  partial.clearAndDestroy();
  putI32(typeField, 0);
  EXPECT_EQ(stats_->read(&partial).getCode(), 1);
  partial.clearAndDestroy();
}

TEST_F(Area, TheLockIsReentrantPerThreadAndTakesTheNamedMutexOnce) {
  RAS1_Configure("zbncmutx:0x40");
  agf::TraceCapture trace;
  stats_->lock();
  stats_->lock();
  stats_->lock();
  EXPECT_EQ(stats_->getHoldCount(), 3);
  EXPECT_TRUE(pthread_equal(stats_->getOwner(), pthread_self()));
  stats_->unlock();
  stats_->unlock();
  stats_->unlock();
  RAS1_Configure("*:0x80");
  EXPECT_EQ(stats_->getOwner(), pthread_t{0});
  int asked = 0, released = 0;
  for (const auto& r : trace.records()) {
    asked += r.text.rfind("Asking for mutex", 0) == 0;
    released += r.text.rfind("Released mutex", 0) == 0;
  }
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(released, 1);
}

TEST_F(Area, TwoProcessesAppendingAtOnceGetDisjointRecords) {
  constexpr int kEach = 10;
  auto append = [&] {
    ZBN_Shared_Memory mine(broker_);
    mine.init();
    ZBN_Stats_Area area(uuid_);
    area.init(&mine);
    if (!area.OK()) return 1;
    for (int i = 0; i < kEach; ++i) {
      ZBN_STIR record(1);
      record.updateStatistics({0, 0}, {0, 1}, getpid());
      if (area.put(&record).getCode() != 0) return 2;
    }
    return 0;
  };
  pid_t children[2];
  for (pid_t& child : children) {
    child = fork();
    if (child == 0) _exit(append());
  }
  for (pid_t child : children) {
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(areaHeader().nextOffset, 32 + 2 * kEach * 168);
  ZBN_Ordered_Record_Set all;
  EXPECT_EQ(stats_->read(&all).getCode(), 0);
  EXPECT_EQ(all.entries(), static_cast<size_t>(2 * kEach));
  int perChild[2] = {0, 0};
  for (ZBN_Ordered_Record_Set_Iterator it(all); ZBN_Record* r = it.getNext();) {
    auto* record = static_cast<ZBN_STIR*>(r);
    for (int c = 0; c < 2; ++c) perChild[c] += record->getSumSize() == children[c];
  }
  EXPECT_EQ(perChild[0], kEach);
  EXPECT_EQ(perChild[1], kEach);
  all.clearAndDestroy();
}

TEST_F(Area, CopyAndDump) {
  ZBN_STIR record(1);
  stats_->put(&record);
  std::vector<unsigned char> copy(kArea + 16, 0xEE);
  stats_->copyTo(copy.data(), 100);
  EXPECT_EQ(copy[100], 0xEE) << "at most the given length";
  stats_->copyTo(copy.data(), static_cast<unsigned>(copy.size()));
  EXPECT_EQ(std::memcmp(copy.data(), stats_->getAddress(), kArea), 0);
  EXPECT_EQ(copy[kArea], 0xEE);
  agf::TraceCapture trace;
  stats_->dump();
  ASSERT_FALSE(trace.records().empty());
  EXPECT_EQ(trace.records()[0].text, std::string("Area : ") + stats_->getAreaName());
  EXPECT_EQ(trace.records().size(), 1u + kArea / 8);
}

// Arbitrary bytes in the area and its header never carry a read past the area.
TEST_F(Area, ReadOfArbitraryBytesFindsNothingBad) {
  std::mt19937 random(35);
  auto* base = static_cast<unsigned char*>(stats_->getAddress());
  ZBN_String u("U"), l("L");
  ZBN_Resource_ID id(&u, &l);
  for (int round = 0; round < 300; ++round) {
    // Start from real records, then damage some bytes.
    std::memset(base + 32, 0, kArea - 32);
    ZBN_MemoryHeader header = areaHeader();
    header.nextOffset = header.lastOffset = 32;
    std::memcpy(base, &header, 32);
    ZBN_NOIR node(&id);
    ZBN_STIR stats(1);
    ZBN_EVTR evtr(&u, &l, &u, ZBN_NT_INPUT, &l);
    ZBN_EVDR evdr(nullptr, 1);
    for (ZBN_Record* r : std::initializer_list<ZBN_Record*>{&node, &stats, &evtr, &evdr}) stats_->put(r);
    int damaged = static_cast<int>(random() % 40);
    for (int i = 0; i < damaged; ++i) base[32 + random() % (kArea - 32)] = static_cast<unsigned char>(random());
    if (round % 3 == 0) putI32(base + 20, static_cast<int32_t>(random()));
    if (round % 5 == 0) putU32(base + 40 + random() % 200, static_cast<uint32_t>(random()));
    ZBN_Ordered_Record_Set records;
    ZBN_ReturnCode code = stats_->read(&records);
    EXPECT_TRUE(code.getCode() == 0 || code.getCode() == 1) << round;
    records.clearAndDestroy();
  }
}

}  // namespace
}  // namespace zbn
