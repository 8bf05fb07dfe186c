// The channel between qfnbroker and one execution-group process: a stream socket
// (descriptor 3 in the group) carrying lines. qfnbroker sends "deploy" (read the
// broker's deployment again and apply the group's part), "start FLOW", "stop FLOW"
// and "end"; the group answers "ready" or "failed TEXT" once it has started, and
// "ok" or "error TEXT" to each request. End of file ends the group.
#pragma once

#include <string>

namespace broker {

inline constexpr int kChannelFd = 3;
inline constexpr size_t kMaxChannelLine = 4096;

// Reads one line (without its newline); false at end of file, on an error or on a
// line longer than kMaxChannelLine.
bool readLine(int fd, std::string& line);
bool writeLine(int fd, const std::string& line);

inline constexpr size_t kMaxChannelData = 16 << 20;
// Sends "data N" and the N bytes.
bool writeData(int fd, const std::string& bytes);
// Reads exactly n bytes; false at end of file or on an error.
bool readBytes(int fd, size_t n, std::string& out);

}  // namespace broker
