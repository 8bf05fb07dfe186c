// The console log of the queue-manager agent: operator messages by catalogue
// number, each written as one time-stamped line to standard output or error.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "zvx/runtime/memory_manager.h"

namespace zvx {

inline constexpr int kCatalogueRows = 133;
inline constexpr int kCatalogueRowWidth = 120;

class Log : public CMMemoryManager {
 public:
  Log();

  int LogMessage(int number, ...);
  int LogError(int number, ...);
  int SendMessage(int stream, int number, va_list args);
  // Length of the text of message index + 1.
  int Message_Len(int index) const;
  // The text of message number (1 to 133); empty outside that range.
  const char* Text(int number) const;

 private:
  const char* messages_[kCatalogueRows];
};

// The one log of the process, set by the agent's main.
extern Log* Logger;

}  // namespace zvx
