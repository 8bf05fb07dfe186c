// The event columns of a QMEVENTP row and of its event-log record, from the
// event's PCF message. Every string is cut to the column it fills.
#include <algorithm>
#include <cstring>

#include "zvx/access/field_format.h"
#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/utf8_conversion.h"
#include "zvx/streams/event_walk.h"
#include "zvx/streams/pure_events.h"

namespace zvx {

namespace {

// Compared with the message's reason; only for this reason does the sequence number decide the
// qualifier.
constexpr int kReasonConfigChange = 2368;
// Base of the two configuration-change qualifiers: sequence number 1 gives 1000001 and 2 gives
// 1000002.
constexpr int kQualifierFirstMessage = 1000001;
// Reported in evap_type when the event carries neither parameter 1 nor 1010.
constexpr int kApplTypeNone = -2;
// Upper limit on the message bytes kept in a log record; pcf_length still tells the full length.
constexpr size_t kPCFCopyLength = 2048;

enum ObjectType { kProcess = 3, kStorageClass = 4, kQueueManager = 5, kCFStructure = 10 };

// The first min(length, width) bytes of the string over the field.
void copyOver(char* field, size_t width, const char* text, int length) {
  // A negative length would turn into a huge size_t and copy the full width, so callers must rule
  // it out first. Bytes past the copied part keep their old content.
  std::memcpy(field, text, std::min(static_cast<size_t>(length), width));
}

// Blanks, then the string, at most width bytes.
void replaceWith(char* field, size_t width, const char* text, int length) {
  std::memset(field, ' ', width);
  copyOver(field, width, text, length);
}

// A topic string's resource: its last 48 bytes starting at a character
// boundary, converted from UTF-8 into the parameter's code page, NUL padded.
void topicResource(char (&resource)[48], const char* text, int length, int ccsid) {
  // Signed on purpose, so that it compares with the int length without conversion.
  constexpr int width = sizeof resource;
  if (length <= 0) {
    std::memset(resource, ' ', width);
    return;
  }
  char tail[width] = {};
  const char* start = text;
  int kept = length;
  if (length > width) {
    // The cut may fall inside a multi-byte character. For a 60-byte topic it starts at offset 12;
    // if that byte continues a character, boundary is 1 and 47 bytes are kept.
    start = text + (length - width);
    // The first max(...) bytes looked at by findFirstUTF8 stay inside the 48 kept.
    const int boundary = std::min(findFirstUTF8(start, width - 1), width);
    start += boundary;
    kept = width - boundary;
  }
  std::memcpy(tail, start, static_cast<size_t>(kept));
  // Zeroed first, so a conversion that yields fewer than 48 bytes leaves NULs at the end of the
  // resource.
  char converted[width] = {};
  ConvertStringToUTF8(1, converted, width, tail, width, ccsid);
  std::memcpy(resource, converted, width);
}

}  // namespace

// The caller must have filled qmname and host_name, blank padded, beforehand: they are the
// defaults for the origin columns and decide whether the event counts as remote.
void ZVX_PureEvents::ParsePCF(PCFMessage* message, zvx_qmeventp_data_t* row, zvx_qmeventh_data_t* record) {
  // One byte longer than the 8 copied, so both stay NUL-terminated for the formatter.
  char date[9] = {}, time[9] = {};
  std::memcpy(date, message->PutDate(), 8);
  std::memcpy(time, message->PutTime(), 8);
  char stamp[17] = {};
  ZVX_FormatDateTime(stamp, 1, date, time, nullptr);
  std::memcpy(row->evdat_time, stamp, sizeof row->evdat_time);
  row->event_name = message->Reason();
  std::memcpy(row->orig_qmgr, row->qmname, sizeof row->orig_qmgr);
  // Blanked before the walk because parameter 2002 tests the first byte to see whether a resource
  // has been set.
  std::memset(row->ev_resrc, ' ', sizeof row->ev_resrc);
  std::memset(row->evap_name, ' ', sizeof row->evap_name);
  row->evap_type = kApplTypeNone;
  row->event_qual = 0;
  // The second message of a configuration change is told from the first.
  if (message->Reason() == kReasonConfigChange && message->SequenceNumber() >= 1 && message->SequenceNumber() <= 2)
    row->event_qual = kQualifierFirstMessage - 1 + message->SequenceNumber();
  // Names are collected aside because the object type that selects one of them may come before or
  // after them in the message.
  char processName[49], storageClass[9], structureName[13];
  std::memset(processName, ' ', sizeof processName);
  std::memset(storageClass, ' ', sizeof storageClass);
  std::memset(structureName, ' ', sizeof structureName);
  int objectType = 0;

  WalkParameters(message, [&](PCFMessageIterator& p) {
    const int id = p.Parameter();
    if (p.Type() == kPCFString) {
      const int length = p.StringLength();
      const char* text = p.Strings();
      if (id == 2094) {
        // Handled ahead of the empty-string check below, since an empty topic must blank a
        // resource set by an earlier parameter.
        topicResource(row->ev_resrc, text, length, p.CodedCharSetId());
        return;
      }
      if (length <= 0 || text == nullptr) return;
      switch (id) {
        case 2010: case 2016: case 2045: case 2092: case 3029: case 3071: case 3501:
          // Blanks the field first, so a shorter name leaves nothing of a longer one. If several
          // of these parameters occur, the last one wins.
          replaceWith(row->ev_resrc, sizeof row->ev_resrc, text, length);
          break;
        case 2002:
          // A fallback only: it never displaces a resource already set, and a later 2016 replaces
          // it, so 2016 wins in either order.
          if (row->ev_resrc[0] == ' ') copyOver(row->ev_resrc, sizeof row->ev_resrc, text, length);
          break;
        case 2015: case 3047:
          replaceWith(row->orig_qmgr, sizeof row->orig_qmgr, text, length);
          break;
        case 3024: case 3050:
          // Not blanked first: "ABCD" after "LONGAPPNAME" gives "ABCDAPPNAME".
          copyOver(row->evap_name, sizeof row->evap_name, text, length);
          break;
        case 2012:
          copyOver(processName, sizeof processName, text, length);
          break;
        case 2022:
          copyOver(storageClass, sizeof storageClass, text, length);
          break;
        case 2039:
          copyOver(structureName, sizeof structureName, text, length);
          break;
        default:
          break;
      }
      return;
    }
    if (p.Type() != kPCFInteger) return;
    switch (id) {
      case 1: case 1010:
        row->evap_type = p.Value();
        break;
      case 1016:
        objectType = p.Value();
        break;
      case 1020:
        // Overrides the qualifier derived from the sequence number, as the walk runs after that
        // step.
        row->event_qual = p.Value();
        break;
      default:
        break;
    }
  });

  // Compares the whole fields, padding included, so both names must be padded with blanks in the
  // same way.
  if (std::memcmp(row->qmname, row->orig_qmgr, sizeof row->qmname) != 0) {
    std::memset(row->orig_host, ' ', sizeof row->orig_host);
    std::memcpy(row->orig_host, "REMOTE", 6);
  } else {
    std::memcpy(row->orig_host, row->host_name, sizeof row->orig_host);
  }
  // Done after the walk, so the object's own name takes precedence over a resource found there,
  // wherever its parameters stood.
  switch (objectType) {
    case kProcess:
      std::memcpy(row->ev_resrc, processName, sizeof row->ev_resrc);
      break;
    case kStorageClass:
      // Overwrites just the first 9 bytes; whatever the walk put behind them stays in the
      // resource.
      std::memcpy(row->ev_resrc, storageClass, sizeof storageClass);
      break;
    case kQueueManager:
      // Uses the origin as settled by the walk, so a 3047 parameter counts even if it follows the
      // object type.
      std::memcpy(row->ev_resrc, row->orig_qmgr, sizeof row->ev_resrc);
      break;
    case kCFStructure:
      // Overwrites 13 bytes and leaves the remaining 35 as the walk set them.
      std::memcpy(row->ev_resrc, structureName, sizeof structureName);
      break;
    default:
      break;
  }

  // The record is copied from the finished row, so the two agree on every shared column.
  std::memcpy(record->orig_qmgr, row->orig_qmgr, sizeof record->orig_qmgr);
  std::memcpy(record->orig_host, row->orig_host, sizeof record->orig_host);
  record->event_name = row->event_name;
  record->evap_type = row->evap_type;
  std::memcpy(record->evap_name, row->evap_name, sizeof record->evap_name);
  std::memcpy(record->ev_resrc, row->ev_resrc, sizeof record->ev_resrc);
  std::memcpy(record->evdat_time, row->evdat_time, sizeof record->evdat_time);
  record->num_parms = row->event_qual;
  record->ev_count = 1;
  // A negative length counts as zero; otherwise the size_t cast below would make it enormous.
  const long length = std::max(0L, message->DataLength());
  record->pcf_length = static_cast<int32_t>(length);
  // Cleared so that a short message is followed by zeros and not by bytes of an earlier record.
  std::memset(record->pcf_parms, 0, sizeof record->pcf_parms);
  // The smallest of three limits: the message's length, the column's share and the buffer's size.
  // A 3000-byte message in a large enough buffer gives 2048 bytes here while pcf_length says 3000.
  const size_t copied = std::min({static_cast<size_t>(length), kPCFCopyLength,
                                  static_cast<size_t>(std::max(0L, message->Size()))});
  if (copied > 0) std::memcpy(record->pcf_parms, message->Address(), copied);
}

}  // namespace zvx
