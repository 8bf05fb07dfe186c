/*
 * Hands out copies of the open events held by the current event processor, either as one chain or
 * one record per call. Each path starts from liveProcessor, which yields null once the queue
 * manager has ended, and copies events through Populate_CurEv. The one-shot read takes the
 * resource lock itself; the cursor calls rely on their caller holding it. Records belong to the
 * caller: a chain goes back through ZVX_FreeData, while a cursor and its record are freed at the
 * end of the list or by mode 3.
 */
#include "zvx/streams/current_event_reader.h"

#include <cstring>
#include <new>

#include "zvx/access/access_log.h"
#include "zvx/access/field_format.h"
#include "zvx/access/origin_node.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/runtime/lock.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/streams/current_events.h"
#include "zvx/streams/manager_streams.h"

namespace zvx {

namespace {

// The processor, unless the queue manager has ended or there is none.
CurrentEventProcessor* liveProcessor() {
  AGFVXManagerResource* resource = pAGFVXManagerResource;
  if (resource == nullptr || resource->ReInitiate.load() == 1) return nullptr;
  ZVX_ManagerStreams* streams = ZVX_Streams();
  return streams != nullptr ? streams->GetCurEvtProcessor() : nullptr;
}

void freeRecord(ZVX_GetCurrentEvents_Data*& record) {
  delete record;
  record = nullptr;
}

// Both pointers are cleared after the delete, so ending an already ended cursor does nothing.
void endCursor(ZVX_GetCurrentEvents_Data** record, void** iterator) {
  if (iterator != nullptr) {
    delete static_cast<CurrentEventsIterator*>(*iterator);
    *iterator = nullptr;
  }
  if (record != nullptr) freeRecord(*record);
}

ZVX_GetCurrentEvents_Data* newFilledRecord(AGFCurEvent* event) {
  auto* record = new ZVX_GetCurrentEvents_Data();
  if (record == nullptr) {
    MAGFExceptionHandler::Get()->TerminateOnNew("ZVX_GetCurrentEvents_Data");
    return nullptr;
  }
  record->Populate_CurEv(event);
  return record;
}

void readAll(const char* eventId, ZVX_GetCurrentEvents_Data** record) {
  AGFVXManagerResource* resource = pAGFVXManagerResource;
  // Checked before the lock is taken, because a null resource has no lock to take.
  if (liveProcessor() == nullptr) return;
  // Refused by the agent's stop: no record.
  const StopAwareHold hold(resource->ResourceLock);
  if (!hold.held()) return;
  // Taken again under the lock: the collection thread replaces it only under the lock.
  CurrentEventProcessor* processor = liveProcessor();
  // A null or empty id selects every event.
  const bool byId = eventId != nullptr && eventId[0] != '\0';
  // The tail is the address of the link to fill next: first the caller's pointer, then the next
  // field of the last copy. With no match the caller's pointer keeps the null set by mode 0.
  ZVX_GetCurrentEvents_Data** tail = record;
  const int count = processor != nullptr ? processor->GetCurEventCount() : 0;
  for (int i = 0; i < count; ++i) {
    AGFCurEvent* event = processor->GetCurEvent(i);
    if (byId && !event->IsEventID(eventId)) continue;
    ZVX_GetCurrentEvents_Data* copy = newFilledRecord(event);
    if (copy == nullptr) break;
    *tail = copy;
    tail = &copy->next;
    if (byId) break;
  }
}

}  // namespace

// ---- ZVX_GetCurrentEvents_Data ----

ZVX_GetCurrentEvents_Data::~ZVX_GetCurrentEvents_Data() { delete[] msg_bytes; }

// Clears only the link, the counts and the message bytes. The other fields keep their old values
// until Populate_CurEv overwrites them.
void ZVX_GetCurrentEvents_Data::Init() {
  delete[] msg_bytes;
  msg_bytes = nullptr;
  next = nullptr;
  parm_count = 0;
  msg_length = 0;
}

void ZVX_GetCurrentEvents_Data::Populate_CurEv(AGFCurEvent* event) {
  auto* message = new PCFMessage(*event->GetPCFRef());
  if (message == nullptr) {
    MAGFExceptionHandler::Get()->TerminateOnNew("PCFMessage");
    return;
  }
  std::memcpy(put_date, message->PutDate(), sizeof put_date);
  std::memcpy(put_time, message->PutTime(), sizeof put_time);
  std::memset(sys_name, ' ', sizeof sys_name);
  const ZVX_Originnode_Data* origin = ZVX_FindOriginNode(nullptr);
  // sizeof does not evaluate its operand, so origin->host_name gives the width even when origin is
  // null.
  FillString(host_name, origin != nullptr ? origin->host_name : "", sizeof host_name, sizeof origin->host_name);
  FillString(qmname, origin != nullptr ? origin->qmname : "", sizeof qmname, sizeof origin->qmname);
  FillString(event_id, event->GetID(), sizeof event_id, sizeof event_id);
  const AGFEventData& data = event->GetEventData();
  event_type = data.GetEventType();
  reset_type = event->GetResetEventType();
  FillString(resource_name, data.GetResourceName(), sizeof resource_name, sizeof resource_name);
  // The queue manager named in the event, which can differ from the monitored one in qmname.
  FillString(event_qmname, data.GetQManagerName(), sizeof event_qmname, sizeof event_qmname);
  FillString(appl_name, data.GetApplicationName(), sizeof appl_name, sizeof appl_name);
  reason_qualifier = data.GetReasonQualifier();
  appl_type = data.GetApplicationType();
  parm_count = message->NumberParameters();
  // The copy takes the message's own data length, never more than its buffer holds.
  long length = message->DataLength();
  // The length is forced into the range 0 to Size(): -1 becomes 0, and 500 with a buffer of 400
  // becomes 400.
  if (length < 0) length = 0;
  if (length > message->Size()) length = message->Size();
  msg_length = static_cast<int32_t>(length);
  delete[] msg_bytes;
  // At least one byte is allocated, so an empty message still gives a non-null pointer with
  // msg_length 0.
  msg_bytes = new (std::nothrow) unsigned char[static_cast<size_t>(length > 0 ? length : 1)];
  if (msg_bytes == nullptr) {
    msg_length = 0;
    delete message;
    MAGFExceptionHandler::Get()->TerminateOnNew("parm_struct");
    return;
  }
  if (length > 0) std::memcpy(msg_bytes, message->Address(), static_cast<size_t>(length));
  delete message;
}

// ---- CurrentEventsIterator ----

CurrentEventsIterator::CurrentEventsIterator() : processor_(liveProcessor()) {
  count_ = processor_ != nullptr ? processor_->GetCurEventCount() : 0;
}

// The count is fixed when the cursor is made. If the list has shrunk since, GetCurEvent returns
// null for the missing position, which also ends the read.
AGFCurEvent* CurrentEventsIterator::Next() {
  if (processor_ == nullptr || position >= static_cast<uint32_t>(count_)) return nullptr;
  return processor_->GetCurEvent(static_cast<int>(position++));
}

// ---- The reader ----

void ZVX_GetCurrentEvents(const char* eventId, const char*, ZVX_GetCurrentEvents_Data** record, int, void** iterator,
                          int mode) {
  if (record == nullptr) return;
  if (mode == 0) {
    *record = nullptr;
    readAll(eventId, record);
    return;
  }
  // Handled before the iterator check, so a record is freed even when no iterator address is
  // given.
  if (mode == 3) {
    endCursor(record, iterator);
    return;
  }
  if (iterator == nullptr) return;
  // Mode 1 only adds the creation of the cursor, then shares the steps below with mode 2.
  if (mode == 1) {
    *record = nullptr;
    auto* cursor = new CurrentEventsIterator();
    if (cursor == nullptr) {
      AccessLogMessage(3, "Current Events Iterator");
      return;
    }
    *iterator = cursor;
  }
  if (*iterator == nullptr) return;
  AGFCurEvent* event = static_cast<CurrentEventsIterator*>(*iterator)->Next();
  // With no open events this is reached in mode 1 already, so the caller gets a null record and a
  // null cursor.
  if (event == nullptr) {
    endCursor(record, iterator);
    return;
  }
  // The same record is refilled on each call, so a caller must take what it needs before asking
  // for the next one.
  if (*record != nullptr) {
    (*record)->Init();
  } else if ((*record = new ZVX_GetCurrentEvents_Data()) == nullptr) {
    AccessLogMessage(3, "Get Current Events Data");
    return;
  }
  (*record)->Populate_CurEv(event);
}

void ZVX_FreeData(ZVX_GetCurrentEvents_Data* chain) {
  while (chain != nullptr) {
    // The link is read first, since the record is gone after the delete.
    ZVX_GetCurrentEvents_Data* next = chain->next;
    delete chain;
    chain = next;
  }
}

}  // namespace zvx
