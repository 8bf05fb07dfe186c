// RWCollectableString: an RWCString that is a collectable: equal to another
// collectable string with the same characters, ordered and hashed by them.
#pragma once

#include "rw/collect.h"
#include "rw/cstring.h"

class RWCollectableString : public RWCollectable, public RWCString {
 public:
  RWCollectableString() = default;
  RWCollectableString(const char* text) : RWCString(text) {}  // NOLINT: implicit
  RWCollectableString(const RWCString& s) : RWCString(s) {}   // NOLINT: implicit

  RWClassID isA() const override { return RWCOLLECTABLESTRING_ID; }
  static RWClassID classIsA() { return RWCOLLECTABLESTRING_ID; }
  RWCollectable* newSpecies() const override { return new RWCollectableString; }
  RWCollectable* copy() const override { return new RWCollectableString(*this); }

  int compareTo(const RWCollectable* other) const override;
  unsigned hash() const override { return RWCString::hash(); }
  bool isEqual(const RWCollectable* other) const override;
  uint32_t binaryStoreSize() const override;
  void restoreGuts(RWFile& file) override;
  void restoreGuts(RWvistream& stream) override;
  void saveGuts(RWFile& file) const override;
  void saveGuts(RWvostream& stream) const override;
};
