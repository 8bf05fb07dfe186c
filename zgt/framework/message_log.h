// CM_Log: the framework's catalogue of 102 numbered messages and their writer.
// A line is the local date and time, the formatted message (at most 255
// characters; longer text is cut) and " \r\n", written to the trace log.
// Numbers outside the catalogue write nothing.
#pragma once

#include <cstdarg>

namespace zgt {

class CM_Log {
 public:
  static constexpr int kMessages = 102;

  CM_Log();

  void LogMessage(int number, ...) const;
  void LogError(int number, ...) const;
  void SendMessage(int number, va_list arguments, int error) const;
  void SendMessage(const char* format, va_list arguments, int error) const __attribute__((format(printf, 2, 0)));

  // The message's text (slot number - 1); null outside 1 to 102.
  const char* text(int number) const;

  static const char* getEnvErrorText(int code);
  static const char* getSTC1Text(int code);
  static const char* getRSN1Text(int code);

 private:
  const char* messages_[kMessages];
};

}  // namespace zgt
