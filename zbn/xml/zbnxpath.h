// A parsed field path: steps separated by '.', each a name (plain or in
// single quotes), a final '@name', or the wildcard '*', an element step
// optionally followed by [index] or [@name=value]. Built anew for every
// access.
#pragma once

#include <cstdint>

#include "zbn/xml/zbnxstrn.h"

namespace zbn {

class CZBXPathItem {
 public:
  enum TYPE : int { AnyElement = 0, Element = 1, Attribute = 2 };

  CZBXPathItem() = default;
  CZBXPathItem(const CZBXPathItem&) = delete;
  CZBXPathItem& operator=(const CZBXPathItem&) = delete;

  bool isAttribute() const { return type == Attribute; }

  CZBXPathItem* next = nullptr;
  int32_t index = -1;
  CZBXString name;
  CZBXString filterName;
  CZBXString filterValue;
  TYPE type = Element;
};

class CZBXPath {
 public:
  CZBXPath() = default;
  ~CZBXPath() { clear(); }
  CZBXPath(const CZBXPath&) = delete;
  CZBXPath& operator=(const CZBXPath&) = delete;

  // False when the text is not a valid path; a null or blank text is the
  // empty path.
  bool parse(const char* text);
  void clear();
  void append(CZBXPathItem* item);
  // Moves the three strings into a new step; a wildcard right after a
  // wildcard is not added.
  void push_back(CZBXPathItem::TYPE type, CZBXString& name, CZBXString& filterName, CZBXString& filterValue,
                 int32_t index);
  // The decimal digits of [begin, end) as an index; false when they are not one.
  static bool parseIndex(const char* begin, const char* end, int32_t* index);

  CZBXPathItem* begin() const { return first_; }
  CZBXPathItem* tail() const { return last_; }
  int32_t size() const { return count_; }

 private:
  CZBXPathItem* first_ = nullptr;
  CZBXPathItem* last_ = nullptr;
  int32_t count_ = 0;
};

}  // namespace zbn
