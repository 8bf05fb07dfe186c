/*
 * Tears down the readers and processors that ZVX_ManagerStreams owns, step by step during its life
 * and completely in its destructor. In the separate steps the accounting and statistics readers
 * each go under their own exclusive lock. A pointer deleted in a step is set to null at once, so a
 * repeated call or the destructor finds nothing left to delete.
 */
#include "zvx/streams/manager_streams.h"

#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/streams/as_processor.h"
#include "zvx/streams/current_events.h"
#include "zvx/streams/event_queues.h"
#include "zvx/streams/statistics_processor.h"

namespace zvx {

ZVX_ManagerStreams::~ZVX_ManagerStreams() {
  delete EventQueues;
  delete CurEvtProcessor;
  delete AccountingReader;
  delete StatisticsReader;
}

void ZVX_ManagerStreams::DeleteConnectionMembers() {
  if (EventQueues != nullptr) {
    delete EventQueues;
    EventQueues = nullptr;
    MAGFExceptionHandler* errors = MAGFExceptionHandler::Get();
    if (!errors->IsOK()) errors->HandleAndRemove(0);
  }
  delete CurEvtProcessor;
  CurEvtProcessor = nullptr;
  if (AccountingReader != nullptr) {
    AccountingLock.get(LockExclusive, WaitForLock);
    delete AccountingReader;
    AccountingReader = nullptr;
    // The lock is released before the error handler runs, so it covers only the deletion and the
    // clearing of the pointer.
    AccountingLock.release(LockExclusive);
    MAGFExceptionHandler* errors = MAGFExceptionHandler::Get();
    if (!errors->IsOK()) errors->HandleAndRemove(0);
  }
}

void ZVX_ManagerStreams::DeleteStatisticsReader() {
  if (StatisticsReader != nullptr) {
    StatisticsLock.get(LockExclusive, WaitForLock);
    delete StatisticsReader;
    StatisticsReader = nullptr;
    StatisticsLock.release(LockExclusive);
    MAGFExceptionHandler* errors = MAGFExceptionHandler::Get();
    if (!errors->IsOK()) errors->HandleAndRemove(0);
  }
}

ZVX_ManagerStreams* ZVX_Streams() {
  AGFVXManagerResource* resource = pAGFVXManagerResource;
  return resource != nullptr ? resource->Streams : nullptr;
}

}  // namespace zvx
