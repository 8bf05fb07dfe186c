// ZBN_VXSI_Resource: the base of the resources of a broker's tree (broker,
// execution group, message flow, node): one information record and three
// roll-up statistics records. ZBN_VXSI_Resource_Set: the owning set of a
// level's children; it walks its members in insertion order.
#pragma once

#include <cstdint>
#include <vector>

#include "rw/collect.h"
#include "rw/hashtab.h"
#include "zbn/model/zbncpool.h"
#include "zbn/model/zbncreir.h"
#include "zbn/model/zbncstir.h"

namespace zbn {

class ZBN_VXSI_Resource : public RWCollectable {
 public:
  // A tree's resources are made again every cycle: from the pool.
  ZBN_POOLED_ALLOCATION
  static RWClassID myAtom;
  static RWClassID classIsA() { return myAtom; }
  RWClassID isA() const override { return myAtom; }
  RWCollectable* newSpecies() const override;
  // Refused (null): a copy would share the owned records.
  RWCollectable* copy() const override { return nullptr; }

  ZBN_VXSI_Resource(ZBN_RecordType type, const ZBN_Resource_ID* id);
  explicit ZBN_VXSI_Resource(const ZBN_REIR* record = nullptr);
  ZBN_VXSI_Resource(const ZBN_VXSI_Resource&) = delete;
  ZBN_VXSI_Resource& operator=(const ZBN_VXSI_Resource&) = delete;
  ~ZBN_VXSI_Resource() override;

  void setInformationRecord(int type, const ZBN_Resource_ID* id);
  void cleanup();
  int getStatus() const { return status; }
  int OK() const { return status == 0; }
  ZBN_REIR* getInformationRecord() const { return informationRecord; }
  const ZBN_Record_ID* getRecordId() const;
  const ZBN_Record_ID* getParentId() const;
  void setParent(const ZBN_VXSI_Resource* parent);
  int isChildOf(const ZBN_VXSI_Resource* other) const;
  int alike(const ZBN_Resource_ID* id) const;
  ZBN_Resource_ID getResourceId() const;
  ZBN_String getLabel() const;
  ZBN_String getUuid() const;
  int getType() const;

  virtual void initStatistics();
  virtual ZBN_ReturnCode getStatistics(ZBN_STIR* input, ZBN_STIR* output, ZBN_STIR* other);
  virtual void print();
  virtual ZBN_ReturnCode getRecords(class ZBN_Record_Set* set);

  ZBN_STIR* getInputStatistics() const { return inputStatistics; }
  ZBN_STIR* getOutputStatistics() const { return outputStatistics; }
  ZBN_STIR* getOtherStatistics() const { return otherStatistics; }
  int getStatisticsCollected() const { return statisticsCollected; }

 protected:
  int32_t status = 0;
  ZBN_REIR* informationRecord = nullptr;
  ZBN_STIR* inputStatistics = nullptr;
  ZBN_STIR* outputStatistics = nullptr;
  ZBN_STIR* otherStatistics = nullptr;
  int32_t statisticsCollected = 0;
};

// Owns its members. Hashing and equality go by identity; the members are
// also kept in insertion order, which is the order of walks and prints.
class ZBN_VXSI_Resource_Set : public RWHashTable {
 public:
  ZBN_VXSI_Resource_Set() = default;
  ~ZBN_VXSI_Resource_Set() override;

  void cleanup() { clearAndDestroy(); }
  void print();
  // The first member in set order alike the id; null for a null id or none.
  ZBN_VXSI_Resource* findAlike(const ZBN_Resource_ID* id);
  // The same for the id a record read from the area carries, without copying it.
  ZBN_VXSI_Resource* findAlike(const ZBN_REIR* record);

  RWCollectable* insert(RWCollectable* object) override;
  RWCollectable* remove(const RWCollectable* probe) override;
  void clear() override;
  void clearAndDestroy() override;
  void apply(void (*fn)(RWCollectable*, void*), void* data) override;

 private:
  friend class ZBN_VXSI_Resource_Set_Iterator;
  std::vector<RWCollectable*> order_;
};

class ZBN_VXSI_Resource_Set_Iterator {
 public:
  explicit ZBN_VXSI_Resource_Set_Iterator(ZBN_VXSI_Resource_Set& set) : set_(&set) {}
  ZBN_VXSI_Resource* getNext();

 private:
  ZBN_VXSI_Resource_Set* set_;
  size_t next_ = 0;
};

}  // namespace zbn
