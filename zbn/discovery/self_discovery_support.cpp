/*
 * Fills fixed-width text fields without writing past their end, and answers small questions about
 * files and registry words for the discovery code.
 */
#include "zbn/discovery/self_discovery_support.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "agf/nls2.h"
#include "agf/regular_file.h"
#include "zbn/model/zbncread.h"
#include "zbn/runtime/column_utilities.h"
#include "zbn/runtime/agent_services.h"

namespace zbn::discovery {

namespace {
constexpr int kUTF8 = 1208;
}

void copyField(char* field, size_t width, const char* src) {
  if (width == 0) return;
  if (src == nullptr) src = "";
  // Names and paths are cut where a character ends, never inside one.
  const size_t n = ZBN_UTF8CutLength(src, strnlen(src, width), width - 1);
  std::memcpy(field, src, n);
  field[n] = 0;
}

void toUTF8(char* field, size_t width, const char* native) {
  if (width == 0) return;
  // Emptied first, so that a null or empty text leaves an empty field instead of the former one.
  field[0] = 0;
  if (native == nullptr || native[0] == 0) return;
  int error = 0;
  NLS2_TranslateString(kUTF8, field, static_cast<int>(width - 1), ZBN_CodepageId, native,
                       static_cast<int>(std::strlen(native)), nullptr, nullptr, &error);
  // The translation is given width - 1 bytes, which leaves this last byte free for the terminator.
  field[width - 1] = 0;
}

bool isDirectory(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a directory counts as one.
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool readFile(const std::string& path, size_t limit, std::string* text) {
  // A file cut at the limit is read as far as the limit.
  return AGF_ReadFile(path.c_str(), limit, text) != AGF_ReadStatus::kCannotRead;
}

int32_t decimalValue(const char* word) {
  int64_t number = 0;
  // The first character is tested before the conversion, so a sign or a blank gives 0: "-5" never
  // reaches it.
  if (word[0] < '0' || word[0] > '9' || !ZBN_ReadLeadingDecimal(word, &number)) return 0;
  return number > INT32_MAX ? INT32_MAX : static_cast<int32_t>(number);
}

}  // namespace zbn::discovery
