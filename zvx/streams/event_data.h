// The compact description of one queue-manager event that the open-event list
// keeps and compares with later events: reason code, resource, queue manager,
// application and qualifier, filled from the event's PCF message. The texts are
// kept terminated and without trailing blanks.
#pragma once

#include <cstdint>

#include "zvx/runtime/memory_manager.h"

namespace zvx {

class PCFMessage;

class AGFEventData : public CMMemoryManager {
 public:
  AGFEventData() { ZeroInit(); }
  explicit AGFEventData(PCFMessage* message) { Populate(message); }
  // A copy of other; a non-zero eventType replaces the copied one.
  AGFEventData(const AGFEventData& other, long eventType);
  AGFEventData(const AGFEventData&) = default;
  AGFEventData& operator=(const AGFEventData&) = default;

  void Populate(PCFMessage* message) { PCFInit(message); }
  void ZeroInit();

  int32_t GetEventType() const { return eventType; }
  int32_t GetReasonQualifier() const { return reasonQualifier; }
  int32_t GetApplicationType() const { return applicationType; }
  int32_t GetResourceNameParm() const { return resourceNameParm; }
  int32_t GetErrorId() const { return errorId; }
  const char* GetResourceName() const { return resourceName; }
  const char* GetQManagerName() const { return qmgrName; }
  const char* GetApplicationName() const { return applicationName; }
  const char* GetSubRname() const { return subRname; }

  int IsEventType(long type) const { return eventType == type ? 1 : 0; }
  int IsResourceName(const char* name) const { return CompareStr(resourceName, name); }
  int IsQManager(const char* name) const { return CompareStr(qmgrName, name); }
  int IsSubRname(const char* name) const { return CompareStr(subRname, name); }

  // 1 when the two names are equal up to the first NUL or blank of each; 0
  // when they differ or either is null.
  static int CompareStr(const char* a, const char* b);

 private:
  void PCFInit(PCFMessage* message);

  int32_t eventType;
  int32_t reasonQualifier;
  int32_t applicationType;
  int32_t resourceNameParm;
  int32_t errorId;
  char resourceName[49];
  char qmgrName[49];
  char applicationName[29];
  char subRname[265];
};

}  // namespace zvx
