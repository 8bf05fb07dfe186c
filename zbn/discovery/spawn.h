// Running the product's programs without a shell between the agent and its
// input: an argument vector, fork and exec, standard output read through a pipe.
//
// A program runs in a process group of its own, under a time limit: when the
// limit passes, or the agent shuts down while it runs, the whole group (the
// program and whatever it started that stayed in its group) is ended, so a
// hung profile script or command holds neither the agent's start nor its stop.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace zbn {

// Time limits of one run, in seconds of the platform clock (never less than
// the clock's real floor for waits on another process): the discovery's
// programs and profile scripts, and the administration commands of
// take-action, which start and stop brokers.
inline constexpr int kDiscoveryProgramSeconds = 60;
inline constexpr int kAdministrationCommandSeconds = 300;

// Exit status of a run that was ended: its time limit passed, or the agent
// shuts down (then no run starts either).
inline constexpr int kProgramEnded = -1;

// What the agent's log keeps of one run's output: the first this many bytes,
// then a line that says how many were left out.
inline constexpr size_t kLoggedOutputBytes = 64 * 1024;

// Runs argv[0] (a path) with argv; standard input is /dev/null. When output is
// not null, at most limit bytes of the program's standard output are kept
// there (the rest is read and dropped), and its standard error goes to the
// agent's; otherwise both go to the agent's standard output, where the
// administration commands' output belongs. What goes to the agent's own
// streams is read here and bounded (kLoggedOutputBytes), so that a program
// that writes without end cannot fill the agent's log, and written there as
// the agent's own lines are (agf/error_output.h), so that a stream nobody
// reads holds the run no longer than one line's patience, and not at all
// once the agent stops. The line on output left out names the program as
// name, or as argv[0] when name is empty: a command run through a shell (a
// profile script) is named for the command, not the shell. Returns the exit
// status, or -1 when the program could not run, was ended by a signal, or was
// ended here.
int ZBN_RunProgram(const std::vector<std::string>& argv, std::string* output, size_t limit, int seconds,
                   const std::string& name = "");
// The same with the deadline given in real time.
int ZBN_RunProgramUntil(const std::vector<std::string>& argv, std::string* output, size_t limit,
                        std::chrono::steady_clock::time_point deadline, const std::string& name = "");

// The first executable file named name in the directories of PATH; empty when
// there is none. A name holding "/" is returned as it is.
std::string ZBN_FindOnSearchPath(const std::string& name);

}  // namespace zbn
