/*
 * Sets up the accounting reader from the resource's settings and runs one collection pass for it.
 * The reader puts its records into the container of the same streams object. Both functions hold
 * the accounting lock exclusively from their first use of that shared state to the last.
 */
#include "zvx/streams/accounting_cycle.h"

#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/streams/as_processor.h"
#include "zvx/streams/manager_streams.h"

namespace zvx {

namespace {

enum : int { kAccountingRemove = 1, kAccountingBrowse = 2 };
constexpr int kReaderCommandLevel = 600;

}  // namespace

void MakeAccountingReader(AGFVXManagerResource& resource, ZVX_ManagerStreams& streams) {
  const int mode = resource.ACCOUNTINGINFO;
  // Other modes leave the streams untouched, including the sample limit.
  if (mode != kAccountingRemove && mode != kAccountingBrowse) return;
  const int recent = resource.RECENTACCOUNTINGSAMPLES;
  streams.AccountingLock.get(LockExclusive, WaitForLock);
  // The sign is tested before the cast, as a negative number would turn into a huge unsigned
  // limit. Zero also selects the default of 5.
  streams.Accounting.setRecentSample(recent > 0 ? static_cast<unsigned>(recent) : kDefaultRecentSamples);
  // An existing reader is kept, so a repeated call only updates the sample limit.
  if (resource.GetCommandLevel() >= kReaderCommandLevel && streams.AccountingReader == nullptr) {
    streams.AccountingReader =
        new AGFAccountingProcessor(resource.Connection, mode == kAccountingRemove ? kAccountingOpenRemove
                                                                                  : kAccountingOpenBrowse,
                                   &resource, &streams.Accounting);
    MAGFExceptionHandler* errors = MAGFExceptionHandler::Get();
    if (streams.AccountingReader == nullptr) errors->TerminateOnNew("AGFAccountingProcessor");
    // A failed open is logged once here; the reader tries it again later.
    const int type = errors->GetExpType();
    if (type == ExpQueue || type == ExpVX) errors->HandleAndRemove(0);
  }
  streams.AccountingLock.release(LockExclusive);
}

void CollectAccounting(ZVX_ManagerStreams& streams) {
  streams.AccountingLock.get(LockExclusive, WaitForLock);
  // Retention runs only after a pass that reports success, and under the same lock, because it
  // deletes records that table reads walk through.
  if (streams.AccountingReader != nullptr && streams.AccountingReader->CollectData())
    streams.Accounting.CheckOverdue();
  streams.AccountingLock.release(LockExclusive);
}

}  // namespace zvx
