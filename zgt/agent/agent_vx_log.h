// CMAgentVXLog: the configuration agent's 32 numbered operator messages
// ("ZGTRCA" identifiers). A message is written to the trace log, whatever the
// trace level, as the local date and time, two blanks and the formatted text
// (at most 255 characters; longer text is cut). Numbers outside 1 to 32 write
// nothing. Message 2 takes its Entry and Object as 32-bit values (uint32_t).
#pragma once

#include <cstdarg>

#include "zgt/framework/memory_manager.h"

namespace zgt {

class CMAgentVXLog : public CMMemoryManager {
 public:
  static constexpr int kMessages = 32;

  CMAgentVXLog();
  ~CMAgentVXLog() override = default;

  void LogMessage(int number, ...) const;
  void LogError(int number, ...) const;
  // kind: 0 for LogMessage, 1 for LogError; both write the same line.
  void SendMessage(int kind, int number, va_list arguments) const;

  // The message's text; null outside 1 to 32.
  const char* text(int number) const;

 private:
  const char* messages_[kMessages];
};

// The process's message log: set by the agent's start-up (and by tests).
extern CMAgentVXLog* Logger;

// "VX Code=%s(%d), Reason=%s(%d)" with the completion code's and the reason's
// names into buffer (which must hold the longest result); returns buffer.
char* getVXError(int completionCode, int reason, char* buffer);

}  // namespace zgt
