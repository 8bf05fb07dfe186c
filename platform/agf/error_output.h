// Lines for the process's standard output (banners, echoes, console messages)
// and standard error (the trace when it has no file, the message log's
// fallback, the framework's own notes). The operator's tool that started the
// agent may stop reading either; a full pipe there must not hold a thread, and
// with it every lock that thread holds, for ever, nor may another writer on
// the same pipe (the other stream, a child, another thread) that takes the
// room a poll found (agf/shared_write.h). Nothing else writes to either
// stream: stdio's buffer would wait in the pipe under the stream's lock.
#pragma once

#include <initializer_list>
#include <string_view>

namespace agf {

// How long (clock seconds) one line waits for its stream to take it.
inline constexpr double kOutputPatience = 60;

// Writes text whole to standard output, in order with the other lines written
// there through these calls. A line that the stream does not take within
// kOutputPatience is dropped (its start may be written), and so is every later
// line, without waiting, until the stream takes bytes again; the next line
// written then is preceded by one line that counts the lines lost, which
// starts a line of its own even after a line cut short. False when text was
// dropped.
bool writeStandardOutput(std::string_view text);
// The same for standard error, with a state of its own.
bool writeErrorOutput(std::string_view text);

// For a process that stops: from the call on no line waits for its stream.
// Each is written as far as the stream takes it at once, the rest dropped and
// counted as above; a line waiting now stops waiting within 50 ms. A stream
// nobody reads then holds no thread that the stop waits for.
void endOutputWaits();

// The same for the text printf would make of format and its arguments.
bool printStandardOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool printErrorOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));

// For signal handlers and a child between fork and exec: writes the texts in
// turn to the descriptor (STDOUT_FILENO or STDERR_FILENO) as far as it takes
// them now and drops the rest: gathered in pieces of PIPE_BUF bytes, which a
// pipe takes whole or not at all without waiting, whoever else writes there
// (agf/shared_write.h). Never waits, opens no file,
// takes no lock, allocates nothing, keeps errno: async-signal-safe.
void writeWithoutWaiting(int fd, std::initializer_list<const char*> texts);

}  // namespace agf
