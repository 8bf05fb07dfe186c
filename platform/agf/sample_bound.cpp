/*
 * Turns the text of AGF_MAX_SAMPLE_BYTES into a checked byte count, keeps the bound in force for
 * the whole process and words the message for a cut sample.
 */
#include "agf/sample_bound.h"

#include <cerrno>
#include <cstdlib>

namespace agf {

std::optional<size_t> readMaxSampleBytes(const std::string& text, std::string& error) {
  // strtoull alone would skip leading blanks, accept a sign and stop quietly at the letters of
  // "12abc".
  const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  // strtoull sets errno on overflow but does not clear it on success, so an old value would refuse
  // a good number.
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = digits ? std::strtoull(text.c_str(), &end, 10) : 0;
  if (!digits || errno != 0 || value < 1 || value > kLargestMaxSampleBytes) {
    error = "AGF_MAX_SAMPLE_BYTES='" + text + "' is not a number of bytes from 1 to " +
            std::to_string(kLargestMaxSampleBytes);
    return std::nullopt;
  }
  return static_cast<size_t>(value);
}

size_t maxSampleBytes() {
  // Set once, even with several threads calling; later changes to the environment have no effect.
  static const size_t bound = [] {
    const char* text = std::getenv("AGF_MAX_SAMPLE_BYTES");
    std::string ignored;
    return text == nullptr ? kDefaultMaxSampleBytes : readMaxSampleBytes(text, ignored).value_or(kDefaultMaxSampleBytes);
  }();
  return bound;
}

std::string cutSampleMessage(size_t rowsKept, size_t rowsRefused) {
  return "the sample was cut at " + std::to_string(rowsKept) + " rows: at least " + std::to_string(rowsRefused) +
         " more did not fit in the framework's bound of " + std::to_string(maxSampleBytes()) +
         " bytes per sample (AGF_MAX_SAMPLE_BYTES)";
}

}  // namespace agf
