// The broker agent's logger over the shipped catalogue, its message log and
// the universal log in a private directory; the messages read back as lines.
// Construction publishes a new logger in pLogger, destruction removes it.
#pragma once

#include <string>
#include <vector>

namespace zbn::testing {

// The directory of the catalogue that the build ships (ZBNMSGS).
const char* catalogueDirectory();

// One line of the message log: "ZBNA020I - (zbnacoll.001) Data collection ...".
struct LoggedMessage {
  std::string id;    // "ZBNA020I"
  std::string key;   // "zbnacoll.001", the key insert without parentheses
  std::string text;  // the formatted message after the identifier and " - "
};

class MessageCapture {
 public:
  // withCatalogue false leaves ZBN_MSG_PATH unset.
  explicit MessageCapture(bool withCatalogue = true);
  ~MessageCapture();
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  std::vector<LoggedMessage> messages() const;
  // The identifiers in order.
  std::vector<std::string> ids() const;
  // Lines of the universal log without their time stamps.
  std::vector<std::string> universalLog() const;
  // Waits (up to a real minute) until the message log has at least n lines.
  bool waitForMessages(size_t n) const;
  const std::string& directory() const { return directory_; }

 private:
  std::string directory_;
};

// The lines of a file without their 20-character time stamps.
std::vector<std::string> readLogLines(const std::string& path);

}  // namespace zbn::testing
