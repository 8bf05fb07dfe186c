// CMConfigHandle: the 8-byte identity of an object of the configuration
// manager's data (managed system, resource group, resource, or a group or
// resource inherited from a prototype). Numbers in the body stand most
// significant byte first. Bytes 6 and 7 are the type byte and the flag byte:
// in the new format (flag 0x80) a whole type byte and the flags 0x40
// prototype-inherited, 0x20 group, 0x10 parent, 0x08 temporary; in the old
// format (flag byte 0) a 5-bit type in bits 7-3 and the flags 0x04, 0x02, 0x01
// of the type byte. Text forms: 16 hexadecimal digits, and the exported form
// "<1;form;type;inherited;group;parent;ids...;>".
#pragma once

#include <cstdint>

#include "zgt/framework/attribute_key.h"
#include "zgt/framework/collectable.h"

namespace zgt {

class CMConfigHandle : public CMCollectable {
 public:
  // The hexadecimal form with its terminator.
  static constexpr int ExtHandleSize = 17;

  // Kinds of prototype inheritance (getTypeOfModelInherited).
  enum { NotModelInherited = 0, InheritedGroup = 1, InheritedResourceOfPIRG = 2, InheritedResourceOfGroup = 3 };

  CMConfigHandle() = default;
  // Type above 0: new format; otherwise old format with the type's low 5 bits.
  CMConfigHandle(CMObjectType type, unsigned long id);
  // The 8 raw bytes at raw (not text); null gives the null handle.
  explicit CMConfigHandle(const char* raw);
  // A prototype-inherited resource group from its managed system and group.
  CMConfigHandle(const CMConfigHandle& system, const CMConfigHandle& group);
  // A prototype-inherited resource; with a null system the group is a normal one.
  CMConfigHandle(const CMConfigHandle& system, const CMConfigHandle& group, const CMConfigHandle& resource);
  CMConfigHandle(const CMConfigHandle& other);
  CMConfigHandle& operator=(const CMConfigHandle& other);
  ~CMConfigHandle() override = default;

  static CMConfigHandle createPermanentHandle(const CMObjectType& type, unsigned long id);
  // New format with the temporary flag, whatever the type.
  static CMConfigHandle createTemporaryHandle(const CMObjectType& type, unsigned long id);
  static CMConfigHandle createPrototypeInheritedGroupHandle(const CMConfigHandle& system, const CMConfigHandle& group);
  static CMConfigHandle createPrototypeInheritedResourceHandle(const CMConfigHandle& system,
                                                               const CMConfigHandle& group,
                                                               const CMConfigHandle& resource);

  int isNewFormat() const { return (body_[7] & 0x80) != 0 ? 1 : 0; }
  int getType() const;
  operator int() const;  // NOLINT: bytes 0-3, the id of a plain handle
  int isModelInherited() const;
  int isTemporary() const;
  int getTypeOfModelInherited() const;
  CMConfigHandle getManagedSystemHandle() const;
  CMConfigHandle getGroupRefId() const;
  CMConfigHandle getResourceRefId() const;
  int isNull() const;
  const char* getHandleOffset(int index) const { return reinterpret_cast<const char*>(body_) + index; }
  // Copies 8 raw bytes into the body.
  void set(const char* raw);

  int operator==(const CMConfigHandle& other) const;
  // Against 8 raw bytes; null stands for 8 zero bytes.
  int operator==(const char* raw) const;
  int operator!=(const char* raw) const { return operator==(raw) ? 0 : 1; }

  RWClassID isA() const override { return CMConfigHandleID; }
  static RWClassID classIsA() { return CMConfigHandleID; }
  bool isEqual(const RWCollectable* other) const override;
  // Byte order of the bodies; 1 for an object that is no handle.
  int compareTo(const RWCollectable* other) const override;
  unsigned hash() const override;

  // Buffers shorter than ExtHandleSize get the empty text. Returns buffer.
  char* getExternChar(char* buffer, int length) const;
  // The first 16 characters give the 8 bytes; missing ones count 0.
  void setFromExternChar(const char* text);
  // '0'-'9' and 'A'-'F'; every other character is 0.
  static int char_to_hex(char c);
  void exportChr(char* buffer, int size) const;
  // 1 when the exported form was accepted.
  int importChr(const char* text);
  static int isExportedFormat(const char* text) { return text != nullptr && text[0] == '<' ? 1 : 0; }
  void dump(const char* label) const;

 private:
  uint32_t number(int offset, int bytes) const;
  void setNumber(int offset, int bytes, uint32_t value);
  int groupFlag() const;
  int parentFlag() const;

  unsigned char body_[8] = {};
};

}  // namespace zgt
