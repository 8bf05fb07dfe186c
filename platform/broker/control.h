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

// Sends a request; nullopt when the broker cannot be reached or gives no answer.
// With replySeconds (platform clock, at least the floor of a wait on another
// process) a broker that does not answer by then (a stopped one, say) counts as
// giving no answer; without, the answer is awaited as long as the broker takes
// (a deployment's checks and groups that do not answer take their time).
std::optional<ControlReply> sendControl(const std::string& socketPath, const std::string& request,
                                        std::optional<double> replySeconds = std::nullopt);

// True while a qfnbroker holds the broker's lock file.
bool brokerRunning(const std::string& lockFile);

}  // namespace broker
