#include "zvx/runtime/vx_open_queue.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/signals.h"
#include "zvx/runtime/system_facts.h"
#include "zvx/runtime/trace.h"
#include "zvx/runtime/vx_connection.h"
#include "zvx/runtime/vx_live_objects.h"
#include "zvx/runtime/vx_message.h"
#include "zvx/runtime/vx_message_tag.h"
#include "zvx/runtime/vx_options.h"

namespace zvx {

namespace {

TracePoint kPurge = RAS1_POINT("zvxvxq", "VXOpenQueue::PurgeMessages");

// Get options of the searches.
constexpr long kBrowseNext = VXGMO_BROWSE_NEXT | VXGMO_NO_SYNCPOINT;                         // 0x24
constexpr long kBrowseFirst = VXGMO_BROWSE_FIRST | VXGMO_NO_SYNCPOINT;                       // 0x14
constexpr long kGetUnderCursor = VXGMO_MSG_UNDER_CURSOR | VXGMO_SYNCPOINT;                    // 0x102
constexpr long kPurgeGet = VXGMO_FAIL_IF_QUIESCING | VXGMO_ACCEPT_TRUNCATED_MSG | VXGMO_NO_SYNCPOINT;  // 0x2044

constexpr long kDeadLetterLength = sizeof(VXDLH);

// ---- Header definitions for the header conversion ----
enum FieldKind { kBytes = 1, kChars = 2, kInt = 3 };
struct HeaderField {
  int offset, length, kind;
};
struct HeaderDefinition {
  const char* id;
  int32_t version;
  const HeaderField* fields;
  int fieldsUsed;
};

constexpr HeaderField ZVX_Header_Definition_VXMD[] = {
    {0, 4, kChars},    {4, 4, kInt},      {8, 4, kInt},      {12, 4, kInt},     {16, 4, kInt},    {20, 4, kInt},
    {24, 4, kInt},     {28, 4, kInt},     {32, 8, kChars},   {40, 4, kInt},     {44, 4, kInt},    {48, 24, kBytes},
    {72, 24, kBytes},  {96, 4, kInt},     {100, 48, kChars}, {148, 48, kChars}, {196, 12, kChars}, {208, 32, kBytes},
    {240, 32, kChars}, {272, 4, kInt},    {276, 28, kChars}, {304, 8, kChars},  {312, 8, kChars}, {320, 4, kChars},
    {324, 24, kBytes}, {348, 4, kInt},    {352, 4, kInt},    {356, 4, kInt},    {360, 4, kInt}};
constexpr HeaderField ZVX_Header_Definition_VXMDE[] = {
    {0, 4, kChars}, {4, 4, kInt},  {8, 4, kInt},     {12, 4, kInt},  {16, 4, kInt},  {20, 8, kChars},
    {28, 4, kInt},  {32, 24, kBytes}, {56, 4, kInt}, {60, 4, kInt},  {64, 4, kInt},  {68, 4, kInt}};
constexpr HeaderField ZVX_Header_Definition_VXDH[] = {
    {0, 4, kChars}, {4, 4, kInt},  {8, 4, kInt},  {12, 4, kInt}, {16, 4, kInt}, {20, 8, kChars},
    {28, 4, kInt},  {32, 4, kInt}, {36, 4, kInt}, {40, 4, kInt}, {44, 4, kInt}};
constexpr HeaderField ZVX_Header_Definition_VXDLH[] = {
    {0, 4, kChars},   {4, 4, kInt},    {8, 4, kInt},      {12, 48, kChars}, {60, 48, kChars}, {108, 4, kInt},
    {112, 4, kInt},   {116, 8, kChars}, {124, 4, kInt},   {128, 28, kChars}, {156, 8, kChars}, {164, 8, kChars}};
constexpr HeaderField ZVX_Header_Definition_VXRMH[] = {
    {0, 4, kChars},  {4, 4, kInt},   {8, 4, kInt},   {12, 4, kInt},  {16, 4, kInt},   {20, 8, kChars}, {28, 4, kInt},
    {32, 8, kChars}, {40, 24, kBytes}, {64, 4, kInt}, {68, 4, kInt}, {72, 4, kInt},   {76, 4, kInt},   {80, 4, kInt},
    {84, 4, kInt},   {88, 4, kInt},  {92, 4, kInt},  {96, 4, kInt},  {100, 4, kInt},  {104, 4, kInt}};
constexpr HeaderField ZVX_Header_Definition_VXXQH[] = {{0, 4, kChars}, {4, 4, kInt}, {8, 48, kChars}, {56, 48, kChars}};

constexpr HeaderDefinition ZVX_Header_Definition_Index[] = {
    {"DH  ", 1, ZVX_Header_Definition_VXDH, 11},  {"DLH ", 1, ZVX_Header_Definition_VXDLH, 12},
    {"MD  ", 1, ZVX_Header_Definition_VXMD, 24},  {"MD  ", 2, ZVX_Header_Definition_VXMD, 29},
    {"MDE ", 2, ZVX_Header_Definition_VXMDE, 12}, {"RMH ", 1, ZVX_Header_Definition_VXRMH, 20},
    {"XQH ", 1, ZVX_Header_Definition_VXXQH, 4}};

int definitionExtent(const HeaderDefinition& d) {
  const HeaderField& last = d.fields[d.fieldsUsed - 1];
  return last.offset + last.length;
}

int32_t read32(const unsigned char* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

MAGFExceptionHandler* errors() { return MAGFExceptionHandler::Get(); }

VXMessage* newWorkMessage(long size) {
  VXMessage* message = new VXMessage(size);
  if (message == nullptr && Logger != nullptr) Logger->LogError(3, "VXMessage");
  return message;
}

// Sets MsgId and CorrelId from the 24 bytes given, or clears each when none.
void setIdentifiers(VXMessage& message, const unsigned char* msgId, const unsigned char* correlId) {
  if (msgId != nullptr)
    message.SetMsgId(msgId);
  else
    message.ClearMsgId();
  if (correlId != nullptr)
    message.SetCorrelId(correlId);
  else
    message.ClearCorrelId();
}

}  // namespace

VXOpenQueue::VXOpenQueue(VXInterface* connection, const char* queueName, long openOptions, const char* modelQueue,
                         const char* queueManagerName, const char* alternateUser)
    : connection_(connection), openOptions_(static_cast<int32_t>(openOptions)) {
  TrackLiveObject(this);
  if (queueName != nullptr) std::memcpy(queueName_, queueName, strnlen(queueName, VX_Q_NAME_LENGTH));
  if (queueManagerName != nullptr)
    std::memcpy(queueManagerName_, queueManagerName, strnlen(queueManagerName, VX_Q_MGR_NAME_LENGTH));
  descriptor_ = new VXObjectDescriptor(VXOT_Q, modelQueue != nullptr ? modelQueue : queueName_, queueManagerName,
                                       modelQueue != nullptr ? queueName_ : nullptr, alternateUser);
  if (descriptor_ == nullptr) {
    errors()->TerminateOnNew("VXObjectDescriptor");
    return;
  }
  open();
  if (errors()->IsOK()) descriptor_->ReturnQueueName(queueName_, sizeof queueName_);
}

VXOpenQueue::~VXOpenQueue() {
  if (connection_ != nullptr && handle_ != 0 && IsLiveObject(connection_)) {
    connection_->VXCloseQueue(*this, VXCO_NONE);
    if (!errors()->IsOK()) errors()->HandleAndKeep(0);
  }
  delete descriptor_;
  descriptor_ = nullptr;
  UntrackLiveObject(this);
}

VXOD* VXOpenQueue::VXOpenDescriptor() { return descriptor_ != nullptr ? descriptor_->getVXOD() : nullptr; }

void VXOpenQueue::open() {
  handle_ = 0;
  if (connection_ != nullptr) connection_->VXQueueOpen(*this);
  if (errors()->IsOK()) {
    openCompletionCode_ = 0;
    openReason_ = 0;
    return;
  }
  if (MAGFException* error = errors()->GetCurExp()) {
    openCompletionCode_ = static_cast<int32_t>(error->GetCC());
    openReason_ = static_cast<int32_t>(error->GetRC());
  }
  handle_ = 0;
  errors()->HandleAndKeep(0);
}

int VXOpenQueue::RetryOpen(long* reasons) {
  if (reasons != nullptr) {
    long* entry = reasons;
    while (*entry != 0 && *entry != openReason_) ++entry;
    if (*entry == 0) return 0;
  }
  open();
  return 1;
}

void VXOpenQueue::inquire(long count, long* selectors, long intCount, long* intAttrs, long charLength,
                          char* charAttrs) {
  if (connection_ != nullptr)
    connection_->QueueInquire(queueName_, count, selectors, intCount, intAttrs, charLength, charAttrs);
}

bool VXOpenQueue::Get(VXGetMessageOptions& options, VXMessage& message) {
  return connection_ != nullptr && connection_->VXGetQueue(*this, options, message);
}

bool VXOpenQueue::GetAny(VXGetMessageOptions& options, VXMessage& message) {
  message.ClearMsgId();
  message.ClearCorrelId();
  return Get(options, message);
}

bool VXOpenQueue::GetSpecific(VXGetMessageOptions& options, VXMessage& message, const unsigned char* msgId,
                              const unsigned char* correlId) {
  setIdentifiers(message, msgId, correlId);
  return Get(options, message);
}

bool VXOpenQueue::GetLocateHeaders(VXGetMessageOptions& options, VXMessage& message) {
  const bool took = Get(options, message);
  if (took) LocateHeaders(message);
  return took;
}

void VXOpenQueue::LocateHeaders(VXMessage& message) {
  message.ClearHeaders();
  const VXMD& md = message.GetMessageDescriptor();
  const long end = std::min(message.DataLength(), message.Size());
  unsigned char* data = message.Address();
  long formatAt = -1;  // the descriptor's Format
  long encoding = md.Encoding;
  long ccsid = md.CodedCharSetId;
  long position = 0;
  auto format = [&]() -> const char* {
    return formatAt < 0 ? md.Format : reinterpret_cast<const char*>(data) + formatAt;
  };
  // Each header must fit in the data, and the position must advance.
  while (data != nullptr && position < end) {
    unsigned char* h = data + position;
    const long available = end - position;
    const char* current = format();
    if (std::memcmp(current, VXFMT_MD_EXTENSION, 8) == 0) {
      if (available < static_cast<long>(sizeof(VXMDE)) || !TranslateVXHeader(h, encoding, ccsid, available) ||
          h[0] != 'M')
        break;
      const long length = read32(h + 8);
      if (length < static_cast<long>(sizeof(VXMDE)) || length > available) break;
      message.SetHeader(VXMessage::ExtensionHeader, position);
      VXMDE record;
      std::memcpy(&record, h, sizeof record);
      message.SetVXMDE(record);
      formatAt = position + 20;
      encoding = read32(h + 12);
      ccsid = read32(h + 16);
      position += length;
    } else if (std::memcmp(current, VXFMT_XMIT_Q_HEADER, 8) == 0) {
      if (available < VXXQH_WITH_MD_LENGTH || !TranslateVXHeader(h, encoding, ccsid, available) ||
          !TranslateVXHeader(h + VXXQH_LENGTH, encoding, ccsid, available - VXXQH_LENGTH) || h[0] != 'X' ||
          h[VXXQH_LENGTH] != 'M')
        break;
      message.SetHeader(VXMessage::TransmissionHeader, position);
      formatAt = position + 136;
      encoding = read32(h + 128);
      ccsid = read32(h + 132);
      position += VXXQH_WITH_MD_LENGTH;
    } else if (std::memcmp(current, VXFMT_DEAD_LETTER_HEADER, 8) == 0) {
      if (available < kDeadLetterLength || !TranslateVXHeader(h, encoding, ccsid, available) || h[0] != 'D') break;
      message.SetHeader(VXMessage::DeadLetterHeader, position);
      formatAt = position + 116;
      encoding = read32(h + 108);
      ccsid = read32(h + 112);
      position += kDeadLetterLength;
    } else if (std::memcmp(current, VXFMT_DIST_HEADER, 8) == 0) {
      if (available < static_cast<long>(sizeof(VXDH)) || !TranslateVXHeader(h, encoding, ccsid, available) ||
          h[0] != 'D')
        break;
      const long length = read32(h + 8);
      if (length < static_cast<long>(sizeof(VXDH)) || length > available) break;
      message.SetHeader(VXMessage::DistributionHeader, position);
      formatAt = position + 20;
      encoding = read32(h + 12);
      ccsid = read32(h + 16);
      position += length;
    } else if (std::memcmp(current, VXFMT_REF_MSG_HEADER, 8) == 0) {
      if (available >= static_cast<long>(sizeof(VXRMH)) && TranslateVXHeader(h, encoding, ccsid, available) &&
          h[0] == 'R')
        message.SetHeader(VXMessage::ReferenceHeader, position);
      break;
    } else {
      break;
    }
  }
  if (data != nullptr && position < end) {
    if (errors()->IsOK())
      message.SetUserData(position, end - position, formatAt, encoding, ccsid);
    else
      message.SetUserData(position, end - position, -1, message.UserDataEncoding(), message.UserDataCCSID());
  } else {
    message.ClearUserData();
  }
}

int VXOpenQueue::TranslateVXHeader(unsigned char* header, long encoding, long ccsid, long available) {
  const bool integers = (encoding & 0x0F) != (kNativeEncoding & 0x0F);
  const bool characters = ccsid != 0 && ccsid != MainConnectionCCSID();
  if (!integers && !characters) return 1;
  if (header == nullptr || available < 8) return 0;
  const HeaderDefinition* found = nullptr;
  for (const HeaderDefinition& d : ZVX_Header_Definition_Index) {
    char id[4];
    std::memcpy(id, header, 4);
    if (characters) {
      Translate(id, 4, ccsid);
      if (errors()->GetExpType() == ExpTranslation) return 0;
    }
    if (std::memcmp(id, d.id, 4) != 0) continue;
    int32_t version = read32(header + 4);
    if (integers) Translate(version, encoding);
    if (version == d.version) {
      found = &d;
      break;
    }
  }
  if (found == nullptr || definitionExtent(*found) > available) return 0;
  for (int i = 0; i < found->fieldsUsed; ++i) {
    const HeaderField& f = found->fields[i];
    unsigned char* p = header + f.offset;
    if (f.kind == kChars && characters) {
      Translate(reinterpret_cast<char*>(p), f.length, ccsid);
    } else if (f.kind == kInt && integers) {
      int32_t v = read32(p);
      Translate(v, encoding);
      std::memcpy(p, &v, sizeof v);
    }
  }
  return 1;
}

bool VXOpenQueue::Put(VXMessage& message, VXPutMessageOptions& options, const unsigned char* msgId,
                      const unsigned char* correlId, const char* userId) {
  if (connection_ == nullptr) return false;
  setIdentifiers(message, msgId, correlId);
  if (userId != nullptr) {
    message.SetUserIdentifier(userId);
    return connection_->VXPut1(*this, options, message, reinterpret_cast<const unsigned char*>(userId));
  }
  return connection_->VXPutQueue(*this, options, message);
}

bool VXOpenQueue::operator==(const VXOpenQueue& other) const {
  if (connection_ != other.connection_) return false;
  if (handle_ != 0) return handle_ == other.handle_;
  return std::strcmp(queueName_, other.queueName_) == 0;
}

VXMessage* VXOpenQueue::findMessage(const unsigned char* msgId, const unsigned char* correlId, const char* tag) {
  VXGetMessageOptions options(kBrowseNext, VXWI_UNLIMITED);
  VXMessage* message = newWorkMessage(1024);
  if (message == nullptr) return nullptr;
  VXMessageUniqueifier uniqueifier;
  for (;;) {
    // A stopping agent's get returns neither a message nor an error: the
    // walk ends between two messages.
    if (IsQuiescing()) {
      delete message;
      return nullptr;
    }
    message->SetMsgId(msgId);
    message->SetCorrelId(correlId);
    GetLocateHeaders(options, *message);
    if (!errors()->IsOK()) {
      delete message;
      return nullptr;
    }
    uniqueifier.SetMessageTag(*message);
    if (std::memcmp(static_cast<const char*>(uniqueifier), tag, 4) == 0) return message;
  }
}

int VXOpenQueue::GetMessageForAction(int action, const unsigned char* groupId, short, VXOpenQueue* target) {
  VXMessage* message = newWorkMessage(1024);
  if (message == nullptr) return 0;
  VXGetMessageOptions options(0, VXWI_UNLIMITED);
  int result = 0;
  if (groupId == nullptr || groupId[0] == 0) {
    options.SetOptions(kGetUnderCursor);
    GetLocateHeaders(options, *message);
    if (errors()->IsOK()) result = action == 1 ? PutRetryMessage(*message, target) : 1;
  } else {
    message->ClearMsgId();
    message->ClearCorrelId();
    options.SetOptions(kBrowseFirst);
    GetLocateHeaders(options, *message);
    if (!errors()->IsOK()) {
      delete message;
      return 0;
    }
    for (;;) {
      const unsigned char* group = message->MessageGroupId();
      if (group != nullptr && std::memcmp(group, groupId, VX_GROUP_ID_LENGTH) == 0) {
        options.SetOptions(kGetUnderCursor);
        Get(options, *message);
        if (!errors()->IsOK()) {
          result = 0;
          break;
        }
        if (action == 1) {
          result = PutRetryMessage(*message, target);
          if (result == 0) break;
        } else {
          result = 1;
        }
      }
      message->ClearMsgId();
      message->ClearCorrelId();
      message->ClearHeader(VXMessage::ExtensionHeader);
      // Stopping: the unit of work is backed out, so none of the group is moved.
      if (IsQuiescing()) {
        if (errors()->IsOK() && connection_ != nullptr) connection_->Backout();
        result = 0;
        break;
      }
      options.SetOptions(kBrowseNext);
      GetLocateHeaders(options, *message);
      if (IsEndLoop(&result)) break;
    }
  }
  delete message;
  return result;
}

int VXOpenQueue::IsEndLoop(int* result) {
  if (errors()->IsOK()) return 0;
  MAGFException* error = errors()->GetCurExp();
  if (error != nullptr && error->IsA() == ExpQueue) {
    const long reason = error->GetRC();
    if (reason != VXRC_NO_MSG_AVAILABLE && reason != VXRC_INCOMPLETE_GROUP && reason != VXRC_INCOMPLETE_MSG)
      *result = 0;
  }
  return 1;
}

int VXOpenQueue::PutRetryMessage(VXMessage& message, VXOpenQueue* target) {
  unsigned char* data = message.Address();
  const long length = std::min(message.DataLength(), message.Size());
  if (data != nullptr && length >= 4 && std::memcmp(data, "DLH ", 4) == 0) {
    // A dead-letter header shorter than its record is malformed: nothing is put.
    if (length < kDeadLetterLength) return 0;
    VXDLH dlh;
    std::memcpy(&dlh, data, sizeof dlh);
    message.SetEncoding(dlh.Encoding);
    message.SetCodedCharSetId(dlh.CodedCharSetId);
    message.SetFormat(dlh.Format, sizeof dlh.Format);
    message.SetPutApplType(dlh.PutApplType);
    message.SetPutApplName(dlh.PutApplName, sizeof dlh.PutApplName);
    message.SetPutDate(dlh.PutDate, sizeof dlh.PutDate);
    message.SetPutTime(dlh.PutTime, sizeof dlh.PutTime);
    std::memmove(data, data + kDeadLetterLength, static_cast<size_t>(length - kDeadLetterLength));
    message.SetDataLength(length - kDeadLetterLength);
    message.ClearHeaders();
    message.ClearUserData();
  }
  if (target == nullptr) return 0;
  VXPutMessageOptions options(VXPMO_SYNCPOINT, 0);
  unsigned char msgId[VX_MSG_ID_LENGTH], correlId[VX_CORREL_ID_LENGTH];
  std::memcpy(msgId, message.MsgId(), sizeof msgId);
  std::memcpy(correlId, message.CorrelId(), sizeof correlId);
  // A put that a stop skipped moved nothing.
  return target->Put(message, options, msgId, correlId, nullptr) && errors()->IsOK() ? 1 : 0;
}

int VXOpenQueue::PurgeMessages(int limit, long* removed, long* depthFound) {
  if (removed != nullptr) *removed = 0;
  if (depthFound != nullptr) *depthFound = 0;
  VXMessage* message = newWorkMessage(0);
  if (message == nullptr) return 0;
  VXGetMessageOptions options(0, VXWI_UNLIMITED);
  long selector = VXIA_Q_TYPE;
  long value = 0;
  char unused[4];
  inquire(1, &selector, 1, &value, 0, unused);
  char name[VX_Q_NAME_LENGTH + 1];
  std::strcpy(name, queueName_);
  if (errors()->IsOK() && value == VXQT_ALIAS && connection_ != nullptr) {
    char base[VX_Q_NAME_LENGTH];
    selector = VXCA_BASE_Q_NAME;
    connection_->QueueInquire(queueName_, 1, &selector, 0, nullptr, VX_Q_NAME_LENGTH, base);
    CopyString(name, base, VX_Q_NAME_LENGTH, VX_Q_NAME_LENGTH);
  }
  long depth = 0;
  if (errors()->IsOK() && connection_ != nullptr) {
    selector = VXIA_CURRENT_Q_DEPTH;
    connection_->QueueInquire(name, 1, &selector, 1, &depth, 0, unused);
  }
  if (depthFound != nullptr) *depthFound = depth;
  if (!errors()->IsOK()) {
    if (MAGFException* error = errors()->GetCurExp())
      TracePrintf(kPurge, kTraceError, "VXINQ return: VXCC=%d, VXRC=%d\n", static_cast<int>(error->GetCC()),
                  static_cast<int>(error->GetRC()));
    delete message;
    return 0;
  }
  if (PurgeRefused(limit, depth)) {
    VXQueueException refused(this, kOpGet, VXCC_WARNING, kPurgeRefusedReason);
    errors()->Create(refused);
    delete message;
    return 1;
  }
  options.SetOptions(kPurgeGet);
  // Every get that took a message counts, also one that a stop overtook: the
  // count is how far the depth fell.
  for (long i = 0; i < depth && !IsQuiescing(); ++i) {
    if (GetAny(options, *message) && removed != nullptr) ++*removed;
  }
  delete message;
  return 1;
}

}  // namespace zvx
