// The authorization attribute: the authorities held on one middleware object, as
// principals and groups each with a mask of authorities (connect 0x1 ... ctrlx 0x400000).
// Its text form - the value of attribute 2813 of application 1 - joins the elements'
// texts "name,U|G,mask" with ";". CMVXAuthorizationAttribute keeps its elements sorted
// by name, then principal before group, and owns them.
#pragma once

#include <cstdint>
#include <string>

#include "rw/cstring.h"
#include "rw/sortvec.h"
#include "zgt/framework/attribute.h"
#include "zgt/framework/attribute_key.h"
#include "zgt/framework/collectable.h"
#include "zgt/framework/memory_manager.h"

namespace zgt {

inline constexpr RWClassID CMVXAuthorizationAttributeElementID = 0x6FFF;

// The platform kind of a queue manager: kinds 1 and 10 compare names ignoring case.
typedef int32_t _CMPlatformType;

// One row of the authority table: the bit, the authority programs' word, and the object
// types (numbers of application 1) on which the update request sets it, ended by -1.
struct AuthorityTableRow {
  uint32_t authority;
  const char* keyword;
  int types[25];
};
inline constexpr int kAuthorityTableRows = 18;
extern const AuthorityTableRow AuthorityTable[kAuthorityTableRows];

// The authorities valid per object type.
enum : uint32_t {
  QueueManagerAuthorities = 0x000F0731,
  QueueAuthorities = 0x001F03FE,
  ChannelAuthorities = 0x006F0000,
  ProcessAuthorities = 0x000F0030,
  NamelistAuthorities = 0x000F0010,
  ClntConnAuthorities = 0x000F0000,
  AuthInfoAuthorities = 0x000F0010,
  ListenerServiceAuthorities = 0x002F0000,
  NoneMask = 0,
};
uint32_t validAuthoritiesFor(const CMResourceType& type);
// The mask of an element text as the element reads it and writes it back:
// digits and nothing else, of any length ("000000000000012" is 12), at most
// 2147483647 (the element holds a larger one at 2147483647, every
// authority). False for anything else ("12abc", "", " 5", "+5", "-1",
// 2147483648 and beyond), mask unchanged. An update refuses
// an authority text whose masks do not read so.
bool ReadAuthorityMask(const std::string& text, uint32_t& mask);

class CMVXAuthorizationAttributeElement : public CMCollectable {
 public:
  enum _AuthIdType { Principal = 0, Group = 1 };

  CMVXAuthorizationAttributeElement() = default;
  CMVXAuthorizationAttributeElement(const char* name, _AuthIdType kind, uint32_t mask, const CMResourceType& type,
                                    _CMPlatformType platform, const char* objectName = nullptr);
  CMVXAuthorizationAttributeElement(const char* text, _CMPlatformType platform, const char* objectName = nullptr);
  CMVXAuthorizationAttributeElement(const CMVXAuthorizationAttributeElement& other);
  CMVXAuthorizationAttributeElement& operator=(const CMVXAuthorizationAttributeElement& other);
  ~CMVXAuthorizationAttributeElement() override = default;

  // Parses an element text "name,U|G,mask"; the mask is read as atoi reads
  // it, and fields after it are ignored.
  CMVXAuthorizationAttributeElement& operator=(const char* text);

  // Sets the mask, limited to what the type allows ("vxm" and "VXM" get all of it).
  void modifyAuthString(const CMResourceType& type, uint32_t mask);
  void addAuthString(const CMResourceType& type, uint32_t bits);
  int isAuthorizedFor(uint32_t bits) const { return (mask_ & bits) != 0 ? 1 : 0; }

  RWCString getId() const { return name_; }
  _AuthIdType getType() const { return kind_; }
  uint32_t getAuthorities() const { return mask_; }
  void setId(const char* name);
  void asString(RWCString& text) const;
  void modifyUserId() {}

  RWClassID isA() const override { return CMVXAuthorizationAttributeElementID; }
  static RWClassID classIsA() { return CMVXAuthorizationAttributeElementID; }
  RWCollectable* copy() const override { return new CMVXAuthorizationAttributeElement(*this); }
  // By name, then principal before group; -1 for an object of another class.
  int compareTo(const RWCollectable* other) const override;
  // Same name and kind; the masks do not take part.
  bool isEqual(const RWCollectable* other) const override;
  // Same name, kind and mask.
  int operator==(const CMVXAuthorizationAttributeElement& other) const;

 private:
  int compareNames(const RWCString& other) const;

  RWCString name_;
  _AuthIdType kind_ = Principal;
  uint32_t mask_ = 0;
  _CMPlatformType platform_ = 0;
  RWCString objectName_;
};

class CMVXAuthorizationAttribute : public RWSortedVector, public CMMemoryManager {
 public:
  static const char* const OuterAuthDelimString;  // ";"
  static const char* const InnerAuthDelimString;  // ","
  static const char* const UserString;            // "U"
  static const char* const GroupString;           // "G"

  CMVXAuthorizationAttribute(const CMResourceType& type, _CMPlatformType platform, const char* objectName = nullptr);
  CMVXAuthorizationAttribute(const CMAttribute& attribute, const CMResourceType& type, _CMPlatformType platform,
                             const char* objectName = nullptr);
  CMVXAuthorizationAttribute(const RWCString& text, const CMResourceType& type, _CMPlatformType platform,
                             const char* objectName = nullptr);
  CMVXAuthorizationAttribute(const CMVXAuthorizationAttribute& other);
  CMVXAuthorizationAttribute& operator=(const CMVXAuthorizationAttribute& other);
  ~CMVXAuthorizationAttribute() override;

  // Takes value 0 of attribute 2813 of application 1 as text; other keys change nothing.
  CMVXAuthorizationAttribute& operator=(const CMAttribute& attribute);
  // Parses an attribute text, replacing every element.
  CMVXAuthorizationAttribute& operator=(const RWCString& text);

  void asString(RWCString& text) const;
  // Equal when the elements that hold authorities are pairwise equal, in order.
  int operator==(const CMVXAuthorizationAttribute& other) const;
  // For case-blind platforms: takes the names' case from the reference's elements.
  void resolveIDs(const CMVXAuthorizationAttribute& reference);
  // Rewrites a text of the attribute form in sorted order; mode 3 drops unresolved
  // accounts. Returns 1.
  static int sortAuthorizationAttributes(RWCString& text, int mode);

  CMVXAuthorizationAttributeElement* element(size_t i) const {
    return static_cast<CMVXAuthorizationAttributeElement*>(at(i));
  }
  const CMResourceType& getResourceType() const { return type_; }
  _CMPlatformType getPlatform() const { return platform_; }

 private:
  void copyElementsOf(const CMVXAuthorizationAttribute& other);

  CMResourceType type_;
  _CMPlatformType platform_;
  RWCString objectName_;
};

}  // namespace zgt
