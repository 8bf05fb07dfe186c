// The configuration agent's command-language vocabulary: the keyword table
// (keyword, value type, attribute identifier), the enumeration table (word,
// flag, value), their process-wide sorted copies with first-character indexes,
// the searches over them, the per-resource-type attribute lists and the
// mapping between the agent's attribute keys and PCF parameter identifiers.
#pragma once

#include <cstdint>

#include "zgt/framework/attribute.h"

namespace zgt {

struct VXToken {
  const char* keyword;
  int32_t type;   // keyword table: value type; enumeration table: flag 0 or 1
  int32_t value;  // keyword table: attribute identifier; enumeration table: value
};

// Value types of the keyword table.
enum VXTokenType : int32_t {
  kVXFlag = 0,
  kVXSpecial = 1,
  kVXInteger = 2,
  kVXString = 3,
  kVXEnumeration = 4,
  kVXStringList = 5,
  kVXIntegerList = 6,
};

struct _VX_TOKEN_INDEX {
  int32_t firstRow;
  int32_t rowCount;
};

inline constexpr int iSizeOfTokensArray = 332;
inline constexpr int iSizeOfEnumsArray = 134;
// Buckets '0' to 'z'.
inline constexpr int kTokenIndexSize = 75;

extern const VXToken VXTokens[iSizeOfTokensArray];
extern const VXToken VXEnums[iSizeOfEnumsArray];

// The shared sorted copies and indexes: null and unset until
// BuildSharedTokenTables has run, read-only afterwards.
extern const VXToken* VXTSortedByToken;
extern const VXToken* VXTSortedByAttrValue;
extern const VXToken* VXESortedByToken;
extern const VXToken* VXESortedByAttrValue;
extern _VX_TOKEN_INDEX tokenIndex[kTokenIndexSize];
extern _VX_TOKEN_INDEX eTokenIndex[kTokenIndexSize];

// Builds the four copies and two indexes exactly once per process, whichever
// thread comes first; later calls return at once.
void BuildSharedTokenTables();

// Copies count rows and sorts them stably: kind 1 by keyword, kind 2 by value,
// any other kind unsorted.
void InitVXToken(VXToken* dest, const VXToken* src, int count, int kind);
void InitTokenIndex(const VXToken* rows, int count, _VX_TOKEN_INDEX* index);
// Bisection over an identifier-sorted copy, rows lo to hi inclusive; the row
// or -1.
int hSearch(const VXToken* rows, int lo, int hi, long value);
int FindRowByAttrValue(const VXToken* rows, int count, const CMAttribute& attr, int& row);
int FindRowByToken(const VXToken* rows, int count, const char* token, int& row, const _VX_TOKEN_INDEX* index);

// Attribute lists per resource type, in output order.
extern const int32_t VXQueueManager[89];
extern const int32_t VXQueue[13];
extern const int32_t VXChannel[56];
extern const int32_t VXProcess[6];
extern const int32_t VXName[4];
extern const int32_t VXQLocal[46];
extern const int32_t VXQRemote[16];
extern const int32_t VXQAlias[16];
extern const int32_t VXQModel[40];
extern const int32_t VXStgClass[6];
extern const int32_t VXAuthInfo[7];
extern const int32_t VXCFStruct[4];
extern const int32_t VXListener[13];
extern const int32_t VXService[9];

struct VXAttributeList {
  const int32_t* ids;
  int count;
};
// The list of a resource type number; ids null and count 0 for a type without one.
VXAttributeList AttributeListForResourceType(int resourceType);
// True for the channel resource types 2, 9-13, 15, 16 and 19.
bool IsChannelResourceType(int resourceType);

struct AttributeTranslationRow {
  int32_t attributeKey;
  int32_t pcfId;
};
inline constexpr int AttributeTranslationSize = 3;
extern const AttributeTranslationRow AttributeTranslation[AttributeTranslationSize];

long translateToPCFKey(const CMAttributeKey& key);
CMAttributeKey translateToAttribute(long pcfId);

}  // namespace zgt
