// Entries of the tables that getTableValues applies to a sample's values, and
// the read of one element of a publication through such a table.
#pragma once

#include <cstddef>

#include "zbn/runtime/xml_reply.h"

#define ZBN_XML_ENTRY(Struct, path, kind, length, field) \
  { path, kind, static_cast<int>(length), static_cast<int>(offsetof(Struct, field)) }
#define ZBN_XML_TEXT(Struct, path, field) ZBN_XML_ENTRY(Struct, path, XMLFieldChars, sizeof(Struct::field), field)
#define ZBN_XML_U32(Struct, path, field) ZBN_XML_ENTRY(Struct, path, XMLFieldULong, 4, field)
#define ZBN_XML_U64(Struct, path, field) ZBN_XML_ENTRY(Struct, path, XMLFieldUInt64, 8, field)
#define ZBN_XML_END \
  { nullptr, XMLFieldEnd, 0, 0 }

namespace zbn {

// Applies a table to element index of path below parent (the document's root
// when null). A missing element is logged under the name logged; the result
// is the element, or null when it is missing.
inline CZBXNode* ZBN_ReadTableElement(ZBN_XML_ReplyMessage* document, CZBXNode** parent, const char* path, int index,
                                      const char* logged, _XML_Table_Type* table, void* into) {
  CZBXNode* element = nullptr;
  document->getArrayHandle(parent, path, index, &element);
  if (element == nullptr) {
    document->logError(logged, 0);
    return nullptr;
  }
  document->getTableValues(&element, table, into);
  return element;
}

}  // namespace zbn
