/*
 * Packs object numbers, a type and flags into eight bytes, and converts them to and from two text
 * forms. The accessors first ask isNewFormat which of the two layouts holds and then pick the byte
 * to read, while number and setNumber alone handle the byte order. Inherited handles pack the
 * numbers of two or three other handles, and the getters unpack these into plain new-format
 * handles. Hexadecimal text keeps the body byte for byte; the exported text goes through numbers,
 * and importChr writes any type above 0 back in the new format.
 */
#include "zgt/framework/config_handle.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "zgt/framework/function_trace.h"

namespace zgt {

namespace {

constexpr const char* kUnit = "ZDWCCMCH";

constexpr unsigned char kNewFormat = 0x80;
constexpr unsigned char kNewInherited = 0x40;
constexpr unsigned char kNewGroup = 0x20;
constexpr unsigned char kNewParent = 0x10;
constexpr unsigned char kNewTemporary = 0x08;
constexpr unsigned char kOldInherited = 0x04;
constexpr unsigned char kOldGroup = 0x02;
constexpr unsigned char kOldParent = 0x01;
// Type bytes of the old-format prototype-inherited forms.
constexpr unsigned char kInheritedGroupType = 0x1E;
// 0x25 is 4 << 3 plus the old inherited and parent bits, so it reads as type 4 with a parent flag.
// 0x24 lacks the parent bit, and that bit alone tells the two resource layouts apart.
constexpr unsigned char kInheritedResourceOfPIRGType = 0x25;
constexpr unsigned char kInheritedResourceOfGroupType = 0x24;

// One more than the nine numbers the longest form has, so a text with too many reaches ten and is
// refused instead of being cut to an acceptable count.
constexpr int kMaxExportedNumbers = 10;

// atoi's reading as an unsigned 32-bit number: a negative number gives 0, one
// beyond the range its largest value.
uint32_t readUnsigned(const char* text, const char* end) {
  while (text < end && std::isspace(static_cast<unsigned char>(*text))) ++text;
  bool negative = false;
  if (text < end && (*text == '-' || *text == '+')) negative = *text++ == '-';
  // Once past the range the value is held at 2^32, so the next step of times ten plus a digit
  // still fits in 64 bits and stays too large. 99999999999 therefore ends as 4294967295. Reading
  // stops at the first character that is no digit.
  uint64_t value = 0;
  for (; text < end && *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + static_cast<uint64_t>(*text - '0');
    if (value > UINT32_MAX) value = UINT32_MAX + 1ULL;  // stays beyond the range
  }
  if (negative) return 0;
  return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

const char* kindText(int kind) {
  switch (kind) {
    case CMConfigHandle::NotModelInherited:
      return "Not Model Inherited";
    case CMConfigHandle::InheritedGroup:
      return "Prototype inherited resource group";
    case CMConfigHandle::InheritedResourceOfPIRG:
      return "Prototype inherited resource with PIRG as a parent";
    case CMConfigHandle::InheritedResourceOfGroup:
      return "Prototype inherited resource with normal resource group as a parent";
    default:
      return "Unknown";
  }
}

}  // namespace

CMConfigHandle::CMConfigHandle(CMObjectType type, unsigned long id) {
  setNumber(0, 4, static_cast<uint32_t>(id));
  // The type decides the layout: 5 gives the bytes 05 80. Only the low byte is kept, so 300 is
  // stored as 0x2C.
  if (static_cast<int>(type) > 0) {
    body_[6] = static_cast<unsigned char>(static_cast<int>(type) & 0xFF);
    body_[7] = kNewFormat;
  } else {
    // Times 8 moves the five type bits above the three flag bits, which stay clear; body_[7] stays
    // 0 and so marks the old format.
    body_[6] = static_cast<unsigned char>((static_cast<int>(type) & 31) * 8);
  }
}

CMConfigHandle::CMConfigHandle(const char* raw) { set(raw); }

// Takes bytes 2-3 of each source, the low half of its number, so only numbers up to 65535 are kept
// whole. System 7 and group 9 give 0000 0009 0007 1E 00.
CMConfigHandle::CMConfigHandle(const CMConfigHandle& system, const CMConfigHandle& group) {
  ZGT_TRACE_FUNCTION(kUnit, "CMConfigHandle::CMConfigHandle(PIRG)", ZDW_TRACE_MINOR);
  setNumber(4, 2, system.number(2, 2));
  setNumber(2, 2, group.number(2, 2));
  body_[6] = kInheritedGroupType;
}

CMConfigHandle::CMConfigHandle(const CMConfigHandle& system, const CMConfigHandle& group,
                               const CMConfigHandle& resource) {
  ZGT_TRACE_FUNCTION(kUnit, "CMConfigHandle::CMConfigHandle(PIR)", ZDW_TRACE_MINOR);
  // A system means three numbers share the body, 16 bits each: 7, 9 and 11 give 000B 0009 0007 25
  // 00. Without one, the group keeps its full 32 bits in bytes 0-3 and the resource moves to bytes
  // 4-5, where the system would stand.
  if (!system.isNull()) {
    setNumber(4, 2, system.number(2, 2));
    setNumber(2, 2, group.number(2, 2));
    setNumber(0, 2, resource.number(2, 2));
    body_[6] = kInheritedResourceOfPIRGType;
  } else {
    setNumber(0, 4, group.number(0, 4));
    setNumber(4, 2, resource.number(2, 2));
    body_[6] = kInheritedResourceOfGroupType;
  }
}

CMConfigHandle::CMConfigHandle(const CMConfigHandle& other) : CMCollectable(other) {
  std::memcpy(body_, other.body_, sizeof body_);
}

CMConfigHandle& CMConfigHandle::operator=(const CMConfigHandle& other) {
  std::memcpy(body_, other.body_, sizeof body_);
  return *this;
}

CMConfigHandle CMConfigHandle::createPermanentHandle(const CMObjectType& type, unsigned long id) {
  return CMConfigHandle(type, id);
}

CMConfigHandle CMConfigHandle::createTemporaryHandle(const CMObjectType& type, unsigned long id) {
  // Fills the body directly because the constructor would give type 0 the old format, which has no
  // bit for temporary.
  CMConfigHandle handle;
  handle.setNumber(0, 4, static_cast<uint32_t>(id));
  handle.body_[6] = static_cast<unsigned char>(static_cast<int>(type) & 0xFF);
  handle.body_[7] = kNewFormat | kNewTemporary;
  return handle;
}

CMConfigHandle CMConfigHandle::createPrototypeInheritedGroupHandle(const CMConfigHandle& system,
                                                                   const CMConfigHandle& group) {
  return CMConfigHandle(system, group);
}

CMConfigHandle CMConfigHandle::createPrototypeInheritedResourceHandle(const CMConfigHandle& system,
                                                                      const CMConfigHandle& group,
                                                                      const CMConfigHandle& resource) {
  return CMConfigHandle(system, group, resource);
}

// Callers keep offset + bytes within 8 and bytes within 4, the width of the result.
uint32_t CMConfigHandle::number(int offset, int bytes) const {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | body_[offset + i];
  return value;
}

void CMConfigHandle::setNumber(int offset, int bytes, uint32_t value) {
  // Writes the last byte first and drops whatever does not fit: 65543 is 0x10007, so two bytes
  // receive 0007.
  for (int i = bytes - 1; i >= 0; --i) {
    body_[offset + i] = static_cast<unsigned char>(value & 0xFF);
    value >>= 8;
  }
}

int CMConfigHandle::getType() const { return isNewFormat() ? body_[6] : body_[6] >> 3; }

// For an inherited resource with a system this mixes two numbers: 000B and 0009 come out as
// 0x000B0009. The getters below separate them.
CMConfigHandle::operator int() const { return static_cast<int>(number(0, 4)); }

int CMConfigHandle::isModelInherited() const {
  return ((isNewFormat() ? body_[7] & kNewInherited : body_[6] & kOldInherited) != 0) ? 1 : 0;
}

int CMConfigHandle::groupFlag() const {
  return ((isNewFormat() ? body_[7] & kNewGroup : body_[6] & kOldGroup) != 0) ? 1 : 0;
}

int CMConfigHandle::parentFlag() const {
  return ((isNewFormat() ? body_[7] & kNewParent : body_[6] & kOldParent) != 0) ? 1 : 0;
}

// The old format has no such bit, so its handles always give 0.
int CMConfigHandle::isTemporary() const { return isNewFormat() && (body_[7] & kNewTemporary) != 0 ? 1 : 0; }

// The kind rests on the inherited flag, the type and, for type 4, the parent flag. An inherited
// handle of another type, such as 0x2C with type 5, counts as not inherited, so the getters that
// depend on the kind return null handles for it.
int CMConfigHandle::getTypeOfModelInherited() const {
  if (!isModelInherited()) return NotModelInherited;
  if (getType() == 3) return InheritedGroup;
  if (getType() == 4) return parentFlag() ? InheritedResourceOfPIRG : InheritedResourceOfGroup;
  return NotModelInherited;
}

CMConfigHandle CMConfigHandle::getManagedSystemHandle() const {
  ZGT_TRACE_FUNCTION(kUnit, "CMConfigHandle::getManagedSystemHandle", ZDW_TRACE_MINOR);
  int kind = getTypeOfModelInherited();
  // The result is a new-format handle of type 2, 0000000700000280 for system 7. A resource below a
  // normal group holds no system number and falls through to the null handle.
  if (kind == InheritedGroup || kind == InheritedResourceOfPIRG) return CMConfigHandle(2, number(4, 2));
  return CMConfigHandle();
}

CMConfigHandle CMConfigHandle::getGroupRefId() const {
  ZGT_TRACE_FUNCTION(kUnit, "CMConfigHandle::getGroupRefId", ZDW_TRACE_MINOR);
  int kind = getTypeOfModelInherited();
  // A group stored with a system comes back as type 5 from its 16-bit field; a normal group comes
  // back as type 3 with all 32 bits.
  if (kind == InheritedGroup || kind == InheritedResourceOfPIRG) return CMConfigHandle(5, number(2, 2));
  if (kind == InheritedResourceOfGroup) return CMConfigHandle(3, number(0, 4));
  return CMConfigHandle();
}

CMConfigHandle CMConfigHandle::getResourceRefId() const {
  ZGT_TRACE_FUNCTION(kUnit, "CMConfigHandle::getResourceRefId", ZDW_TRACE_MINOR);
  int kind = getTypeOfModelInherited();
  // The resource number sits in bytes 0-1 when a system is stored and in bytes 4-5 otherwise, so
  // the kind must be known before reading.
  if (kind == InheritedResourceOfPIRG) return CMConfigHandle(6, number(0, 2));
  if (kind == InheritedResourceOfGroup) return CMConfigHandle(6, number(4, 2));
  return CMConfigHandle();
}

// Type and flags count too: a new-format handle with id 0 is not null, since its flag byte holds
// 0x80.
int CMConfigHandle::isNull() const {
  static const unsigned char kNull[8] = {};
  return std::memcmp(body_, kNull, sizeof body_) == 0 ? 1 : 0;
}

void CMConfigHandle::set(const char* raw) {
  if (raw == nullptr) {
    std::memset(body_, 0, sizeof body_);
  } else {
    // Eight bytes must be readable at raw; a zero byte does not end the copy.
    std::memcpy(body_, raw, sizeof body_);
  }
}

// Compares bytes, not meaning. An old-format inherited handle that is exported and imported again
// comes back in the new format and is unequal to its source.
int CMConfigHandle::operator==(const CMConfigHandle& other) const {
  return std::memcmp(body_, other.body_, sizeof body_) == 0 ? 1 : 0;
}

int CMConfigHandle::operator==(const char* raw) const { return *this == CMConfigHandle(raw); }

bool CMConfigHandle::isEqual(const RWCollectable* other) const {
  // The class id is checked before the cast, which is valid only for a handle.
  return other != nullptr && other->isA() == CMConfigHandleID && *this == *static_cast<const CMConfigHandle*>(other);
}

int CMConfigHandle::compareTo(const RWCollectable* other) const {
  if (other == nullptr || other->isA() != CMConfigHandleID) return 1;
  // With the most significant byte first, byte order is also the unsigned order of bytes 0-3; type
  // and flags matter only when all the number bytes agree.
  return std::memcmp(body_, static_cast<const CMConfigHandle*>(other)->body_, sizeof body_);
}

// Covers all eight bytes, so equal handles hash alike: 0x4D2 ^ 0x580 gives 0x152.
unsigned CMConfigHandle::hash() const { return number(0, 4) ^ number(4, 4); }

char* CMConfigHandle::getExternChar(char* buffer, int length) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMConfigHandle::getExternChar", ZDW_TRACE_MINOR);
  if (buffer == nullptr || length <= 0) return buffer;
  if (length < ExtHandleSize) {
    buffer[0] = '\0';
    return buffer;
  }
  // Each call writes two digits and a terminator that the next call overwrites. The last
  // terminator lands at buffer[16], which is why 17 bytes are required.
  for (int i = 0; i < 8; ++i) std::snprintf(buffer + 2 * i, 3, "%02X", body_[i]);
  return buffer;
}

int CMConfigHandle::char_to_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

void CMConfigHandle::setFromExternChar(const char* text) {
  ZGT_TRACE_FUNCTION(kUnit, "CMConfigHandle::setFromExternChar", ZDW_TRACE_MINOR);
  // Positions the text does not fill stay '\0', which char_to_hex reads as 0. Only the first 16
  // characters are looked at, so a longer text is cut without error.
  char digits[16] = {};
  if (text != nullptr) std::memcpy(digits, text, strnlen(text, sizeof digits));
  for (int i = 0; i < 8; ++i) {
    body_[i] = static_cast<unsigned char>(16 * char_to_hex(digits[2 * i]) + char_to_hex(digits[2 * i + 1]));
  }
}

void CMConfigHandle::exportChr(char* buffer, int size) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMConfigHandle::exportChr", ZDW_TRACE_MINOR);
  // Works on a copy, so the conversion below never changes this handle.
  CMConfigHandle handle(*this);
  bool converted = false;
  if (!isNewFormat() && isModelInherited() && getType() != 3 && getType() != 4) {
    // An old-format handle cannot be prototype-inherited with another type:
    // it goes out read as a new-format one.
    handle.body_[7] |= kNewFormat;
    // From here the type byte is read whole: 0x2C, type 5 before, goes out as 44. The inherited
    // flag is now looked for in body_[7], so with that byte 0 before, the form is 1.
    converted = true;
  }
  // Form numbers differ from the kinds of getTypeOfModelInherited: a resource with a system is
  // kind 2 but form 4, and importChr depends on the form.
  int form = 1;
  if (handle.isModelInherited() && handle.getType() == 3) form = 2;
  if (handle.isModelInherited() && handle.getType() == 4) form = handle.parentFlag() ? 4 : 3;

  // The longest text, form 4 with three 16-bit numbers, takes 32 characters, so used stays below
  // the size and the subtraction in add cannot wrap.
  char text[96];
  int used = std::snprintf(text, sizeof text, "<%u;%u;%u;%u;%u;%u;", 1U, static_cast<unsigned>(form),
                           static_cast<unsigned>(handle.getType()), static_cast<unsigned>(handle.isModelInherited()),
                           static_cast<unsigned>(handle.groupFlag()), static_cast<unsigned>(handle.parentFlag()));
  auto add = [&](uint32_t value) {
    used += std::snprintf(text + used, sizeof text - static_cast<size_t>(used), "%u;", static_cast<unsigned>(value));
  };
  // The ids go out from the outside in: system, group, resource. System 7, group 9 and resource 11
  // end as "7;9;11;" although the body stores them in reverse.
  switch (form) {
    case 2:
      add(handle.number(4, 2));
      add(handle.number(2, 2));
      break;
    case 3:
      add(handle.number(0, 4));
      add(handle.number(4, 2));
      break;
    case 4:
      add(handle.number(4, 2));
      add(handle.number(2, 2));
      add(handle.number(0, 2));
      break;
    default:
      add(handle.number(0, 4));
      break;
  }
  std::snprintf(text + used, sizeof text - static_cast<size_t>(used), ">");
  if (converted && (ZGT_TRACE_FLAGS() & RAS1_STATE)) {
    ZGT_TRACE_LINE("Found an invalid handle to export - converted to %s", text);
  }
  // Comes after the trace line, so a conversion is traced even when there is no buffer to fill.
  if (buffer == nullptr || size <= 0) return;
  size_t count = std::strlen(text);
  // A short buffer gets a cut text, which lacks its '>' and is then refused by importChr.
  if (count > static_cast<size_t>(size - 1)) count = static_cast<size_t>(size - 1);
  std::memcpy(buffer, text, count);
  buffer[count] = '\0';
}

int CMConfigHandle::importChr(const char* text) {
  ZGT_TRACE_FUNCTION(kUnit, "CMConfigHandle::importChr", ZDW_TRACE_MINOR);
  // Clears first, so a text refused before the type is stored leaves the null handle. One refused
  // at the form check below returns 0 with type and flags already set, so callers must go by the
  // result.
  std::memset(body_, 0, sizeof body_);
  if (!isExportedFormat(text)) return ZGT_TRACE_RESULT(0);
  const char* end = std::strchr(text, '>');
  if (end == nullptr) return ZGT_TRACE_RESULT(0);

  uint32_t numbers[kMaxExportedNumbers] = {};
  int count = 0;
  for (const char* piece = text + 1; piece < end && count < kMaxExportedNumbers;) {
    const char* stop = static_cast<const char*>(std::memchr(piece, ';', static_cast<size_t>(end - piece)));
    if (stop == nullptr) stop = end;
    // Empty pieces are not counted, so ";;" reads like ";" and the last number needs no semicolon
    // before the '>'.
    if (stop != piece) numbers[count++] = readUnsigned(piece, stop);
    piece = stop + 1;
  }
  // Six leading numbers and one to three ids make seven to nine. The first number may be 0 or 1.
  if (count < 7 || count > 9 || numbers[0] > 1) return ZGT_TRACE_RESULT(0);

  uint32_t type = numbers[2];
  // Any type above 0 is stored in the new format, whatever the source was: type 4 with inherited
  // and parent set gives 04 D0. The exported text has no place for the temporary flag, so it is
  // not restored.
  if (type > 0) {
    body_[6] = static_cast<unsigned char>(type & 0xFF);
    body_[7] = kNewFormat | ((numbers[3] & 1) ? kNewInherited : 0) | ((numbers[4] & 1) ? kNewGroup : 0) |
               ((numbers[5] & 1) ? kNewParent : 0);
  } else {
    body_[6] = static_cast<unsigned char>(((numbers[3] & 1) ? kOldInherited : 0) | ((numbers[4] & 1) ? kOldGroup : 0) |
                                          ((numbers[5] & 1) ? kOldParent : 0));
  }
  const uint32_t form = numbers[1];
  // The form fixes how many ids must follow, and the fields written here mirror those exportChr
  // reads. The two must change together.
  if (form == 1 && count == 7) {
    setNumber(0, 4, numbers[6]);
  } else if (form == 2 && count == 8) {
    setNumber(4, 2, numbers[6]);
    setNumber(2, 2, numbers[7]);
  } else if (form == 3 && count == 8) {
    setNumber(0, 4, numbers[6]);
    setNumber(4, 2, numbers[7]);
  } else if (form == 4 && count == 9) {
    setNumber(4, 2, numbers[6]);
    setNumber(2, 2, numbers[7]);
    setNumber(0, 2, numbers[8]);
  } else {
    return ZGT_TRACE_RESULT(0);
  }
  return ZGT_TRACE_RESULT(1);
}

void CMConfigHandle::dump(const char* label) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMConfigHandle::dump", ZDW_TRACE_MINOR);
  if (isNull()) return;
  char hex[ExtHandleSize];
  getExternChar(hex, sizeof hex);
  if (label == nullptr) {
    ZGT_TRACE_LINE("-----Dump of Handle=%s------", hex);
  } else {
    ZGT_TRACE_LINE("-----%s=%s------", label, hex);
  }
  ZGT_TRACE_LINE("  Format  = %s", isNewFormat() ? "New" : "Old");
  ZGT_TRACE_LINE("  Id      = %d(0x%x)", static_cast<int>(*this), static_cast<unsigned>(number(0, 4)));
  ZGT_TRACE_LINE("  Type    = %d(0x%x)", getType(), static_cast<unsigned>(getType()));
  ZGT_TRACE_LINE("  Temp    = %s", isTemporary() ? "True" : "False");
  ZGT_TRACE_LINE("  ModelInh= %s", isModelInherited() ? "True" : "False");
  // The system line and the resource line share this buffer, so each must be traced before
  // getExternChar fills it again.
  char other[ExtHandleSize];
  ZGT_TRACE_LINE("  MgSys   = %s", getManagedSystemHandle().getExternChar(other, sizeof other));
  CMConfigHandle resource = getResourceRefId();
  if (!resource.isNull()) ZGT_TRACE_LINE("  ResRefID= %s", resource.getExternChar(other, sizeof other));
  ZGT_TRACE_LINE("  TypeModelInh= %s", kindText(getTypeOfModelInherited()));
  ZGT_TRACE_LINE("-------------------------------------------");
}

}  // namespace zgt
