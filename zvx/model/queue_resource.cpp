/*
 * Keeps each name of a queue twice: as a terminated field for reading, and blank-padded at a fixed
 * offset in the lookup key, so the setters must update both. Statistics messages are walked
 * parameter by parameter into running totals and a peak, which last until the next reset.
 */
#include "zvx/model/queue_resource.h"

#include <algorithm>
#include <cstring>

#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"

namespace zvx {

namespace {
constexpr size_t kNameWidth = 48;
// Three fields of 48: queue name at 0, cluster at 48, cluster queue manager at 96, 144 in all.
constexpr size_t kClusterKeyLength = 3 * kNameWidth;
constexpr long kParamQueueName = 2016;
constexpr long kParamHighDepth = 36;
constexpr long kParamMessagesPut = 37;
constexpr long kParamMessagesGot = 38;
// Counters wrap like the 32-bit fields they are instead of overflowing.
int32_t wrappingSum(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
}  // namespace

// The key grows but never shrinks, and offset plus width must lie within keyLength. Blanks
// overwrite the rest of the field, so a shorter name leaves nothing of a longer one before it.
void PlaceKeyField(RWCString& key, size_t keyLength, size_t offset, size_t width, const char* name) {
  if (key.length() < keyLength) key.append(' ', keyLength - key.length());
  size_t n = std::min(std::strlen(name), width);
  for (size_t i = 0; i < width; ++i) key(offset + i) = i < n ? name[i] : ' ';
}

void CopyName(char* field, size_t capacity, const char* name) {
  size_t n = std::min(std::strlen(name), capacity);
  std::memcpy(field, name, n);
  field[n] = '\0';
}

QueueResource::QueueResource(const char* queueName, long queueType, long definitionType, const char* clusterName,
                             const char* clusQmgrName, VXManagerResource* owner, int statisticsRequested)
    : MonitoredResource(owner), queueType_(queueType), definitionType_(definitionType) {
  SetQueueName(queueName);
  SetClusterName(clusterName);
  SetClusQmgrName(clusQmgrName);
  statisticsRequested_ = statisticsRequested;
  ResetQueueStatistics();
}

QueueResource::~QueueResource() = default;

void QueueResource::SetQueueName(const char* name) {
  PlaceKeyField(key_, kNameWidth, 0, kNameWidth, name);
  CopyName(queueName_, kNameWidth, name);
}

void QueueResource::SetClusterName(const char* name) {
  CopyName(clusterName_, kNameWidth, name);
  // An empty name leaves the key alone, so a queue without cluster names keeps a 48-character key.
  if (name[0] != '\0') PlaceKeyField(key_, kClusterKeyLength, kNameWidth, kNameWidth, name);
}

void QueueResource::SetClusQmgrName(const char* name) {
  CopyName(clusQmgrName_, kNameWidth, name);
  if (name[0] != '\0') PlaceKeyField(key_, kClusterKeyLength, 2 * kNameWidth, kNameWidth, name);
}

void QueueResource::InsertResourceId(PCFMessage& message) const { message.NewParameter(kParamQueueName, queueName_); }

void QueueResource::ResetQueueStatistics() {
  messagesPut_ = 0;
  messagesGot_ = 0;
  highestDepth_ = 0;
}

void QueueResource::ApplyQueueStatistics(PCFMessage* message) {
  if (statisticsRequested_ == 0 || message == nullptr) return;
  PCFMessageIterator cursor(message);
  if (cursor.IsNull()) return;
  do {
    // A structure without a usable length (an unknown type) would hold the cursor.
    if (cursor.Length() == 0) break;
    // In a do-while, continue still evaluates the condition, so the cursor moves on.
    if (cursor.Type() != kPCFInteger) continue;
    int32_t value = cursor.Value();
    // Replies accumulate: puts of 5 and then 7 make 12, while depths of 9 and then 4 leave 9.
    switch (cursor.Parameter()) {
      case kParamHighDepth:
        if (value > highestDepth_) highestDepth_ = value;
        break;
      case kParamMessagesPut:
        messagesPut_ = wrappingSum(messagesPut_, value);
        break;
      case kParamMessagesGot:
        messagesGot_ = wrappingSum(messagesGot_, value);
        break;
      default:
        break;
    }
  } while (++cursor != 0);
}

}  // namespace zvx
