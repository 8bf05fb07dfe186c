// The broker root as the plug-in node writes through it and as a reader
// rebuilds the tree from the segment.
#include "zbn/model/zbncbrkr.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "clock/clock.h"
#include "zbn/model/testing/lock_holder.h"
#include "zbn/model/testing/model_root.h"
#include "zbn/model/testing/plugin_writer.h"

// Heap allocations made on each thread, counted by this program's replacement
// of the global allocation functions.
namespace {
thread_local long heapAllocations = 0;
void* countedAllocation(std::size_t size) noexcept {
  ++heapAllocations;
  return std::malloc(size != 0 ? size : 1);
}
}  // namespace

void* operator new(std::size_t size) {
  void* block = countedAllocation(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return countedAllocation(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return countedAllocation(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace zbn {
namespace {

using testing::LockHolder;
using testing::ModelRoot;
using testing::NodePlace;
using testing::PluginWriter;
using testing::resourceId;

class BrokerRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = &ModelRoot::get();
    root_->setConfiguration("");
    uuid_ = std::string("BR-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override { root_->removeSegments(); }

  // A reader as the broker agent builds one each cycle.
  std::unique_ptr<ZBN_Broker> reader() {
    ZBN_Resource_ID id = resourceId(uuid_, "BRK");
    auto broker = std::make_unique<ZBN_Broker>(&id);
    broker->flush();
    broker->readStatsArea(0);
    broker->initStatistics();
    return broker;
  }
  static ZBN_Node* findNode(ZBN_Broker& broker, const NodePlace& place) {
    ZBN_Resource_ID g = resourceId(place.group + "-uuid", place.group);
    ZBN_Resource_ID f = resourceId(place.flow + "-uuid", place.flow);
    ZBN_Resource_ID n = resourceId(place.node + "-uuid", place.node);
    ZBN_Execution_Group* group = broker.findExecutionGroup(&g);
    auto* flow = group != nullptr ? static_cast<ZBN_Message_Flow*>(group->findMessageFlow(&f)) : nullptr;
    return flow != nullptr ? static_cast<ZBN_Node*>(flow->findNode(&n)) : nullptr;
  }
  // Puts the stored message count of the record at its maximum.
  static void setCountToMaximum(ZBN_STIR* record) {
    record->lock();
    auto* field = static_cast<char*>(record->getAddress()) + 40;
    std::memset(field, 0, 24);
    std::memcpy(field, "2147483647", 10);
    record->unlock();
  }

  ModelRoot* root_ = nullptr;
  std::string uuid_;
};

TEST_F(BrokerRoot, AnEmptyAreaGivesAnEmptyTreeWithoutResetTime) {
  auto broker = reader();
  ASSERT_TRUE(broker->OK());
  EXPECT_TRUE(broker->isEmpty());
  EXPECT_EQ(broker->readStatsArea(0).getCode(), 0);
  EXPECT_EQ(broker->getExecutionGroups()->entries(), 0u);
  EXPECT_EQ(broker->lastResetTime(), 0u);
}

// An events area that could not be placed because another process kept the
// segment's lock is told as such (a reader must neither give it up nor take
// it for an empty one) and made at the next use once the lock is free: a
// passing outage does not cost the events for good.
TEST_F(BrokerRoot, AnEventsAreaNotPlacedForAKeptLockIsMadeAtTheNextUse) {
  // Lock waits on the fast clock when this program has not read it yet.
  setenv("AGF_TIME_SCALE", "0.01", 0);
  PluginWriter writer(uuid_, "BRK");
  ASSERT_TRUE(writer.OK());
  ZBN_Resource_ID id = resourceId(uuid_, "BRK");
  ZBN_Broker events(&id);
  ASSERT_TRUE(events.OK());
  EXPECT_EQ(events.segmentLockMissed(), 0);
  ZBN_Ordered_Record_Set found;
  {
    ZBN_Name_Mutex keep((root_->tempDirectory() + uuid_ + ".zbncshme").c_str());
    ZBN_String lockFile = keep.getLockFileName();
    LockHolder holder(lockFile.getcValue());
    ASSERT_TRUE(holder.held());
    EXPECT_NE(events.getEvents(&found).getCode(), 0);
    EXPECT_EQ(events.segmentLockMissed(), 1) << "the area was not placed for a lock not had";
    EXPECT_EQ(events.isEventAreaEmpty(), 1);
  }
  ASSERT_EQ(events.getEvents(&found).getCode(), 0) << "made once the lock is free";
  EXPECT_EQ(found.entries(), 0u);
  const NodePlace place{"EG1", "F1", "N1", ZBN_NT_OTHER, ""};
  ZBN_EVTR* eventTemplate = writer.registerTemplate(place, "seen");
  ASSERT_NE(eventTemplate, nullptr);
  ASSERT_EQ(writer.postEvent(eventTemplate, 1).getCode(), 0);
  ASSERT_EQ(events.getEvents(&found).getCode(), 0);
  EXPECT_EQ(found.entries(), 1u);
  EXPECT_EQ(events.isEventAreaEmpty(), 0);
  found.clearAndDestroy();
}

TEST_F(BrokerRoot, TheFirstWriterAppendsItsTreeAndASecondProcessAdoptsTheStoredBrokerRecord) {
  PluginWriter first(uuid_, "BRK");
  NodePlace place{"EG1", "FLOW1", "NODE1", ZBN_NT_INPUT, ""};
  ZBN_Node* node = first.placeNode(place);
  ASSERT_NE(node, nullptr);
  EXPECT_FALSE(first.broker().isEmpty());
  EXPECT_NE(first.broker().lastResetTime(), 0u);
  ZBN_Record_ID stored = *first.broker().getRecordId();

  int status = testing::runInChild([&] {
    PluginWriter second(uuid_, "BRK");
    NodePlace other{"EG1", "FLOW1", "NODE2", ZBN_NT_OUTPUT, ""};
    ZBN_Node* mine = second.placeNode(other);
    if (mine == nullptr) return 1;
    if (std::memcmp(second.broker().getRecordId(), &stored, sizeof stored) != 0) return 2;
    return second.count(mine, 10).getCode() == 0 ? 0 : 3;
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(first.count(node, 20).getCode(), 0);

  auto broker = reader();
  EXPECT_EQ(broker->getExecutionGroups()->entries(), 1u);
  ZBN_STIR input(0), output(0), other(0);
  EXPECT_EQ(broker->getStatistics(&input, &output, &other).getCode(), 0);
  EXPECT_EQ(input.getMessageCount(), 1);
  EXPECT_EQ(input.getSumSize(), 20);
  EXPECT_EQ(output.getMessageCount(), 1);
  EXPECT_EQ(output.getSumSize(), 10);
  ZBN_Record_Set records;
  broker->getRecords(&records);
  EXPECT_EQ(records.entries(), 1u + 1u + 1u + 4u);
}

TEST_F(BrokerRoot, TwoWritersStartingTogetherOnAnEmptyAreaShareOneBrokerRecord) {
  for (int round = 0; round < 5; ++round) {
    root_->removeSegments();
    pid_t children[2];
    for (int w = 0; w < 2; ++w) {
      children[w] = fork();
      ASSERT_NE(children[w], -1);
      if (children[w] == 0) {
        PluginWriter writer(uuid_, "BRK");
        NodePlace place{"EG" + std::to_string(w), "FLOW", "NODE", ZBN_NT_OTHER, ""};
        ZBN_Node* node = writer.placeNode(place);
        _exit(node != nullptr && writer.count(node, 1).getCode() == 0 ? 0 : 1);
      }
    }
    for (pid_t child : children) {
      int status = 0;
      waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto broker = reader();
    EXPECT_EQ(broker->getExecutionGroups()->entries(), 2u) << "round " << round;
  }
}

TEST_F(BrokerRoot, ACounterAtItsMaximumResetsTheBrokerAndCountsTheMessage) {
  PluginWriter writer(uuid_, "BRK");
  NodePlace a{"EG", "FLOW", "A", ZBN_NT_INPUT, ""};
  NodePlace b{"EG", "FLOW", "B", ZBN_NT_OUTPUT, ""};
  ZBN_Node* nodeA = writer.placeNode(a);
  ZBN_Node* nodeB = writer.placeNode(b);
  ASSERT_NE(nodeA, nullptr);
  ASSERT_NE(nodeB, nullptr);
  nodeA = findNode(writer.broker(), a);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(writer.count(nodeB, 5).getCode(), 0);
  ASSERT_EQ(writer.count(nodeA, 5).getCode(), 0);
  setCountToMaximum(nodeA->getStatsRecord());
  unsigned int before = writer.broker().lastResetTime();
  // The reset time has a resolution of a second: make it move.
  while (ZBN_Now1901() == before) usleep(1000);
  EXPECT_EQ(writer.count(nodeA, 7).getCode(), 0);
  EXPECT_GT(writer.broker().lastResetTime(), before);
  auto broker = reader();
  ZBN_STIR input(0), output(0), other(0);
  broker->getStatistics(&input, &output, &other);
  EXPECT_EQ(input.getMessageCount(), 1);
  EXPECT_EQ(input.getSumSize(), 7);
  EXPECT_EQ(output.getMessageCount(), 0);
  EXPECT_EQ(broker->lastResetTime(), writer.broker().lastResetTime());
}

TEST_F(BrokerRoot, ResetsOfTheAgentAndWritersAtTheMaximumNeverDeadlockOrTearARecord) {
  PluginWriter writer(uuid_, "BRK");
  NodePlace place{"EG", "FLOW", "NODE", ZBN_NT_OTHER, ""};
  ASSERT_NE(writer.placeNode(place), nullptr);
  constexpr int kRounds = 100;
  pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    PluginWriter mine(uuid_, "BRK");
    ZBN_Node* node = mine.placeNode(place);
    if (node == nullptr) _exit(1);
    // A count that meets the agent's reset holding the area's lock, or a lock
    // not had in time, is left to the node to keep (5, 9); any other code is a fault.
    const auto counted = [&] {
      const int code = mine.count(node, 100).getCode();
      return code == ZBN_RC_OK || code == ZBN_RC_COUNTER_MAX || code == ZBN_RC_MUTEX;
    };
    for (int round = 0; round < kRounds; ++round) {
      if (!counted()) _exit(2);
      setCountToMaximum(node->getStatsRecord());
      if (!counted()) _exit(3);
      if (!counted()) _exit(4);
    }
    _exit(0);
  }
  for (int round = 0; round < kRounds; ++round) {
    ZBN_Resource_ID id = resourceId(uuid_, "BRK");
    ZBN_Broker agent(&id);
    agent.resetStatistics(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  auto broker = reader();
  ZBN_STIR input(0), output(0), other(0);
  broker->getStatistics(&input, &output, &other);
  EXPECT_LE(other.getMessageCount(), 3 * kRounds);
  EXPECT_EQ(other.getSumSize(), 100 * other.getMessageCount());
  if (other.getMessageCount() > 0) {
    EXPECT_EQ(other.getMinSize(), 100);
    EXPECT_NE(other.getfirstCollection(), 0u);
  }
}

// The readers notice a reset by a new reset time, which has whole seconds: a
// reset in the second of the one before still gets a time of its own.
TEST_F(BrokerRoot, ResetsWithinOneSecondGetDifferentResetTimes) {
  PluginWriter writer(uuid_, "BRK");
  NodePlace place{"EG", "FLOW", "NODE", ZBN_NT_INPUT, ""};
  ASSERT_NE(writer.placeNode(place), nullptr);
  std::vector<unsigned int> times{reader()->lastResetTime()};
  for (int i = 0; i < 3; ++i) {
    ZBN_Resource_ID id = resourceId(uuid_, "BRK");
    ZBN_Broker agent(&id);
    ASSERT_EQ(agent.resetStatistics(1), 1);
    times.push_back(reader()->lastResetTime());
  }
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]) << i;
}

// A node of a flow with additional instances: several threads count into one
// record of one broker root, and counts at their maximum reset the broker
// while the others wait for the record's lock.
TEST_F(BrokerRoot, ThreadsOfOneNodeCountThroughResetsOnOneRecordLock) {
  PluginWriter writer(uuid_, "BRK");
  NodePlace place{"EG", "FLOW", "NODE", ZBN_NT_INPUT, ""};
  ZBN_Node* node = writer.placeNode(place);
  ASSERT_NE(node, nullptr);
  constexpr int kThreads = 8;
  constexpr int kRounds = 60;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        if (round % 4 == 0) setCountToMaximum(node->getStatsRecord());
        // A maximum another thread plants between a reset and the count after
        // it is reported as such (one reset per message); any other code is a fault.
        int code = writer.count(node, 100).getCode();
        if (code != 0 && code != ZBN_RC_COUNTER_MAX) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  auto broker = reader();
  ZBN_STIR input(0), output(0), other(0);
  broker->getStatistics(&input, &output, &other);
  EXPECT_GE(input.getMessageCount(), 1);
  EXPECT_LE(input.getMessageCount(), kThreads * kRounds);
  EXPECT_EQ(input.getSumSize(), 100 * input.getMessageCount());
}

// Counts a writer kept for later (ZBN_Kept_Counts, as the plug-in node keeps
// those it could not write) are written unless the broker's statistics were
// reset after they were kept: then they go, and no count from before the
// reset shows after it. Messages kept after the reset are written.
TEST_F(BrokerRoot, KeptCountsAreWrittenUnlessTheBrokerWasResetAfterTheyWereKept) {
  enum Reset { kNone, kAgent, kWriterStart };
  struct Case {
    const char* name;
    bool withSegment;  // kept by a writer that had its segment, else by one without
    Reset reset;       // after the first kept counts
    int keptAfter;     // messages kept after the reset
    int64_t shown;     // the node's count afterwards
  } cases[] = {
      {"no reset", true, kNone, 0, 1 + 3},
      {"the agent's reset", true, kAgent, 0, 0},
      {"another writer's start", true, kWriterStart, 0, 0},
      {"messages kept after the agent's reset", true, kAgent, 2, 2},
      {"kept without a segment, no reset", false, kNone, 0, 1 + 3},
      {"kept without a segment, the agent's reset", false, kAgent, 0, 0},
  };
  _TimeStamp none{0, 0}, elapsed{0, 1};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A broker of its own: the resets of the other cases do not move its
    // reset time.
    const std::string uuid = uuid_ + "-" + std::to_string(n++);
    PluginWriter writer(uuid, "BRK");
    NodePlace place{"EG", "FLOW", "N", ZBN_NT_INPUT, ""};
    ZBN_Node* node = writer.placeNode(place);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(writer.count(node, 5).getCode(), 0);
    // Without a segment only the clock tells, by whole seconds: counts kept
    // in the second of the placing reset would go with it.
    if (!c.withSegment && c.reset == kNone) {
      const unsigned int placed = writer.broker().lastResetTime();
      while (ZBN_Now1901() <= placed) usleep(1000);
    }
    ZBN_Kept_Counts kept;
    for (int i = 0; i < 3; ++i) kept.keep(c.withSegment ? &writer.broker() : nullptr, none, elapsed, 5);
    if (c.reset == kAgent) {
      ZBN_Resource_ID id = resourceId(uuid, "BRK");
      ZBN_Broker agent(&id);
      ASSERT_EQ(agent.resetStatistics(1), 1);
    } else if (c.reset == kWriterStart) {
      PluginWriter other(uuid, "BRK");
      ASSERT_NE(other.placeNode({"EG", "FLOW", "OTHER", ZBN_NT_OTHER, ""}), nullptr);
    }
    for (int i = 0; i < c.keptAfter; ++i) kept.keep(&writer.broker(), none, elapsed, 5);
    EXPECT_EQ(writer.broker().addStatistics(node->getStatsRecord(), kept).getCode(), 0);
    EXPECT_TRUE(kept.isEmpty());
    ZBN_Resource_ID id = resourceId(uuid, "BRK");
    ZBN_Broker broker(&id);
    broker.readStatsArea(0);
    ZBN_Node* shown = findNode(broker, place);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getStatsRecord()->getMessageCount(), c.shown);
  }
}

// A count at its maximum whose reset cannot be had (another process keeps
// the statistics area's lock) is not counted and not lost: the writer keeps
// it, and writing it once the lock is had resets the whole broker first.
TEST_F(BrokerRoot, ACountAtItsMaximumIsKeptUntilTheResetIsHad) {
  setenv("AGF_TIME_SCALE", "0.01", 0);
  PluginWriter writer(uuid_, "BRK");
  NodePlace a{"EG", "FLOW", "A", ZBN_NT_INPUT, ""};
  NodePlace b{"EG", "FLOW", "B", ZBN_NT_OUTPUT, ""};
  ASSERT_NE(writer.placeNode(a), nullptr);
  ZBN_Node* nodeB = writer.placeNode(b);
  ZBN_Node* nodeA = findNode(writer.broker(), a);
  ASSERT_NE(nodeA, nullptr);
  ASSERT_NE(nodeB, nullptr);
  ASSERT_EQ(writer.count(nodeB, 5).getCode(), 0);
  setCountToMaximum(nodeA->getStatsRecord());
  // A reset is stamped after the last one even within its second.
  const unsigned int before = writer.broker().lastResetTime();
  ZBN_Kept_Counts kept;
  {
    ZBN_Name_Mutex keep((root_->tempDirectory() + uuid_ + ".zbncstar").c_str());
    ZBN_String lockFile = keep.getLockFileName();
    LockHolder holder(lockFile.getcValue());
    ASSERT_TRUE(holder.held());
    EXPECT_EQ(writer.count(nodeA, 7).getCode(), ZBN_RC_COUNTER_MAX);
    kept.keep(&writer.broker(), {0, 0}, {0, 1}, 7);
    EXPECT_EQ(writer.broker().addStatistics(nodeA->getStatsRecord(), kept).getCode(), ZBN_RC_MUTEX);
    EXPECT_FALSE(kept.isEmpty());
    ZBN_STIR stored(0);
    stored.setAddress(nodeA->getStatsRecord()->getAddress());
    ASSERT_EQ(writer.broker().getRecord(&stored).getCode(), 0);
    EXPECT_EQ(stored.getMessageCount(), ZBN_STIR::kMaxCount) << "nothing counted, nothing reset";
  }
  EXPECT_EQ(writer.broker().addStatistics(nodeA->getStatsRecord(), kept).getCode(), 0);
  auto broker = reader();
  EXPECT_GT(broker->lastResetTime(), before);
  ZBN_STIR* recordA = findNode(*broker, a)->getStatsRecord();
  EXPECT_EQ(recordA->getMessageCount(), 1);
  EXPECT_EQ(recordA->getSumSize(), 7);
  EXPECT_EQ(findNode(*broker, b)->getStatsRecord()->getMessageCount(), 0) << "the whole broker was reset";
}

// A count at its maximum whose writer waits for the statistics area's lock
// while the lock's holder (the agent, or another writer at its maximum)
// resets the broker finds its record reset once it has the lock: it counts
// the message without a second reset of the broker, which would drop what
// was counted after the first one.
TEST_F(BrokerRoot, ACountAtItsMaximumThatAResetReachedWhileItWaitedResetsNothingMore) {
  setenv("AGF_TIME_SCALE", "0.01", 0);
  PluginWriter writer(uuid_, "BRK");
  PluginWriter other(uuid_, "BRK");
  NodePlace a{"EG", "FLOW", "A", ZBN_NT_INPUT, ""};
  NodePlace b{"EG", "FLOW", "B", ZBN_NT_OUTPUT, ""};
  ASSERT_NE(writer.placeNode(a), nullptr);
  ZBN_Node* nodeB = other.placeNode(b);
  ZBN_Node* nodeA = findNode(writer.broker(), a);
  ASSERT_NE(nodeA, nullptr);
  ASSERT_NE(nodeB, nullptr);
  ZBN_Resource_ID id = resourceId(uuid_, "BRK");
  ZBN_Broker agent(&id);
  ASSERT_TRUE(agent.OK());
  // The writer's wait for the lock is a message's (2 clock seconds): the
  // holder resets well within it, in most rounds after the writer met the
  // maximum and began to wait.
  constexpr int kRounds = 12;
  int lostAfterTheReset = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    setCountToMaximum(nodeA->getStatsRecord());
    ASSERT_TRUE(agent.getStatsArea()->lock());
    int code = -1;
    std::thread waiting([&] { code = writer.count(nodeA, 7).getCode(); });
    agf::sleepFor(std::chrono::milliseconds(300));
    EXPECT_EQ(agent.resetStatistics(1), 1);
    // Counted after the reset, before the waiting writer has the lock.
    EXPECT_EQ(other.count(nodeB, 5).getCode(), 0);
    agent.getStatsArea()->unlock();
    waiting.join();
    EXPECT_EQ(code, 0);
    auto broker = reader();
    EXPECT_EQ(findNode(*broker, a)->getStatsRecord()->getMessageCount(), 1);
    if (findNode(*broker, b)->getStatsRecord()->getMessageCount() != 1) ++lostAfterTheReset;
  }
  EXPECT_EQ(lostAfterTheReset, 0) << "rounds whose count after the reset was dropped by a second reset";
}

// A record at its maximum that the broker's reset does not reach (here one
// outside the tree) is reset alone, so that the message is counted, not lost
// at every message with a reset of the broker each time.
TEST_F(BrokerRoot, ARecordTheResetDoesNotReachIsResetAloneAtItsMaximum) {
  PluginWriter writer(uuid_, "BRK");
  ASSERT_NE(writer.placeNode({"EG", "FLOW", "N", ZBN_NT_INPUT, ""}), nullptr);
  ZBN_STIR loose(0);
  ASSERT_EQ(writer.broker().putRecord(&loose).getCode(), 0);
  ASSERT_NE(loose.getAddress(), nullptr);
  setCountToMaximum(&loose);
  EXPECT_EQ(writer.broker().updateStatistics(&loose, {0, 0}, {0, 1}, 9).getCode(), 0);
  ZBN_STIR stored(0);
  stored.setAddress(loose.getAddress());
  ASSERT_EQ(writer.broker().getRecord(&stored).getCode(), 0);
  EXPECT_EQ(stored.getMessageCount(), 1);
  EXPECT_EQ(stored.getSumSize(), 9);
}

// Random bytes written over a live statistics area (record ids, counts and
// sums included) give wrong figures at worst, never a crash.
TEST_F(BrokerRoot, RandomBytesInALiveAreaNeverCrashTheWriters) {
  PluginWriter writer(uuid_, "BRK");
  NodePlace place{"EG", "FLOW", "NODE", ZBN_NT_INPUT, ""};
  ZBN_Node* node = writer.placeNode(place);
  ASSERT_NE(node, nullptr);
  auto* record = static_cast<unsigned char*>(node->getStatsRecord()->getAddress());
  ASSERT_NE(record, nullptr);
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 200; ++round) writer.count(node, 100, 5, 5);
    });
  }
  std::thread scribbler([&] {
    std::mt19937 random(64);
    // The record's header, its decimal fields written full of digits and signs,
    // and random bytes.
    while (!done.load()) {
      std::atomic_thread_fence(std::memory_order_seq_cst);
      int offset = static_cast<int>(random() % 168);
      unsigned char byte = static_cast<unsigned char>(random());
      if (offset >= 40 && offset < 64) byte = "9+-"[random() % 3];
      reinterpret_cast<std::atomic<unsigned char>*>(record + offset)->store(byte, std::memory_order_relaxed);
    }
  });
  for (std::thread& thread : threads) thread.join();
  done = true;
  scribbler.join();
  auto broker = reader();
  ZBN_STIR input(0), output(0), other(0);
  broker->getStatistics(&input, &output, &other);
  SUCCEED() << input.getMessageCount();
}

TEST_F(BrokerRoot, DeletedNodesLeaveTheAgentsTreeAndStayInTheWriters) {
  PluginWriter writer(uuid_, "BRK");
  NodePlace gone{"EG", "FLOW", "GONE", ZBN_NT_OTHER, ""};
  NodePlace stays{"EG", "FLOW2", "STAYS", ZBN_NT_OTHER, ""};
  ZBN_Node* node = writer.placeNode(gone);
  ASSERT_NE(writer.placeNode(stays), nullptr);
  writer.removeNode(findNode(writer.broker(), gone));
  (void)node;
  auto broker = reader();
  EXPECT_EQ(findNode(*broker, gone), nullptr);
  EXPECT_NE(findNode(*broker, stays), nullptr);
  PluginWriter again(uuid_, "BRK");
  ASSERT_EQ(again.broker().readStatsArea(1).getCode(), 0);
  ZBN_Node* kept = findNode(again.broker(), gone);
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->isDeleted());
}

TEST_F(BrokerRoot, ACycleRebuildsItsTreeInTheMemoryOfTheCycleBefore) {
  constexpr int kFlows = 4, kNodesPerFlow = 25, kNodes = kFlows * kNodesPerFlow;
  PluginWriter writer(uuid_, "BRK");
  ZBN_Broker& written = writer.broker();
  // The whole tree in one pass under the area lock, as many nodes would place themselves.
  ASSERT_TRUE(written.getStatsArea()->lock());
  ASSERT_EQ(written.readStatsArea(1).getCode(), 0);
  ZBN_Resource_ID g = resourceId("EG-uuid", "EG");
  ZBN_Execution_Group* group = written.insertExecutionGroup(&g);
  ASSERT_NE(group, nullptr);
  for (int f = 0; f < kFlows; ++f) {
    ZBN_Resource_ID fid = resourceId("F" + std::to_string(f) + "-uuid", "F" + std::to_string(f));
    ZBN_Message_Flow* flow = group->insertMessageFlow(&fid);
    ASSERT_NE(flow, nullptr);
    for (int n = 0; n < kNodesPerFlow; ++n) {
      ZBN_Resource_ID nid = resourceId("N" + std::to_string(f) + "." + std::to_string(n) + "-uuid", "N");
      ASSERT_NE(flow->insertNode(&nid), nullptr);
    }
  }
  written.resetStatistics(0);
  written.getStatsArea()->unlock();

  auto agent = reader();  // the first cycle
  ZBN_STIR input(0), output(0), other(0);
  EXPECT_EQ(agent->getStatistics(&input, &output, &other).getCode(), 0);
  // The next cycle, as the agent runs it: the tree emptied and read again.
  const long before = heapAllocations;
  const size_t refills = ZBN_PoolRefills();
  agent->flush();
  ASSERT_EQ(agent->readStatsArea(0).getCode(), 0);
  agent->initStatistics();
  const long made = heapAllocations - before;
  ASSERT_EQ(agent->getExecutionGroups()->entries(), 1u);
  // The records read, the resources, their information, statistics and
  // roll-up records come from the memory the flush gave up: what is left are
  // the containers' own allocations, fewer than six per node (with a heap
  // allocation per object it would be above thirteen).
  EXPECT_EQ(ZBN_PoolRefills(), refills);
  EXPECT_LT(made, 6 * kNodes);
}

TEST_F(BrokerRoot, UnusableArgumentsGiveTheirCodes) {
  PluginWriter writer(uuid_, "BRK");
  _TimeStamp zero{0, 0};
  EXPECT_EQ(writer.broker().updateStatistics(nullptr, zero, zero, 1).getCode(), 3);
  EXPECT_EQ(writer.broker().resetStatistics(static_cast<ZBN_STIR*>(nullptr)).getCode(), 3);
  EXPECT_EQ(writer.broker().findExecutionGroup(nullptr), nullptr);
  EXPECT_EQ(writer.broker().insertExecutionGroup(static_cast<const ZBN_EGIR*>(nullptr)), nullptr);
  EXPECT_EQ(writer.broker().setEventTemplate(nullptr), nullptr);
}

}  // namespace
}  // namespace zbn
