/*
 * Reduces an event's PCF message to a record of fixed size. PCFInit empties the record, takes the
 * reason code from the message and then walks the parameters once, strings in one branch and
 * integers in the other. Strings go through takeString, so stored texts are cut, trimmed and
 * terminated. CompareStr relies on neither side being trimmed and also accepts blank-padded names.
 */
#include "zvx/streams/event_data.h"

#include <algorithm>
#include <cstring>

#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/streams/event_walk.h"

namespace zvx {

namespace {

constexpr long kParmApplicationType = 1;
constexpr long kParmErrorId = 1013;
constexpr long kParmReasonQualifier = 1020;
constexpr long kParmBaseQueueName = 2002;
constexpr long kParmQMgrName = 2015;
constexpr long kParmQueueName = 2016;
constexpr long kParmApplicationName = 3024;
constexpr long kParmProcessName = 3029;
constexpr long kParmChannelName = 3501;
constexpr long kParmConnectionName = 3506;

// Copies the string of the current structure into field (capacity bytes with
// the NUL): cut to capacity - 1, trailing blanks and NULs dropped, ended at
// a NUL. A string of length 0 leaves the field as it was.
void takeString(PCFMessageIterator& cursor, char* field, size_t capacity) {
  const char* text = cursor.Strings();
  // The string must lie inside its structure, whatever its length field says.
  const int room = cursor.Length() - static_cast<int>(sizeof(VXCFST));
  const int length = std::min(cursor.StringLength(), room);
  // A negative length must leave here, as the cast to size_t below would make it huge.
  if (text == nullptr || length <= 0) return;
  // One byte is kept for the NUL: 40 characters for the 29-byte applicationName become 28.
  size_t n = std::min(static_cast<size_t>(length), capacity - 1);
  const void* nul = std::memchr(text, '\0', n);
  // The NUL is looked for before blanks are trimmed, so blanks in front of it go too. A text of
  // blanks alone ends with n = 0 and empties the field, unlike a string of length 0.
  if (nul != nullptr) n = static_cast<size_t>(static_cast<const char*>(nul) - text);
  while (n > 0 && text[n - 1] == ' ') --n;
  std::memcpy(field, text, n);
  field[n] = '\0';
}

}  // namespace

// Type 0 means keep the copied type, so it cannot be set through this constructor.
AGFEventData::AGFEventData(const AGFEventData& other, long type) : AGFEventData(other) {
  if (type != 0) eventType = static_cast<int32_t>(type);
}

// Only the first byte of each text is cleared. The bytes behind it keep their old content, so
// records must not be compared as raw memory.
void AGFEventData::ZeroInit() {
  eventType = reasonQualifier = applicationType = resourceNameParm = errorId = 0;
  resourceName[0] = qmgrName[0] = applicationName[0] = subRname[0] = '\0';
}

void AGFEventData::PCFInit(PCFMessage* message) {
  // Comes before the null check, so a null message gives an empty record and a reused one keeps
  // nothing of its last event.
  ZeroInit();
  if (message == nullptr) return;
  eventType = message->Reason();
  WalkParameters(message, [this](PCFMessageIterator& cursor) {
    const int type = cursor.Type();
    const long id = cursor.Parameter();
    if (type == kPCFString) {
      switch (id) {
        case kParmQMgrName:
          takeString(cursor, qmgrName, sizeof qmgrName);
          break;
        case kParmQueueName:
        case kParmProcessName:
        case kParmChannelName:
          takeString(cursor, resourceName, sizeof resourceName);
          resourceNameParm = static_cast<int32_t>(id);
          break;
        case kParmBaseQueueName:
          // Only a name from no other parameter gives way to the base queue name.
          if (resourceName[0] == '\0' || resourceName[0] == ' ') {
            takeString(cursor, resourceName, sizeof resourceName);
            resourceNameParm = static_cast<int32_t>(id);
          }
          break;
        case kParmApplicationName:
          takeString(cursor, applicationName, sizeof applicationName);
          break;
        case kParmConnectionName:
          takeString(cursor, subRname, sizeof subRname);
          break;
        default:
          break;
      }
    } else if (type == kPCFInteger) {
      switch (id) {
        case kParmErrorId:
          errorId = cursor.Value();
          break;
        case kParmReasonQualifier:
          reasonQualifier = cursor.Value();
          break;
        case kParmApplicationType:
          applicationType = cursor.Value();
          break;
        default:
          break;
      }
    }
  });
}

int AGFEventData::CompareStr(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return 0;
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  // The loop passes blanks that both names share: "APP Q1" and "APP Q2" stop at 1 against 2 and
  // differ. "APP Q" and "APP" stop at a blank against the NUL, which both count as ends, and are
  // equal.
  const bool endA = *a == '\0' || *a == ' ';
  const bool endB = *b == '\0' || *b == ' ';
  return endA && endB ? 1 : 0;
}

}  // namespace zvx
