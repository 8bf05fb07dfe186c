// Escaping of values placed into the XML texts the broker agent sends.
#pragma once

#include <string>

namespace zbn {

// The text with "&", "<", ">", '"' and "'" written as character entities;
// other characters unchanged. Null gives "".
std::string ZBN_EscapeXML(const char* text);

}  // namespace zbn
