// Queue and channel samples built from replies whose bytes are changed at
// random (fixed seed): every sample, history and read stays within the reply.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "zvx/model/sample.h"
#include "zvx/streams/stat_readers.h"
#include "zvx/streams/testing/stat_test_bed.h"

namespace zvx {
namespace {

// An intact channel status reply to start from. Each integer parameter carries its own id as its
// value, and the lists carry two values each.
std::unique_ptr<PCFMessage> statusReply() {
  auto reply = testing::NewReply({42});
  reply->NewParameter(3501, testing::Padded("TO.B", 20).c_str());
  reply->NewParameter(3506, testing::Padded("host(1414)", 264).c_str());
  for (long id : {1523L, 1527L, 1529L, 1531L, 1532L, 1534L, 1535L, 1536L, 1537L, 1538L, 1539L, 1609L})
    reply->NewParameter(id, id);
  const long pair[] = {5, 6};
  for (long id : {1575L, 1604L, 1607L, 1611L}) reply->NewParameterList(id, 2, pair);
  for (long id : {2017L, 3505L, 3520L, 3528L, 3529L, 3530L, 3548L})
    reply->NewParameter(id, testing::Padded("TEXT", 48).c_str());
  return reply;
}

std::unique_ptr<PCFMessage> queueReply() {
  auto reply = testing::NewReply({13});
  reply->NewParameter(2016, testing::Padded("Q", 48).c_str());
  reply->NewParameter(20, 1L);
  for (long id : {3L, 9L, 10L, 15L, 17L, 18L, 24L, 26L, 28L, 29L, 40L}) reply->NewParameter(id, id);
  for (long id : {2004L, 2005L, 2008L, 2012L, 2013L}) reply->NewParameter(id, testing::Padded("TEXT", 64).c_str());
  return reply;
}

// Offsets start at 8, so the first eight bytes stay as built, and the message must be longer than
// that for the range to be valid. Offsets can repeat and a new byte can equal the old one, so 1 to
// 8 writes may change fewer bytes.
void mutate(PCFMessage& message, std::mt19937& random) {
  const long length = message.DataLength();
  std::uniform_int_distribution<long> offset(8, length - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> changes(1, 8);
  for (int n = changes(random); n > 0; --n) message.Address()[offset(random)] = static_cast<unsigned char>(byte(random));
}

TEST(StatMutation, SamplesFromArbitraryReplyBytes) {
  std::mt19937 random(20261214);
  // One bed serves all 400 rounds, so histories carry over from round to round and later samples
  // meet what earlier ones left.
  testing::StatTestBed bed(1, 3);
  char none[] = "";
  for (int round = 0; round < 400; ++round) {
    bed.StartCycle();
    QueueResource* queue = bed.ReplyQueue("Q", 1);
    auto queueMessage = queueReply();
    mutate(*queueMessage, random);
    // release gives the message up to the sample, so queueMessage must not be used afterwards.
    Sample queueSample(queueMessage.release());
    queue->ApplySample(queueSample);
    // The second argument is 3 in rounds 0, 3, 6 and so on, and 1 in the others.
    ChannelResource* channel = bed.ReplyChannel("TO.B", round % 3 == 0 ? 3 : 1);
    auto status = statusReply();
    mutate(*status, random);
    Sample statusSample(status.release());
    channel->ApplyStatusSample(statusSample);
    bed.EndCycle();
    // Nothing is compared inside the loop: the reads pass by finishing.
    for (StatType type : {StatCurrent, StatRecent, StatHistory}) {
      ZVX_GetQueueStatistics_Data* queues = nullptr;
      void* cursor = nullptr;
      // Mode 1 creates the iterator and mode 2 repeats until the result is NULL, at which point
      // the reader has already deleted the iterator, so no mode 3 call follows.
      ZVX_GetQueueStatistics(none, nullptr, &queues, type, &cursor, 1, nullptr);
      while (queues != nullptr) ZVX_GetQueueStatistics(none, nullptr, &queues, type, &cursor, 2, nullptr);
      ZVX_GetChannelStatistics_Data* channels = nullptr;
      // Mode 0 keeps no iteration, which is why a null cursor will do here.
      ZVX_GetChannelStatistics(none, none, nullptr, &channels, type, nullptr, 0, nullptr);
      ZVX_FreeData(channels);
    }
  }
  // Shows that the changed replies did not keep every channel history from being made.
  EXPECT_GE(bed.channels().entries(), 1u);
}

}  // namespace
}  // namespace zvx
