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

#include "broker/component_process.h"
#include "broker/paths.h"

namespace broker {

inline constexpr size_t kMaxRequest = 1024;

struct ControlReply {
  bool ok = false;
  std::string error;               // the text of "error TEXT"
  std::vector<std::string> lines;  // the lines before the last
};

// Why a request has no answer: the broker closed the connection without one
// (one that ended, say), or no connection could be made (connectError, an
// errno: no socket, no process listening on it); else its time ran out.
struct NoAnswer {
  bool closed = false;
  int connectError = 0;
};
// What a command says of a connection that could not be made ("cannot connect:
// no such socket PATH").
std::string cannotConnectText(const std::string& socketPath, int error);

// Sends a request (and the body that follows some); nullopt when the broker
// cannot be reached or gives no answer, and *why says which. With replySeconds
// (platform clock, at least the floor of a wait on another process) a broker
// that sends nothing for that long (a stopped one, say) counts as giving no
// answer; a broker at work on a change of its deployment sends a line "wait"
// now and then, which is not among the reply's lines. Without replySeconds the
// answer is awaited as long as the broker takes.
std::optional<ControlReply> sendControl(const std::string& socketPath, const std::string& request,
                                        std::optional<double> replySeconds = std::nullopt,
                                        const std::string& body = "", NoAnswer* why = nullptr);

// A component's state (a broker, a configuration manager or a user name
// server). It runs while a process of it runs (component_process.h), whatever
// became of its files; what its process keeps while it runs tells so at once:
// its lock file, held (flock); its pid file, which names it by its process id
// and start (pidFileText); and a broker's control socket, on which it listens
// (a stopped broker's too). It is stopped only when nothing tells that it runs,
// so neither a lock file removed, renamed or replaced under the running process
// (which takes it again within a clock second), nor a work directory renamed,
// nor every file removed at once, makes it look stopped. kUnknown when nothing
// tells that it runs and something cannot be looked at: a file that cannot be
// opened for another reason than its absence (a component of another user,
// say) or is not a regular file (looked at without waiting: a FIFO in its place
// must not hold the caller), a pid file that names no process, or names a live
// process that is not one of the component (forged, or of an earlier build that
// wrote the id alone, "PID\n", taken since by another process: that id alone of
// a process that has ended reads as stopped; an id that is the caller's own
// was left by an earlier process and reads as stopped), a process that this
// user cannot look at. reason then says why, and for kRunning what tells that it runs.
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
// The running processes of the component: the one its pid file names, when it
// is one, first, then the others found by what they are.
std::vector<ComponentProcess> runningProcesses(const BrokerFiles& f);
// What a component's process writes to its pid file: "PID START\n", START its
// start in clock ticks after boot as /proc/PID/stat gives it, so that a process
// that has the id since is not taken for it.
std::string pidFileText();

}  // namespace broker
