/*
 * Redirects the logger's output into a fresh temporary directory and parses the log files back for
 * tests. The constructor sets the environment before it creates the logger, and the destructor
 * deletes the logger before it clears the environment and removes the directory. The environment
 * and pLogger are process-wide, so captures must not overlap.
 */
#include "zbn/runtime/testing/message_capture.h"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "zbn/runtime/logger.h"

namespace zbn::testing {

const char* catalogueDirectory() { return ZBN_MSG_DIR; }

MessageCapture::MessageCapture(bool withCatalogue) {
  std::string pattern = (std::filesystem::temp_directory_path() / "zbnlogXXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr) directory_ = pattern;
  setenv("AGF_MESSAGE_LOG", (directory_ + "/messages.log").c_str(), 1);
  setenv("AGF_UNIVERSAL_LOG", (directory_ + "/universal.log").c_str(), 1);
  if (withCatalogue) {
    setenv("ZBN_MSG_PATH", catalogueDirectory(), 1);
  } else {
    unsetenv("ZBN_MSG_PATH");
  }
  pLogger = new ZBN_Logger;
}

MessageCapture::~MessageCapture() {
  delete pLogger;
  pLogger = nullptr;
  unsetenv("AGF_MESSAGE_LOG");
  unsetenv("AGF_UNIVERSAL_LOG");
  unsetenv("ZBN_MSG_PATH");
  if (!directory_.empty()) std::filesystem::remove_all(directory_);
}

// A line of 20 characters or fewer yields an empty string rather than being dropped, so the line
// count stays true.
std::vector<std::string> readLogLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line.size() > 20 ? line.substr(20) : "");
  return lines;
}

std::vector<LoggedMessage> MessageCapture::messages() const {
  std::vector<LoggedMessage> result;
  for (const std::string& line : readLogLines(directory_ + "/messages.log")) {
    LoggedMessage message;
    // In "ZBNA020I - (zbnacoll.001) Data", the identifier fills positions 0 to 7, the separator 8
    // to 10, and the text starts at 11.
    message.id = line.substr(0, 8);
    message.text = line.size() > 11 ? line.substr(11) : "";
    if (!message.text.empty() && message.text[0] == '(') {
      const size_t close = message.text.find(')');
      // For "(zbnacoll.001)" close is 13, so 12 characters are taken from position 1; without a
      // closing parenthesis the key stays empty.
      if (close != std::string::npos) message.key = message.text.substr(1, close - 1);
    }
    result.push_back(message);
  }
  return result;
}

std::vector<std::string> MessageCapture::ids() const {
  std::vector<std::string> result;
  for (const LoggedMessage& message : messages()) result.push_back(message.id);
  return result;
}

std::vector<std::string> MessageCapture::universalLog() const {
  return readLogLines(directory_ + "/universal.log");
}

bool MessageCapture::waitForMessages(size_t n) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Each pass rereads the whole file, and the count is tested before the deadline.
  while (readLogLines(directory_ + "/messages.log").size() < n) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace zbn::testing
