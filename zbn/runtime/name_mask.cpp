#include "zbn/runtime/name_mask.h"

#include <cctype>
#include <cstring>
#include <new>

#include "rw/collstr.h"
#include "rw/factory.h"
#include "zbn/runtime/exception_handler.h"

namespace zbn {

RWDEFINE_COLLECTABLE(ZBN_Mask, 0x7FEC)

namespace {

const char* segmentText(const RWCollectable* segment) {
  return static_cast<const RWCollectableString*>(segment)->data();
}

}  // namespace

ZBN_Mask::ZBN_Mask() = default;

ZBN_Mask::ZBN_Mask(const char* mask, _CaseSensitivity sensitivity)
    : caseSensitivity_(sensitivity), mask_(mask != nullptr ? mask : "") {
  buildMaskSegments();
}

ZBN_Mask::ZBN_Mask(const ZBN_Mask& other)
    : RWCollectable(other), caseSensitivity_(other.caseSensitivity_), mask_(other.mask_) {
  buildMaskSegments();
}

ZBN_Mask::~ZBN_Mask() { segments_.clearAndDestroy(); }

ZBN_Mask& ZBN_Mask::operator=(const ZBN_Mask& other) {
  if (this != &other) {
    caseSensitivity_ = other.caseSensitivity_;
    mask_ = other.mask_;
    buildMaskSegments();
  }
  return *this;
}

ZBN_Mask& ZBN_Mask::operator=(const char* mask) {
  mask_ = mask != nullptr ? mask : "";
  buildMaskSegments();
  return *this;
}

int ZBN_Mask::operator==(const ZBN_Mask& other) const { return mask_ == other.mask_ ? 1 : 0; }

int ZBN_Mask::containsGenericMaskChars(const char* text) {
  return text != nullptr && std::strpbrk(text, "*?") != nullptr ? 1 : 0;
}

void ZBN_Mask::buildMaskSegments() {
  segments_.clearAndDestroy();
  size_t i = 0;
  while (i < mask_.size()) {
    RWCollectableString* segment = nullptr;
    const char* tag = nullptr;
    if (mask_[i] == '*' || mask_[i] == '?') {
      segment = new (std::nothrow) RWCollectableString(mask_.substr(i, 1).c_str());
      tag = "ZBN_Mask__RWCollectableString_1";
      ++i;
    } else {
      const size_t end = mask_.find_first_of("*?", i);
      const size_t length = (end == std::string::npos ? mask_.size() : end) - i;
      segment = new (std::nothrow) RWCollectableString(mask_.substr(i, length).c_str());
      tag = "ZBN_Mask__RWCollectableString_2";
      i += length;
    }
    if (segment == nullptr) {
      if (pExcHndlr != nullptr) pExcHndlr->terminateOnNew(tag);
      return;
    }
    segments_.append(segment);
  }
}

int ZBN_Mask::operator==(const char* name) const {
  if (mask_.empty()) return 0;
  return matchesSegments(name != nullptr ? name : "", 0);
}

int ZBN_Mask::matchesSegments(const char* rest, int index) const {
  const size_t count = segments_.entries();
  size_t i = static_cast<size_t>(index);
  // Past the last segment only an empty rest matches (a negative index too,
  // read as a size).
  if (i >= count) return *rest == '\0' ? 1 : 0;
  const size_t length = std::strlen(rest);
  size_t at = 0;
  // The segment after the last '*' met, and where in the rest that '*' ends
  // so far. On a mismatch only that '*' takes one character more: the
  // segments between two stars have fixed lengths, so whatever an earlier
  // '*' could take, the last one can take as well. Each character is thus
  // tried at most once per segment.
  size_t afterStar = count;
  size_t starEnd = 0;
  for (;;) {
    if (i == count) {
      if (at == length) return 1;
    } else {
      const char* segment = segmentText(segments_(i));
      if (std::strcmp(segment, "*") == 0) {
        // A '*' that is last takes the whole rest, also an empty one.
        if (i + 1 == count) return 1;
        afterStar = ++i;
        starEnd = at;
        continue;
      }
      const bool anyOne = std::strcmp(segment, "?") == 0;
      const size_t n = anyOne ? 1 : std::strlen(segment);
      if (length - at >= n && (anyOne || equalText(rest + at, segment, n))) {
        at += n;
        ++i;
        continue;
      }
    }
    if (afterStar == count || starEnd >= length) return 0;
    i = afterStar;
    at = ++starEnd;
  }
}

int ZBN_Mask::equalText(const char* name, const char* segment, size_t n) const {
  for (size_t k = 0; k < n; ++k) {
    unsigned char a = static_cast<unsigned char>(name[k]);
    unsigned char b = static_cast<unsigned char>(segment[k]);
    if (caseSensitivity_ == IgnoreCase) {
      a = static_cast<unsigned char>(std::tolower(a));
      b = static_cast<unsigned char>(std::tolower(b));
    }
    if (a != b) return 0;
  }
  return 1;
}

}  // namespace zbn
