/*
 * Walks a queue one message at a time with ZVX_MsgManipulate, folds each message's age and
 * priority into one sample for the queue or one per group, and passes the samples to a receiver.
 * The walk runs without the lock; lock_ is taken only for the hand-over, and only when the caller
 * asks for history. It guards the shared switch, the interval and the list of histories, which are
 * looked up by queue-manager name. A sample belongs to the collecting call until a history takes
 * it, and whatever no history took is deleted at the end.
 */
#include "zvx/access/message_statistics_collector.h"

#include <cstring>
#include <new>
#include <string>

#include "agf/bss1.h"
#include "rw/hashtab.h"
#include "rw/rwtime.h"
#include "zvx/access/field_format.h"
#include "zvx/access/free_data.h"
#include "zvx/access/msg_manipulate.h"
#include "zvx/requests/message_man_request.h"
#include "zvx/requests/message_statistics_receiver.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/vx_message.h"

namespace zvx {

ZVX_MessageStatisticsCollector* pZVX_MessageStatisticsCollector = nullptr;

namespace {

// Operation numbers of ZVX_MsgManipulate; a start must come first, because the other two work on
// the request it makes.
constexpr int kStartBrowse = 6, kBrowseNext = 7, kEndBrowse = 8;
constexpr int kNoMessage = 2033;
constexpr int kManagerInactive = 2059;
constexpr size_t kHashBuckets = 51;
constexpr int kNoStorageMessage = 3, kCollectionFailedMessage = 110;
constexpr int kLoggedUserWidth = 16;

void logNoStorage(const char* what) {
  if (Logger != nullptr) Logger->LogError(kNoStorageMessage, what);
}

// A middleware date or time field, terminated for the converter.
struct Terminated {
  // Accepts only an array of exactly 8 bytes, so the copy cannot run past the field and text[8] is
  // free for the terminator.
  explicit Terminated(const char (&field)[8]) {
    std::memcpy(text, field, sizeof field);
    text[8] = '\0';
  }
  char text[9];
};

// The identifier a message is grouped by: trailing blanks and zero bytes
// removed, zero bytes inside it kept (ids that differ after a zero byte are
// different groups). Returns its length in id (at most 28 bytes).
size_t groupIdentifierOf(VXMessage& message, QMMSG_STAT_Groupmech grouping, char* id) {
  // Stays null when the message has no usable identifier or the grouping is not listed; length 0
  // then puts all such messages into one group. A group id whose first byte is zero counts as
  // absent.
  const unsigned char* source = nullptr;
  size_t length = 0;
  switch (grouping) {
    case kGroupByCorrelId:
      source = message.CorrelId();
      length = sizeof message.CorrelId();
      break;
    case kGroupByPutApplName:
      source = reinterpret_cast<const unsigned char*>(message.PutApplName());
      length = sizeof message.PutApplName();
      break;
    case kGroupByGroupId: {
      const unsigned char* group = message.MessageGroupId();
      if (group != nullptr && group[0] != 0) {
        source = group;
        length = VX_GROUP_ID_LENGTH;
      }
      break;
    }
    default:
      break;
  }
  if (source == nullptr) return 0;
  while (length > 0 && (source[length - 1] == ' ' || source[length - 1] == '\0')) --length;
  // No terminator is written, so the returned length must travel with id. "ABC" followed by 25
  // blanks gives 3, and so do the bytes 'A', 0, 'B' followed by zeros.
  std::memcpy(id, source, length);
  return length;
}

// Deletes what is left in the table (the samples no history took).
void deleteSamples(RWHashTable& table) {
  RWHashTableIterator next(table);
  while (RWCollectable* sample = next()) delete static_cast<ZVX_MessageStatisticsSample*>(sample);
  // The table holds bare pointers and does not delete what they point to, so the entries must go
  // once the samples are freed.
  table.clear();
}

}  // namespace

ZVX_MessageStatisticsCollector::ZVX_MessageStatisticsHistory::ZVX_MessageStatisticsHistory(const char* qmgrName,
                                                                                         int interval)
    : interval_(interval), qmgrName_(qmgrName != nullptr ? qmgrName : "") {}

ZVX_MessageStatisticsCollector::ZVX_MessageStatisticsHistory::~ZVX_MessageStatisticsHistory() {
  while (RWCollectable* sample = samples_.get()) delete static_cast<ZVX_MessageStatisticsSample*>(sample);
}

// The class id is checked before the cast, as the list compares plain RWCollectable objects. The
// interval plays no part, which lets a probe built with interval 0 find the real history.
bool ZVX_MessageStatisticsCollector::ZVX_MessageStatisticsHistory::isEqual(const RWCollectable* other) const {
  return other != nullptr && other->isA() == kClassId &&
         static_cast<const ZVX_MessageStatisticsHistory*>(other)->qmgrName_ == qmgrName_;
}

void ZVX_MessageStatisticsCollector::ZVX_MessageStatisticsHistory::addSample(ZVX_MessageStatisticsSample* sample) {
  samples_.insert(sample);
}

void ZVX_MessageStatisticsCollector::ZVX_MessageStatisticsHistory::reportHistory(const char* queueName,
                                                                               MessageStatisticsReceiver* agent) {
  const bool everyQueue = queueName == nullptr || queueName[0] == '\0';
  RWSlistCollectablesIterator next(samples_);
  while (RWCollectable* element = next()) {
    auto* sample = static_cast<ZVX_MessageStatisticsSample*>(element);
    if (everyQueue || std::strcmp(sample->getQueueName(), queueName) == 0) agent->returnSample(sample);
  }
}

// Each sample leaves the queue before the receiver sees it and is deleted right after the call, so
// a receiver must copy what it needs and not keep the pointer.
void ZVX_MessageStatisticsCollector::ZVX_MessageStatisticsHistory::returnHistory(MessageStatisticsReceiver* agent) {
  while (RWCollectable* element = samples_.get()) {
    auto* sample = static_cast<ZVX_MessageStatisticsSample*>(element);
    agent->returnSample(sample);
    delete sample;
  }
}

ZVX_MessageStatisticsCollector::ZVX_MessageStatisticsCollector() = default;

ZVX_MessageStatisticsCollector::~ZVX_MessageStatisticsCollector() {
  while (RWCollectable* history = histories_.get()) delete static_cast<ZVX_MessageStatisticsHistory*>(history);
}

ZVX_MessageStatisticsCollector::ZVX_MessageStatisticsHistory* ZVX_MessageStatisticsCollector::findHistory(
    const char* qmgrName) {
  const ZVX_MessageStatisticsHistory probe(qmgrName, 0);
  return static_cast<ZVX_MessageStatisticsHistory*>(histories_.find(&probe));
}

// The switch and interval are shared by all queue managers and change even when qmgrName is null.
// A history that already exists keeps its samples and only gets the new interval. The method takes
// the lock itself, so collectStatistics lets go of it before calling here.
void ZVX_MessageStatisticsCollector::setHistoryOn(const char* qmgrName, int interval) {
  lock_.get(LockExclusive, WaitForLock);
  historySwitch_ = 1;
  historyInterval_ = interval;
  if (qmgrName != nullptr) {
    if (ZVX_MessageStatisticsHistory* history = findHistory(qmgrName)) {
      history->setInterval(interval);
    } else if (auto* made = new ZVX_MessageStatisticsHistory(qmgrName, interval)) {
      histories_.append(made);
    } else {
      logNoStorage("ZVX_MessageStatisticsHistory");
    }
  }
  lock_.release(LockExclusive);
}

void ZVX_MessageStatisticsCollector::setHistoryOff(const char* qmgrName) {
  lock_.get(LockExclusive, WaitForLock);
  historySwitch_ = 0;
  historyInterval_ = 0;
  if (qmgrName != nullptr) {
    const ZVX_MessageStatisticsHistory probe(qmgrName, 0);
    // remove() unlinks the match and returns it, or null when there is none, which delete accepts.
    // The samples still kept in that history are deleted with it.
    delete static_cast<ZVX_MessageStatisticsHistory*>(histories_.remove(&probe));
  }
  lock_.release(LockExclusive);
}

void ZVX_MessageStatisticsCollector::reportHistory(const char* qmgrName, const char* queueName,
                                                   MessageStatisticsReceiver* agent) {
  // Held across the receiver's calls too, so that no other thread can drain or delete the history
  // while it is being read.
  lock_.get(LockExclusive, WaitForLock);
  if (ZVX_MessageStatisticsHistory* history = findHistory(qmgrName)) history->reportHistory(queueName, agent);
  lock_.release(LockExclusive);
}

void ZVX_MessageStatisticsCollector::returnHistory(const char* qmgrName, MessageStatisticsReceiver* agent) {
  lock_.get(LockExclusive, WaitForLock);
  if (ZVX_MessageStatisticsHistory* history = findHistory(qmgrName)) history->returnHistory(agent);
  lock_.release(LockExclusive);
}

void ZVX_MessageStatisticsCollector::collectStatistics(const char* qmgrName, const char* queueName,
                                                       const char* userId, QMMSG_STAT_Groupmech grouping,
                                                       int latency, int keepHistory, ZVX_Originnode_Data* originNode,
                                                       MessageStatisticsReceiver* agent) {
  // Read once, before the browse, so the ages of all messages are measured against the same
  // instant.
  BSS1_TIME clock;
  BSS1_GetTime(&clock);
  const RWTime sampleTime(static_cast<unsigned long>(clock.seconds) + RWTime::kUnixOffset);
  const double now = static_cast<double>(sampleTime.seconds()) + clock.nanoseconds / 1e9;

  // Lookup key for the group table, reused for every message with only the group identifier
  // changed.
  ZVX_MessageStatisticsSample search(qmgrName, queueName, "", grouping, latency, sampleTime);
  ZVX_MessageStatisticsSample* whole = nullptr;
  RWHashTable* groups = nullptr;
  // From here on exactly one of whole and groups is set, and later steps test whole to tell the
  // two cases apart.
  if (grouping == kGroupNone) {
    whole = new ZVX_MessageStatisticsSample(qmgrName, queueName, "", grouping, latency, sampleTime);
    if (whole == nullptr) return logNoStorage("ZVX_MessageStatisticsSample");
  } else {
    groups = new (std::nothrow) RWHashTable(kHashBuckets);
    if (groups == nullptr) return logNoStorage("RWHashTable");
  }

  // Must be a writable buffer of 49 bytes: when the name is empty, ZVX_MsgManipulate writes the
  // dead-letter queue's name into it. Zero filling keeps a 48-character name terminated.
  char queue[49] = {};
  std::strncpy(queue, queueName != nullptr ? queueName : "", 48);
  MessageManRequest* request = nullptr;
  int status = ZVX_MsgManipulate(&request, kStartBrowse, originNode, queue, nullptr, nullptr, nullptr, userId,
                                 nullptr, nullptr);
  int steps = 0;
  int read = 0;
  bool emptyStep = false;
  while (status == 0 && !emptyStep) {
    // A stopping agent ends the walk between two messages.
    if (MAGFExceptionHandler::Get()->IsShutdown()) {
      status = kReasonAgentStopped;
      break;
    }
    ++steps;
    status = ZVX_MsgManipulate(&request, kBrowseNext, originNode, nullptr, nullptr, nullptr, nullptr, userId,
                               nullptr, nullptr);
    // Null both when the step brought no message and when the request itself is gone, as after a
    // stop; either ends the walk. A message taken out here is deleted at the end of the pass.
    VXMessage* message = request != nullptr ? request->Results().get() : nullptr;
    if (message == nullptr) {
      emptyStep = true;
      continue;
    }
    ++read;
    const int size = static_cast<int>(message->DataLength());
    const int priority = static_cast<int>(message->Priority());
    RWTime put;
    unsigned int hundredths = 0;
    // The two temporaries live until the end of this statement, so their text pointers are good
    // for the call but must not be kept.
    convertFromVXTime(Terminated(message->PutDate()).text, Terminated(message->PutTime()).text, &put, &hundredths);
    // In hundredths of a second: with now at 12.5 s and a put time of 10 s and 25 hundredths, 1250
    // - 1025 gives 225. A message put after the clock was read comes out negative and counts as
    // age 0.
    double age = now * 100 - (static_cast<double>(put.seconds()) * 100 + hundredths);
    if (age < 0) age = 0;
    if (whole != nullptr) {
      whole->updateStatistics(age, priority);
      if (size > whole->getMaxMessageSize()) whole->updateMaxMessageSize(size);
    } else {
      char id[32];
      const size_t length = groupIdentifierOf(*message, grouping, id);
      search.setGroupIdentifier(id, length);
      auto* sample = static_cast<ZVX_MessageStatisticsSample*>(groups->find(&search));
      if (sample == nullptr) {
        sample = new ZVX_MessageStatisticsSample(qmgrName, queueName, "", grouping, latency, sampleTime);
        if (sample != nullptr) {
          // Set before the insert, because a hash table picks the bucket at insertion and does not
          // move an entry that changes later.
          sample->setGroupIdentifier(id, length);
          groups->insert(sample);
        } else {
          logNoStorage("ZVX_MessageStatisticsSample");
        }
      }
      if (sample != nullptr) sample->updateStatistics(age, priority);
    }
    delete message;
  }
  if (steps > 0)
    ZVX_MsgManipulate(&request, kEndBrowse, originNode, nullptr, nullptr, nullptr, nullptr, userId, nullptr,
                      nullptr);
  // Ending the browse has already deleted the request and cleared the pointer; one left by a
  // failed start is released here.
  ZVX_FreeData(request);

  // Statistics of part of the queue would be wrong: a walk the stop cut short reports none.
  const bool report =
      status != kReasonAgentStopped && (steps > 1 || (steps == 1 && (status == 0 || status == kNoMessage)));
  if (status == kReasonAgentStopped) {
    LogStoppedShort("Message statistics", queueName, std::to_string(read) + " messages read");
  } else if (!report) {
    // An inactive queue manager is not logged when the caller asked for history; every other
    // failure is.
    if (!(status == kManagerInactive && keepHistory == 1) && Logger != nullptr) {
      char user[kLoggedUserWidth + 1] = {};
      std::strncpy(user, userId != nullptr ? userId : "", kLoggedUserWidth);
      Logger->LogError(kCollectionFailedMessage, qmgrName, queueName, user, status);
    }
  } else {
    ZVX_MessageStatisticsHistory* history = nullptr;
    if (keepHistory == 1) {
      lock_.get(LockExclusive, WaitForLock);
      history = findHistory(qmgrName);
      if (history == nullptr && historySwitch_ == 1) {
        const int interval = historyInterval_;
        // setHistoryOn takes the lock itself, so it is released first, with the interval copied
        // while still guarded. Another thread may change the list in between, hence the second
        // search; if that finds nothing, the samples go to the agent alone.
        lock_.release(LockExclusive);
        setHistoryOn(qmgrName, interval);
        lock_.get(LockExclusive, WaitForLock);
        history = findHistory(qmgrName);
      }
    }
    // Hands a sample over, and into the history when there is one (which then owns it).
    auto handOver = [&](ZVX_MessageStatisticsSample* sample) {
      // The agent comes first, while the sample still belongs to this call. A true result means
      // the history owns it now and the caller must drop its own pointer.
      agent->returnSample(sample);
      if (history == nullptr) return false;
      history->addSample(sample);
      return true;
    };
    if (whole != nullptr) {
      if (handOver(whole)) whole = nullptr;
    } else if (groups->entries() > 0) {
      RWHashTableIterator next(*groups);
      while (RWCollectable* element = next()) {
        // Unlinks a sample the history took, so that deleteSamples does not free it a second time.
        if (handOver(static_cast<ZVX_MessageStatisticsSample*>(element))) next.remove();
      }
    } else if (auto* empty = new ZVX_MessageStatisticsSample(qmgrName, queueName, "", grouping, latency,
                                                             sampleTime)) {
      // A grouped walk that met no message still gives the agent one sample, with an empty group
      // identifier.
      if (!handOver(empty)) delete empty;
    } else {
      logNoStorage("ZVX_MessageStatisticsSample");
    }
    if (keepHistory == 1) lock_.release(LockExclusive);
  }
  delete whole;
  if (groups != nullptr) {
    deleteSamples(*groups);
    delete groups;
  }
}

}  // namespace zvx
