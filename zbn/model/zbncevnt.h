// Event records: the template (where and what), the data (when and which
// message) and the event that joins the two.
#pragma once

#include <cstdint>

#include "zbn/model/zbncreir.h"

// A forward declaration is enough for the pointer parameter and keeps vx/vxc.h out of every user
// of this header.
struct tagVXMD;

namespace zbn {

// Bytes of an event data record in the area, base part included. It is the stored size, not
// sizeof(ZBN_EVDR).
inline constexpr int kEventDataSize = 144;

// Where an event arises and its text. It is stored once and shared by the events posted with it,
// so the long strings are not repeated in each one.
class ZBN_EVTR : public ZBN_Record {
 public:
  ZBN_EVTR(const ZBN_String* execGroup = nullptr, const ZBN_String* msgFlow = nullptr, const ZBN_String* node = nullptr,
           ZBN_NodeType nodeType = ZBN_NT_OTHER, const ZBN_String* eventMsg = nullptr);
  ZBN_EVTR& operator=(const ZBN_EVTR& other);
  int operator==(const ZBN_EVTR& other) const;

  ZBN_String getExecGroup() const { return execGroup; }
  ZBN_String getMsgFlow() const { return msgFlow; }
  ZBN_String getNode() const { return node; }
  ZBN_String getEventMsg() const { return eventMsg; }
  ZBN_NodeType getNodeType() const { return static_cast<ZBN_NodeType>(nodeType); }

  int size() const override;
  void* put(void* p) override;
  // Reads up to end and returns the position behind the record, or null if it is cut off. This
  // overload would hide those of the base, hence the using line below.
  void* get(void* p, const void* end) override;
  using ZBN_Record::get;
  void print() override;

 private:
  ZBN_String execGroup;
  ZBN_String msgFlow;
  ZBN_String node;
  // Held as int32_t and not as the enum, so that put writes four bytes whatever width the compiler
  // gives the enum. getNodeType casts it back without a range check.
  int32_t nodeType = ZBN_NT_OTHER;
  ZBN_String eventMsg;
};

// When an event arose and for which message. With no strings in it, each record takes the same
// room in the ring.
class ZBN_EVDR : public ZBN_Record {
 public:
  explicit ZBN_EVDR(const tagVXMD* descriptor = nullptr, int threadID = 0);
  ZBN_EVDR& operator=(const ZBN_EVDR& other);

  uint32_t getEventTime() const { return eventTime; }
  int getThreadID() const { return threadID; }
  int getPutApplType() const { return putApplType; }
  // This and the pointer getters below lead into the record itself, so they are valid as long as
  // it lives. The fields have fixed lengths and need not end in a null.
  const unsigned char* getMsgID() const { return msgID; }
  const unsigned char* getCorelID() const { return corelID; }
  const char* getPutApplName() const { return putApplName; }
  const char* getPutDate() const { return putDate; }
  const char* getPutTime() const { return putTime; }

  int size() const override { return OK() ? kEventDataSize : 0; }
  void* put(void* p) override;
  void* get(void* p, const void* end) override;
  using ZBN_Record::get;
  void print() override;

 private:
  // On the scale of ZBN_Now1901; print formats it with ZBN_TimeText1901.
  uint32_t eventTime = 0;
  int32_t threadID = 0;
  // The arrays start as zeros and stay so when the record is made without a descriptor.
  unsigned char msgID[24] = {};
  unsigned char corelID[24] = {};
  int32_t putApplType = 0;
  char putApplName[28] = {};
  char putDate[8] = {};
  char putTime[8] = {};
};

// Joins copies of a template and a data record, so it stays usable after the ring has overwritten
// both. The getters pass through to the two parts.
class ZBN_EVIR : public ZBN_Record {
 public:
  explicit ZBN_EVIR(ZBN_EVTR* eventTemplate = nullptr, ZBN_EVDR* eventData = nullptr);
  ZBN_EVIR& operator=(const ZBN_EVIR& other);
  // Also usable on an existing event; a null argument keeps the present part.
  void init(ZBN_EVTR* eventTemplate, ZBN_EVDR* eventData);

  // A reference into this event, not a copy.
  const ZBN_EVTR& templatePart() const { return eventTemplate; }
  const ZBN_EVDR& dataPart() const { return eventData; }
  ZBN_String getExecGroup() const { return eventTemplate.getExecGroup(); }
  ZBN_String getMsgFlow() const { return eventTemplate.getMsgFlow(); }
  ZBN_String getNode() const { return eventTemplate.getNode(); }
  ZBN_String getEventMsg() const { return eventTemplate.getEventMsg(); }
  ZBN_NodeType getNodeType() const { return eventTemplate.getNodeType(); }
  uint32_t getEventTime() const { return eventData.getEventTime(); }
  int getThreadID() const { return eventData.getThreadID(); }
  const unsigned char* getMsgID() const { return eventData.getMsgID(); }
  const unsigned char* getCorelID() const { return eventData.getCorelID(); }
  int getPutApplType() const { return eventData.getPutApplType(); }
  const char* getPutApplName() const { return eventData.getPutApplName(); }
  const char* getPutDate() const { return eventData.getPutDate(); }
  const char* getPutTime() const { return eventData.getPutTime(); }

  int size() const override;
  void* put(void* p) override;
  void* get(void* p, const void* end) override;
  using ZBN_Record::get;
  void print() override;

 private:
  ZBN_EVTR eventTemplate;
  ZBN_EVDR eventData;
};

}  // namespace zbn
