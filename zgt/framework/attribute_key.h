// Packed numbers of the configuration data model: an attribute key (key within
// an application type), a resource type (type within an application) and an
// object type. Packed value = outer number x 4096 + inner number; nothing
// checks the ranges, and the parts are read back with truncating division.
// Note the argument orders: CMAttributeKey(keyInAppl, applType),
// CMResourceType(applId, type).
#pragma once

#include <cstdint>

#include "zgt/framework/memory_manager.h"

namespace zgt {

constexpr int32_t kPackedKeyFactor = 4096;

class CMAttributeKey : public CMMemoryManager {
 public:
  CMAttributeKey() = default;
  CMAttributeKey(short keyInAppl, short applType) : key_(applType * kPackedKeyFactor + keyInAppl) {}
  CMAttributeKey(long packed) : key_(static_cast<int32_t>(packed)) {}  // NOLINT: converts like the packed number
  CMAttributeKey(const CMAttributeKey& other) : CMMemoryManager(other), key_(other.key_) {}
  CMAttributeKey& operator=(const CMAttributeKey& other) {
    key_ = other.key_;
    return *this;
  }
  ~CMAttributeKey() override = default;

  operator long() const { return key_; }  // NOLINT: the packed key
  long getFullAttrKey() const { return key_; }
  short getApplAttrKey() const { return static_cast<short>(key_ % kPackedKeyFactor); }
  short getAttrApplType() const { return static_cast<short>(key_ / kPackedKeyFactor); }
  int operator==(const CMAttributeKey& other) const { return key_ == other.key_ ? 1 : 0; }

 private:
  int32_t key_ = 0;
};

class CMResourceType {
 public:
  CMResourceType(short applId, short type) : type_(applId * kPackedKeyFactor + type) {}
  CMResourceType(int packed) : type_(packed) {}  // NOLINT: converts like the packed number
  CMResourceType(const CMResourceType&) = default;
  CMResourceType& operator=(const CMResourceType&) = default;

  operator long() const { return type_; }  // NOLINT: the packed type
  long getType() const { return type_; }
  short getApplId() const { return static_cast<short>(type_ / kPackedKeyFactor); }
  short getResourceType() const { return static_cast<short>(type_ % kPackedKeyFactor); }

 private:
  int32_t type_;
};

class CMObjectType {
 public:
  CMObjectType() = default;
  CMObjectType(int type) : type_(type) {}  // NOLINT: converts like the number
  operator int() const { return type_; }   // NOLINT: the number

 private:
  int32_t type_ = 0;
};

}  // namespace zgt
