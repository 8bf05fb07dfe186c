// One line appended to a framework log file, for the message log and the
// universal log.
#pragma once

#include <string>

namespace agf {

// "YYYY-MM-DD HH:MM:SS " on the platform clock, local time.
std::string logTimeStamp();
// The text with every control character shown as a blank.
std::string printableText(std::string text);
// Appends line (which ends with '\n') with one write to the file named by the
// environment variable, or to standard error when fallbackToStderr and it is
// unset or refuses the line (not a regular file, a link, a full disk). A file
// that starts or stops refusing lines is told once on standard error. Returns
// false when the line was not written whole anywhere.
bool appendLogLine(const char* variable, const std::string& line, bool fallbackToStderr);

}  // namespace agf
