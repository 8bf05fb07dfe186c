// Text between the agent's local code page and UTF-8 (CCSID 1208).
#pragma once

#include <string>

namespace zbn {

inline constexpr int kUTF8Ccsid = 1208;

// The text converted from one CCSID to another; unchanged when the
// conversion is not possible.
std::string ZBN_TranslateText(int to, int from, const std::string& text);
// A UTF-8 text in the agent's local code page (ZBN_CodepageId), as message
// inserts carry it.
std::string ZBN_LocalText(const std::string& utf8);

}  // namespace zbn
