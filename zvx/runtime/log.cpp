/*
 * Formats a catalogue text with printf-style arguments and sends it out as one line. The two
 * variadic entry points differ only in the stream they pass to SendMessage, 0 for output and 1 for
 * error. The flow trace, when on, takes the line in place of either stream.
 */
#include "zvx/runtime/log.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "agf/error_output.h"
#include "agf/zqlreltm.h"
#include "clock/clock.h"
#include "zvx/runtime/log_catalogue.h"
#include "zvx/runtime/trace.h"

namespace zvx {

Log* Logger = nullptr;

namespace {
TracePoint kSendMessage = RAS1_POINT("zvxlog", "Log::SendMessage");
}  // namespace

Log::Log() {
  for (int i = 0; i < kCatalogueRows; ++i) messages_[i] = kCatalogue[i];
}

const char* Log::Text(int number) const {
  // Numbers are 1-based, rows 0-based: 133 reads row 132, while 0 and 134 give the empty text.
  if (number < 1 || number > kCatalogueRows) return "";
  return messages_[number - 1];
}

int Log::Message_Len(int index) const {
  if (index < 0 || index >= kCatalogueRows) return 0;
  return static_cast<int>(std::strlen(messages_[index]));
}

int Log::SendMessage(int stream, int number, va_list args) {
  char stamp[32] = "";
  const time_t now = agf::nowSeconds();
  // Without a broken-down time the stamp stays empty and the message still goes out.
  if (const struct tm* broken = zqlreltm(now)) std::strftime(stamp, sizeof stamp, "%D %T ", broken);

  // The text is cut at 1023 characters rather than overrunning the buffer.
  char text[1024];
  // The catalogue text is the format, so the caller's arguments must match its conversions in type
  // and order.
  std::vsnprintf(text, sizeof text, Text(number), args);

  if (TraceOn(kSendMessage, kTraceFlow)) {
    TracePrintf(kSendMessage, kTraceFlow, "%s %s\n", stamp, text);
    return 0;
  }
  const std::string line = std::string(stamp) + text + "\n";
  if (stream == 0)
    agf::writeStandardOutput(line);
  else
    agf::writeErrorOutput(line);
  return 0;
}

int Log::LogMessage(int number, ...) {
  va_list args;
  va_start(args, number);
  const int rc = SendMessage(0, number, args);
  va_end(args);
  return rc;
}

int Log::LogError(int number, ...) {
  va_list args;
  va_start(args, number);
  const int rc = SendMessage(1, number, args);
  va_end(args);
  return rc;
}

}  // namespace zvx
