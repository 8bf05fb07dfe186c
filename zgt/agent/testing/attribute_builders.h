// Test support of the translator: attributes and sets built in one line.
#pragma once

#include <initializer_list>
#include <string>

#include "zgt/framework/attribute.h"
#include "zgt/framework/attribute_set.h"

namespace zgt::testing_support {

inline CMAttribute* MakeAttribute(int id, std::initializer_list<const char*> values, int applType = 0) {
  auto* attr = new CMAttribute(static_cast<short>(id), static_cast<short>(applType));
  for (const char* v : values) attr->setValue(v);
  return attr;
}

inline void Add(CMAttributeSet& set, int id, std::initializer_list<const char*> values, int applType = 0) {
  set.insert(MakeAttribute(id, values, applType));
}

// The first value of the attribute with (id, applType); "<absent>" when none.
inline std::string ValueOf(const CMAttributeSet& set, int id, int applType = 1) {
  const CMAttribute* attr = set.findAttrKey(static_cast<short>(id), static_cast<short>(applType));
  if (attr == nullptr) return "<absent>";
  RWCString value;
  attr->getValue(value, 0);
  return value.data();
}

}  // namespace zgt::testing_support
