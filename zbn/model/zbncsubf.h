// Sub-flows (broker agent only): the nodes of one flow that carry the same
// sub-flow name, with the statistics of their input, output and other
// nodes. A sub-flow refers to its nodes; the flow owns them.
#pragma once

#include "rw/collect.h"
#include "rw/hashtab.h"
#include "zbn/model/zbncnode.h"

namespace zbn {

class ZBN_Sub_Flow : public RWCollectable {
 public:
  static RWClassID myAtom;
  static RWClassID classIsA() { return myAtom; }
  RWClassID isA() const override { return myAtom; }
  RWCollectable* newSpecies() const override;
  // Refused (null): a copy would share the statistics records.
  RWCollectable* copy() const override { return nullptr; }

  ZBN_Sub_Flow();
  explicit ZBN_Sub_Flow(ZBN_String name);
  ZBN_Sub_Flow(const ZBN_Sub_Flow&) = delete;
  ZBN_Sub_Flow& operator=(const ZBN_Sub_Flow&) = delete;
  ~ZBN_Sub_Flow() override;

  void cleanup();
  ZBN_String getName() const { return name; }
  void insertNode(ZBN_Node* node);
  int getNodeCount() const { return static_cast<int>(nodeSet.entries()); }
  int alike(ZBN_String other) const { return other == name ? 1 : 0; }
  void initStatistics();
  ZBN_ReturnCode getStatistics(ZBN_STIR* input, ZBN_STIR* output, ZBN_STIR* other);
  void print();
  int OK() const { return status == 0; }
  int getStatus() const { return status; }

 private:
  int32_t status = 0;
  ZBN_STIR* inputStatistics = nullptr;
  ZBN_STIR* outputStatistics = nullptr;
  ZBN_STIR* otherStatistics = nullptr;
  int32_t statisticsCollected = 0;
  ZBN_String name;
  ZBN_Node_Set nodeSet;  // references only: emptied without destroying
};

class ZBN_Sub_Flow_Set : public RWHashTable {
 public:
  ZBN_Sub_Flow_Set() = default;
  ~ZBN_Sub_Flow_Set() override { cleanup(); }
  void cleanup() { clearAndDestroy(); }
  ZBN_Sub_Flow* findSubFlow(ZBN_String name);
  ZBN_Sub_Flow* findSubFlow(ZBN_Node* node);
  void print();
};

class ZBN_Sub_Flow_Set_Iterator : public RWHashTableIterator {
 public:
  explicit ZBN_Sub_Flow_Set_Iterator(ZBN_Sub_Flow_Set& set) : RWHashTableIterator(set) {}
  ZBN_Sub_Flow* getNext() { return static_cast<ZBN_Sub_Flow*>((*this)()); }
};

}  // namespace zbn
