/*
 * Turns path text into a linked chain of steps that the path object owns and frees. The parser
 * reads one step per loop pass: a name, an optional selector in brackets, then a dot or the end of
 * the text. A step is added once its name and selector have been checked. After a failed parse the
 * steps read so far stay in the chain, so callers must go by the result.
 */
#include "zbn/xml/zbnxpath.h"

#include <cstring>
#include <string>

namespace zbn {

void CZBXPath::clear() {
  while (first_ != nullptr) {
    CZBXPathItem* next = first_->next;
    delete first_;
    first_ = next;
  }
  last_ = nullptr;
  count_ = 0;
}

void CZBXPath::append(CZBXPathItem* item) {
  if (last_ != nullptr) {
    last_->next = item;
  } else {
    first_ = item;
  }
  last_ = item;
  ++count_;
}

void CZBXPath::push_back(CZBXPathItem::TYPE type, CZBXString& name, CZBXString& filterName,
                         CZBXString& filterValue, int32_t index) {
  if (type == CZBXPathItem::AnyElement && last_ != nullptr && last_->type == CZBXPathItem::AnyElement) return;
  auto* item = new CZBXPathItem;
  item->type = type;
  item->index = index;
  item->name.TransferFrom(name);
  item->filterName.TransferFrom(filterName);
  item->filterValue.TransferFrom(filterValue);
  append(item);
}

bool CZBXPath::parseIndex(const char* begin, const char* end, int32_t* index) {
  // The range has no terminator of its own, so it is copied before conversion.
  std::string digits(begin, end);
  uint32_t value = 0;
  if (digits.empty() || !CZBXString::convertStringToULong(digits.c_str(), &value)) return false;
  // Indexes are signed 32-bit numbers; -1 means none.
  if (value > 2147483646u) return false;
  *index = static_cast<int32_t>(value);
  return true;
}

bool CZBXPath::parse(const char* text) {
  clear();
  if (text == nullptr) return true;
  const char* p = text;
  const char* const end = text + std::strlen(text);
  bool dotLast = false;
  for (;;) {
    p = CZBXString::str_skip(p, ' ', end);
    if (p == end) break;
    CZBXPathItem::TYPE type = CZBXPathItem::Element;
    int32_t index = -1;
    CZBXString name;
    CZBXString filterName;
    CZBXString filterValue;

    if (*p == '\'') {
      // The closing quote is the first one not preceded by a backslash.
      const char* q = p + 1;
      for (;;) {
        q = CZBXString::str_find_next(q, '\'', end);
        if (q == end) return false;
        // The backslash stays in the name: 'it\'s' yields it\'s, with no unescaping here, unlike
        // in a filter value.
        if (q > p + 1 && q[-1] == '\\') {
          ++q;
          continue;
        }
        break;
      }
      const char* s = p + 1;
      if (s < q && *s == '@') {
        type = CZBXPathItem::Attribute;
        ++s;
      }
      name.set(s, static_cast<unsigned>(q - s));
      p = q + 1;
    } else {
      // A blank ends the name too, so in a b the letter b is met where a dot must stand and the
      // path is refused.
      const char* q = CZBXString::str_find_any(p, '.', ' ', '[', end);
      if (q - p == 1 && *p == '*') {
        type = CZBXPathItem::AnyElement;
      } else {
        const char* s = p;
        if (s < q && *s == '@') {
          type = CZBXPathItem::Attribute;
          ++s;
        }
        name.set(s, static_cast<unsigned>(q - s));
      }
      p = q;
    }
    if (type != CZBXPathItem::AnyElement && name.isEmpty()) return false;

    p = CZBXString::str_skip(p, ' ', end);
    if (p < end && *p == '[') {
      if (type != CZBXPathItem::Element) return false;
      p = CZBXString::str_skip(p + 1, ' ', end);
      if (p == end) return false;
      // A sign is not a digit, so [-1] is refused and cannot pass for the -1 that means no index.
      if (CZBXString::isDigit(*p)) {
        const char* q = CZBXString::str_find_any(p, ' ', ']', end);
        if (q == end || !parseIndex(p, q, &index)) return false;
        p = CZBXString::str_skip(q, ' ', end);
        if (p == end || *p != ']') return false;
        ++p;
      } else if (*p == '@') {
        ++p;
        const char* q = CZBXString::str_find_next(p, '=', end);
        if (q == end || q == p) return false;
        filterName.set(p, static_cast<unsigned>(q - p));
        std::string value;
        p = q + 1;
        // Blanks belong to the value, and a backslash takes the next character as it is: x\]y\\z
        // becomes x]y\z.
        while (p < end && *p != ']') {
          if (*p == '\\') {
            if (++p == end) return false;
          }
          value += *p++;
        }
        if (p == end) return false;
        ++p;
        filterValue.set(value.data(), static_cast<unsigned>(value.size()));
      } else {
        return false;
      }
      if (p < end && *p == '[') return false;
    }
    // Checked when a further step arrives, which keeps an attribute last: a.@x passes, @a.b does
    // not.
    if (last_ != nullptr && last_->isAttribute()) return false;
    push_back(type, name, filterName, filterValue, index);
    dotLast = false;

    p = CZBXString::str_skip(p, ' ', end);
    if (p == end) break;
    if (*p != '.') return false;
    dotLast = true;
    ++p;
  }
  if (dotLast) return false;
  // A wildcard needs a following step to search for, so * and a.* are refused.
  if (last_ != nullptr && last_->type == CZBXPathItem::AnyElement) return false;
  return true;
}

}  // namespace zbn
