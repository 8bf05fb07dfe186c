/*
 * Carries queue-manager operations over the pipe connection and turns the outcome into a result
 * code or an exception. A typical operation checks hconn_, issues the call, replaces the codes
 * through brokenConnection when the exchange itself fails, writes trace lines and a CallEntry, and
 * only then judges the completion code. Connect must come first, since hconn_ guards the queue
 * calls; VXQueueOpen puts queues on openQueues_ and VXCloseQueue takes them off. The destructor
 * unwinds in the reverse order, because closing needs the connection that VXDISC ends. Exceptions
 * are allocated with new and belong to the caller, which deletes them.
 */
#include "zgt/agent/vx_interface.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "agf/ras1.h"
#include "zgt/agent/message_mask.h"
#include "zgt/agent/vx_exceptions.h"
#include "zgt/agent/vx_object_descriptor.h"
#include "zgt/agent/vx_open_queue.h"
#include "zgt/agent/vx_records.h"
#include "zgt/agent/vx_series_trace.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/snap_hex.h"

namespace zgt {

namespace {

constexpr const char* kUnit = "ZGTCVXIF";

// One middleware-call trace entry, made only while a ring is installed and
// handed to it when the call's tracing ends.
class CallEntry {
 public:
  // Whether a ring is installed is asked once, here. Without one entry_ stays null and the add
  // methods record nothing, so callers can use a CallEntry without testing for tracing.
  CallEntry(const char* call, VXLONG compCode, VXLONG reason)
      : entry_(isVXSeriesTraceActive() ? new ZGTVXSeriesTraceEntry(call, compCode, reason) : nullptr) {}
  // A copy would hand the same entry over, or delete it, a second time.
  CallEntry(const CallEntry&) = delete;
  CallEntry& operator=(const CallEntry&) = delete;
  ~CallEntry() {
    // A return of 0 means the entry was not taken, so it is deleted here; with another result it
    // no longer belongs to this object.
    if (entry_ != nullptr && saveVXSeriesTraceEntry(entry_) == 0) delete entry_;
  }

  void add(const char* title, const void* data, size_t length) {
    if (entry_ != nullptr) entry_->newArgument(title, data, static_cast<int32_t>(length));
  }
  void addText(const char* title, const char* text) { add(title, text, std::strlen(text)); }
  // Message data with its credentials masked.
  void addMessage(const char* title, const void* data, VXLONG length) {
    // Leaves before the masked copy is made when there is no entry, so untraced gets and puts
    // don't pay for it. A length of 0 or less adds no argument, which also keeps the cast to
    // size_t from wrapping.
    if (entry_ == nullptr || length <= 0) return;
    std::vector<uint8_t> shown = MaskCredentials(data, static_cast<size_t>(length));
    add(title, shown.data(), shown.size());
  }

 private:
  ZGTVXSeriesTraceEntry* entry_;
};

void dumpMessage(const VXMessage& message, const char* function, int line) {
  SnapHex(message.GetMessageDescriptor(), sizeof(VXMD), "Contents of VXMD follow", __FILE__, function, line);
  int32_t length = message.DataLength();
  // A data length above the buffer's is cut to what can be read: 5000 bytes reported for a
  // 4096-byte buffer dump 4096. A negative length dumps none.
  if (length > message.BufferLength()) length = message.BufferLength();
  std::vector<uint8_t> shown = MaskCredentials(message.Address(), length > 0 ? static_cast<size_t>(length) : 0);
  SnapHex(shown.data(), static_cast<int>(shown.size()), "Contents of message follow", __FILE__, function, line);
}

// A failed pipe exchange reports the broken connection.
void brokenConnection(VXLONG& compCode, VXLONG& reason) {
  compCode = VXCC_FAILED;
  reason = VXRC_CONNECTION_BROKEN;
}

}  // namespace

// A failure with reason 2059 gives 2059. A failure with reason 0 gives the completion code
// instead, so that it can't pass for success.
int32_t VXConnectResult(VXLONG compCode, VXLONG reason) {
  if (compCode == VXCC_WARNING && reason == VXRC_ALREADY_CONNECTED) return 0;
  if (reason != 0 || compCode == VXCC_OK) return reason;
  return compCode;
}

// Listed queues are deleted here, so a queue still open at this point must have been created with
// new and must not be used afterwards.
VXInterface::~VXInterface() {
  ZGT_TRACE_FUNCTION(kUnit, "VXInterface::~VXInterface", ZDW_TRACE_PUBLIC);
  if (connected() && qmgrHandle_ != 0) {
    // Saved first because the close gets the address of qmgrHandle_ and may change it; the trace
    // entry needs the handle that was closed.
    VXHOBJ handle = qmgrHandle_;
    VXLONG compCode = 0, reason = 0;
    if (!connection_.VX_VXCLOSE(hconn_, &qmgrHandle_, 0, &compCode, &reason)) brokenConnection(compCode, reason);
    qmgrHandle_ = 0;
    CallEntry entry("VXCLOSE", compCode, reason);
    entry.add("ObjectHandle", &handle, sizeof handle);
    entry.addText("Queue Manager Name", qmgrName_);
  }
  // The queues leave the list before they are deleted; each closes itself.
  while (RWCollectable* queue = openQueues_.get()) delete static_cast<VXOpenQueue*>(queue);
  // Comes after the queues, whose destructors call VXCloseQueue and need a nonzero hconn_ for the
  // middleware close.
  if (connected()) {
    VXHCONN handle = hconn_;
    VXLONG compCode = 0, reason = 0;
    if (!connection_.VX_VXDISC(&hconn_, &compCode, &reason)) brokenConnection(compCode, reason);
    if (ZGT_TRACE_FLAGS() & RAS1_STATE)
      ZGT_TRACE_LINE("VXDISC issued for manager %s .  Completion Code = %i  Reason = %i", qmgrName_, compCode,
                     reason);
    CallEntry entry("VXDISC", compCode, reason);
    entry.addText("Queue Manager Name", qmgrName_);
    entry.add("Connection Handle", &handle, sizeof handle);
    hconn_ = 0;
  }
}

int32_t VXInterface::Connect(const char* name) {
  ZGT_TRACE_FUNCTION(kUnit, "VXInterface::Connect", ZDW_TRACE_PUBLIC);
  // All 49 bytes are cleared and at most 48 are filled, so the last stays NUL even when a long
  // name is cut.
  std::memset(qmgrName_, 0, sizeof qmgrName_);
  if (name != nullptr) {
    std::strncpy(qmgrName_, name, VX_Q_MGR_NAME_LENGTH);
  } else {
    // The default queue manager: a blank name; the field keeps its terminator.
    std::memset(qmgrName_, ' ', VX_Q_MGR_NAME_LENGTH);
  }
  VXLONG compCode = VXCC_FAILED, reason = VXRC_CONNECTION_BROKEN;
  // Counting stops at 49 characters: a name of 48 passes, one of 49 or more is refused. strspn
  // skips leading blanks, so an end of string right after them means an empty or blank name.
  if (name != nullptr &&
      (strnlen(name, VX_Q_MGR_NAME_LENGTH + 1) > VX_Q_MGR_NAME_LENGTH || name[std::strspn(name, " ")] == '\0')) {
    // Cut to the field, the name would connect to another queue manager;
    // empty or blank, to the default one, which only a null name asks for.
    reason = VXRC_Q_MGR_NAME_ERROR;
    hconn_ = 0;
  } else if (!connection_.VX_VXCONN(qmgrName_, &hconn_, &compCode, &reason)) {
    hconn_ = 0;
  }
  // An object handle belongs to the connection it was opened on, so the next ManagerInquire has to
  // open the object again.
  qmgrHandle_ = 0;
  if (ZGT_TRACE_FLAGS() & RAS1_STATE)
    ZGT_TRACE_LINE("VXCONN issued for manager %s .  Completion Code = %i  Reason = %i", qmgrName_, compCode, reason);
  {
    CallEntry entry("VXCONN", compCode, reason);
    entry.addText("Queue Manager Name", qmgrName_);
    if (compCode == VXCC_OK) entry.add("Connection Handle", &hconn_, sizeof hconn_);
  }
  return ZGT_TRACE_RESULT(VXConnectResult(compCode, reason));
}

int32_t VXInterface::VXQueueOpen(VXOpenQueue& queue, VXException*& exception) {
  ZGT_TRACE_FUNCTION(kUnit, "VXInterface::VXQueueOpen", ZDW_TRACE_PUBLIC);
  exception = nullptr;
  if (!connected()) {
    exception = new VXException(this, VXOP_OPEN, VXCC_FAILED, kVXNotConnected);
    return ZGT_TRACE_RESULT(kVXNotConnected);
  }
  // The call works on the queue's own descriptor, so names the queue manager writes into it are
  // there for VXOpenQueue to read afterwards.
  VXOD* od = queue.GetOpenDescriptor();
  VXOD unusedDescriptor = VXOD_DEFAULT;  // a queue always has one once VXOpenQ ran
  if (od == nullptr) od = &unusedDescriptor;
  VXLONG compCode = VXCC_FAILED, reason = VXRC_CONNECTION_BROKEN;
  if (!connection_.VX_VXOPEN(hconn_, od, queue.openOptions_, &queue.handle_, &compCode, &reason)) {
    brokenConnection(compCode, reason);
    queue.handle_ = 0;
  }
  if (ZGT_TRACE_FLAGS() & RAS1_STATE) {
    ZGT_TRACE_LINE("VXOPEN issued for manager %s Queue %s", qmgrName_, queue.queueName_);
    ZGT_TRACE_LINE("OpenOptions = %X Completion Code = %i  Reason = %i", static_cast<unsigned>(queue.openOptions_),
                   compCode, reason);
  }
  {
    CallEntry entry("VXOPEN", compCode, reason);
    entry.addText("Queue Manager Name", qmgrName_);
    entry.add("Object Descriptor", od, sizeof *od);
  }
  // Anything but VXCC_OK counts as not open, a warning included. The zero handle makes later gets
  // and puts return 103.
  if (compCode != VXCC_OK) {
    queue.handle_ = 0;
    exception = new VXException(this, VXOP_OPEN, compCode, reason);
    return ZGT_TRACE_RESULT(reason);
  }
  // A queue opened again without a close is listed once.
  RWDlistCollectablesIterator next(openQueues_);
  // Membership is tested by address rather than by isEqual, so a different queue object that
  // compares equal still gets its own place.
  bool listed = false;
  while (RWCollectable* member = next()) listed = listed || member == &queue;
  if (!listed) openQueues_.insert(&queue);
  return ZGT_TRACE_RESULT(0);
}

int32_t VXInterface::VXGetQueue(VXOpenQueue& queue, VXGetMessageOptions& options, VXMessage& message) {
  ZGT_TRACE_FUNCTION(kUnit, "VXInterface::VXGetQueue", ZDW_TRACE_PUBLIC);
  if (!connected()) return ZGT_TRACE_RESULT(kVXNotConnected);
  if (queue.handle_ == 0) return ZGT_TRACE_RESULT(kVXQueueNotOpen);
  VXLONG compCode = VXCC_FAILED, reason = VXRC_CONNECTION_BROKEN;
  // Runs once unless the message was too long for the buffer. A retry needs a strictly larger
  // buffer, and none exceeds kVXGetMaxBuffer, so the loop ends.
  for (;;) {
    // Both fields are set inside the loop, so a retry asks for native encoding and the queue
    // manager's character set again, whatever the previous call left in the descriptor.
    message.SetEncoding(VXENC_NATIVE);
    message.SetCodedCharSetId(VXCCSI_Q_MGR);
    VXLONG dataLength = 0;
    if (!connection_.VX_VXGET(hconn_, queue.handle_, message.GetMessageDescriptor(), &options,
                              message.BufferLength(), message.Address(), &dataLength, &compCode, &reason)) {
      ZGT_TRACE_LINE("VXGET failed for manager %s Queue %s; setting getCC=VXCC_FAILED", qmgrName_,
                     queue.queueName_);
      brokenConnection(compCode, reason);
      dataLength = 0;
    }
    // With a format error the message has still arrived, so that warning is a success here; other
    // warnings are not.
    const bool succeeded =
        compCode == VXCC_OK || (compCode == VXCC_WARNING && reason == VXRC_FORMAT_ERROR);
    // What the queue manager says came back; never more than the buffer holds.
    if (dataLength < 0) dataLength = 0;
    // A length of 5000 reported for a 4096-byte buffer gives 4096; this bounds both the trace and
    // SetDataLength.
    const VXLONG received = dataLength < message.BufferLength() ? dataLength : message.BufferLength();
    // An empty queue is an ordinary answer when polling, so it leaves no trace line and no entry.
    if (!(compCode == VXCC_FAILED && reason == VXRC_NO_MSG_AVAILABLE)) {
      if (ZGT_TRACE_FLAGS() & RAS1_STATE) {
        ZGT_TRACE_LINE("VXGET issued for manager %s Queue %s", qmgrName_, queue.queueName_);
        ZGT_TRACE_LINE("Completion Code = %i  Reason = %i", compCode, reason);
      }
      CallEntry entry("VXGET", compCode, reason);
      entry.addText("Queue Manager Name", qmgrName_);
      entry.addText("Queue Name", queue.queueName_);
      if (succeeded) {
        entry.add("Message Descriptor", message.GetMessageDescriptor(), sizeof(VXMD));
        entry.addMessage("Message Contents", message.Address(), received);
      }
    }
    if (succeeded) {
      message.SetDataLength(received);
      // The accepted format warning becomes VXCC_OK, or the check after the loop would return 2110
      // as an error.
      compCode = VXCC_OK;
      break;
    }
    // With a 4096-byte buffer, a message of 5000 asks for 10000; if kVXGetMaxBuffer allows that,
    // the buffer grows and the get is issued again. The product is 64-bit because twice a length
    // above 1073741823 doesn't fit in 32 bits.
    if (compCode == VXCC_WARNING && reason == VXRC_TRUNCATED_MSG_FAILED) {
      // Grow to twice the message's length, only upwards; beyond the largest the
      // proxy accepts only a message that itself does not fit there fails.
      int64_t grown = 2 * static_cast<int64_t>(dataLength);
      if (grown > kVXGetMaxBuffer && dataLength <= kVXGetMaxBuffer) grown = kVXGetMaxBuffer;
      if (grown > message.BufferLength() && grown <= kVXGetMaxBuffer) {
        message.ReAllocate(static_cast<int32_t>(grown));
        continue;
      }
      // No retry is possible: the call fails with the truncation as its reason, and the message's
      // data length is not updated.
      compCode = VXCC_FAILED;
    }
    break;
  }
  if (compCode != VXCC_OK) return ZGT_TRACE_RESULT(reason);
  if (ZGT_TRACE_FLAGS() & RAS1_COLLECTOR) dumpMessage(message, "VXInterface::VXGetQueue", __LINE__);
  return ZGT_TRACE_RESULT(0);
}

// Makes a single attempt and, unlike VXGetQueue, accepts no warning, so a nonzero result can also
// stem from a warning.
int32_t VXInterface::VXPutQueue(VXOpenQueue& queue, VXPutMessageOptions& options, VXMessage& message) {
  ZGT_TRACE_FUNCTION(kUnit, "VXInterface::VXPutQueue", ZDW_TRACE_PUBLIC);
  if (!connected()) return ZGT_TRACE_RESULT(kVXNotConnected);
  if (queue.handle_ == 0) return ZGT_TRACE_RESULT(kVXQueueNotOpen);
  VXLONG compCode = VXCC_FAILED, reason = VXRC_CONNECTION_BROKEN;
  if (!connection_.VX_VXPUT(hconn_, queue.handle_, message.GetMessageDescriptor(), &options, message.DataLength(),
                            message.Address(), &compCode, &reason)) {
    brokenConnection(compCode, reason);
  }
  if (ZGT_TRACE_FLAGS() & RAS1_STATE) {
    ZGT_TRACE_LINE("VXPUT issued for manager %s Queue %s", qmgrName_, queue.queueName_);
    ZGT_TRACE_LINE("Completion Code = %i  Reason = %i", compCode, reason);
  }
  {
    CallEntry entry("VXPUT", compCode, reason);
    entry.addText("Queue Manager Name", qmgrName_);
    entry.addText("Queue Name", queue.queueName_);
    entry.add("Message Descriptor", message.GetMessageDescriptor(), sizeof(VXMD));
    entry.addMessage("Message Contents", message.Address(), message.DataLength());
  }
  if (compCode != VXCC_OK) return ZGT_TRACE_RESULT(reason);
  if (ZGT_TRACE_FLAGS() & RAS1_DUMP) dumpMessage(message, "VXInterface::VXPutQueue", __LINE__);
  return ZGT_TRACE_RESULT(0);
}

int32_t VXInterface::VXCloseQueue(VXOpenQueue& queue, VXLONG options) {
  ZGT_TRACE_FUNCTION(kUnit, "VXInterface::VXCloseQueue", ZDW_TRACE_PUBLIC);
  int32_t result = 0;
  if (!connected()) {
    result = kVXNotConnected;
  } else if (queue.handle_ == 0) {
    result = kVXQueueNotOpen;
  } else {
    VXHOBJ handle = queue.handle_;
    VXLONG compCode = VXCC_FAILED, reason = VXRC_CONNECTION_BROKEN;
    if (!connection_.VX_VXCLOSE(hconn_, &queue.handle_, options, &compCode, &reason))
      brokenConnection(compCode, reason);
    result = reason;
    if (ZGT_TRACE_FLAGS() & RAS1_STATE) {
      ZGT_TRACE_LINE("VXCLOSE issued for manager %s Queue %s", qmgrName_, queue.queueName_);
      ZGT_TRACE_LINE("Completion Code = %i  Reason = %i", compCode, reason);
    }
    CallEntry entry("VXCLOSE", compCode, reason);
    entry.add("ObjectHandle", &handle, sizeof handle);
    entry.addText("Queue Manager Name", qmgrName_);
    entry.addText("Queue Name", queue.queueName_);
  }
  // Also needed after a failed close: a handle left nonzero would make ~VXOpenQueue close the
  // queue again.
  queue.handle_ = 0;
  openQueues_.remove(&queue);
  return ZGT_TRACE_RESULT(result);
}

void VXInterface::Commit(VXException*& exception) {
  ZGT_TRACE_FUNCTION(kUnit, "VXInterface::Commit", ZDW_TRACE_PUBLIC);
  exception = nullptr;
  if (!connected()) {
    // The not-connected code travels as the completion code with reason 0, as in Backout and
    // ManagerInquire, while VXQueueOpen puts it in the reason. Callers therefore have to test the
    // pointer rather than the reason.
    exception = new VXException(this, VXOP_CMIT, kVXNotConnected, 0);
    return;
  }
  VXLONG compCode = VXCC_FAILED, reason = VXRC_CONNECTION_BROKEN;
  if (!connection_.VX_VXCMIT(hconn_, &compCode, &reason)) brokenConnection(compCode, reason);
  if (compCode == VXCC_FAILED) exception = new VXException(this, VXOP_CMIT, compCode, reason);
}

void VXInterface::Backout(VXException*& exception) {
  ZGT_TRACE_FUNCTION(kUnit, "VXInterface::Backout", ZDW_TRACE_PUBLIC);
  exception = nullptr;
  if (!connected()) {
    exception = new VXException(this, VXOP_BACK, kVXNotConnected, 0);
    return;
  }
  VXLONG compCode = VXCC_FAILED, reason = VXRC_CONNECTION_BROKEN;
  if (!connection_.VX_VXBACK(hconn_, &compCode, &reason)) brokenConnection(compCode, reason);
  if (compCode != VXCC_OK) exception = new VXException(this, VXOP_BACK, compCode, reason);
}

// Shared by ManagerInquire and QueueInquire. The caller supplies the handle of an open object and
// arrays as long as the counts given with them; neither is checked here.
void VXInterface::Inquire(VXHOBJ handle, VXLONG selectorCount, const VXLONG* selectors, VXLONG intAttrCount,
                          VXLONG* intAttrs, VXLONG charAttrLength, char* charAttrs, VXException*& exception) {
  ZGT_TRACE_FUNCTION(kUnit, "VXInterface::Inquire", ZDW_TRACE_PUBLIC);
  exception = nullptr;
  VXLONG compCode = VXCC_FAILED, reason = VXRC_CONNECTION_BROKEN;
  if (!connection_.VX_VXINQ(hconn_, handle, selectorCount, selectors, intAttrCount, intAttrs, charAttrLength,
                            charAttrs, &compCode, &reason)) {
    brokenConnection(compCode, reason);
  }
  const unsigned flags = ZGT_TRACE_FLAGS();
  if (flags & RAS1_STATE) {
    ZGT_TRACE_LINE("VXINQ issued for manager %s object handle %X", qmgrName_, static_cast<unsigned>(handle));
    ZGT_TRACE_LINE("Completion Code = %i  Reason = %i", compCode, reason);
  }
  {
    CallEntry entry("VXINQ", compCode, reason);
    char title[64];
    entry.add("ObjectHandle", &handle, sizeof handle);
    entry.addText("Queue Manager Name", qmgrName_);
    if (selectorCount > 0) {
      std::snprintf(title, sizeof title, "Selector Count %i", selectorCount);
      entry.add(title, selectors, 4 * static_cast<size_t>(selectorCount));
    }
    // The output arrays are recorded only after success; otherwise they may still hold whatever
    // the caller left in them.
    if (compCode == VXCC_OK && intAttrCount > 0) {
      std::snprintf(title, sizeof title, "%i Integer Attributes", intAttrCount);
      entry.add(title, intAttrs, 4 * static_cast<size_t>(intAttrCount));
    }
    if (compCode == VXCC_OK && charAttrLength > 0) {
      std::snprintf(title, sizeof title, "Character buffer length %i", charAttrLength);
      entry.add(title, charAttrs, static_cast<size_t>(charAttrLength));
    }
  }
  if (compCode != VXCC_OK) {
    exception = new VXException(this, VXOP_INQ, compCode, reason);
    return;
  }
  if (flags & RAS1_COLLECTOR) {
    ZGT_TRACE_LINE("VXINQ Selector count is %i", selectorCount);
    SnapHex(selectors, 4 * (selectorCount > 0 ? selectorCount : 0), "VXINQ Contents of input selectors follow",
            __FILE__, "VXInterface::Inquire", __LINE__);
    ZGT_TRACE_LINE("VXINQ Integer count is %i", intAttrCount);
    if (intAttrCount > 0)
      SnapHex(intAttrs, 4 * intAttrCount, "VXINQ Contents of integer attributes follow", __FILE__,
              "VXInterface::Inquire", __LINE__);
    ZGT_TRACE_LINE("VXINQ Character buffer length is %i", charAttrLength);
    if (charAttrLength > 0)
      SnapHex(charAttrs, charAttrLength, "VXINQ Contents of character attributes follow", __FILE__,
              "VXInterface::Inquire", __LINE__);
  }
}

void VXInterface::ManagerInquire(VXLONG selectorCount, const VXLONG* selectors, VXLONG intAttrCount,
                                 VXLONG* intAttrs, VXLONG charAttrLength, char* charAttrs,
                                 VXException*& exception) {
  ZGT_TRACE_FUNCTION(kUnit, "VXInterface::ManagerInquire", ZDW_TRACE_PUBLIC);
  exception = nullptr;
  if (!connected()) {
    exception = new VXException(this, VXOP_INQ, kVXNotConnected, 0);
    return;
  }
  // The handle is kept for later calls and closed in the destructor. A failed open leaves it 0, so
  // the next call tries again.
  if (qmgrHandle_ == 0) {
    // The empty name becomes a blank field, which stands for the queue manager of this connection.
    VXObjectDescriptor od(VXOT_Q_MGR, "");
    VXLONG compCode = VXCC_FAILED, reason = VXRC_CONNECTION_BROKEN;
    if (!connection_.VX_VXOPEN(hconn_, od.getObjectDescriptor(), VXOO_INQUIRE, &qmgrHandle_, &compCode, &reason))
      brokenConnection(compCode, reason);
    if (compCode != VXCC_OK) {
      qmgrHandle_ = 0;
      exception = new VXException(this, VXOP_OPEN, compCode, reason);
      return;
    }
  }
  Inquire(qmgrHandle_, selectorCount, selectors, intAttrCount, intAttrs, charAttrLength, charAttrs, exception);
}

void VXInterface::QueueInquire(VXOpenQueue& queue, VXLONG selectorCount, const VXLONG* selectors,
                               VXLONG intAttrCount, VXLONG* intAttrs, VXLONG charAttrLength, char* charAttrs,
                               VXException*& exception) {
  // The outcome is whatever Inquire reports for the queue's handle; 102 and 103 are not produced
  // here, so the queue must have been opened on this connection.
  Inquire(queue.handle_, selectorCount, selectors, intAttrCount, intAttrs, charAttrLength, charAttrs, exception);
}

}  // namespace zgt
