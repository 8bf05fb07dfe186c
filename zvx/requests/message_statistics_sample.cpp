/*
 * Accumulates the figures of a sample one message at a time, without keeping the messages. A
 * sample is identified by its queue manager, queue and group names, never by its figures, so it
 * still equals its key while the counts grow. The hash reads the group identifier alone, which
 * keeps equal samples on equal hashes; changing that identifier while a hash table holds the
 * sample would make it unfindable.
 */
#include "zvx/requests/message_statistics_sample.h"

#include <algorithm>
#include <cstring>

#include "rw/factory.h"

namespace zvx {

RWDEFINE_COLLECTABLE(ZVX_MessageStatisticsSample, 32746)

ZVX_MessageStatisticsSample::ZVX_MessageStatisticsSample() = default;

ZVX_MessageStatisticsSample::ZVX_MessageStatisticsSample(const char* qmgrName, const char* queueName,
                                                         const char* groupId, int grouping, int latency,
                                                         RWTime sampleTime)
    : sampleTime_(sampleTime), grouping_(grouping), latency_(latency) {
  setQueueManager(qmgrName);
  setQueueName(queueName);
  setGroupIdentifier(groupId);
}

void ZVX_MessageStatisticsSample::updateStatistics(double age, int priority) {
  ++totalMessages_;
  totalAge_ += age;
  if (age > oldestAge_) oldestAge_ = age;
  // Zero stands for "no age yet", so the next message replaces it whatever its age.
  if (age < newestAge_ || newestAge_ == 0) newestAge_ = age;
  if (priority >= highestPriority_) {
    if (priority > highestPriority_) {
      // A higher priority starts its own oldest age; without the reset, 300 from priority 7 would
      // outlive a 50 from priority 8.
      highPriorityAge_ = 0;
      highestPriority_ = priority;
    }
    if (age > highPriorityAge_) highPriorityAge_ = age;
  }
  if (age >= static_cast<double>(latency_)) ++delayedMessages_;
  if (priority >= 0 && priority <= 9) ++priorityMessages_[priority];
}

int ZVX_MessageStatisticsSample::getPriorityMessages(int priority) const {
  return priority >= 0 && priority <= 9 ? priorityMessages_[priority] : 0;
}

bool ZVX_MessageStatisticsSample::operator==(const ZVX_MessageStatisticsSample& other) const {
  return queueManager_ == other.queueManager_ && queueName_ == other.queueName_ &&
         groupIdentifier_ == other.groupIdentifier_;
}

bool ZVX_MessageStatisticsSample::isEqual(const RWCollectable* other) const {
  // The class id is compared first, because the cast is valid only for a sample.
  return other != nullptr && other->isA() == myAtom &&
         *this == *static_cast<const ZVX_MessageStatisticsSample*>(other);
}

unsigned ZVX_MessageStatisticsSample::hash() const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(groupIdentifier_.data());
  const size_t length = groupIdentifier_.length();
  auto bigEndian = [](const unsigned char* at) {
    return (static_cast<unsigned>(at[0]) << 24) | (static_cast<unsigned>(at[1]) << 16) |
           (static_cast<unsigned>(at[2]) << 8) | static_cast<unsigned>(at[3]);
  };
  // From 5 to 7 bytes the two words overlap.
  if (length > 4) return bigEndian(bytes) ^ bigEndian(bytes + length - 4);
  // Up to four bytes are padded with zeros on the right: "AB" gives 0x41420000.
  unsigned char word[4] = {};
  std::memcpy(word, bytes, length);
  return bigEndian(word);
}

void ZVX_MessageStatisticsSample::copyString(char* dst, int len, const RWCString& text) {
  if (len <= 0) return;
  std::memset(dst, ' ', static_cast<size_t>(len));
  std::memcpy(dst, text.data(), std::min(static_cast<size_t>(len), text.length()));
}

}  // namespace zvx
