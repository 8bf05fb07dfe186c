// The input queue with its copy queue, against the stand-in queue manager.
#include "zvx/streams/copy_queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/vx_message.h"
#include "zvx/runtime/vx_options.h"
#include "zvx/streams/testing/event_queue_bed.h"
#include "zvx/streams/testing/event_test_support.h"

namespace zvx {
namespace {

using testing::EventQueueBed;
using testing::kCopyQueue;
using testing::kInQueue;

// Saving all context on the input handle is what lets VXCopyQueue pass the original context on to
// the copy.
constexpr long kInput = VXOO_INPUT_EXCLUSIVE | VXOO_SAVE_ALL_CONTEXT;
constexpr long kGet = VXGMO_NO_SYNCPOINT | VXGMO_FAIL_IF_QUIESCING;

MAGFExceptionHandler& errors() { return *MAGFExceptionHandler::Get(); }

// Takes exactly DataLength bytes, since the buffer may be larger and the data may contain zero
// bytes.
std::string text(const VXMessage& message) {
  return std::string(reinterpret_cast<const char*>(message.Address()), static_cast<size_t>(message.DataLength()));
}

class CopyQueueTest : public ::testing::Test {
 protected:
  void putText(const std::string& data) {
    auto message = testing::NewEvent({});
    testing::AddString(*message, 2016, data, 48);
    bed_.put(kInQueue, *message);
  }
  // Gets one message; its reason code when the get failed, else 0.
  long get(VXCopyQueue& queue, VXMessage& message) {
    VXGetMessageOptions options(kGet, -1);
    queue.GetAny(options, message);
    // The reason is read before the error is removed. The removal matters for the next call:
    // VXCopyQueue::Get makes a copy only while no error is registered, so a leftover one would
    // leave the next message uncopied.
    const long reason = errors().IsOK() ? 0 : errors().GetCurExp()->GetRC();
    errors().Remove();
    return reason;
  }
  // Counts by browsing, which leaves the messages on the queue.
  size_t depth(const char* queue) { return bed_.browse(queue).size(); }

  EventQueueBed bed_;
};

TEST_F(CopyQueueTest, WithoutCopyNameAGetIsPlain) {
  // The constructor treats a null and an empty name alike and creates no copy queue.
  for (const char* copyName : {static_cast<const char*>(nullptr), ""}) {
    putText("A");
    VXCopyQueue queue(&bed_.connection(), kInQueue, copyName, kInput, nullptr, nullptr, nullptr);
    ASSERT_TRUE(errors().IsOK());
    VXMessage message(1024);
    EXPECT_EQ(get(queue, message), 0);
    EXPECT_EQ(queue.VXCopyError(), 0);
    EXPECT_EQ(queue.CopyQueue(), nullptr);
    // The single message was taken by the first get, so the second finds none and reports 2033, no
    // message available.
    EXPECT_EQ(get(queue, message), 2033);
    EXPECT_EQ(depth(kCopyQueue), 0u);
  }
}

TEST_F(CopyQueueTest, CopiesCarryTheSameIdentifiersAndContext) {
  putText("A");
  // Browsed before the get takes the message away, to have the original descriptor for comparison.
  const auto original = bed_.browse(kInQueue);
  ASSERT_EQ(original.size(), 1u);
  VXCopyQueue queue(&bed_.connection(), kInQueue, kCopyQueue, kInput, nullptr, nullptr, nullptr);
  // Smaller than the 48-character string in the message, so the buffer has to grow before the data
  // can be handed out and copied.
  VXMessage message(16);
  EXPECT_EQ(get(queue, message), 0);
  const auto copies = bed_.browse(kCopyQueue);
  ASSERT_EQ(copies.size(), 1u);
  const VXMD& want = original[0]->GetMessageDescriptor();
  const VXMD& got = copies[0]->GetMessageDescriptor();
  EXPECT_EQ(std::memcmp(got.MsgId, want.MsgId, 24), 0);
  EXPECT_EQ(std::memcmp(got.CorrelId, want.CorrelId, 24), 0);
  // From here on the context fields are compared. Without pass-all-context the queue manager would
  // fill them in for the put itself.
  EXPECT_EQ(std::memcmp(got.UserIdentifier, want.UserIdentifier, 12), 0);
  EXPECT_EQ(std::memcmp(got.PutApplName, want.PutApplName, 28), 0);
  EXPECT_EQ(std::memcmp(got.PutDate, want.PutDate, 8), 0);
  EXPECT_EQ(std::memcmp(got.PutTime, want.PutTime, 8), 0);
  EXPECT_EQ(text(*copies[0]), text(*original[0]));
}

TEST_F(CopyQueueTest, BrowsedMessagesAreCopiedWithTheirIdentifiers) {
  putText("A");
  const auto original = bed_.browse(kInQueue);
  // Opened without saving context, so putCopy uses the default context. That is why only the two
  // identifiers are compared below.
  VXCopyQueue queue(&bed_.connection(), kInQueue, kCopyQueue, VXOO_BROWSE, nullptr, nullptr, nullptr);
  VXMessage message(1024);
  VXGetMessageOptions options(kGet | VXGMO_BROWSE_NEXT, -1);
  queue.GetAny(options, message);
  EXPECT_TRUE(errors().IsOK());
  errors().Remove();
  EXPECT_EQ(queue.VXCopyError(), 0);
  const auto copies = bed_.browse(kCopyQueue);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(std::memcmp(copies[0]->MsgId(), original[0]->MsgId(), 24), 0);
  EXPECT_EQ(std::memcmp(copies[0]->CorrelId(), original[0]->CorrelId(), 24), 0);
  EXPECT_EQ(depth(kInQueue), 1u) << "browsed, not taken";
}

TEST_F(CopyQueueTest, AnUnopenedCopyQueueLeavesTheInputAlone) {
  putText("A");
  VXCopyQueue queue(&bed_.connection(), kInQueue, "ZVX.NO.SUCH.QUEUE", kInput, nullptr, nullptr, nullptr);
  EXPECT_EQ(errors().GetExpType(), ExpQueue) << "the open failure stays registered";
  errors().Remove();
  EXPECT_EQ(queue.VXOpenError(), 1);
  VXMessage message(1024);
  // Each get retries the open first and returns before reading anything when the copy queue stays
  // closed. Otherwise a message would leave the input queue with nowhere to copy it.
  for (int i = 0; i < 2; ++i) {
    get(queue, message);
    EXPECT_EQ(queue.VXOpenError(), 1);
  }
  EXPECT_EQ(depth(kInQueue), 1u);
}

TEST_F(CopyQueueTest, RetryOpenStopsAtAnUnlistedReason) {
  VXCopyQueue queue(&bed_.connection(), "ZVX.NO.SUCH.QUEUE", "ZVX.NO.SUCH.COPY", kInput, nullptr, nullptr, nullptr);
  errors().Remove();
  // The list ends with 0 and does not contain 2085, the reason both opens failed with. The input's
  // retry therefore returns 0, and RetryOpen does not go on to the copy queue.
  long listed[] = {2042, 0};
  EXPECT_EQ(queue.RetryOpen(listed), 0);
  EXPECT_TRUE(errors().IsOK()) << "nothing was tried";
  EXPECT_EQ(queue.CopyQueue()->LastOpenReason(), 2085);
}

TEST_F(CopyQueueTest, AFailedCopyHandsTheSameMessageOutUntilItIsCopied) {
  putText("A");
  putText("B");
  VXCopyQueue queue(&bed_.connection(), kInQueue, kCopyQueue, kInput, nullptr, nullptr, nullptr);
  ASSERT_EQ(bed_.testSwitch({"putfail", "2053", kCopyQueue}), 0);
  VXMessage first(1024);
  // The get itself worked and the put failed: A has left the input queue, fills the caller's
  // buffer and is kept as the pending copy, though the call reports 2053.
  EXPECT_EQ(get(queue, first), 2053);
  EXPECT_EQ(queue.VXCopyError(), 1);
  for (int attempt = 0; attempt < 2; ++attempt) {
    VXMessage again(1024);
    EXPECT_EQ(get(queue, again), 2053) << attempt;
    // While a copy is pending the input queue is not read. The buffer is filled from the kept
    // message on every attempt, data and descriptor, even though the attempt fails again.
    EXPECT_EQ(text(again), text(first)) << attempt;
    EXPECT_EQ(std::memcmp(again.MsgId(), first.MsgId(), 24), 0) << attempt;
    EXPECT_EQ(std::memcmp(again.CorrelId(), first.CorrelId(), 24), 0) << attempt;
  }
  EXPECT_EQ(depth(kInQueue), 1u) << "B was not read meanwhile";
  ASSERT_EQ(bed_.testSwitch({"putfail", "0"}), 0);
  VXMessage copied(1024);
  EXPECT_EQ(get(queue, copied), 0);
  EXPECT_EQ(text(copied), text(first));
  EXPECT_EQ(queue.VXCopyError(), 0);
  VXMessage next(1024);
  // The successful copy cleared the pending state, so this get reads the input queue again and
  // finds B.
  EXPECT_EQ(get(queue, next), 0);
  EXPECT_NE(text(next), text(first));
  EXPECT_EQ(depth(kCopyQueue), 2u);
}

// A stop that keeps the copy from being made (the put is skipped while the
// agent stops, without an error): the message is not handed out and stays
// held, and it is copied once the stop is over; it is never taken for copied.
TEST_F(CopyQueueTest, ACopyThatAStopKeptFromBeingMadeStaysPending) {
  putText("A");
  VXCopyQueue queue(&bed_.connection(), kInQueue, kCopyQueue, kInput, nullptr, nullptr, nullptr);
  ASSERT_EQ(bed_.testSwitch({"putfail", "2053", kCopyQueue}), 0);
  VXMessage first(1024);
  ASSERT_EQ(get(queue, first), 2053);
  ASSERT_EQ(bed_.testSwitch({"putfail", "0"}), 0);
  MAGFExceptionHandler::Get()->SetShutdown();
  VXGetMessageOptions options(kGet, -1);
  VXMessage during(1024);
  // Called directly because the get helper drops the return value, and here it is the only sign of
  // failure: the skipped put registers no error.
  const bool handedOut = queue.GetAny(options, during);
  // Ends the stop before the checks, so that the browse and the next get run normally.
  MAGFExceptionHandler::Get()->InitSignals();
  EXPECT_FALSE(handedOut);
  EXPECT_TRUE(errors().IsOK());
  EXPECT_EQ(queue.VXCopyError(), 1) << "still to be copied";
  EXPECT_EQ(depth(kCopyQueue), 0u);
  VXMessage after(1024);
  EXPECT_EQ(get(queue, after), 0);
  EXPECT_EQ(text(after), text(first));
  EXPECT_EQ(queue.VXCopyError(), 0);
  EXPECT_EQ(depth(kCopyQueue), 1u);
}

TEST_F(CopyQueueTest, TheDestructorPutsAHeldMessageOnceMore) {
  putText("A");
  {
    VXCopyQueue queue(&bed_.connection(), kInQueue, kCopyQueue, kInput, nullptr, nullptr, nullptr);
    ASSERT_EQ(bed_.testSwitch({"putfail", "2053", kCopyQueue}), 0);
    VXMessage message(1024);
    get(queue, message);
    ASSERT_EQ(queue.VXCopyError(), 1);
    // Puts work again before the block ends, so the destructor's one last attempt succeeds and A
    // reaches the copy queue.
    ASSERT_EQ(bed_.testSwitch({"putfail", "0"}), 0);
  }
  EXPECT_TRUE(errors().IsOK());
  EXPECT_EQ(depth(kCopyQueue), 1u);

  putText("B");
  {
    // This time the failure is still switched on when the destructor runs. Its put fails, the
    // error is handled and removed there, and the copy queue still holds only A.
    VXCopyQueue queue(&bed_.connection(), kInQueue, kCopyQueue, kInput, nullptr, nullptr, nullptr);
    ASSERT_EQ(bed_.testSwitch({"putfail", "2053", kCopyQueue}), 0);
    VXMessage message(1024);
    get(queue, message);
  }
  EXPECT_TRUE(errors().IsOK()) << "the last put's queue error is logged and cleared";
  EXPECT_EQ(depth(kCopyQueue), 1u);
}

}  // namespace
}  // namespace zvx
