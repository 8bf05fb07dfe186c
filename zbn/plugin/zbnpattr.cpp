/*
 * Makes name and value pairs that a collection can own, copy and search. A registrar object enters
 * the pair class in the factory when the library loads and takes it out when it goes, so that a
 * pair can be created from its class id. A pair built from a text that is not OK carries status
 * 301, and its copies inherit that status.
 */
#include "zbn/plugin/zbnpattr.h"

#include "rw/factory.h"
#include "zbn/plugin/zbnpnode.h"

namespace zbn {

RWClassID ZBN_Attribute::myAtom = 32752;

namespace {

RWCollectable* rwCreateZBN_Attribute() { return new ZBN_Attribute; }

class RWInitCtorZBN_Attribute {
 public:
  RWInitCtorZBN_Attribute() {
    getRWFactory()->addFunction(rwCreateZBN_Attribute, ZBN_Attribute::myAtom, "ZBN_Attribute");
  }
  ~RWInitCtorZBN_Attribute() { getRWFactory()->removeFunction(ZBN_Attribute::myAtom); }
};
// Stands below myAtom, whose value its constructor reads.
RWInitCtorZBN_Attribute rwDummyZBN_Attribute;

}  // namespace

RWCollectable* ZBN_Attribute::newSpecies() const { return rwCreateZBN_Attribute(); }
RWCollectable* ZBN_Attribute::copy() const { return new ZBN_Attribute(*this); }

// A null text leaves that half empty and the pair usable; callers test OK() before they keep the
// pair.
ZBN_Attribute::ZBN_Attribute(const ZBN_String* nameText, const ZBN_String* valueText) {
  setName(nameText);
  setValue(valueText);
  if (!name.OK() || !value.OK()) cleanup();
}

ZBN_Attribute::ZBN_Attribute(const ZBN_Attribute& other)
    : RWCollectable(other), status(other.status), name(other.name), value(other.value) {}

void ZBN_Attribute::setName(const ZBN_String* text) {
  if (text == nullptr || !name.OK()) return;
  name = *text;
  ZBN_PluginTrace("zbnpattr", __LINE__, "ZBN_Attribute::setName", "Name : %s", name.getcValue());
}

void ZBN_Attribute::setValue(const ZBN_String* text) {
  if (text == nullptr || !value.OK()) return;
  value = *text;
  ZBN_PluginTrace("zbnpattr", __LINE__, "ZBN_Attribute::setValue", "Value : %s", value.getcValue());
}

ZBN_Attribute* ZBN_Attributes_List::find(const ZBN_String* name) {
  const char* function = "ZBN_Attributes_List::find";
  ZBN_PluginTrace("zbnpattr", __LINE__, function, "Entry");
  if (name == nullptr) {
    ZBN_PluginTrace("zbnpattr", __LINE__, function, "Null attribute pointer");
    return nullptr;
  }
  ZBN_Attribute* found = nullptr;
  // Ends at the first match: of two pairs with one name the one nearer the front is returned, and
  // the list still owns it.
  for (size_t i = 0; i < entries() && found == nullptr; ++i) {
    auto* pair = static_cast<ZBN_Attribute*>(at(i));
    if (pair != nullptr && *pair->getName() == *name) found = pair;
  }
  if (found != nullptr) ZBN_PluginTrace("zbnpattr", __LINE__, function, "Attribute %s found", found->getName()->getcValue());
  ZBN_PluginTrace("zbnpattr", __LINE__, function, "Exit: 0x%llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(found)));
  return found;
}

}  // namespace zbn
