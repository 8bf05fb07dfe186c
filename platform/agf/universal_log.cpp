/*
 * Builds one stamped line from the identifier and text, a null counting as empty, and appends it.
 */
#include "agf/universal_log.h"

#include <string>

#include "agf/log_file.h"

void QNAGF_insert_log(const char* id, const char* text, const char*) {
  std::string line = agf::logTimeStamp();
  line += agf::printableText(id != nullptr ? id : "");
  line += ' ';
  line += agf::printableText(text != nullptr ? text : "");
  line += '\n';
  agf::appendLogLine("AGF_UNIVERSAL_LOG", line, false);
}
