// The control socket of a running broker, in its owner-only work directory
// ("ipc/control.sock"). A client sends one request line: "status", "deploy",
// "stop" or one of the administration verbs (admin/administration.h); the broker
// answers with lines ("group NAME STATE" for status) and a last line "ok" or
// "error TEXT", then closes. Peers of another user are refused.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "broker/paths.h"

namespace broker {

inline constexpr size_t kMaxRequest = 1024;

struct ControlReply {
  bool ok = false;
  std::string error;               // the text of "error TEXT"
  std::vector<std::string> lines;  // the lines before the last
};

// Sends a request (and the body that follows some); nullopt when the broker
// cannot be reached or gives no answer. With replySeconds (platform clock, at
// least the floor of a wait on another process) a broker that sends nothing for
// that long (a stopped one, say) counts as giving no answer; a broker at work on
// a change of its deployment sends a line "wait" now and then, which is not
// among the reply's lines. Without replySeconds the answer is awaited as long as
// the broker takes. *closed tells a broker that closed the connection without
// an answer (one that ended, say) from one whose time ran out.
std::optional<ControlReply> sendControl(const std::string& socketPath, const std::string& request,
                                        std::optional<double> replySeconds = std::nullopt,
                                        const std::string& body = "", bool* closed = nullptr);

// A component's state (a broker, a configuration manager or a user name
// server), from what its process keeps while it runs: its lock file, held
// (flock); its pid file, which names it by its process id and start
// (pidFileText); and a broker's control socket, on which it listens (a stopped
// broker's too). It is stopped only when none of them tells that it runs, so a
// lock file removed, renamed or replaced under the running process (which takes
// it again within a clock second) never makes it look stopped. kUnknown when
// none tells that it runs and one of them cannot be looked at: a file that
// cannot be opened for another reason than its absence (a component of another
// user, say) or is not a regular file (looked at without waiting: a FIFO in its
// place must not hold the caller), a pid file that names no process, a process
// that this user cannot look at. reason then says why, and for kRunning what
// tells that it runs.
enum class BrokerState { kRunning, kStopped, kUnknown };
BrokerState brokerState(const BrokerFiles& f, std::string* reason = nullptr);
// The same without the lock file, for the component's own process once it holds
// the lock: whether another process of the component runs.
BrokerState otherProcessState(const BrokerFiles& f, std::string* reason = nullptr);
// True while it runs, and while that cannot be told (kUnknown): what is done only
// to a stopped component (removing it, changing what it reads at its start,
// putting back its deployment) is then not done.
bool brokerRunning(const BrokerFiles& f);
// Waits until nothing tells that it runs (platform clock, at least the process
// floor): its process has ended, though a lock file that cannot be looked at may
// leave its state unknown; false when something still tells that it runs.
bool waitBrokerEnded(const BrokerFiles& f, double seconds);
// The running process that the pid file names; nullopt when it names none.
std::optional<pid_t> runningProcess(const BrokerFiles& f);
// What a component's process writes to its pid file: "PID START\n", START its
// start in clock ticks after boot as /proc/PID/stat gives it, so that a process
// that has the id since is not taken for it.
std::string pidFileText();

}  // namespace broker
