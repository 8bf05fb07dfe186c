// Resource identity (uuid and label) and the information records of a
// broker's resources: generic (REIR), broker (BRIR), execution group (EGIR),
// message flow (MFIR) and node (NOIR).
#pragma once

#include <cstdint>

#include "zbn/model/zbncrec.h"

namespace zbn {

// The numbers are part of a node record's binary form, so changing one alters the meaning of
// records already written.
enum ZBN_NodeType {
  ZBN_NT_INPUT = 1,
  ZBN_NT_OUTPUT = 2,
  ZBN_NT_OTHER = 3,
  ZBN_NT_SUBFLOW_INPUT = 4,
  ZBN_NT_SUBFLOW_OUTPUT = 5,
};

// A plain pair of strings that names a resource. Two of them denote the same resource when alike()
// finds both strings equal.
class ZBN_Resource_ID {
 public:
  // Both parameters have the same type, so swapped arguments compile without complaint: the uuid
  // comes first, although the label is declared first below.
  ZBN_Resource_ID(const ZBN_String* uuid = nullptr, const ZBN_String* label = nullptr);
  ZBN_Resource_ID(const ZBN_Resource_ID&) = default;
  ZBN_Resource_ID& operator=(const ZBN_Resource_ID&) = default;

  void setUuid(const ZBN_String* text);
  void setLabel(const ZBN_String* text);
  // Points into this object, so it is valid as long as the object lives, and writing through it
  // changes the uuid in place.
  ZBN_String* getUuid() { return &uuid; }
  ZBN_String* getLabel() { return &label; }
  const ZBN_String* getUuid() const { return &uuid; }
  const ZBN_String* getLabel() const { return &label; }
  int alike(const ZBN_Resource_ID* other) const;

 private:
  ZBN_String label;
  ZBN_String uuid;
};

// Holds the identity as two strings of its own. getResourceId() builds a separate object from
// them, so changing that object leaves the record as it was.
class ZBN_REIR : public ZBN_Record {
 public:
  explicit ZBN_REIR(ZBN_RecordType type = ZBN_RT_RESOURCE, const ZBN_Resource_ID* id = nullptr);
  ZBN_REIR& operator=(const ZBN_REIR& other);

  void setUuid(const ZBN_String* text);
  void setLabel(const ZBN_String* text);
  ZBN_String getUuid() const { return uuid; }
  ZBN_String getLabel() const { return label; }
  ZBN_Resource_ID getResourceId() const { return ZBN_Resource_ID(&uuid, &label); }
  int alike(const ZBN_Resource_ID* id) const;
  // The same uuid and label as the other record, compared in place.
  int alike(const ZBN_REIR& other) const { return uuid == other.uuid && label == other.label ? 1 : 0; }

  int size() const override;
  void* put(void* p) override;
  // Declaring this overload hides the other get() overloads of the base, and the using line after
  // it makes them visible again. The derived records that override get() do the same.
  void* get(void* p, const void* end) override;
  using ZBN_Record::get;
  void print() override;

 protected:
  ZBN_String uuid;
  ZBN_String label;
};

class ZBN_BRIR : public ZBN_REIR {
 public:
  explicit ZBN_BRIR(const ZBN_Resource_ID* id = nullptr) : ZBN_REIR(ZBN_RT_BROKER, id) {}
  ZBN_BRIR& operator=(const ZBN_BRIR& other);
  void setResetTime(unsigned int seconds1901) { resetTime = seconds1901; }
  unsigned int getResetTime() const { return resetTime; }

  int size() const override;
  void* put(void* p) override;
  void* get(void* p, const void* end) override;
  using ZBN_Record::get;
  void print() override;

 private:
  // A fixed-width type, because size() counts exactly four bytes for it.
  uint32_t resetTime = 0;
};

class ZBN_EGIR : public ZBN_REIR {
 public:
  explicit ZBN_EGIR(const ZBN_Resource_ID* id = nullptr) : ZBN_REIR(ZBN_RT_EXECUTION_GROUP, id) {}
  ZBN_EGIR& operator=(const ZBN_EGIR& other);
  void setProcessId(int id) { processId = id; }
  int getProcessId() const { return processId; }

  int size() const override;
  void* put(void* p) override;
  void* get(void* p, const void* end) override;
  using ZBN_Record::get;
  void print() override;

 private:
  // 0 stands for no process id and is printed as "n/a".
  int32_t processId = 0;
};

// Adds no field, so size, put, get and print are those of the base; what sets it apart is the
// record type passed to the constructor.
class ZBN_MFIR : public ZBN_REIR {
 public:
  explicit ZBN_MFIR(const ZBN_Resource_ID* id = nullptr) : ZBN_REIR(ZBN_RT_MESSAGE_FLOW, id) {}
  ZBN_MFIR& operator=(const ZBN_MFIR& other) {
    ZBN_REIR::operator=(other);
    return *this;
  }
};

class ZBN_NOIR : public ZBN_REIR {
 public:
  explicit ZBN_NOIR(const ZBN_Resource_ID* id = nullptr) : ZBN_REIR(ZBN_RT_NODE, id) {}
  ZBN_NOIR& operator=(const ZBN_NOIR& other);
  void setNodeType(ZBN_NodeType type) { nodeType = type; }
  // The cast does no range check, so a caller's switch should allow for numbers outside the
  // enumeration.
  ZBN_NodeType getNodeType() const { return static_cast<ZBN_NodeType>(nodeType); }
  void setSubFlowName(const ZBN_String* name);
  ZBN_String getSubFlowName() const { return subFlowName; }

  int size() const override;
  void* put(void* p) override;
  void* get(void* p, const void* end) override;
  using ZBN_Record::get;
  void print() override;

 private:
  // Kept as a 32-bit integer rather than the enum, which fixes the width that size() counts as 4.
  int32_t nodeType = ZBN_NT_OTHER;
  ZBN_String subFlowName;
};

}  // namespace zbn
