// Shared constants and the index error of the class library.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

// "No position": returned by index searches that find nothing.
inline constexpr size_t RW_NPOS = ~static_cast<size_t>(0);

// Storage of the pointer vectors and collections starts with room for 64
// entries and grows by 64 entries whenever an insertion finds it full.
inline constexpr size_t RWDEFAULT_CAPACITY = 64;
inline constexpr size_t RWDEFAULT_RESIZE = 64;

// The index error: raised by checked indexed access with an index that is not
// below the number of entries.
class RWBoundsErr : public std::out_of_range {
 public:
  explicit RWBoundsErr(const std::string& what) : std::out_of_range(what) {}
};

namespace rw_detail {
[[noreturn]] void throwBoundsErr(size_t index, size_t limit);
}  // namespace rw_detail
