/*
 * Replaces the five characters that XML reserves with entities, in one pass over the input, so the
 * ampersand of an entity just written is not escaped again.
 */
#include "zbn/runtime/xml_escape.h"

namespace zbn {

std::string ZBN_EscapeXML(const char* text) {
  std::string escaped;
  if (text == nullptr) return escaped;
  for (const char* c = text; *c != '\0'; ++c) {
    switch (*c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&apos;"; break;
      default: escaped += *c;
    }
  }
  return escaped;
}

}  // namespace zbn
