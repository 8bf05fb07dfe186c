// The trace levels per unit, as the AGF_TRACE setting gives them (syntax in
// ras1.h). Used by the trace service; separate so the parser can be tested alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace agf {

class TraceLevels {
 public:
  static constexpr uint32_t kDefault = 0x80;

  // The levels of a setting; nullopt when it is malformed.
  static std::optional<TraceLevels> parse(std::string_view setting);

  // The flag word of a unit: the last entry that matches it, else kDefault.
  uint32_t levelFor(std::string_view unit) const;

 private:
  struct Entry {
    std::string pattern;  // lower case; empty with prefix = every unit
    bool prefix = false;
    uint32_t level = 0;
  };
  std::vector<Entry> entries_;
};

}  // namespace agf
