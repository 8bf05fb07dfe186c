// The text of one object as the command server's text replies show it: the keywords
// of the command language, each with its value in parentheses, and bare flag words.
// An attribute without a keyword of the language, or a value without a word, is left out.
#pragma once

#include <string>

#include "vx/qm/catalog.h"
#include "vx/qm/pcf.h"

namespace vx::qm {

// The reply's parameters as text, for an object of the layout.
std::string objectText(Layout layout, const pcf::Message& reply);

// The 8-character identifier of the reply message that shows one object of the layout
// (queues and channels by the type the reply carries).
std::string objectMessageId(Layout layout, const pcf::Message& reply);

}  // namespace vx::qm
