// ZBN_Mask: a name pattern with '*' (any run of characters, also none) and
// '?' (exactly one character), matched against a whole name, by default
// without regard to letter case. The segments are cut once, when the text is
// set, so any number of threads may match a mask at the same time.
#pragma once

#include <cstddef>
#include <string>

#include "rw/collect.h"
#include "rw/ordcltn.h"

namespace zbn {

class ZBN_Mask : public RWCollectable {
  RWDECLARE_COLLECTABLE(ZBN_Mask)

 public:
  // 1 compares letters without regard to case; any other value exactly.
  enum _CaseSensitivity : int { CaseSensitive = 0, IgnoreCase = 1 };

  ZBN_Mask();
  ZBN_Mask(const char* mask, _CaseSensitivity sensitivity);
  ZBN_Mask(const ZBN_Mask& other);
  ~ZBN_Mask() override;
  ZBN_Mask& operator=(const ZBN_Mask& other);
  ZBN_Mask& operator=(const char* mask);

  // 1 when the mask matches the whole name, else 0.
  virtual int operator==(const char* name) const;
  // 1 when the two mask texts are equal byte for byte.
  int operator==(const ZBN_Mask& other) const;

  static int containsGenericMaskChars(const char* text);
  const char* getMask() const { return mask_.c_str(); }

  // Cuts the text into segments: each '*' and '?' alone, runs of other characters.
  void buildMaskSegments();
  // 1 when the rest of a name matches the segments from index on, in time
  // bounded by the rest's length times the number of segments.
  int matchesSegments(const char* rest, int index) const;

 private:
  // 1 when the n bytes of the name equal the segment's, letters folded to
  // lower case when case is ignored.
  int equalText(const char* name, const char* segment, size_t n) const;

  _CaseSensitivity caseSensitivity_ = IgnoreCase;
  std::string mask_;
  RWOrdered segments_;
};

}  // namespace zbn
