// The control socket of a running broker, in its owner-only work directory
// ("ipc/control.sock"). A client sends one request line: "status", "deploy",
// "stop" or one of the administration verbs (admin/administration.h); the broker
// answers with lines ("group NAME STATE" for status) and a last line "ok" or
// "error TEXT", then closes. Peers of another user are refused.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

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

// Whether a qfnbroker holds the broker's lock file. kUnknown when this user
// cannot look (the lock file cannot be opened for another reason than its
// absence: a broker of another user, say; or it is not a regular file);
// problem then says why.
enum class BrokerState { kRunning, kStopped, kUnknown };
BrokerState brokerState(const std::string& lockFile, std::string* problem = nullptr);
// True while a qfnbroker holds the broker's lock file, and while that cannot be
// told (kUnknown): what is done only to a stopped broker (removing it, putting
// back its deployment) is then not done.
bool brokerRunning(const std::string& lockFile);
// Waits until no qfnbroker holds it (platform clock, at least the process floor);
// false when one still does or that cannot be told.
bool waitBrokerEnded(const std::string& lockFile, double seconds);

}  // namespace broker
