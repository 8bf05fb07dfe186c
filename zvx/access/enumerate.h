// One attribute value as the text of a parameter row, and for coded values
// the name of the enumeration that shows the code as a word.
#pragma once

namespace zvx {

// Enumeration tables of ZVX_Enumerate's selector.
enum EnumerateSelector : int {
  kEnumQueueDefinition = 0,
  kEnumChannelDefinition = 1,
  kEnumManagerDefinition = 2,
  kEnumEventDetail = 3,
  kEnumMessageDetail = 4,
  kEnumTraceDetail = 5,
};

// Kinds of value.
enum EnumerateKind : int {
  kEnumText = 0,
  kEnumCoded = 1,
  kEnumInteger = 2,
  kEnumHexInteger = 3,
  kEnumCodedTenths = 4,
  kEnumDottedBytes = 5,
  kEnumTimeOfDay = 6,
  kEnumHexBytes = 7,
};

// The longest enumeration name with its NUL: prefix and keyword of ten
// characters each.
inline constexpr int kEnumNameSize = 21;

// Writes value (valueLen bytes at value; the integer kinds read a signed
// integer of valueLen bytes, 2 or otherwise 4) as text into the outLen
// characters of out, blank-padded without terminator; enumName (kEnumNameSize
// bytes) receives the enumeration name of kinds 1 and 4 when index is in the
// selector's table, else "".
void ZVX_Enumerate(char* out, int outLen, const void* value, int valueLen, int kind, int selector, long index,
                   char* enumName);

}  // namespace zvx
