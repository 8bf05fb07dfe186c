// ZBN_Attribute: one property name and value of a node instance.
// ZBN_Attributes_List: every pair the broker set, in the order set.
#pragma once

#include "rw/collect.h"
#include "rw/slistcol.h"
#include "zbn/model/zbncstr.h"

namespace zbn {

class ZBN_Attribute : public RWCollectable {
 public:
  static RWClassID myAtom;
  static RWClassID classIsA() { return myAtom; }
  RWClassID isA() const override { return myAtom; }
  RWCollectable* newSpecies() const override;
  RWCollectable* copy() const override;

  ZBN_Attribute(const ZBN_String* name = nullptr, const ZBN_String* value = nullptr);
  ZBN_Attribute(const ZBN_Attribute& other);
  ZBN_Attribute& operator=(const ZBN_Attribute&) = delete;
  ~ZBN_Attribute() override { cleanup(); }

  void setName(const ZBN_String* text);
  void setValue(const ZBN_String* text);
  ZBN_String* getName() { return &name; }
  ZBN_String* getValue() { return &value; }
  void cleanup() { status = 301; }
  int OK() const { return status == 0; }
  int getStatus() const { return status; }

 private:
  int32_t status = 0;
  ZBN_String name;
  ZBN_String value;
};

class ZBN_Attributes_List : public RWSlistCollectables {
 public:
  ZBN_Attributes_List() = default;
  ~ZBN_Attributes_List() override { cleanup(); }
  void cleanup() { clearAndDestroy(); }
  // The first pair of that exact name; null for none or a null name.
  ZBN_Attribute* find(const ZBN_String* name);

 private:
  int32_t status = 0;
};

}  // namespace zbn
