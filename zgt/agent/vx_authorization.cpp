/*
 * Converts between the text form of an object's authorities and a sorted, owned list of elements,
 * and compares, merges and limits their masks. Parsing splits first at ";" and then at ",", and
 * asString joins the parts again in sorted order. The platform kind decides whether names compare
 * with or without case, so it has to be set before elements are inserted. Masks are limited to the
 * resource type where an element is built from a name and mask or changed through
 * modifyAuthString; masks parsed from text are kept as read.
 */
#include "zgt/agent/vx_authorization.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "zgt/framework/utilities.h"

namespace zgt {
namespace {

RAS1_EPB tracePoint = RAS1_POINT("ZGTCVXAA", "CMVXAuthorizationAttribute");

#define AUTH_TRACE(...) RAS1_Printf(&tracePoint, __LINE__, __VA_ARGS__)

constexpr short kMiddlewareApplication = 1;
constexpr short kAuthorizationKey = 2813;

// The fields of a text split at one delimiter: runs of it count as one, and empty
// fields are skipped.
std::vector<std::string> fieldsOf(const char* text, char delimiter) {
  // A null or empty text gives an empty vector, so callers check the size before they index.
  std::vector<std::string> fields;
  std::string current;
  for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
    if (*p != delimiter) {
      current += *p;
    } else if (!current.empty()) {
      fields.push_back(current);
      current.clear();
    }
  }
  // The last field has no delimiter after it: "a;;b" stores "a" in the loop and "b" here.
  if (!current.empty()) fields.push_back(current);
  return fields;
}

bool ignoresCase(_CMPlatformType platform) { return platform == 1 || platform == 10; }

}  // namespace

#define ZGT_QUEUES 1, 5, 6, 7, 8
#define ZGT_CHANNELS 9, 10, 11, 12, 13, 15, 16
// The entries of a type list after its -1 are zero-filled, and 0 is itself a type here, the one
// validAuthoritiesFor maps to QueueManagerAuthorities. A reader must therefore stop at -1. The
// longest lists use 21 of the 25 entries, the -1 included. The limits in validAuthoritiesFor are
// kept separately, so a new type or bit has to be added in both places.
const AuthorityTableRow AuthorityTable[kAuthorityTableRows] = {
    {0x00000001, "connect", {0, -1}},
    {0x00000002, "browse", {ZGT_QUEUES, -1}},
    {0x00000004, "get", {ZGT_QUEUES, -1}},
    {0x00000008, "put", {ZGT_QUEUES, -1}},
    {0x00000010, "inq", {ZGT_QUEUES, 0, 3, 4, 20, -1}},
    {0x00000020, "set", {ZGT_QUEUES, 0, 3, -1}},
    {0x00000040, "passid", {ZGT_QUEUES, -1}},
    {0x00000080, "passall", {ZGT_QUEUES, -1}},
    {0x00000100, "setid", {ZGT_QUEUES, 0, -1}},
    {0x00000200, "setall", {ZGT_QUEUES, 0, -1}},
    {0x00000400, "altusr", {0, -1}},
    {0x00010000, "crt", {ZGT_QUEUES, 0, 3, 4, 20, 2, ZGT_CHANNELS, 19, 22, 23, -1}},
    {0x00020000, "dlt", {ZGT_QUEUES, 0, 3, 4, 20, 2, ZGT_CHANNELS, 19, 22, 23, -1}},
    {0x00040000, "dsp", {ZGT_QUEUES, 0, 3, 4, 20, 2, ZGT_CHANNELS, 19, 22, 23, -1}},
    {0x00080000, "chg", {ZGT_QUEUES, 0, 3, 4, 20, 2, ZGT_CHANNELS, 19, 22, 23, -1}},
    {0x00100000, "clr", {ZGT_QUEUES, -1}},
    {0x00200000, "ctrl", {22, ZGT_CHANNELS, 23, -1}},
    {0x00400000, "ctrlx", {2, ZGT_CHANNELS, -1}},
};
#undef ZGT_QUEUES
#undef ZGT_CHANNELS

bool ReadAuthorityMask(const std::string& text, uint32_t& mask) {
  int number = 0;
  // Checking for digits first rules out signs and spaces whatever CMReadInteger accepts. The
  // number is then never negative, and the cast below keeps its value.
  if (text.find_first_not_of("0123456789") != std::string::npos || !CMReadInteger(text.data(), text.size(), number))
    return false;
  mask = static_cast<uint32_t>(number);
  return true;
}

// NoneMask, for another application or an unlisted type such as 14, makes modifyAuthString clear
// every bit.
uint32_t validAuthoritiesFor(const CMResourceType& type) {
  if (type.getApplId() != kMiddlewareApplication) return NoneMask;
  switch (type.getResourceType()) {
    case 0: return QueueManagerAuthorities;
    case 1: case 5: case 6: case 7: case 8: return QueueAuthorities;
    case 2: case 9: case 10: case 11: case 12: case 13: case 15: case 16: return ChannelAuthorities;
    case 3: return ProcessAuthorities;
    case 4: return NamelistAuthorities;
    case 19: return ClntConnAuthorities;
    case 20: return AuthInfoAuthorities;
    case 22: case 23: return ListenerServiceAuthorities;
    default: return NoneMask;
  }
}

// ---- Element ---------------------------------------------------------------------------------
CMVXAuthorizationAttributeElement::CMVXAuthorizationAttributeElement(const char* name, _AuthIdType kind,
                                                                     uint32_t mask, const CMResourceType& type,
                                                                     _CMPlatformType platform, const char* objectName)
    : kind_(kind), platform_(platform), objectName_(objectName != nullptr ? objectName : "") {
  std::string id = name != nullptr ? name : "";
  // Keeps the part before the first "(": "bob(x)" becomes "bob". Without a parenthesis find gives
  // npos and substr keeps the whole name.
  name_ = id.substr(0, id.find('(')).c_str();
  modifyUserId();
  // Has to follow the name, because the mask rule looks at name_.
  modifyAuthString(type, mask);
}

CMVXAuthorizationAttributeElement::CMVXAuthorizationAttributeElement(const char* text, _CMPlatformType platform,
                                                                     const char* objectName)
    : platform_(platform), objectName_(objectName != nullptr ? objectName : "") {
  *this = text;
}

CMVXAuthorizationAttributeElement::CMVXAuthorizationAttributeElement(const CMVXAuthorizationAttributeElement& other)
    : CMCollectable(other),
      name_(other.name_),
      kind_(other.kind_),
      mask_(other.mask_),
      platform_(other.platform_),
      objectName_(other.objectName_) {}

CMVXAuthorizationAttributeElement& CMVXAuthorizationAttributeElement::operator=(
    const CMVXAuthorizationAttributeElement& other) {
  name_ = other.name_;
  kind_ = other.kind_;
  mask_ = other.mask_;
  platform_ = other.platform_;
  objectName_ = other.objectName_;
  return *this;
}

// The text "bob(x),U,20" gives the name "bob", Principal and the mask 0x14, which is get and inq.
// Since empty fields are skipped, a missing name moves the later fields forward: ",U,20" has the
// name "U". Platform and object name stay as they were.
CMVXAuthorizationAttributeElement& CMVXAuthorizationAttributeElement::operator=(const char* text) {
  std::vector<std::string> fields = fieldsOf(text, ',');
  std::string name = fields.empty() ? "" : fields[0];
  name_ = name.substr(0, name.find('(')).c_str();
  modifyUserId();
  // Any other kind text, or none, leaves kind_ unchanged, which is Principal in a newly built
  // element.
  if (fields.size() > 1 && fields[1] == CMVXAuthorizationAttribute::UserString) kind_ = Principal;
  else if (fields.size() > 1 && fields[1] == CMVXAuthorizationAttribute::GroupString) kind_ = Group;
  // The mask as atoi reads it (held at the end of the 32-bit range), taken as
  // it is, not limited to a type; further fields are ignored.
  mask_ = fields.size() > 2 ? static_cast<uint32_t>(CMAtoi(fields[2].c_str())) : 0;
  return *this;
}

// Replaces the mask rather than adding to it. For a queue, 0x404 becomes 0x4, because altusr
// (0x400) is outside QueueAuthorities. For the administrators' names the mask passed in is
// ignored.
void CMVXAuthorizationAttributeElement::modifyAuthString(const CMResourceType& type, uint32_t mask) {
  const uint32_t valid = validAuthoritiesFor(type);
  // The middleware's administrators' group always holds everything the type allows.
  if (name_ == RWCString("vxm") || name_ == RWCString("VXM")) mask_ = valid;
  else mask_ = mask & valid;
}

// The bits already held pass through the limit again, so any that this type does not allow are
// dropped too.
void CMVXAuthorizationAttributeElement::addAuthString(const CMResourceType& type, uint32_t bits) {
  modifyAuthString(type, mask_ | bits);
}

// Leaves the mask alone, even when the new name is an administrators' one. Unlike the parsing
// paths, it does not cut the name at "(".
void CMVXAuthorizationAttributeElement::setId(const char* name) {
  name_ = name != nullptr ? name : "";
  modifyUserId();
}

void CMVXAuthorizationAttributeElement::asString(RWCString& text) const {
  char mask[16];
  // The mask is written in decimal, as the parser reads it: 0x14 becomes "20". A 32-bit value
  // needs at most 10 digits, so the buffer is large enough.
  std::snprintf(mask, sizeof mask, "%u", mask_);
  text = name_;
  text += CMVXAuthorizationAttribute::InnerAuthDelimString;
  text += kind_ == Group ? CMVXAuthorizationAttribute::GroupString : CMVXAuthorizationAttribute::UserString;
  text += CMVXAuthorizationAttribute::InnerAuthDelimString;
  text += mask;
}

int CMVXAuthorizationAttributeElement::compareNames(const RWCString& other) const {
  return name_.compareTo(other, ignoresCase(platform_) ? RWCString::ignoreCase : RWCString::exact);
}

// This is the order the sorted vector keeps. The class id is checked before the cast, and the case
// rule is that of this element's platform, not the other's. The mask is left out, so changing it
// does not disturb the order.
int CMVXAuthorizationAttributeElement::compareTo(const RWCollectable* other) const {
  if (other == nullptr || other->isA() != CMVXAuthorizationAttributeElementID) return -1;
  const auto* e = static_cast<const CMVXAuthorizationAttributeElement*>(other);
  int order = compareNames(e->name_);
  if (order != 0) return order < 0 ? -1 : 1;
  return kind_ == e->kind_ ? 0 : kind_ < e->kind_ ? -1 : 1;
}

bool CMVXAuthorizationAttributeElement::isEqual(const RWCollectable* other) const {
  return other != nullptr && other->isA() == CMVXAuthorizationAttributeElementID && compareTo(other) == 0;
}

int CMVXAuthorizationAttributeElement::operator==(const CMVXAuthorizationAttributeElement& other) const {
  return compareTo(&other) == 0 && mask_ == other.mask_ ? 1 : 0;
}

// ---- Attribute -------------------------------------------------------------------------------
const char* const CMVXAuthorizationAttribute::OuterAuthDelimString = ";";
const char* const CMVXAuthorizationAttribute::InnerAuthDelimString = ",";
const char* const CMVXAuthorizationAttribute::UserString = "U";
const char* const CMVXAuthorizationAttribute::GroupString = "G";

CMVXAuthorizationAttribute::CMVXAuthorizationAttribute(const CMResourceType& type, _CMPlatformType platform,
                                                       const char* objectName)
    : type_(type), platform_(platform), objectName_(objectName != nullptr ? objectName : "") {}

// The delegated constructor sets type and platform before the assignment parses and inserts. An
// attribute with another key leaves the new object empty.
CMVXAuthorizationAttribute::CMVXAuthorizationAttribute(const CMAttribute& attribute, const CMResourceType& type,
                                                       _CMPlatformType platform, const char* objectName)
    : CMVXAuthorizationAttribute(type, platform, objectName) {
  *this = attribute;
}

CMVXAuthorizationAttribute::CMVXAuthorizationAttribute(const RWCString& text, const CMResourceType& type,
                                                       _CMPlatformType platform, const char* objectName)
    : CMVXAuthorizationAttribute(type, platform, objectName) {
  *this = text;
}

// The vector base starts empty and the elements are cloned. Sharing pointers would make both
// destructors destroy the same elements.
CMVXAuthorizationAttribute::CMVXAuthorizationAttribute(const CMVXAuthorizationAttribute& other)
    : RWSortedVector(), CMMemoryManager(other), type_(other.type_), platform_(other.platform_),
      objectName_(other.objectName_) {
  copyElementsOf(other);
}

CMVXAuthorizationAttribute& CMVXAuthorizationAttribute::operator=(const CMVXAuthorizationAttribute& other) {
  // Without this check, self-assignment would destroy the elements before they could be copied.
  if (this == &other) return *this;
  clearAndDestroy();
  type_ = other.type_;
  platform_ = other.platform_;
  objectName_ = other.objectName_;
  copyElementsOf(other);
  return *this;
}

CMVXAuthorizationAttribute::~CMVXAuthorizationAttribute() { clearAndDestroy(); }

void CMVXAuthorizationAttribute::copyElementsOf(const CMVXAuthorizationAttribute& other) {
  for (size_t i = 0; i < other.entries(); ++i) insert(new CMVXAuthorizationAttributeElement(*other.element(i)));
}

// The key is checked before anything is cleared, so an attribute that does not match keeps the
// present elements.
CMVXAuthorizationAttribute& CMVXAuthorizationAttribute::operator=(const CMAttribute& attribute) {
  if (attribute.getApplAttrKey() != kAuthorizationKey || attribute.getAttrApplType() != kMiddlewareApplication)
    return *this;
  RWCString text;
  attribute.getValue(text, 0);
  return *this = text;
}

// The vector owns the new elements, and the next clearAndDestroy frees them. Insertion sorts them,
// so asString can return another order than the text had: "b,U,4;a,U,2" comes back as
// "a,U,2;b,U,4".
CMVXAuthorizationAttribute& CMVXAuthorizationAttribute::operator=(const RWCString& text) {
  clearAndDestroy();
  for (const std::string& field : fieldsOf(text.data(), *OuterAuthDelimString))
    insert(new CMVXAuthorizationAttributeElement(field.c_str(), platform_, objectName_.data()));
  return *this;
}

void CMVXAuthorizationAttribute::asString(RWCString& text) const {
  text = "";
  for (size_t i = 0; i < entries(); ++i) {
    RWCString one;
    element(i)->asString(one);
    if (i > 0) text += OuterAuthDelimString;
    text += one;
  }
}

// Walks both sorted lists side by side and skips elements with an empty mask, so "a,U,0;b,U,4"
// equals "b,U,4". Leftover elements with authorities on either side make the result 0.
int CMVXAuthorizationAttribute::operator==(const CMVXAuthorizationAttribute& other) const {
  size_t i = 0, j = 0;
  for (;;) {
    while (i < entries() && element(i)->getAuthorities() == 0) ++i;
    while (j < other.entries() && other.element(j)->getAuthorities() == 0) ++j;
    if (i == entries() || j == other.entries()) return i == entries() && j == other.entries() ? 1 : 0;
    if (!(*element(i) == *other.element(j))) return 0;
    ++i, ++j;
  }
}

// On platform 1, "BOB" takes the spelling "Bob" from the reference. Only names are matched, not
// kinds, and a name without a match stays as it is.
void CMVXAuthorizationAttribute::resolveIDs(const CMVXAuthorizationAttribute& reference) {
  if (!ignoresCase(platform_)) return;
  size_t from = 0;
  for (size_t i = 0; i < entries(); ++i) {
    RWCString id = element(i)->getId();
    for (size_t k = from; k < reference.entries(); ++k) {
      RWCString candidate = reference.element(k)->getId();
      if (id.compareTo(candidate, RWCString::ignoreCase) != 0) continue;
      if (RAS1_Sync(&tracePoint) & RAS1_DETAIL)
        AUTH_TRACE("Changing id string from %s to %s", id.data(), candidate.data());
      // Only the case changes, and these platforms compare names without case, so the sorted order
      // still holds.
      element(i)->setId(candidate.data());
      // Both lists are in name order, so the next search can start after this match, and a
      // reference element is used at most once. When nothing matches, the start stays where it
      // was.
      from = k + 1;
      break;
    }
  }
}

int CMVXAuthorizationAttribute::sortAuthorizationAttributes(RWCString& text, int mode) {
  std::vector<std::string> triples;
  for (const std::string& field : fieldsOf(text.data(), *OuterAuthDelimString)) {
    std::vector<std::string> parts = fieldsOf(field.c_str(), *InnerAuthDelimString);
    // One field may hold several triples: "a,U,1,b,G,2" gives two. An incomplete group at the end,
    // such as "a,U", is dropped.
    for (size_t i = 0; i + 3 <= parts.size(); i += 3) {
      if (mode == 3 && RWCString(parts[i].c_str()).compareTo("FAIL : unresolved account", RWCString::ignoreCase) == 0)
        continue;
      triples.push_back(parts[i] + "," + parts[i + 1] + "," + parts[i + 2]);
    }
  }
  // Sorts the triples as plain text, which differs from compareTo: "bob,G,4" comes before
  // "bob,U,4", and upper case comes before lower case on every platform.
  std::sort(triples.begin(), triples.end());
  std::string joined;
  for (size_t i = 0; i < triples.size(); ++i) joined += (i > 0 ? ";" : "") + triples[i];
  text = joined.c_str();
  if (RAS1_Sync(&tracePoint) & 0x4)
    RAS1_Dump(&tracePoint, __LINE__, text.data(), static_cast<int>(text.length()), "Sorted Authorization Attribute");
  return 1;
}

}  // namespace zgt
