/*
 * Holds one PCF reply and answers look-ups by parameter id and type from an index instead of
 * walking the message each time. The constructor that takes a message builds the index once,
 * sorted by id, then type, then place in the message, and the accessors search it through
 * FindParameter. String entries store offsets into the message buffer, so index and message belong
 * together and operator<< moves both. The Sample owns its message and deletes it.
 */
#include "zvx/model/sample.h"

#include <algorithm>

#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"

namespace zvx {

namespace {
constexpr long kEmptySampleSize = 256;
constexpr long kParamConnectionName = 3506;
constexpr long kParamQueueType = 20;
constexpr long kParamDefinitionType = 7;
constexpr long kParamChannelType = 1511;
constexpr long kResourceQueue = 2016;
constexpr long kResourceChannel = 3501;
}  // namespace

Sample::Sample() : message_(new PCFMessage(kEmptySampleSize, kPCFSizeLimit)), type_(0) {}

// Takes ownership of the message. Null is allowed and gives type 0 and an empty index, so look-ups
// find nothing.
Sample::Sample(PCFMessage* message) : message_(message), type_(message != nullptr ? message->Type() : 0) {
  indexParameters();
}

// The same walk as PCFMessage::FindStruc: the header's parameter count, ended
// by a structure the cursor cannot step over.
void Sample::indexParameters() {
  index_.clear();
  // Stands for no parameter without an id: every 16-bit position is below it, so NamedParameters
  // cuts nothing off.
  firstUnnamed_ = UINT32_MAX;
  if (message_ == nullptr) return;
  const int count = message_->NumberParameters();
  if (count <= 0) return;
  const unsigned char* start = message_->Address();
  PCFMessageIterator cursor(message_);
  // Positions are stored in 16 bits; at most 65535 entries keep the last one at 65534, which still
  // fits.
  const int indexed = std::min(count, static_cast<int>(UINT16_MAX));
  for (int i = 0; i < indexed && !cursor.IsNull(); ++i) {
    const int type = cursor.Type();
    // A type too large for 16 bits becomes -1 and is not cut down, since 65539, for one, would
    // turn into 3 and could pass for another type.
    Parameter entry{cursor.Parameter(), static_cast<int16_t>(type == static_cast<int16_t>(type) ? type : -1),
                    static_cast<uint16_t>(i), 0, 0};
    if (entry.type == kPCFInteger) {
      entry.value = cursor.Value();
    } else if (entry.type == kPCFString) {
      const char* text = cursor.Strings();
      // An offset from the start of the message, with -1 for missing text, which TextOf turns back
      // into null.
      entry.value = text != nullptr ? static_cast<int32_t>(reinterpret_cast<const unsigned char*>(text) - start) : -1;
      entry.length = text != nullptr ? cursor.StringLength() : 0;
    }
    if (entry.id == 0 && firstUnnamed_ == UINT32_MAX) firstUnnamed_ = entry.position;
    index_.push_back(entry);
    if (!cursor.Advance()) break;
  }
  index_.shrink_to_fit();
  // Stable, so that entries equal in id and type stay in message order. FindParameter relies on
  // this to return the first of them, and NamedParameters to list repeats in sequence.
  std::stable_sort(index_.begin(), index_.end(), [](const Parameter& a, const Parameter& b) {
    return a.id != b.id ? a.id < b.id : a.type < b.type;
  });
}

const Sample::Parameter* Sample::FindParameter(long type, long id) const {
  // The key is id first, then type, the reverse of the arguments, because the search must use the
  // same order as the sort.
  auto found = std::lower_bound(index_.begin(), index_.end(), std::make_pair(id, type),
                                [](const Parameter& entry, const std::pair<long, long>& key) {
                                  return entry.id != key.first ? entry.id < key.first : entry.type < key.second;
                                });
  return found != index_.end() && found->id == id && found->type == type ? &*found : nullptr;
}

const Sample::Parameter* Sample::FindParameter(long type, long id, uint32_t* hint) const {
  // Any value may come in: one past the end, such as UINT32_MAX, fails the size test before the
  // index is read.
  const size_t at = *hint;
  // The hint holds when its entry is of this type and id and the one before is not.
  if (at < index_.size() && index_[at].id == id && index_[at].type == type &&
      (at == 0 || index_[at - 1].id != id || index_[at - 1].type != type))
    return &index_[at];
  const Parameter* found = FindParameter(type, id);
  // Updated only on success, so a missing parameter leaves the caller's hint as it was.
  if (found != nullptr) *hint = static_cast<uint32_t>(found - index_.data());
  return found;
}

Sample::Range Sample::NamedParameters(long type, long id) const {
  uint32_t hint = UINT32_MAX;
  return NamedParameters(type, id, &hint);
}

Sample::Range Sample::NamedParameters(long type, long id, uint32_t* hint) const {
  const Parameter* first = FindParameter(type, id, hint);
  if (first == nullptr) return {nullptr, nullptr};
  // The run also ends at the first parameter without an id. With that one at position 4, an entry
  // at position 5 is left out; if even the first match lies behind it, the range is empty but its
  // pointers are not null.
  const Parameter* end = first;
  const Parameter* const last = index_.data() + index_.size();
  while (end != last && end->id == id && end->type == type && end->position < firstUnnamed_) ++end;
  return {first, end};
}

const char* Sample::TextOf(const Parameter& parameter) const {
  if (message_ == nullptr || parameter.type != kPCFString || parameter.value < 0) return nullptr;
  return reinterpret_cast<const char*>(message_->Address()) + parameter.value;
}

Sample::~Sample() { delete message_; }

Sample& Sample::operator<<(Sample& other) {
  // Without this, the message would be deleted and then taken over by the same object.
  if (&other == this) return *this;
  delete message_;
  message_ = other.message_;
  time_ = other.time_;
  type_ = other.type_;
  index_ = std::move(other.index_);
  firstUnnamed_ = other.firstUnnamed_;
  derived_ = std::move(other.derived_);
  // Leaves one owner, so the other sample's destructor deletes nothing. Its index is cleared as
  // well, because a moved-from vector is not guaranteed to be empty.
  other.message_ = nullptr;
  other.index_.clear();
  return *this;
}

void Sample::ResourceName(char* dst, long capacity) const {
  dst[0] = '\0';
  if (message_ != nullptr) message_->ResourceName(dst, capacity);
}

void Sample::ConnectionName(char* dst, long capacity) const {
  dst[0] = '\0';
  char* text = nullptr;
  const int length = Find(kParamConnectionName, &text);
  if (text != nullptr) CopyString(dst, text, static_cast<int>(capacity), length);
}

// Returns 0 for another resource type, for a missing parameter and for a stored 0 alike, so
// callers cannot tell these apart.
int Sample::integerOf(long resourceType, long id) const {
  if (message_ == nullptr || message_->ResourceType() != resourceType) return 0;
  long value = 0;
  return Find(id, &value) ? static_cast<int>(value) : 0;
}

int Sample::QueueType() const { return integerOf(kResourceQueue, kParamQueueType); }
int Sample::QueueDefType() const { return integerOf(kResourceQueue, kParamDefinitionType); }
int Sample::ChannelType() const { return integerOf(kResourceChannel, kParamChannelType); }

int Sample::Find(long resourceType, long id) const { return integerOf(resourceType, id); }

int Sample::Find(long id, long* value) const {
  const Parameter* found = FindParameter(kPCFInteger, id);
  // The caller's value is left untouched when nothing is found; the string variant sets its
  // pointer to null instead.
  if (found == nullptr) return 0;
  *value = found->value;
  return 1;
}

int Sample::Find(long id, char** text) const {
  *text = nullptr;
  const Parameter* found = FindParameter(kPCFString, id);
  if (found == nullptr) return 0;
  *text = const_cast<char*>(TextOf(*found));
  return *text != nullptr ? found->length : 0;
}

}  // namespace zvx
