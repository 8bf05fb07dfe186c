// The access functions of the XML layer: initialising the parser library,
// parsing a document into an element tree, reading texts, numbers, element
// handles, array lengths and field names by path, and the result codes with
// their texts. Every function returns a code, 0 for success.
#pragma once

#include <cstdint>

#include "zbn/xml/zbnxnode.h"
#include "zbn/xml/zbnxpath.h"

namespace zbn {

enum : uint32_t {
  ZBX_SUCCESS = 0,
  ZBX_INIT_FAILED = 1,
  ZBX_TERMINATE_FAILED = 2,
  ZBX_NO_SUCH_ERROR = 3,
  ZBX_PARSE_FAILED = 4,
  ZBX_INVALID_POINTER = 5,
  ZBX_INVALID_HANDLE = 6,
  ZBX_INVALID_LENGTH = 7,
  ZBX_INDEX_OUT_OF_BOUNDS = 8,
  ZBX_NO_VALUE = 9,
  ZBX_INVALID_FIELD_NAME = 10,
  ZBX_NO_SUCH_FIELD = 11,
  ZBX_CONVERSION_FAILED = 12,
  ZBX_NOT_AN_ARRAY = 13,
  ZBX_PARENT_OF_ROOT = 14,
  ZBX_LAST_CODE = 14,
};

struct ZBXERROR {
  uint32_t code;
  char text[400];
};

struct ZBXFIELDINFO {
  char name[257];
};

struct CZBXStringListItem {
  CZBXString string;
  CZBXStringListItem* next = nullptr;
};

class CZBXStringList {
 public:
  CZBXStringList() = default;
  ~CZBXStringList();
  CZBXStringList(const CZBXStringList&) = delete;
  CZBXStringList& operator=(const CZBXStringList&) = delete;

  // Links a copy at the end; with unique set, nothing when an equal string is in.
  void append(const CZBXString& string, bool unique);
  CZBXString* item(unsigned i) const;
  unsigned getLength() const { return count_; }

 private:
  unsigned count_ = 0;
  CZBXStringListItem* first_ = nullptr;
  CZBXStringListItem* last_ = nullptr;
};

// Stateless operations on trees and paths.
class CZBXParser {
 public:
  enum FieldType : int { Plain = 0, Filter = 1, Index = 2, IndexAndFilter = 3 };

  static CZBXNode* getChild(CZBXNode* node, unsigned i);
  static uint32_t getFieldInfo(CZBXNode* node, long index, ZBXFIELDINFO& info);
  // The element a search from node with step (and the steps after it)
  // reaches; null when it finds nothing.
  static CZBXNode* searchExactField(CZBXNode* node, CZBXPathItem* step, bool attributeMustExist);
  static bool hasFilter(CZBXNode* node, const CZBXString& name, const CZBXString& value);
  static FieldType getPathItemFieldType(const CZBXPathItem* step);
  static uint32_t getStringField(CZBXPath& path, CZBXNode* node, const char* pathText, const char** result);
};

uint32_t zbxInitialize();
uint32_t zbxTerminate();
inline int zbxSucc(uint32_t code) { return code == ZBX_SUCCESS ? 1 : 0; }
uint32_t zbxParseMessage(const void* data, unsigned length, CZBXNode*& root);
uint32_t zbxCloseHandle(CZBXNode*& root);
uint32_t zbxGetLastError(uint32_t code, ZBXERROR& error);
uint32_t zbxCopyErrorMsg(const char* text, ZBXERROR& error);

uint32_t zbxGetFieldInfo(CZBXNode* node, long index, ZBXFIELDINFO& info);
uint32_t zbxGetString(CZBXNode* node, const char* path, const char** value);
uint32_t zbxGetULong(CZBXNode* node, const char* path, uint32_t* value);
uint32_t zbxGetUInt64(CZBXNode* node, const char* path, uint64_t* value);
uint32_t zbxGetDouble(CZBXNode* node, const char* path, double* value);
uint32_t zbxGetField(CZBXNode* node, const char* path, int index, CZBXNode** field);
uint32_t zbxGetArrayLength(CZBXNode* node, const char* path, uint32_t* length);

}  // namespace zbn
