// Lines for the process's standard error (the trace when it has no file, the
// message log's fallback, the framework's own notes). The operator's tool that
// started the agent may stop reading it; a full pipe there must not hold a
// thread, and with it every lock that thread holds, for ever.
#pragma once

#include <string_view>

namespace agf {

// How long (clock seconds) one line waits for standard error to take it.
inline constexpr double kErrorOutputPatience = 60;

// Writes text whole to standard error, in order with the other lines written
// here. A line that standard error does not take within kErrorOutputPatience
// is dropped (its start may be written), and so is every later line, without
// waiting, until standard error takes bytes again; the next line written then
// is preceded by one line that counts the lines lost. False when text was
// dropped.
bool writeErrorOutput(std::string_view text);

// The same for the text printf would make of format and its arguments.
bool printErrorOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace agf
