#include "zbn/model/zbncevar.h"

#include <cstring>
#include <new>

#include "zbn/model/zbncrept.h"
#include "zbn/model/zbncshm.h"

namespace zbn {

namespace {

ZBN_String suffixed(const ZBN_String& uuid, const char* suffix) {
  ZBN_String name = uuid;
  name += suffix;
  return name;
}

bool sameStamp(_TimeStamp a, _TimeStamp b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool earlier(_TimeStamp a, _TimeStamp b) {
  return a.seconds < b.seconds || (a.seconds == b.seconds && a.milliseconds < b.milliseconds);
}

// One millisecond before the stamp: reading records newer than it gives the
// records created at the stamp's millisecond or later.
_TimeStamp justBefore(_TimeStamp stamp) {
  if (stamp.milliseconds > 0) return {stamp.seconds, stamp.milliseconds - 1};
  if (stamp.seconds > 0) return {stamp.seconds - 1, 999};
  return stamp;
}

// A header stamp that equals the one seen last proves that nothing was
// written since only when the clock had passed that millisecond before the
// stamp was looked at: a write in the same millisecond leaves it unchanged.
bool unchangedSince(_TimeStamp current, _TimeStamp seen, _TimeStamp lookedAt) {
  return sameStamp(current, seen) && earlier(seen, lookedAt);
}

bool notBefore(const ZBN_Record_ID& id, _TimeStamp stamp) {
  return !earlier(_TimeStamp{id.seconds, id.milliseconds}, stamp);
}

void destroyAll(ZBN_Ordered_Record_Set& set) {
  set.clearAndDestroy();
}

}  // namespace

ZBN_Ring_Area::ZBN_Ring_Area(const ZBN_String& name, int acceptedType)
    : ZBN_Shared_Area(name), acceptedType_(acceptedType) {}

ZBN_ReturnCode ZBN_Ring_Area::put(ZBN_Record* record) {
  ZBN_POINT("zbncevar", "ZBN_Ring_Area::put");
  ZBN_ENTRY();
  if (record == nullptr || record->type() != acceptedType_) return ZBN_ReturnCode(ZBN_RC_NULL_ARGUMENT);
  if (record->getAddress() != nullptr) return ZBN_Shared_Area::put(record);
  if (!lock()) return ZBN_ReturnCode(ZBN_RC_MUTEX);
  record->stampNow();
  ZBN_ReturnCode code = ZBN_Shared_Area::put(record);
  if (code == ZBN_RC_NO_SPACE) {
    // Back to the first position; the last offset keeps the high-water mark.
    getHeader();
    header.nextOffset = kHeaderSize;
    putHeader();
    // A record that does not fit an empty lap either stays refused (2).
    code = ZBN_Shared_Area::put(record);
  }
  unlock();
  return code;
}

ZBN_Events_Template_Area::ZBN_Events_Template_Area(const ZBN_String& uuid)
    : ZBN_Ring_Area(suffixed(uuid, ".zbncetar"), ZBN_RT_EVENT_TEMPLATE) {
  setAreaEyecatcher("zbncetar");
}

ZBN_Events_Data_Area::ZBN_Events_Data_Area(const ZBN_String& uuid)
    : ZBN_Ring_Area(suffixed(uuid, ".zbncedar"), ZBN_RT_EVENT_DATA) {
  setAreaEyecatcher("zbncedar");
}

ZBN_Events_Area::ZBN_Events_Area(const ZBN_String&) {}

ZBN_Events_Area::~ZBN_Events_Area() {
  cleanup();
  flushTemplates();
}

void ZBN_Events_Area::cleanup() {
  delete templateArea;
  templateArea = nullptr;
  delete dataArea;
  dataArea = nullptr;
  status = 301;
}

void ZBN_Events_Area::init(ZBN_Shared_Memory* segment) {
  ZBN_POINT("zbncevar", "ZBN_Events_Area::init");
  ZBN_ENTRY();
  templatesStamp = {0, 0};
  eventsStamp = ZBN_Timer::nowTime();
  eventsLookedAt = eventsStamp;
  dataHeaderSeen = {0, 0};
  returnedIds.clear();
  if (ZBN_TraceOn(&RAS1__EPB_, ZBN_TRACE_DETAIL)) ZBN_DumpMemory(&eventsStamp, sizeof eventsStamp, "eventsLastUpdate");
  if (segment == nullptr) status = 301;
  if (status == 0) {
    templateArea = new (std::nothrow) ZBN_Events_Template_Area(segment->getUuid());
    if (templateArea == nullptr) {
      ZBN_ReportAllocationFailure(&RAS1__EPB_, __LINE__, "ZBN_Events_Area::init");
      status = 301;
    } else {
      templateArea->init(segment);
    }
  }
  if (status == 0) {
    dataArea = new (std::nothrow) ZBN_Events_Data_Area(segment->getUuid());
    if (dataArea == nullptr) {
      ZBN_ReportAllocationFailure(&RAS1__EPB_, __LINE__, "ZBN_Events_Area::init");
      status = 301;
    } else {
      dataArea->init(segment);
    }
  }
  // Events stored in the millisecond of init, before it, are not new to this
  // reader: remember them as returned.
  if (status == 0 && dataArea->OK()) {
    ZBN_Ordered_Record_Set existing;
    if (dataArea->read(&existing, justBefore(eventsStamp)).getCode() == 0) {
      ZBN_Ordered_Record_Set_Iterator next(existing);
      while (ZBN_Record* record = next.getNext()) returnedIds.push_back(*record->getRecordId());
    }
    destroyAll(existing);
  }
}

ZBN_ReturnCode ZBN_Events_Area::postEvent(ZBN_EVDR* data) {
  if (status != 0 || dataArea == nullptr) return ZBN_ReturnCode(ZBN_RC_UNUSABLE);
  return dataArea->put(data);
}

ZBN_EVTR* ZBN_Events_Area::setEventTemplate(ZBN_EVTR* eventTemplate) {
  ZBN_POINT("zbncevar", "ZBN_Events_Area::setEventTemplate");
  ZBN_ENTRY();
  if (status != 0 || templateArea == nullptr || eventTemplate == nullptr) return nullptr;
  getTemplates();
  if (ZBN_EVTR* stored = findTemplate(static_cast<const ZBN_EVTR*>(eventTemplate))) return stored;
  return templateArea->put(eventTemplate).getCode() == 0 ? eventTemplate : nullptr;
}

ZBN_ReturnCode ZBN_Events_Area::getTemplates() {
  ZBN_POINT("zbncevar", "ZBN_Events_Area::getTemplates");
  ZBN_ENTRY();
  if (status != 0 || templateArea == nullptr || !templateArea->OK()) return ZBN_ReturnCode(ZBN_RC_UNUSABLE);
  _TimeStamp lookedAt = ZBN_Timer::nowTime();
  _TimeStamp current = templateArea->getLastUpdate();
  if (unchangedSince(current, templatesStamp, templatesLookedAt)) return ZBN_ReturnCode();
  flushTemplates();
  // The stamp is taken before the read: a template stored during the read
  // changes the stamp and is read next time.
  ZBN_ReturnCode code = templateArea->read(&templateCache);
  // Behind the newest templates a wrapped ring may hold the rest of an older
  // one: the templates found up to there are used.
  if (code == ZBN_RC_NOT_FOUND) code = ZBN_ReturnCode();
  templatesStamp = current;
  templatesLookedAt = lookedAt;
  return code;
}

ZBN_EVTR* ZBN_Events_Area::findTemplate(const ZBN_EVDR* data) {
  if (data == nullptr) return nullptr;
  ZBN_Record_Set_Iterator next(templateCache);
  while (ZBN_Record* record = next.getNext()) {
    if (data->isChildOf(record)) return static_cast<ZBN_EVTR*>(record);
  }
  return nullptr;
}

ZBN_EVTR* ZBN_Events_Area::findTemplate(const ZBN_EVTR* eventTemplate) {
  if (eventTemplate == nullptr) return nullptr;
  ZBN_Record_Set_Iterator next(templateCache);
  while (ZBN_Record* record = next.getNext()) {
    auto* stored = static_cast<ZBN_EVTR*>(record);
    if (*stored == *eventTemplate) return stored;
  }
  return nullptr;
}

void ZBN_Events_Area::flushTemplates() {
  templateCache.clearAndDestroy();
  templatesStamp = {0, 0};
}

bool ZBN_Events_Area::returnedBefore(const ZBN_Record_ID& id) const {
  for (const ZBN_Record_ID& returned : returnedIds) {
    if (std::memcmp(&returned, &id, sizeof id) == 0) return true;
  }
  return false;
}

ZBN_ReturnCode ZBN_Events_Area::getEvents(ZBN_Ordered_Record_Set* events) {
  ZBN_POINT("zbncevar", "ZBN_Events_Area::getEvents");
  ZBN_ENTRY();
  if (dataArea == nullptr) return ZBN_ReturnCode(ZBN_RC_NULL_ARGUMENT);
  if (status != 0 || !dataArea->OK()) return ZBN_ReturnCode(ZBN_RC_UNUSABLE);
  if (events == nullptr) return ZBN_ReturnCode(ZBN_RC_NULL_ARGUMENT);
  ZBN_ReturnCode code = getTemplates();
  _TimeStamp lookedAt = ZBN_Timer::nowTime();
  _TimeStamp current = dataArea->getLastUpdate();
  if (ZBN_TraceOn(&RAS1__EPB_, ZBN_TRACE_DETAIL)) {
    ZBN_DumpMemory(&current, sizeof current, "LastUpdate");
    ZBN_DumpMemory(&eventsStamp, sizeof eventsStamp, "eventsLastUpdate");
  }
  if (code.getCode() != 0 || unchangedSince(current, dataHeaderSeen, eventsLookedAt)) return code;

  // Every record created at or after the stamp; those returned before are
  // recognised by their ids. Data records are stamped under the area lock
  // before the header, so none created before the stamp is still unwritten.
  ZBN_Ordered_Record_Set scratch;
  code = dataArea->read(&scratch, justBefore(eventsStamp));
  if (code.getCode() != 0) {
    destroyAll(scratch);
    return code;
  }
  // The stamp never goes back: a header stamp older than the reader's init
  // (nothing written since) must not bring old events back.
  _TimeStamp nextStamp = earlier(current, eventsStamp) ? eventsStamp : current;
  std::vector<ZBN_Record_ID> seen;
  bool templatesRefreshed = false;
  ZBN_EVTR* previous = nullptr;
  ZBN_Ordered_Record_Set_Iterator next(scratch);
  while (code.getCode() == 0) {
    auto* data = static_cast<ZBN_EVDR*>(next.getNext());
    if (data == nullptr) break;
    const ZBN_Record_ID& id = *data->getRecordId();
    if (notBefore(id, nextStamp)) seen.push_back(id);
    if (returnedBefore(id)) continue;
    ZBN_EVTR* found = previous != nullptr && data->isChildOf(previous) ? previous : findTemplate(data);
    if (found == nullptr && !templatesRefreshed) {
      // A template stored after the cache was filled, before its event.
      templatesRefreshed = true;
      previous = nullptr;
      getTemplates();
      found = findTemplate(data);
    }
    if (found == nullptr) continue;
    previous = found;
    auto* event = new (std::nothrow) ZBN_EVIR(found, data);
    if (event == nullptr) {
      ZBN_ReportAllocationFailure(&RAS1__EPB_, __LINE__, "ZBN_Events_Area::getEvents");
      code = ZBN_ReturnCode(ZBN_RC_ALLOCATION);
      break;
    }
    events->insert(event);
  }
  eventsStamp = nextStamp;
  dataHeaderSeen = current;
  eventsLookedAt = lookedAt;
  returnedIds.swap(seen);
  destroyAll(scratch);
  return code;
}

void ZBN_Events_Area::dump() {
  ZBN_POINT("zbncevar", "ZBN_Events_Area::dump");
  if (status != 0 || templateArea == nullptr || dataArea == nullptr) {
    ZBN_TraceLine(&RAS1__EPB_, __LINE__, "Shared Area Unavailable");
    return;
  }
  ZBN_TraceLine(&RAS1__EPB_, __LINE__, "Event templates");
  templateArea->dump();
  ZBN_TraceLine(&RAS1__EPB_, __LINE__, "Event data");
  dataArea->dump();
}

}  // namespace zbn
