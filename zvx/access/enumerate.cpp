/*
 * Turns one raw attribute value into blank-padded text for a fixed-width row field and, for coded
 * values, looks up a name such as QMQ_DEF.QTYPE. ZVX_Enumerate blanks the output and empties the
 * name before it switches on the kind, so a branch that writes nothing still leaves a valid
 * result. The number branches read through integerAt and write through place, which cuts at the
 * field width. The coded branches then ask nameOf to search the table picked by the selector, and
 * its three-way result decides whether the number is rewritten in tenths. The tables are constant,
 * so calls share no changing state here.
 */
#include "zvx/access/enumerate.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "zvx/access/access_log.h"
#include "zvx/access/field_format.h"
#include "zvx/access/hex_format.h"

namespace zvx {

namespace {

struct EnumEntry {
  int32_t index;
  const char* keyword;
};

// Indexes have gaps, so an entry is found by comparing its index, not by its position. The keyword
// is stored without the table's prefix, which nameOf puts in front.
constexpr EnumEntry QTab[] = {
    {3, "QTYPE"},     {4, "USAGE"},    {5, "DEFTYPE"},  {6, "DEFPSIST"}, {8, "PUT"},       {9, "GET"},
    {14, "QDPMAXEV"}, {15, "QSVCIEV"}, {17, "TRIGGER"}, {18, "TRIGTYPE"}, {24, "DEFSOPT"}, {25, "MSGDLVSQ"},
    {26, "SHARE"},    {29, "HARDENBO"}, {36, "QDPHIEV"}, {37, "QDPLOEV"}, {38, "SCOPE"},    {39, "DISTL"},
    {40, "INDXTYPE"}, {44, "CLUSQT"},  {45, "DEFBIND"}, {47, "QSGDISP"}, {49, "NPMCLASS"}, {50, "ACCTQ"},
    {51, "MONQ"},     {52, "STATQ"},   {55, "CLWLUSEQ"},
};

constexpr EnumEntry CTab[] = {
    {2, "CHLTYPE"},   {4, "TRPTYPE"}, {9, "CONVERT"},  {14, "MCATYPE"}, {20, "PUTAUT"},  {33, "DELIVER"},
    {48, "NPMSPEED"}, {53, "QMTYPE"}, {54, "SUSPEND"}, {55, "DEFTYPE"}, {59, "KAINT"},   {60, "SSLCAUTH"},
    {63, "COMPHDR"},  {64, "COMPMSG"}, {65, "MONCHL"}, {66, "STATCHL"},
};

constexpr EnumEntry MTab[] = {
    {2, "AUTHOREV"},   {8, "INHIBTEV"},   {9, "LOCALEV"},    {14, "PERFMEV"},   {15, "PLATFORM"},
    {16, "REMOTEEV"},  {17, "STRSTPEV"},  {18, "SYNCPT"},    {21, "CHAD"},      {22, "CHADEV"},
    {24, "DISTL"},     {33, "CONFIGEV"},  {34, "EXPRYINT"},  {40, "IGQ"},       {41, "IGQAUT"},
    {68, "RESAUDIT"},  {69, "QINDXBLD"},  {74, "TWOACTV"},   {75, "TWOARCH"},   {76, "TWOBSDS"},
    {77, "OFFLOAD"},   {82, "ALCUNIT"},   {88, "TSTAMP"},    {90, "ARCWTOR"},   {92, "CATALOG"},
    {93, "COMPACT"},   {94, "PROTECT"},   {96, "ACCTCONO"},  {98, "ACCTVXI"},   {99, "ACCTQ"},
    {101, "ACTIVREC"}, {102, "ADOPTCHK"}, {103, "ADOPTMCA"}, {104, "BRIDGEEV"}, {107, "CHLEV"},
    {109, "CLWLUSEQ"}, {110, "CMDEV"},    {112, "DNSWLM"},   {113, "IPADDRV"},  {114, "LOGGEREV"},
    {121, "MONACLS"},  {122, "MONCHL"},   {123, "MONQ"},     {128, "RCVTTYPE"}, {129, "ROUTEREC"},
    {130, "SCHINIT"},  {131, "SCMDSERV"}, {132, "SQQMNAME"}, {133, "SSLEV"},    {134, "SSLFIPS"},
    {136, "STATACLS"}, {137, "STATCHL"},  {139, "STATVXI"},  {140, "STATQ"},    {142, "TCPKEEP"},
    {144, "TCPSTACK"}, {145, "TRAXSTR"},
};

// These entries are not in index order, so the search must stay linear; a binary search would miss
// some. Several indexes may share one keyword: 1 and 1010 both give APPLTYPE, and 47 to 53 and 56
// all give EVENTRPT.
constexpr EnumEntry ETab[] = {
    {0, "EVENT"},       {20, "QTYPE"},       {1, "APPLTYPE"},    {63, "QSGDISP"},   {57, "INDXTYPE"},
    {12, "USAGE"},      {7, "DEFTYPE"},      {1020, "REASONQUAL"}, {1073, "BRIDGETYPE"}, {1072, "CONVREASON"},
    {1021, "COMMAND"},  {1010, "APPLTYPE"},  {1016, "OBJTYPE"},  {1011, "ORIGIN"},  {1511, "CHNLTYPE"},
    {1501, "TRPTYPE"},  {1515, "CONVERT"},   {1517, "MCATYPE"},  {1508, "PUTAUT"},  {1562, "NPMSPEED"},
    {1568, "SSLCLAUT"}, {1566, "KAINT"},     {9, "GET"},         {10, "PUT"},       {5, "DEFPSIST"},
    {23, "SHARE"},      {4, "DEFSOPT"},      {8, "HARDENBO"},    {16, "MSGDLVSQ"},  {24, "TRIGGER"},
    {28, "TRIGTYPE"},   {61, "DEFBIND"},     {55, "CHAD"},       {56, "EVENTRPT"},  {72, "NLTYPE"},
    {47, "EVENTRPT"},   {48, "EVENTRPT"},    {49, "EVENTRPT"},   {50, "EVENTRPT"},  {52, "EVENTRPT"},
    {53, "EVENTRPT"},   {51, "EVENTRPT"},    {32, "PLATFORM"},   {64, "IGQ"},       {65, "IGQPUTAU"},
    {71, "CFRECOVER"},
};

constexpr EnumEntry DTab[] = {
    {1, "PARM_1"},   {2, "PARM_2"},   {3, "PARM_3"},   {4, "PARM_4"},   {5, "PARM_5"},   {6, "PARM_6"},
    {9, "PARM_9"},   {18, "PARM_18"}, {23, "PARM_23"}, {26, "PARM_26"}, {27, "PARM_27"}, {29, "PARM_29"},
    {33, "PARM_33"}, {34, "PARM_34"}, {36, "PARM_36"}, {40, "PARM_40"}, {44, "PARM_44"}, {45, "PARM_45"},
    {50, "PARM_50"}, {55, "PARM_55"}, {56, "PARM_56"}, {58, "PARM_58"}, {59, "PARM_59"}, {68, "PARM_68"},
    {70, "PARM_70"}, {71, "PARM_71"}, {73, "PARM_73"},
};

constexpr EnumEntry TTab[] = {
    {4001, "CALL"},     {4005, "COMPCODE"}, {4006, "REASNCODE"}, {4007, "PSBLCAUSE"},
    {4021, "OBJTYPE"},  {4103, "MSGTYPE"},  {4104, "EXPIRY"},    {4105, "FEEDBACK"},
    {4107, "CCSID"},    {4109, "PRIORITY"}, {4110, "PERSIST"},   {4119, "PUTAPPL"},
};

// Adding or removing an entry stops the build until the count here is changed too, which catches a
// row lost by accident.
static_assert(std::size(QTab) == 27 && std::size(CTab) == 16 && std::size(MTab) == 57 && std::size(ETab) == 46 &&
              std::size(DTab) == 27 && std::size(TTab) == 12);

struct EnumTable {
  const char* prefix;
  const EnumEntry* entries;
  size_t count;
};

// The position in this array is the selector value, 0 to 5, so the order must match
// EnumerateSelector. With a 10-character prefix, a keyword may have 10 characters before
// kEnumNameSize cuts the name.
constexpr EnumTable kTables[] = {
    {"QMQ_DEF.", QTab, std::size(QTab)},    {"QMCH_DEF.", CTab, std::size(CTab)},
    {"QMAN_DEF.", MTab, std::size(MTab)},   {"QMEV_DET.", ETab, std::size(ETab)},
    {"QMMSG_DET.", DTab, std::size(DTab)},  {"QM_DETD.", TTab, std::size(TTab)},
};

// A null value reads as 0 and so prints as "0", not as blanks. Any length other than 2 reads four
// bytes, which the caller must have there. The copy through memcpy lets the value sit at an
// unaligned address.
int32_t integerAt(const void* value, int valueLen) {
  if (value == nullptr) return 0;
  if (valueLen == 2) {
    int16_t small;
    std::memcpy(&small, value, sizeof small);
    // Widening keeps the sign: the two bytes of -2 become the 32-bit -2, not 65534.
    return small;
  }
  int32_t number;
  std::memcpy(&number, value, sizeof number);
  return number;
}

// Copies text (no NUL) into out, at most outLen characters.
void place(char* out, int outLen, const char* text) {
  const size_t length = std::strlen(text);
  // outLen must not be negative here, since the cast would turn it into a huge length;
  // ZVX_Enumerate raises it to 0 first.
  std::memcpy(out, text, length < static_cast<size_t>(outLen) ? length : static_cast<size_t>(outLen));
}

void placeNumber(char* out, int outLen, int32_t number) {
  char text[24];
  // Eleven characters hold the longest 32-bit number, -2147483648. A shorter field takes the
  // leading characters: -1 in a field of 5 gives "-1" and three blanks.
  std::snprintf(text, sizeof text, "%-11ld", static_cast<long>(number));
  place(out, outLen, text);
}

// NotInTable and NoTable are kept apart because an index missing from a valid table selects the
// tenths format, while a bad selector leaves the number whole.
enum class Lookup { Found, NotInTable, NoTable };

// Writes prefix and keyword of index into enumName.
Lookup nameOf(int selector, long index, char* enumName) {
  // A selector outside the table array is logged and ends the lookup before it is used as a
  // subscript. A missing index, in contrast, returns without a message.
  if (selector < 0 || selector >= static_cast<int>(std::size(kTables))) {
    AccessLogMessage(62, "ZVX_Enumerate", selector);
    return Lookup::NoTable;
  }
  const EnumTable& table = kTables[selector];
  for (size_t i = 0; i < table.count; ++i) {
    if (table.entries[i].index == index) {
      std::snprintf(enumName, kEnumNameSize, "%s%s", table.prefix, table.entries[i].keyword);
      return Lookup::Found;
    }
  }
  return Lookup::NotInTable;
}

}  // namespace

void ZVX_Enumerate(char* out, int outLen, const void* value, int valueLen, int kind, int selector, long index,
                   char* enumName) {
  if (outLen < 0) outLen = 0;
  // The branches below write just the characters they have, so the padding of shorter values comes
  // from these blanks.
  std::memset(out, ' ', static_cast<size_t>(outLen));
  enumName[0] = '\0';
  // Bounds the text and dotted copies by both the source length and the field width, so neither
  // buffer is overrun.
  const int shorter = outLen < valueLen ? outLen : valueLen;
  const char* text = static_cast<const char*>(value);
  switch (kind) {
    case kEnumText:
      if (text != nullptr)
        for (int i = 0; i < shorter && text[i] != '\0'; ++i) out[i] = text[i];
      break;
    case kEnumCoded:
    case kEnumCodedTenths: {
      const int32_t number = integerAt(value, valueLen);
      placeNumber(out, outLen, number);
      // The lookup stands first in the condition because it also writes enumName, which kEnumCoded
      // needs; testing the kind first would skip it for that kind.
      if (nameOf(selector, index, enumName) == Lookup::NotInTable && kind == kEnumCodedTenths) {
        char tenths[32];
        // At least eleven characters wide, so it covers the whole number placed before: 125
        // becomes "12.5" with no digit left behind.
        std::snprintf(tenths, sizeof tenths, "%-11.1f", number / 10.0);
        place(out, outLen, tenths);
      }
      break;
    }
    case kEnumInteger:
      placeNumber(out, outLen, integerAt(value, valueLen));
      break;
    case kEnumHexInteger: {
      // A 32-bit value prints as 32 bits: -1 is FFFFFFFF.
      char hex[16];
      // A 2-byte value is sign-extended before it is printed, so -2 shows as FFFFFFFE, not FFFE.
      std::snprintf(hex, sizeof hex, "%08X", static_cast<uint32_t>(integerAt(value, valueLen)));
      place(out, outLen, hex);
      break;
    }
    case kEnumDottedBytes:
      if (text != nullptr && shorter > 0) ZVX_CharDots(out, text, shorter);
      break;
    case kEnumTimeOfDay:
      // A value shorter than the 16-character stamp CYYMMDDHHMMSSmmm leaves the field blank, as
      // the reads below go up to its last position.
      if (text != nullptr && valueLen >= kTimeStampLength) {
        char clock[13];
        // Hours start at position 7, after the seven date characters. 1090108101530250 gives
        // 10:15:30.250, twelve characters that with the NUL fill clock exactly.
        std::snprintf(clock, sizeof clock, "%.2s:%.2s:%.2s.%.3s", text + 7, text + 9, text + 11, text + 13);
        place(out, outLen, clock);
      }
      break;
    case kEnumHexBytes:
      if (value != nullptr) ZVX_HexToChars(out, static_cast<const unsigned char*>(value), outLen, valueLen, 1);
      break;
    default:
      // An unknown kind leaves the field blank and the name empty, unlike an unknown selector,
      // where the number has already been placed.
      AccessLogMessage(62, "ZVX_Enumerate", kind);
      break;
  }
  // Row fields end blank-padded, never with a terminator.
  if (void* nul = std::memchr(out, '\0', static_cast<size_t>(outLen))) *static_cast<char*>(nul) = ' ';
}

}  // namespace zvx
