/*
 * Turns a setting such as "*:0x80,zvxcoll:0xff" into an ordered list of entries and looks units up
 * in it. Parsing cuts the setting into entries, each entry at its last colon, and the level into
 * parts whose bits are joined; one malformed entry rejects the whole setting. Patterns and unit
 * names are both lowered, so case does not matter.
 */
#include "agf/trace_levels.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace agf {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<uint32_t> parseNumber(std::string_view text) {
  std::string digits(text);
  char* end = nullptr;
  errno = 0;
  // Base 0 reads the prefix: "0x50" is 80, "010" is octal 8, "64" is decimal. errno is cleared
  // first because strtoul sets it only on failure.
  unsigned long value = std::strtoul(digits.c_str(), &end, 0);
  if (digits.empty() || *end != '\0' || errno != 0 || value > 0xFFFFFFFFul) return std::nullopt;
  return static_cast<uint32_t>(value);
}

std::optional<uint32_t> parseName(std::string_view text) {
  struct Named {
    const char* name;
    uint32_t bits;
  };
  static constexpr Named kNames[] = {
      {"detail", 0x01}, {"dump", 0x04}, {"collector", 0x08}, {"state", 0x10},
      {"flow", 0x40},   {"error", 0x80}, {"all", 0xFF},      {"none", 0x00},
  };
  std::string name = lower(text);
  for (const Named& n : kNames)
    if (name == n.name) return n.bits;
  return std::nullopt;
}

// "0x50", "flow+state", "flow|0x01".
std::optional<uint32_t> parseLevel(std::string_view text) {
  uint32_t level = 0;
  while (true) {
    size_t cut = text.find_first_of("+|");
    std::string_view part = trim(text.substr(0, cut));
    if (part.empty()) return std::nullopt;
    // A leading digit picks the number parser, so a sign, which strtoul would accept, is refused
    // as an unknown name.
    std::optional<uint32_t> bits =
        std::isdigit(static_cast<unsigned char>(part.front())) ? parseNumber(part) : parseName(part);
    if (!bits) return std::nullopt;
    // "flow+state" gives 0x40 | 0x10 = 0x50.
    level |= *bits;
    if (cut == std::string_view::npos) return level;
    text.remove_prefix(cut + 1);
  }
}

}  // namespace

std::optional<TraceLevels> TraceLevels::parse(std::string_view setting) {
  TraceLevels levels;
  while (!setting.empty()) {
    size_t cut = setting.find_first_of(",;");
    std::string_view item = trim(setting.substr(0, cut));
    setting.remove_prefix(cut == std::string_view::npos ? setting.size() : cut + 1);
    // Blank entries are skipped, so a trailing comma does no harm.
    if (item.empty()) continue;
    size_t colon = item.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view pattern = trim(item.substr(0, colon));
    std::optional<uint32_t> level = parseLevel(item.substr(colon + 1));
    if (pattern.empty() || !level) return std::nullopt;
    Entry entry;
    // A lone "*" becomes an empty prefix, which every name starts with. A star left after this, as
    // in "z*x", is refused.
    entry.prefix = pattern.back() == '*';
    if (entry.prefix) pattern.remove_suffix(1);
    if (pattern.find('*') != std::string_view::npos) return std::nullopt;
    entry.pattern = lower(pattern);
    entry.level = *level;
    levels.entries_.push_back(std::move(entry));
  }
  return levels;
}

uint32_t TraceLevels::levelFor(std::string_view unit) const {
  std::string name = lower(unit);
  uint32_t level = kDefault;
  for (const Entry& e : entries_) {
    bool match = e.prefix ? name.starts_with(e.pattern) : name == e.pattern;
    // No break here: a later match must replace an earlier one.
    if (match) level = e.level;
  }
  return level;
}

}  // namespace agf
