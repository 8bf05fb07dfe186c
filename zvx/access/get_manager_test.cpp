/*
 * Checks when a request for the summary parses the last reply, and what it copies while another
 * thread is in the middle of a cycle. The tests work on the process-wide summary, so the fixture
 * resets and republishes it around each of them. Replies are put into the model, copies come back
 * through one helper, and each test frees the copies it asked for.
 */
#include "zvx/access/get_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "zvx/access/free_data.h"
#include "zvx/access/testing/access_test_model.h"

namespace zvx {
namespace {

using testing::AccessTestModel;
using testing::kInquireManagerReply;
using testing::Padded;

std::string field(const char* data, size_t width) { return std::string(data, width); }

// Builds a reply whose command level and description differ from test to test, so that a copy
// shows which reply was parsed last.
std::unique_ptr<PCFMessage> managerReply(long commandLevel, const char* description) {
  auto reply = AccessTestModel::Reply(kInquireManagerReply);
  reply->NewParameter(2015, Padded("QM1", 48).c_str());
  reply->NewParameter(31, commandLevel);
  reply->NewParameter(2014, description);
  return reply;
}

// The caller owns the returned copy and must release it.
ZVX_GetManager_Data* copyOf(int force) {
  ZVX_GetManager_Data* copy = nullptr;
  ZVX_GetManager("QM1", &copy, force);
  EXPECT_NE(copy, nullptr);
  if (copy != nullptr) {
    EXPECT_EQ(copy->next, nullptr);
  }
  return copy;
}

class GetManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Brings cmdlevel back to 0, so the next reply counts as the first one. Without the publish
    // after it, copies would still show the previous test's snapshot.
    ZVX_ManagerSummary() = ZVX_GetManager_Data();
    ZVX_PublishManager();
  }
  void TearDown() override { SetUp(); }

  AccessTestModel model_;
};

TEST_F(GetManagerTest, NothingIsParsedBeforeTheFirstReply) {
  ZVX_GetManager_Data* copy = copyOf(1);
  EXPECT_EQ(copy->cmdlevel, 0);
  EXPECT_EQ(copy->status, 3);
  ZVX_FreeData(copy);
}

TEST_F(GetManagerTest, ForceDecidesWhetherAParsedReplyIsParsedAgain) {
  model_.SetManagerReply(managerReply(600, "First"));
  // Force 0 is enough here because nothing has been parsed yet. Command level 600 becomes version
  // 6.0.0.
  ZVX_GetManager_Data* copy = copyOf(0);
  EXPECT_EQ(copy->cmdlevel, 600);
  EXPECT_EQ(copy->cmdlevel16, 600);
  EXPECT_EQ(field(copy->version, 8), "6.0.0   ");
  EXPECT_STREQ(model_.manager().VXVersion, "6.0.0");
  EXPECT_EQ(field(copy->qmdesc, 5), "First");
  ZVX_FreeData(copy);

  model_.SetManagerReply(managerReply(700, "Second"));
  copy = copyOf(0);
  EXPECT_EQ(field(copy->qmdesc, 5), "First") << "force 0 with cmdlevel set: not parsed again";
  ZVX_FreeData(copy);

  copy = copyOf(1);
  EXPECT_EQ(field(copy->qmdesc, 6), "Second");
  EXPECT_EQ(copy->cmdlevel, 700);
  EXPECT_EQ(field(copy->version, 8), "6.0.0   ") << "the version is set only once";
  ZVX_FreeData(copy);
}

TEST_F(GetManagerTest, CopiesAreReleasedWithTheByteCountBack) {
  const uint32_t before = CMMemoryManager::currentAllocation();
  ZVX_GetManager_Data* first = copyOf(0);
  // Each call returns a copy without a successor, so the chain of three is linked by hand to check
  // that one release frees it whole.
  first->next = copyOf(0);
  first->next->next = copyOf(0);
  ZVX_FreeData(first);
  EXPECT_EQ(CMMemoryManager::currentAllocation(), before);
}

// The collection thread holds the resource lock in the middle of a cycle: the
// copy comes at once from the last published cycle.
TEST_F(GetManagerTest, WhileTheCycleHoldsTheLockTheLastPublishedSummaryIsCopied) {
  model_.SetManagerReply(managerReply(600, "Manager"));
  // These counts, 5 and 50, are the finished cycle that the copy must show later.
  ZVX_GetManager_Data& working = ZVX_ManagerSummary();
  working.status = 1;
  working.q_local = 5;
  working.q_msgs = 50;
  ZVX_PublishManager();

  // Two signals fix the order: midCycle says that the lock is held and the record half changed,
  // copied lets the collection thread finish its cycle.
  std::promise<void> midCycle, copied;
  std::thread collection([&] {
    pAGFVXManagerResource->ResourceLock.get(LockExclusive, WaitForLock);
    working.Reset();
    working.q_local = 1;  // half-way through the queues
    midCycle.set_value();
    copied.get_future().wait();
    working.q_local = 7;
    working.q_msgs = 70;
    ZVX_PublishManager();
    pAGFVXManagerResource->ResourceLock.release(LockExclusive);
  });
  midCycle.get_future().wait();

  // The copy is requested on a thread of its own, so a call that waits for the lock ends in a
  // failed expectation after 30 seconds instead of hanging the test.
  auto during = std::async(std::launch::async, [] { return copyOf(1); });
  const bool returned = during.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "ZVX_GetManager waited for the resource lock";
  // Must come before during.get(): if the call did wait, the collection thread has to release the
  // lock before the result can arrive.
  copied.set_value();
  ZVX_GetManager_Data* copy = during.get();
  collection.join();
  EXPECT_EQ(copy->q_local, 5);
  EXPECT_EQ(copy->q_msgs, 50) << "the counts of one cycle, not a mix";
  EXPECT_EQ(copy->cmdlevel, 0) << "lock busy: the reply is not parsed";
  ZVX_FreeData(copy);

  // Force 0 still parses, because the attempt during the cycle left cmdlevel at 0.
  copy = copyOf(0);
  EXPECT_EQ(copy->q_local, 7);
  EXPECT_EQ(copy->q_msgs, 70);
  EXPECT_EQ(copy->cmdlevel, 600) << "parsed once the lock is free";
  ZVX_FreeData(copy);
}

TEST_F(GetManagerTest, TheLockHolderItselfGetsAFreshCopy) {
  model_.SetManagerReply(managerReply(600, "Manager"));
  // The request is made on the thread that already holds the lock; the lock is granted to it
  // again, so the reply is parsed even though the call does not wait.
  pAGFVXManagerResource->ResourceLock.get(LockExclusive, WaitForLock);
  ZVX_GetManager_Data* copy = copyOf(1);
  pAGFVXManagerResource->ResourceLock.release(LockExclusive);
  EXPECT_EQ(copy->cmdlevel, 600);
  ZVX_FreeData(copy);
}

}  // namespace
}  // namespace zvx
