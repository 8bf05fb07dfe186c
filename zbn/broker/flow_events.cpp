/*
 * Reads the event records posted for one broker on a thread of its own and hands each on as a row,
 * to the manager and to the collector's ring. run paces the passes, readPass attaches or replaces
 * the view, readEvents takes one batch through it, and processEventSample and signalEvent order
 * and convert that batch into one reused row. The view belongs to the thread while it runs; the
 * flags for stopping, attachment, grace and giving up are atomics, since other threads may touch
 * them. After cleanup no thread can be started, and the destructor waits for a started one before
 * it deletes the view.
 */
#include "zbn/broker/flow_events.h"

#include <cstring>

#include "agf/ras1.h"
#include "rw/rwtime.h"
#include "zbn/runtime/logger.h"
#include "zbn/broker/subnode.h"
#include "zbn/runtime/column_utilities.h"
#include "zbn_zbntflev.h"

namespace zbn {
namespace {

RAS1_EPB kTrace = RAS1_POINT("zbnaflev", "ZBN_MFlow_Events");

constexpr int kNameColumn = 256;
constexpr int kIdBytes = 24;
constexpr int kPutApplWidth = 28;
// The unit's number in its messages about the shared memory.
constexpr int kUnitNumber = 9504;

unsigned long nowSeconds() { return RWTime::now().seconds(); }

// Copies a field of n characters that need not be terminated.
template <size_t N>
void terminatedCopy(char (&out)[N], const char* field, size_t n) {
  // Leaves room for the terminator: with N = 9 and n = 8 all eight characters are copied and
  // out[8] ends them. A field longer than the buffer is cut.
  const size_t length = n < N - 1 ? n : N - 1;
  std::memcpy(out, field, length);
  out[length] = '\0';
}

}  // namespace

ZBN_Broker_Sub_Collector* ZBN_MFlow_Events::create(ZBN_Broker_Collector* collector) {
  return new ZBN_MFlow_Events(collector);
}

ZBN_MFlow_Events::ZBN_MFlow_Events(ZBN_Broker_Collector* collector)
    : ZBN_Broker_Sub_Collector(collector), graceStart(nowSeconds()) {
  // With status 301 initialize starts no thread and returns that value, so started_ stays false
  // and the destructor has nothing to wait for.
  if (ZBN_Thread::getStatus() == ZBN_Thread::kUnusable) {
    status = 301;
    if (pLogger != nullptr)
      pLogger->logMessage("zbnaflev.001", 0, 0, 15, "ssis", "base", "ZBN_Thread", ZBN_Thread::getStatus(),
                          "ZBN_MFlow_Events");
  }
}

ZBN_MFlow_Events::~ZBN_MFlow_Events() {
  bool started;
  {
    std::lock_guard<std::mutex> hold(startMutex_);
    stopRequested = 1;
    started = started_;
  }
  // Waited for outside the lock, and before the view is deleted, because the thread reads through
  // that view until run returns. The stop flag alone does not end a wait in progress; cleanup does
  // the waking.
  if (started) waitForThreadToFinish();
  dropView();
}

int ZBN_MFlow_Events::initialize() {
  getCollector()->addEventsListener(this);
  attached = 0;
  gaveUp = 0;
  inGracePeriod = 1;
  graceStart = nowSeconds();
  std::lock_guard<std::mutex> hold(startMutex_);
  // A clean-up that came first wins: the stop flag must stay set and no thread may start. Holding
  // the mutex from here to start() keeps cleanup from slipping in between.
  if (cleanedUp_) return status;
  stopRequested = 0;
  if (status == 0 && !started_) {
    started_ = true;
    start();
  }
  return status;
}

int ZBN_MFlow_Events::cleanup() {
  {
    std::lock_guard<std::mutex> hold(startMutex_);
    stopRequested = 1;
    cleanedUp_ = true;
  }
  // The thread may be waiting out its interval: the stop wakes it (a wake
  // that comes before its wait is kept for it), so the collector and the
  // agent end without waiting for the flow-event interval.
  notify();
  getCollector()->removeEventsListener(this);
  return 0;
}

void ZBN_MFlow_Events::processEvent(zbn_zbntbrev_data_t* row, ZBN_XML_ReplyMessage*, ZBN_VX_Message*, int retained) {
  if (row == nullptr) return;
  // Only the leading letters are compared, so blanks that pad the column do not matter. A
  // configuration event counts even when retained; a status event counts only live and with
  // brev_desc1 equal to 2.
  const bool configuration = std::strncmp(row->brev_type, "Configuration", 13) == 0;
  const bool brokerStatus = std::strncmp(row->brev_type, "Status", 6) == 0 && row->brev_desc1 == 2 && retained == 0;
  if (!configuration && !brokerStatus) return;
  gaveUp = 0;
  inGracePeriod = 1;
  graceStart = nowSeconds();
}

void ZBN_MFlow_Events::run() {
  ZBN_Broker_Collector* collector = getCollector();
  zbn_zbntflev_data_t row;
  // The three columns filled below stay the same for the life of the thread; signalEvent
  // overwrites its own columns for each record and leaves these alone.
  std::memset(&row, ' ', sizeof row);
  ZBN_Subnode* subnode = collector->getSubnode();
  if (subnode != nullptr) std::memcpy(row.originnode, subnode->getOriginnode(), sizeof row.originnode);
  std::memcpy(row.broker, collector->getBrokerNameNativePadded(), sizeof row.broker);
  std::memcpy(row.ubroker, collector->getBrokerNamePadded(), sizeof row.ubroker);
  int wasActive = 0;
  while (stopRequested.load() == 0) {
    unsigned long now = nowSeconds();
    // Taken before the pass, so the time spent reading is deducted from the wait. With an interval
    // of 15, a pass of 4 seconds is followed by a wait of 11, and one of 20 by none and a message
    // saying 5.
    const unsigned long nextTime = now + static_cast<unsigned long>(collector->getFlevInterval());
    int read = 0;
    if (collector->isBrokerActiveWithoutUpdate() != 0) {
      read = 1;
      if (wasActive == 0) {
        wasActive = 1;
        graceStart = now;
      }
    } else {
      // One last pass after the broker went inactive.
      read = attached.load() != 0 && wasActive != 0 ? 1 : 0;
      wasActive = 0;
    }
    if (read != 0) readPass(now, &row);
    now = nowSeconds();
    // Checked again after the pass, so that a stop during a long read neither begins a wait nor
    // reports an overrun.
    if (stopRequested.load() != 0) break;
    if (now < nextTime) {
      waitForNotify(static_cast<int>(nextTime - now), 0);
    } else if (pLogger != nullptr) {
      pLogger->logMessage("zbnaflev.005", 0, 1, 85, "sii", collector->getBrokerNameNative(),
                          collector->getFlevInterval(), static_cast<int>(now - nextTime));
    }
  }
  dropView();
  attached = 0;
}

void ZBN_MFlow_Events::readPass(unsigned long now, zbn_zbntflev_data_t* row) {
  ZBN_Broker_Collector* collector = getCollector();
  // Asked before reading, because a view of a replaced segment has to be drained and dropped
  // before attach can make the new one in this same pass.
  const int replaced = brokerView != nullptr ? brokerView->isSegmentReplaced() : 0;
  if (replaced != 0) {
    // The broker made its segment again: what the old one still holds is
    // read, then the new one is attached (or waited for, when there is none yet).
    if (RAS1_Sync(&kTrace) & RAS1_ERROR)
      RAS1_Printf(&kTrace, __LINE__, "%s: %s\n", collector->getBrokerNameNative(),
                  ZBN_Shared_Memory::replacementText(replaced));
    readEvents(row);
    dropView();
    attached = 0;
    // The new segment may still be empty: it has the grace of a broker that
    // has just become active.
    gaveUp = 0;
    inGracePeriod = 1;
    graceStart = now;
  }
  const char* uuid = collector->getBrokerUUIDNative();
  // Without a UUID there is nothing to attach by, so the attempt is left to a later pass. After
  // giving up, attempts stay off until processEvent or a replaced segment clears gaveUp.
  if (attached.load() == 0 && gaveUp.load() == 0 && uuid != nullptr && *uuid != '\0') attach(now);
  if (brokerView == nullptr) return;
  readEvents(row);
}

void ZBN_MFlow_Events::readEvents(zbn_zbntflev_data_t* row) {
  ZBN_Ordered_Record_Set events;
  const ZBN_ReturnCode rc = brokerView->getEvents(&events);
  if (rc == 0) {
    processEventSample(&events, row);
  } else if (pLogger != nullptr) {
    pLogger->logMessage("zbnaflev.004", 0, 0, 119, "si", getCollector()->getBrokerNameNative(),
                        static_cast<int>(rc));
  }
  // Frees the records of the batch, after a failed read too. This must follow the signalling,
  // which works on pointers into the set.
  events.clearAndDestroy();
}

// Makes a view and keeps it only if the segment or its event area holds something. On the other
// paths the view is dropped and attached goes back to 0, so readPass sees a null view and reads
// nothing.
void ZBN_MFlow_Events::attach(unsigned long now) {
  ZBN_Broker_Collector* collector = getCollector();
  attached = 1;
  ZBN_String label(collector->getBrokerNameNative());
  ZBN_String uuid(collector->getBrokerUUIDNative());
  brokerResource.setLabel(&label);
  brokerResource.setUuid(&uuid);
  dropView();
  brokerView = new ZBN_Broker(&brokerResource);
  if (!brokerView->OK()) {
    // Tried again, and logged, at every reading pass.
    if (pLogger != nullptr)
      pLogger->logMessage("zbnaflev.002", 1, 1, 122, "si", collector->getBrokerNameNative(), brokerView->getStatus());
    dropView();
    attached = 0;
    return;
  }
  if (brokerView->isEmpty() == 0 || brokerView->isEventAreaEmpty() == 0) return;
  if (brokerView->segmentLockMissed() != 0) {
    // An area not placed for a lock of the segment not had in time is not
    // an empty one: attached again at the next reading pass, never given up.
    dropView();
    attached = 0;
    return;
  }
  if (inGracePeriod.load() == 0) {
    if (pLogger != nullptr)
      pLogger->logMessage("zbnaflev.003", 1, 1, 123, "si", collector->getBrokerNameNative(), kUnitNumber);
    gaveUp = 1;
  }
  dropView();
  attached = 0;
  // Tested after the warning branch, so the warning comes one attempt later than the end of the
  // grace. With graceStart 1000 and passes every 15 seconds, 1300 is still within it, 1315 clears
  // the flag, and 1330 logs and gives up.
  if (inGracePeriod.load() != 0 && now > graceStart.load() + kGracePeriod) inGracePeriod = 0;
}

void ZBN_MFlow_Events::dropView() {
  delete brokerView;
  // Cleared so that a second call, from run and then from the destructor, deletes nothing.
  brokerView = nullptr;
}

void ZBN_MFlow_Events::processEventSample(ZBN_Ordered_Record_Set* set, zbn_zbntflev_data_t* row) {
  if (set == nullptr) return;
  const size_t count = set->entries();
  if (count == 0) return;
  size_t split = 0;
  bool seen = false;
  uint32_t lastTime = 0;
  for (size_t i = 0; i < count; ++i) {
    auto* record = static_cast<ZBN_EVIR*>(set->at(i));
    if (record == nullptr) continue;
    const uint32_t time = record->getEventTime();
    // The first fall in time marks where the oldest record lies. Times 100, 105, 110, 50, 60 give
    // split 3, so 50, 60 go out before 100, 105, 110. Equal times do not split, and without a fall
    // split stays 0 and the stored order is kept.
    if (seen && i > 0 && time < lastTime) {
      split = i;
      break;
    }
    seen = true;
    lastTime = time;
  }
  auto signal = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      auto* record = static_cast<ZBN_EVIR*>(set->at(i));
      if (record != nullptr) signalEvent(record, row);
    }
  };
  signal(split, count);
  signal(0, split);
}

void ZBN_MFlow_Events::signalEvent(ZBN_EVIR* record, zbn_zbntflev_data_t* row) {
  if (record == nullptr || row == nullptr) return;
  ZBN_SetTimeColumn(row->flev_dttm, record->getEventTime(), sizeof row->flev_dttm);
  ZBN_String message = record->getEventMsg();
  ZBN_String group = record->getExecGroup();
  ZBN_String flow = record->getMsgFlow();
  ZBN_String node = record->getNode();
  ZBN_SetCharColumn(row->flev_msg, message.getcValue(), kNameColumn);
  ZBN_SetCharColumn(row->exec_group, group.getcValue(), kNameColumn);
  ZBN_SetCharColumn(row->msg_flow, flow.getcValue(), kNameColumn);
  ZBN_SetCharColumn(row->node_label, node.getcValue(), kNameColumn);
  row->node_type = static_cast<int32_t>(record->getNodeType());
  row->thread = record->getThreadID();
  ZBN_SetHexColumn(row->message_id, record->getMsgID(), sizeof row->message_id, kIdBytes);
  ZBN_SetHexColumn(row->correl_id, record->getCorelID(), sizeof row->correl_id, kIdBytes);
  char date[9];
  char time[7];
  // The put time keeps its first six characters, so 12345678 becomes 123456, that is 12:34:56.
  terminatedCopy(date, record->getPutDate(), 8);
  terminatedCopy(time, record->getPutTime(), 6);
  ZBN_SetTimeColumn(row->put_dttm, date, time, sizeof row->put_dttm, 1);
  char putAppl[kPutApplWidth + 1];
  terminatedCopy(putAppl, record->getPutApplName(), kPutApplWidth);
  ZBN_SetCharColumn(row->put_appl, putAppl, kPutApplWidth);
  row->put_atype = record->getPutApplType();
  ZBN_SetUTF8CharColumn(row->uflev_msg, message.getcValue_U(), kNameColumn);
  ZBN_SetUTF8CharColumn(row->uexec_grop, group.getcValue_U(), kNameColumn);
  ZBN_SetUTF8CharColumn(row->umsg_flow, flow.getcValue_U(), kNameColumn);
  ZBN_SetUTF8CharColumn(row->unode_labl, node.getcValue_U(), kNameColumn);
  if (RAS1_Sync(&kTrace) & RAS1_DETAIL)
    RAS1_Printf(&kTrace, __LINE__, "Flow event of node %s for broker %s\n", node.getcValue(),
                getCollector()->getBrokerNameNative());
  zbn_zbntflev_manager::EventArrived(row, 1);
  getCollector()->addFlowEvent(row);
}

}  // namespace zbn
