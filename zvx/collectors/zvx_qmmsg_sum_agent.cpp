/*
 * Lists the messages of one queue as summary rows by browsing it: a start call, next calls until
 * one fails or a limit is met, and an end call, all on one request object. Construction keeps the
 * queue name, user and row limits from the filter terms. TakeSample fills the same row again for
 * successive messages through FillMessageSummaryRow. Without limits a row goes out at once; with
 * firstn or lastn it waits in a circular buffer until the browse is over. A final status other
 * than 0 adds a row that carries it.
 */
#include "zvx_qmmsg_sum_agent.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "agf/agf.h"
#include "agf/qnagf.h"
#include "vx/vxc.h"
#include "zvx/access/field_format.h"
#include "zvx/access/free_data.h"
#include "zvx/access/hex_format.h"
#include "zvx/access/msg_manipulate.h"
#include "zvx/access/origin_node.h"
#include "zvx/collectors/circular_buffer.h"
#include "zvx/collectors/collector_columns.h"
#include "zvx/collectors/collector_frame.h"
#include "zvx/collectors/request_user.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/runtime/lock.h"
#include "zvx/model/monitored_resource.h"
#include "zvx/model/sample.h"
#include "zvx/requests/message_man_request.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/vx_message.h"
#include "zvx/runtime/vx_message_tag.h"

namespace zvx {

namespace {

// Operation codes for ZVX_MsgManipulate. The request object made by the start call is passed to
// the next and end calls, so the order is fixed.
constexpr int kStartBrowse = 6, kBrowseNext = 7, kEndBrowse = 8;
constexpr int kNoStorageStatus = 9005;
constexpr int kNoMessage = 2033;
constexpr long kQueueReply = 2016, kCurrentDepth = 3, kBaseQueueName = 2002;
constexpr int kAliasQueue = 3;
constexpr int kNameWidth = 48;
constexpr char kNoTimeStamp[] = "0000000000000000";
// Descriptor-extension message flags.
constexpr int32_t kSegmentFlags = 0x02 | 0x04, kGroupFlags = 0x08 | 0x10;

// Copied byte by byte because a header inside message data may lie at any address. The value is
// taken in the machine's own byte order.
int32_t read32(const unsigned char* at) {
  int32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// A middleware date or time field, terminated for the formatter.
struct Terminated {
  explicit Terminated(const char (&field)[8]) {
    std::memcpy(text, field, sizeof field);
    text[8] = '\0';
  }
  char text[9];
};

void formatStamp(char* out, const char (&date)[8], const char (&time)[8]) {
  char stamp[17];
  // The two Terminated temporaries live until this call has returned, so their text is valid
  // throughout it. The stamp has room for a terminator, while the column takes just the 16
  // characters.
  ZVX_FormatDateTime(stamp, 1, Terminated(date).text, Terminated(time).text, nullptr);
  std::memcpy(out, stamp, 16);
}

// Every character column blank, every integer 0, both time stamps sixteen "0".
void prepareRow(zvx_qmmsg_sum_data_t& row) {
  // Blanks first, then the integers: the fill also covers the integer columns, which would
  // otherwise hold blank characters as numbers. A new integer column has to join the list below.
  std::memset(&row, ' ', sizeof row);
  for (int32_t* field : {&row.dlq_reason, &row.dlq_aptype, &row.dlq_encode, &row.dlq_chars, &row.length, &row.type,
                         &row.expiration, &row.priority, &row.persist, &row.backoutcnt, &row.appltype,
                         &row.report_opt, &row.feedback, &row.encoding, &row.charset, &row.status, &row.segment})
    *field = 0;
  std::memcpy(row.put_dt_tim, kNoTimeStamp, 16);
  std::memcpy(row.dlq_dt_tim, kNoTimeStamp, 16);
}

// The row is reused from message to message. Without this reset, a plain message listed after a
// dead-letter one would show the earlier message's reason and destination.
void clearDeadLetterColumns(zvx_qmmsg_sum_data_t& row) {
  row.dlq_reason = 0;
  std::memset(row.dest_qname, ' ', sizeof row.dest_qname);
  std::memset(row.dest_qmgr, ' ', sizeof row.dest_qmgr);
  row.dlq_encode = 0;
  row.dlq_chars = 0;
  std::memset(row.dlq_format, ' ', sizeof row.dlq_format);
  row.dlq_aptype = 0;
  std::memset(row.dlq_apname, ' ', sizeof row.dlq_apname);
  std::memcpy(row.dlq_dt_tim, kNoTimeStamp, 16);
}

// The dead-letter header only when the data holds all of it.
void fillDeadLetterColumns(zvx_qmmsg_sum_data_t& row, VXMessage& message) {
  if (std::memcmp(message.Format(), VXFMT_DEAD_LETTER_HEADER, 8) != 0) return;
  // The smaller of the two lengths decides, since the data length alone does not prove that the
  // bytes are in the buffer. A data length of 5000 with a size of 0 gives 0, and the columns stay
  // as they were cleared.
  const long held = std::min(message.DataLength(), message.Size());
  if (message.Address() == nullptr || held < static_cast<long>(sizeof(VXDLH))) return;
  VXDLH header;
  // Copied into a local structure, as the data's address need not suit the alignment of VXDLH.
  std::memcpy(&header, message.Address(), sizeof header);
  row.dlq_reason = header.Reason;
  std::memcpy(row.dest_qname, header.DestQName, sizeof row.dest_qname);
  std::memcpy(row.dest_qmgr, header.DestQMgrName, sizeof row.dest_qmgr);
  row.dlq_encode = header.Encoding;
  row.dlq_chars = header.CodedCharSetId;
  std::memcpy(row.dlq_format, header.Format, sizeof row.dlq_format);
  row.dlq_aptype = header.PutApplType;
  std::memcpy(row.dlq_apname, header.PutApplName, sizeof row.dlq_apname);
  formatStamp(row.dlq_dt_tim, header.PutDate, header.PutTime);
}

// From the located extension header's MsgFlags: 1 segment, 2 group, 3 both.
int32_t segmentOf(const VXMessage& message) {
  // Either bit of a pair is enough. Flags 0x0A hold 0x02 and 0x08 and give 1 + 2 = 3; 0x10 alone
  // gives 2; a message without the extension header gives 0.
  const unsigned char* extension = message.HeaderAt(VXMessage::ExtensionHeader);
  if (extension == nullptr) return 0;
  const int32_t flags = read32(extension + offsetof(VXMDE, MsgFlags));
  return ((flags & kSegmentFlags) != 0 ? 1 : 0) + ((flags & kGroupFlags) != 0 ? 2 : 0);
}

}  // namespace

// Writes the message columns only. The origin, queue and request-user columns and the status
// belong to the caller and survive repeated calls on the same row.
void FillMessageSummaryRow(zvx_qmmsg_sum_data_t& row, VXMessage& message) {
  ZVX_HexToChars(row.msgid, message.MsgId(), sizeof row.msgid, VX_MSG_ID_LENGTH, 1);
  ZVX_HexToChars(row.correlid, message.CorrelId(), sizeof row.correlid, VX_CORREL_ID_LENGTH, 1);
  VXMessageUniqueifier tag;
  tag.SetMessageTag(message);
  // The inner cast runs the tag's own conversion to a character pointer; the outer one only
  // changes the pointer's type. Four bytes of the tag go into the column.
  ZVX_HexToChars(row.vxmd_crc, reinterpret_cast<const unsigned char*>(static_cast<const char*>(tag)),
                 sizeof row.vxmd_crc, 4, 1);
  ZVX_CharDots(row.chcorrelid, reinterpret_cast<const char*>(message.CorrelId()), sizeof row.chcorrelid);
  const unsigned char* group = message.MessageGroupId();
  // A null pointer or an identifier starting with a zero byte counts as no group and leaves the
  // column blank.
  if (group != nullptr && group[0] != 0) {
    ZVX_HexToChars(row.groupid, group, sizeof row.groupid, VX_GROUP_ID_LENGTH, 1);
  } else {
    std::memset(row.groupid, ' ', sizeof row.groupid);
  }
  row.length = static_cast<int32_t>(message.DataLength());
  row.type = static_cast<int32_t>(message.MsgType());
  row.expiration = static_cast<int32_t>(message.Expiry());
  row.priority = static_cast<int32_t>(message.Priority());
  row.persist = static_cast<int32_t>(message.Persistence());
  row.backoutcnt = static_cast<int32_t>(message.BackoutCount());
  row.appltype = static_cast<int32_t>(message.PutApplType());
  std::memcpy(row.applname, message.PutApplName(), sizeof row.applname);
  formatStamp(row.put_dt_tim, message.PutDate(), message.PutTime());
  row.report_opt = static_cast<int32_t>(message.Report());
  row.feedback = static_cast<int32_t>(message.Feedback());
  std::memcpy(row.replytoq, message.ReplyToQ(), sizeof row.replytoq);
  std::memcpy(row.replytomgr, message.ReplyToQMgr(), sizeof row.replytomgr);
  std::memcpy(row.userid, message.UserIdentifier(), sizeof row.userid);
  std::memcpy(row.accounting, message.AccountingToken(), sizeof row.accounting);
  std::memcpy(row.appliddata, message.ApplIdentityData(), sizeof row.appliddata);
  std::memcpy(row.applordata, message.ApplOriginData(), sizeof row.applordata);
  row.encoding = static_cast<int32_t>(message.Encoding());
  row.charset = static_cast<int32_t>(message.CodedCharSetId());
  std::memcpy(row.format, message.Format(), sizeof row.format);
  row.segment = segmentOf(message);
  // Cleared first because the fill returns early for messages without a complete dead-letter
  // header.
  clearDeadLetterColumns(row);
  fillDeadLetterColumns(row, message);
}

}  // namespace zvx

zvx_qmmsg_sum_agent::zvx_qmmsg_sum_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmmsg_sum_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmmsg_sum_agent::~zvx_qmmsg_sum_agent() { TakeSampleDestructor(); }

void zvx_qmmsg_sum_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmmsg_sum_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
  std::memset(userField, ' ', sizeof userField);
  // The container's row limit is the starting value, so a request with no PARMA term is still
  // limited when RowLim is not 0.
  firstn = zvx::pAGFBaseContainer != nullptr ? zvx::pAGFBaseContainer->RowLim : 0;
  // Must be known before the terms are read, because PARMA is honoured only for a snapshot.
  sampletype = _get_sampletype();
  ResetFilterInfo();
  FLT1_FILTERINFO* term = nullptr;
  while (GetFilterInfo(&term) == 0) {
    if (term->valueType != FLT1_VALUE_TEXT || term->value == nullptr) continue;
    if (std::strcmp(term->column, "QNAME") == 0) {
      // A name that does not fit is set aside instead of being cut to another queue's name.
      // TakeSample then returns one row with kRefusedTermStatus and starts no browse.
      if (zvx::TermFits(*term, zvx::kNameWidth)) {
        zvx::CopyFilterText(queueName, sizeof queueName, *term);
      } else if (refusedTerm.empty()) {
        refusedTerm = zvx::DescribeTerm(*term);
      }
    } else if (std::strcmp(term->column, "CMWUID") == 0) {
      userLength = std::min<int32_t>(term->valueLength, zvx::kRequestUserWidth);
      std::memcpy(userField, term->value, static_cast<size_t>(userLength));
    } else if (std::strcmp(term->column, "PARMA") == 0 && sampletype == zvx::kSnapshotSampleType) {
      // Both variables start from the present limits, so one that the call does not write keeps
      // its value.
      int first = firstn, last = lastn;
      zvx::ReadRowLimitTerm(*term, &first, &last, zvx::SetFirstnLastn);
      firstn = first;
      lastn = last;
    }
  }
}

void zvx_qmmsg_sum_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmmsg_sum_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}

// Raises the framework's row allocation to the queue's current depth before rows are added. For an
// alias queue the depth comes from its base queue, looked up one step deep. An unknown queue
// counts as depth 0 and leaves the default in place.
void zvx_qmmsg_sum_agent::applyAllocationDefault(const zvx::CollectorTrace& trace) {
  zvx::AGFVXManagerResource* resource = zvx::pAGFVXManagerResource;
  if (resource == nullptr) return;
  char padded[zvx::kNameWidth + 1];
  // The resource's queues are looked up by names padded with blanks to 48 characters, so the
  // request's name is brought to that form.
  zvx::FillString(padded, queueName, zvx::kNameWidth, zvx::kNameWidth);
  padded[zvx::kNameWidth] = '\0';
  // Refused by the agent's stop: the default allocation stays.
  const zvx::StopAwareHold hold(resource->ResourceLock);
  // The hold lasts until the method returns, so the queue pointers and the base name found below
  // are used only while it is in force.
  if (!hold.held()) return;
  const zvx::MonitoredResource* queue = resource->Queues.Find(padded, 0, 0);
  if (queue != nullptr && queue->getLastSample()->QueueType() == zvx::kAliasQueue) {
    char* base = nullptr;
    const int length = queue->getLastSample()->Find(zvx::kBaseQueueName, &base);
    if (base != nullptr && length > 0) {
      char basePadded[zvx::kNameWidth + 1];
      // A shorter base name keeps these blanks as its padding, and a longer one is cut at 48 by
      // the copy.
      std::memset(basePadded, ' ', zvx::kNameWidth);
      std::memcpy(basePadded, base, static_cast<size_t>(std::min(length, zvx::kNameWidth)));
      basePadded[zvx::kNameWidth] = '\0';
      queue = resource->Queues.Find(basePadded, 0, 0);
    }
  }
  // The depth compared unsigned, as the framework's allocation takes it.
  const uint32_t depth =
      queue != nullptr ? static_cast<uint32_t>(queue->getLastSample()->Find(zvx::kQueueReply, zvx::kCurrentDepth)) : 0;
  // Because the comparison is unsigned, a depth of -1 becomes 4294967295 and ends at
  // kMaxAllocationDefault. A depth at or below the initial allocation changes nothing.
  if (depth > zvx::kInitialAllocation) {
    const int rows = static_cast<int>(std::min(depth, zvx::kMaxAllocationDefault));
    SetAllocationDefault(static_cast<unsigned long>(rows));
    if (trace.detail()) RAS1_Printf(&trace.point(), __LINE__, "Set allocation default: %d\n", rows);
  }
}

void zvx_qmmsg_sum_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmmsg_sum_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  zvx_qmmsg_sum_data_t row;
  zvx::prepareRow(row);
  zvx::FillOriginColumns(*originNode, row.originnode, row.qmname, row.host_name);
  zvx::FillString(row.qname, queueName, sizeof row.qname, sizeof row.qname);
  std::memcpy(row.cmwuid, userField, sizeof row.cmwuid);
  if (!refusedTerm.empty()) {
    zvx::LogRefusedTerm("zvx_qmmsg_sum_agent", refusedTerm);
    zvx::FillString(row.qname, "", sizeof row.qname, sizeof row.qname);
    row.status = zvx::kRefusedTermStatus;
    InsertRow(reinterpret_cast<char*>(&row));
    return;
  }
  char user[zvx::kRequestUserWidth + 1];
  zvx::ZVX_RequestUser(userField, userLength, user);

  // Done only when no limit is set; a limited request holds its rows in the buffer, whose size is
  // the limit.
  if (sampletype == zvx::kSnapshotSampleType && firstn == 0 && lastn == 0) applyAllocationDefault(trace);

  const bool limited = firstn != 0 || lastn != 0;
  zvx::CircularBuffer<zvx_qmmsg_sum_data_t>* buffer = nullptr;
  zvx::MessageManRequest* request = nullptr;
  int status = 0;
  bool started = false;
  if (limited) {
    // firstn takes precedence when both limits are set. With lastn alone no limit ends the browse
    // early, so the buffer may be given more rows than its size.
    buffer = new zvx::CircularBuffer<zvx_qmmsg_sum_data_t>(firstn != 0 ? firstn : lastn);
    // An unusable buffer skips the browse, and the request is answered by the status row alone.
    if (buffer == nullptr || buffer->Valid() == 0) status = zvx::kNoStorageStatus;
  }
  if (status == 0) {
    status = zvx::ZVX_MsgManipulate(&request, zvx::kStartBrowse, originNode, queueName, nullptr, nullptr, nullptr,
                                    user, nullptr, nullptr);
    if (trace.on(RAS1_FLOW)) RAS1_Printf(&trace.point(), __LINE__, "sumData.status == %ld\n", static_cast<long>(status));
    // Remembered separately because status is overwritten by the next calls, and only a browse
    // that started may be ended.
    started = status == 0;
  }
  if (started) {
    zvx::FillString(row.qname, queueName, sizeof row.qname, sizeof row.qname);
    const int32_t rowLimit = zvx::pAGFBaseContainer != nullptr ? zvx::pAGFBaseContainer->RowLim : 0;
    int32_t kept = 0;
    int listed = 0;
    bool any = false;
    for (;;) {
      // A stopping agent ends the browse between two messages.
      if (zvx::MAGFExceptionHandler::Get()->IsShutdown()) {
        status = zvx::kReasonAgentStopped;
        break;
      }
      status = zvx::ZVX_MsgManipulate(&request, zvx::kBrowseNext, originNode, nullptr, nullptr, nullptr, nullptr,
                                      user, nullptr, nullptr);
      if (status != 0) break;
      // The message is deleted at the end of this turn. That is possible because the row holds
      // copies and no pointers into it.
      zvx::VXMessage* message = request->Results().get();
      if (message == nullptr) break;
      zvx::FillMessageSummaryRow(row, *message);
      any = true;
      ++listed;
      if (buffer != nullptr) {
        // The test comes before the buffer so that the limits count only accepted rows: with
        // firstn 10 the browse goes on past messages that return 0 here until ten have been kept.
        if (IsRowException(&row) != 0) {
          buffer->Put(row);
          ++kept;
        }
      } else {
        AddData(&row, 1);
      }
      delete message;
      // kept grows only with a buffer, so an unlimited browse does not stop here. The log entry is
      // written when the limit reached equals the container's own row limit.
      if (firstn != 0 && kept >= firstn) {
        if (firstn == rowLimit && zvx::Logger != nullptr) zvx::Logger->LogError(100, firstn);
        break;
      }
    }
    if (status == zvx::kReasonAgentStopped) {
      zvx::LogStoppedShort("Browse", queueName, std::to_string(listed) + " messages listed");
    }
    if (any) {
      // Running out of messages after at least one was read is the normal end and becomes 0, so no
      // status row follows. This holds even if IsRowException turned all of them down. Other
      // statuses stay, and the rows kept so far are still inserted.
      if (status == zvx::kNoMessage) status = 0;
      if (buffer != nullptr) {
        while (zvx_qmmsg_sum_data_t* held = buffer->Get()) {
          // The first row that cannot be inserted ends the delivery; the remaining ones go with
          // the buffer.
          if (InsertRow(reinterpret_cast<char*>(held)) != 0) break;
        }
      }
    } else if (status == 0) {
      // Reached when a next call reported 0 but delivered no message at all: the request is
      // answered as for an empty queue.
      status = zvx::kNoMessage;
    }
    // The result is not stored, so the status of the browse itself is what gets reported.
    zvx::ZVX_MsgManipulate(&request, zvx::kEndBrowse, originNode, nullptr, nullptr, nullptr, nullptr, user, nullptr,
                           nullptr);
  }
  delete buffer;
  // A browse that did not start left a request (or none) behind; an ended one was freed.
  zvx::ZVX_FreeData(request);
  // When no browse started, this row holds the origin, queue and user columns with the status, and
  // the other columns as prepareRow left them.
  if (status != 0) {
    row.status = status;
    AddData(&row, 1);
  }
}
