/*
 * Converts text between code pages with NLS2 and returns the input unchanged when that fails.
 */
#include "zbn/runtime/local_text.h"

#include <vector>

#include "agf/nls2.h"
#include "zbn/runtime/agent_services.h"

namespace zbn {

std::string ZBN_TranslateText(int to, int from, const std::string& text) {
  if (to == from || text.empty()) return text;
  // Leaves room for growth: 10 input bytes get a buffer of 44.
  std::vector<char> target(text.size() * 4 + 4);
  int converted = 0;
  int error = 0;
  const int length = NLS2_TranslateString(to, target.data(), static_cast<int>(target.size()), from, text.data(),
                                          static_cast<int>(text.size()), &converted, nullptr, &error);
  // An empty result counts as failure too, since the input was not empty.
  if (error != 0 || length <= 0) return text;
  return std::string(target.data(), static_cast<size_t>(length));
}

std::string ZBN_LocalText(const std::string& utf8) { return ZBN_TranslateText(ZBN_CodepageId, kUTF8Ccsid, utf8); }

}  // namespace zbn
