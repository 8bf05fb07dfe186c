// Attribute sets to PCF commands, PCF responses to attribute sets, and the
// translator's smaller conversions.
#include <cstring>
#include <string>
#include <vector>

#include "zgt/agent/command_text_scan.h"
#include "zgt/agent/vx_translate.h"
#include "zgt/framework/function_trace.h"

namespace zgt {

namespace {

// An imported value stays inside the bracket it is put in, as the reader of
// the formed text scans it: the bracket closes at its last character, never
// at a ')' of the value ("4) MAXDEPTH(9", "'a') MAXDEPTH(9) DESCR('b'" would
// end the value early and add a keyword of its own), while a ')' inside a
// quoted literal ("'a ) b'") is the value's. A NUL byte would cut the text.
bool staysInBracket(const RWCString& value) {
  if (std::memchr(value.data(), '\0', value.length()) != nullptr) return false;
  const std::string bracket = "(" + std::string(value.data(), value.length()) + ")";
  BracketValue read;
  return ReadBracket(bracket.data(), bracket.data() + bracket.size(), read) &&
         read.close == bracket.data() + bracket.size() - 1;
}

constexpr const char* kUnit = "ZGTCVXTR";

struct PCFCommands {
  int resourceType;
  int nameParameter;  // 0: none
  int typeValue;      // value of the queue-type parameter 20; 0: none
  VXLONG commands[3];  // create, change, delete; 0: none
};

const PCFCommands kCommands[] = {
    {0, 0, 0, {0, 1, 0}},          {1, 2016, 0, {11, 8, 12}},   {3, 2012, 0, {5, 3, 6}},
    {4, 2010, 0, {34, 32, 35}},    {5, 2016, 1, {11, 8, 12}},   {6, 2016, 6, {11, 8, 12}},
    {7, 2016, 3, {11, 8, 12}},     {8, 2016, 2, {11, 8, 12}},   {14, 0, 0, {0, 0, 0}},
    {20, 2045, 0, {81, 79, 82}},   {21, 0, 0, {0, 0, 0}},       {22, 3554, 0, {95, 93, 96}},
    {23, 2077, 0, {151, 149, 152}},
};
const VXLONG kChannelCommands[3] = {23, 21, 24};

VXLONG channelType(int resourceType) {
  switch (resourceType) {
    case 9: return 1;
    case 10: return 2;
    case 11: return 3;
    case 12: return 4;
    case 13: return 7;
    case 15: return 9;
    case 16: return 8;
    default: return 6;  // 19 and 2
  }
}

const char* compressionWord(VXLONG value) {
  switch (value) {
    case 0: return "NONE";
    case 1: return "RLE";
    case 2: return "ZLIBFAST";
    case 4: return "ZLIBHIGH";
    case 8: return "SYSTEM";
    case 0x0FFFFFFF: return "ANY";
    default: return "";
  }
}

// The texts of the two list structures are built once, in one pass over the
// values: rebuilt for each element, they would take time and memory that
// grow with the square of the count.

// The compression words of an integer list joined with ",": -1 ends the list
// (and a "," before it is dropped), a value without a word is an empty
// element. The words hold no blanks, so there are none to strip.
std::string compressionWords(const unsigned char* values, VXLONG count) {
  std::string text;
  for (VXLONG i = 0; i < count; ++i) {
    VXLONG value;
    std::memcpy(&value, values + 4 * static_cast<size_t>(i), sizeof value);
    if (value == -1) {
      if (!text.empty() && text.back() == ',') text.pop_back();
      break;
    }
    text += compressionWord(value);
    if (i + 1 < count) text += ',';
  }
  return text;
}

// The strings of a string list, each to its first NUL and without its
// trailing blanks, joined with ",". Strings that take no bytes make an empty
// value whatever the count: the count of such a list is bounded by nothing
// the reply holds.
std::string joinedStrings(const unsigned char* strings, VXLONG count, VXLONG length) {
  std::string text;
  if (length <= 0) return text;
  const size_t each = static_cast<size_t>(length);
  for (VXLONG i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    const char* string = reinterpret_cast<const char*>(strings) + static_cast<size_t>(i) * each;
    size_t kept = strnlen(string, each);
    while (kept > 0 && string[kept - 1] == ' ') --kept;
    text.append(string, kept);
  }
  return text;
}

}  // namespace

int CMVXTranslate::CMAttributeSetToPCF(CMResourceType resourceType, const char* name, long updateType,
                                       const CMAttributeSet& set, PCFMessage* pcf) {
  ZGT_TRACE_FUNCTION(kUnit, "CMVXTranslate::CMAttributeSetToPCF", ZDW_TRACE_PUBLIC);
  *commandText = emptyText;
  const int rt = resourceType.getResourceType();
  const VXAttributeList list = AttributeListForResourceType(rt);
  if (list.ids == nullptr || pcf == nullptr) return ZGT_TRACE_RESULT(1);
  const bool knownUpdate = updateType >= 1 && updateType <= 3;
  if (name == nullptr) name = "";

  if (IsChannelResourceType(rt)) {
    pcf->NewParameter(3501, name);
    if (updateType != 3) pcf->NewParameter(1511, channelType(rt));
    if (knownUpdate) pcf->SetCommand(kChannelCommands[updateType - 1]);
    if (updateType == 3 && rt == 19) pcf->NewParameter(1526, 2);
  } else {
    for (const PCFCommands& entry : kCommands) {
      if (entry.resourceType != rt) continue;
      if (entry.nameParameter != 0) pcf->NewParameter(entry.nameParameter, name);
      if (entry.typeValue != 0) pcf->NewParameter(20, entry.typeValue);
      if (knownUpdate && entry.commands[updateType - 1] != 0) pcf->SetCommand(entry.commands[updateType - 1]);
      break;
    }
    if (rt == 5 && updateType == 3) {
      const CMAttribute* purge = set.findAttrKey(1007, 0);
      int valid = 0;
      const int value = purge == nullptr ? -1 : purge->getValue(valid, 0);
      if (ZGT_TRACE_FLAGS() & RAS1_DUMP) ZGT_TRACE_LINE("ZGT_LQ_DELETE_PURGE='%d'", value);
      pcf->NewParameter(1007, purge != nullptr && valid && value == 0 ? 0 : 1);
    }
    if (rt == 22 && (updateType == 1 || updateType == 2)) {
      const CMAttribute* transport = set.findAttrKey(1501, 0);
      if (transport != nullptr) {
        CMAttributeToTextPCF(*transport, 0, pcf);
      } else {
        CMAttribute tcp(1501, 0);
        tcp.setValue(2L);
        CMAttributeToTextPCF(tcp, 0, pcf);
      }
    }
  }

  for (int i = 0; i < list.count; ++i) {
    const int id = list.ids[i];
    const CMAttribute* attr = set.findAttrKey(static_cast<short>(id), 0);
    if (attr == nullptr || id == 2045 || (rt == 22 && id == 1501)) continue;
    CMAttributeToTextPCF(*attr, 0, pcf);
    if (id == 2025 && updateType == 2) pcf->NewParameter(1005, 1);
  }
  return ZGT_TRACE_RESULT(1);
}

int CMVXTranslate::PCFToCMAttributeSet(CMResourceType /*resourceType*/, CMAttributeSet& set, PCFMessage* pcf) {
  ZGT_TRACE_FUNCTION(kUnit, "CMVXTranslate::PCFToCMAttributeSet", ZDW_TRACE_PUBLIC);
  if (pcf == nullptr) return ZGT_TRACE_RESULT(1);
  // One work buffer for the strings, grown to the longest plus one.
  std::vector<char> work(1, '\0');
  for (PCFMessageIterator it(pcf); !it.IsNull(); ++it) {
    CMAttribute* attr = new CMAttribute(translateToAttribute(it.Parameter()));
    switch (it.Type()) {
      case VXCFT_INTEGER:
        attr->setValue(static_cast<long>(it.Value()));
        break;
      case VXCFT_STRING: {
        const size_t length = static_cast<size_t>(it.StringLength());
        if (work.size() < length + 1) work.resize(length + 1);
        std::memset(work.data(), 0, work.size());
        std::memcpy(work.data(), it.Strings(), length);
        attr->setValue(work.data());
        break;
      }
      case VXCFT_INTEGER_LIST:
        attr->setValue(compressionWords(reinterpret_cast<const unsigned char*>(it.IntValues()), it.Count()).c_str());
        break;
      case VXCFT_STRING_LIST:
        attr->setValue(joinedStrings(it.Strings(), it.Count(), it.StringLength()).c_str());
        break;
      default:
        attr->setValue(0L);
        break;
    }
    set.insert(attr);
  }
  return ZGT_TRACE_RESULT(1);
}

long CMVXTranslate::getAttributeForName(const char* name, int* type, int objectType) {
  ZGT_TRACE_FUNCTION(kUnit, "CMVXTranslate::getAttributeForName", ZDW_TRACE_PUBLIC);
  int rt = 0;
  if (type != nullptr) {
    rt = *type;
    if (rt > 4095) rt -= 4096;
    *type = objectType == 64 ? 0 : -1;
  }
  if (name == nullptr) return ZGT_TRACE_RESULT(0L);
  const VXToken* found = nullptr;
  for (const VXToken& row : VXTokens) {
    if (std::strcmp(row.keyword, name) == 0) {
      found = &row;
      break;
    }
  }
  if (found == nullptr) return ZGT_TRACE_RESULT(0L);
  if (type != nullptr) {
    const bool listObject = objectType == 4 || objectType == 12;
    const long id = found->value;
    switch (id) {
      case 20:
      case 2016:
        if (rt == 0 || rt == 3 || rt == 21) {
          if (listObject) *type = 1;
          if (objectType == 7 || objectType == 15) *type = 18;
        }
        break;
      case 1511: case 3501: if (rt == 0 && listObject) *type = 2; break;
      case 2012: if (rt == 0 && listObject) *type = 3; break;
      case 4095: if (rt == 0 && listObject) *type = 4; break;
      case 3583: if (rt == 0 && listObject) *type = 14; break;
      case 2045: if (rt == 0 && listObject) *type = 20; break;
      case 2039: if (rt == 0 && listObject) *type = 21; break;
      case 3554: if (rt == 0 && listObject) *type = 22; break;
      case 2077: if (rt == 0 && listObject) *type = 23; break;
      case 2015: if (rt == 0 && (objectType == 2 || objectType == 10)) *type = 0; break;
      case 2029: if (rt == 0 && (objectType == 7 || objectType == 15)) *type = 17; break;
      default: *type = -1; break;
    }
  }
  return ZGT_TRACE_RESULT(static_cast<long>(found->value));
}

CMAttribute CMVXTranslate::translateImportedAttribute(const CMAttribute& attribute, const CMObjectType& /*objectType*/,
                                                      CMResourceType resourceType, RWCString* keywordOut) {
  ZGT_TRACE_FUNCTION(kUnit, "CMVXTranslate::translateImportedAttribute", ZDW_TRACE_PUBLIC);
  if (attribute.getAttrApplType() != 1) return attribute;
  RWCString value;
  attribute.getValue(value, 0);
  const int number = attribute.getApplAttrKey();
  RWCString text;
  const char* pairs[][2] = {{"SHARE", "NOSHARE"}, {"HARDENBO", "NOHARDENBO"}, {"TRIGGER", "NOTRIGGER"}};
  const int pair = number == 23 ? 0 : number == 8 ? 1 : number == 24 ? 2 : -1;
  if (pair >= 0) {
    if (value.compareTo("TRUE", RWCString::ignoreCase) == 0) {
      text = pairs[pair][0];
    } else if (value.compareTo("FALSE", RWCString::ignoreCase) == 0) {
      text = pairs[pair][1];
    } else {
      if (keywordOut != nullptr) *keywordOut = pairs[pair][0];
      return CMAttribute();
    }
  } else {
    const VXToken* found = nullptr;
    for (const VXToken& row : VXTokens) {
      if (row.value == number) {
        found = &row;
        break;
      }
    }
    if (found == nullptr || (found->type != kVXEnumeration && found->type != kVXSpecial)) return attribute;
    if (keywordOut != nullptr) *keywordOut = found->keyword;
    if (!staysInBracket(value)) return CMAttribute();
    text = RWCString(found->keyword) + "(" + value + ")";
  }
  CMAttributeSet read;
  if (!TextToCMAttributeSet(resourceType, read, text.data())) return CMAttribute();
  const CMAttribute* first = read.getFirst();
  return first != nullptr ? *first : attribute;
}

const char* CMVXTranslate::CMQmgrSetToText(const char* name, const CMAttributeSet& set) {
  ZGT_TRACE_FUNCTION(kUnit, "CMVXTranslate::CMQmgrSetToText", ZDW_TRACE_PUBLIC);
  *attributeText = emptyText;
  *commandText = emptyText;
  commandText->append("*QMGR NAME:");
  commandText->append(RWCString(name == nullptr ? "" : name).strip(RWCString::trailing));
  // The iterator takes no lock and changes nothing in the set.
  CMAttributeSetIterator next(const_cast<CMAttributeSet&>(set), LockShared);
  while (const CMAttribute* attr = next.getNext()) {
    commandText->append("\n*          ");
    commandText->append(CMAttributeToTextPCF(*attr, 0, nullptr));
  }
  commandText->append("\n\n");
  return commandText->data();
}

}  // namespace zgt
