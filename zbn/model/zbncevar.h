// The two ring areas of a broker's events: templates ("zbncetar") and event
// data ("zbncedar"), and ZBN_Events_Area, the holder through which the
// plug-in node posts events and a reader collects them joined with their
// templates.
#pragma once

#include <vector>

#include "zbn/model/zbncarea.h"
#include "zbn/model/zbncevnt.h"

namespace zbn {

// An area used as a ring: a record that does not fit before the end goes to
// the first position, over the oldest records.
class ZBN_Ring_Area : public ZBN_Shared_Area {
 public:
  ZBN_Ring_Area(const ZBN_String& name, int acceptedType);
  // 3 for a null record or one of another type; 2 for a record larger than
  // the area's room.
  ZBN_ReturnCode put(ZBN_Record* record) override;

 private:
  int acceptedType_;
};

class ZBN_Events_Template_Area : public ZBN_Ring_Area {
 public:
  explicit ZBN_Events_Template_Area(const ZBN_String& uuid);
  int getType() override { return 3; }
};

class ZBN_Events_Data_Area : public ZBN_Ring_Area {
 public:
  explicit ZBN_Events_Data_Area(const ZBN_String& uuid);
  int getType() override { return 2; }
};

class ZBN_Events_Area {
 public:
  explicit ZBN_Events_Area(const ZBN_String& unused = ZBN_String());
  virtual ~ZBN_Events_Area();
  ZBN_Events_Area(const ZBN_Events_Area&) = delete;
  ZBN_Events_Area& operator=(const ZBN_Events_Area&) = delete;

  virtual void init(ZBN_Shared_Memory* segment);
  ZBN_ReturnCode postEvent(ZBN_EVDR* data);
  ZBN_EVTR* setEventTemplate(ZBN_EVTR* eventTemplate);
  // Appends one new event per event data record not returned before.
  ZBN_ReturnCode getEvents(ZBN_Ordered_Record_Set* events);
  ZBN_ReturnCode getTemplates();
  ZBN_EVTR* findTemplate(const ZBN_EVDR* data);
  ZBN_EVTR* findTemplate(const ZBN_EVTR* eventTemplate);
  void flushTemplates();
  void dump();
  void cleanup();

  int OK() const { return status == 0; }
  int getStatus() const { return status; }
  ZBN_Events_Template_Area* getTemplatesArea() const { return templateArea; }
  ZBN_Events_Data_Area* getDataArea() const { return dataArea; }

 private:
  bool returnedBefore(const ZBN_Record_ID& id) const;

  int32_t status = 0;
  ZBN_Events_Template_Area* templateArea = nullptr;
  ZBN_Events_Data_Area* dataArea = nullptr;
  _TimeStamp templatesStamp{0, 0};
  _TimeStamp eventsStamp{0, 0};
  // The data area's header stamp at the last collection.
  _TimeStamp dataHeaderSeen{0, 0};
  // The clock just before each stamp was taken (see unchangedSince).
  _TimeStamp templatesLookedAt{0, 0};
  _TimeStamp eventsLookedAt{0, 0};
  ZBN_Record_Set templateCache;  // owns its copies
  // Ids of the events returned by the last collection that were created at
  // or after the events stamp: the next collection reads from the stamp on
  // and must not return them again.
  std::vector<ZBN_Record_ID> returnedIds;
};

}  // namespace zbn
