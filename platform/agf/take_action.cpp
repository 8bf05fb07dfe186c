// Take-action capsules and their routing to the agent's callbacks.
#include "agf/take_action.h"

#include <dlfcn.h>

#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include "agf/agf.h"
#include "agf/framework_internal.h"

namespace agf {
namespace {

struct Callback {
  std::string prefix;
  AGF_CommandCallback function;
};

struct Callbacks {
  std::mutex mutex;
  std::vector<Callback> entries;
};

Callbacks& callbacks() {
  static Callbacks instance;
  return instance;
}

// The longest matching prefix wins: with "STOP" and "STOP Q" registered, "STOP Q1" goes to the
// second. An empty prefix matches every command, as a fallback. The function pointer is returned
// by value, so the callback runs after the mutex is released and may itself register callbacks.
AGF_CommandCallback callbackFor(const std::string& command) {
  Callbacks& all = callbacks();
  std::lock_guard<std::mutex> hold(all.mutex);
  const Callback* best = nullptr;
  for (const Callback& entry : all.entries) {
    if (command.compare(0, entry.prefix.size(), entry.prefix) == 0 &&
        (best == nullptr || entry.prefix.size() > best->prefix.size())) {
      best = &entry;
    }
  }
  return best != nullptr ? best->function : nullptr;
}

// The request that carries a direct command: no columns, no rows of its own.
class DirectCommandRequest : public qnagf {
 public:
  using qnagf::qnagf;
  void TakeSample() override {}
  int NumColumns() override { return 0; }
  int GetColumnInfo(ColumnInfo*, int) override { return AGF_BAD_COLUMN_INDEX; }
  int ColumnIsException(char*, char*, _IntfOper, char*) override { return 0; }
};

// The program's own take-action entry, exported under this name with C
// linkage: it receives the command's words (split at runs of blanks) and its
// result is the command's result code.
typedef int (*SendCommandEntry)(int count, char** words);

// The lookup is by name at run time, so a program without this entry still links; the result is
// then null.
SendCommandEntry sendCommandEntry() {
  return reinterpret_cast<SendCommandEntry>(dlsym(RTLD_DEFAULT, "agf_sendCommand"));
}

std::optional<wire::ActionResult> runSendCommand(SendCommandEntry entry, const std::string& command,
                                                 std::string& error) {
  // Only the space character separates words. For "  stop  Q1 " the first pass finds start 2 and
  // end 6, the second start 8 and end 10, and the third finds no further word and stops, leaving
  // "stop" and "Q1".
  std::vector<std::string> words;
  size_t at = 0;
  while (at < command.size()) {
    const size_t start = command.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    const size_t end = command.find(' ', start);
    words.push_back(command.substr(start, end == std::string::npos ? std::string::npos : end - start));
    at = end == std::string::npos ? command.size() : end;
  }
  std::vector<char*> pointers;
  // Taken only once words is complete: growing the vector moves the strings, and the characters of
  // short ones move with them.
  for (std::string& word : words) pointers.push_back(word.data());
  // A closing null as in main's argv; the count passed to the entry leaves it out.
  pointers.push_back(nullptr);
  // An exception becomes an error text and no result, which keeps it apart from a handler that ran
  // and returned a non-zero code.
  try {
    wire::ActionResult outcome;
    outcome.rc = entry(static_cast<int>(words.size()), pointers.data());
    return outcome;
  } catch (const std::exception& failure) {
    error = std::string("the take-action handler failed: ") + failure.what();
  } catch (...) {
    error = "the take-action handler failed";
  }
  return std::nullopt;
}

// A command that no prefix takes: the program's own entry, if it has one.
std::optional<wire::ActionResult> runUnrouted(const std::string& command, std::string& error) {
  if (SendCommandEntry entry = sendCommandEntry()) return runSendCommand(entry, command, error);
  error = "no take-action handler for the command";
  return std::nullopt;
}

// Runs the callback with a capsule of the state, in the caller's use of the
// capsule's request.
std::optional<wire::ActionResult> runCallback(AGF_CommandCallback callback, CapsuleState& state,
                                              std::string& error) {
  // The capsule works on the caller's state, so what the callback sets through it is read back
  // from state after the call.
  QnagfAutomationCapsule capsule(&state);
  try {
    wire::ActionResult outcome;
    outcome.rc = callback(&capsule);
    outcome.hasResult = state.hasResult;
    outcome.result = state.result;
    outcome.message = state.message;
    return outcome;
  } catch (const std::exception& failure) {
    error = std::string("the take-action handler failed: ") + failure.what();
  } catch (...) {
    error = "the take-action handler failed";
  }
  return std::nullopt;
}

}  // namespace

std::optional<wire::ActionResult> runAction(const std::string& node, const std::string& command,
                                            const std::string& user, std::string& error) {
  // An empty node must become an empty list, not a list holding one empty name.
  return runAction(node.empty() ? std::vector<std::string>() : std::vector<std::string>{node}, command, user, error);
}

std::optional<wire::ActionResult> runAction(const std::vector<std::string>& nodes, const std::string& command,
                                            const std::string& user, std::string& error) {
  // Looked up first, so a command that no callback takes never creates or publishes a request.
  AGF_CommandCallback callback = callbackFor(command);
  if (callback == nullptr) return runUnrouted(command, error);
  RequestDetail detail;
  detail.table = "CLACTRMT";
  detail.nodes = nodes;
  detail.node = nodes.empty() ? std::string() : nodes.front();
  detail.user = user;
  auto* request = new DirectCommandRequest(&detail, nullptr, nullptr);
  publishRequest(request);

  CapsuleState state;
  state.command = command;
  state.user = user;
  state.request = request;
  std::optional<wire::ActionResult> result;
  {
    // The frame refers to the request's state, so its block ends before closeRequest. runCallback
    // turns exceptions into an error, so a throwing handler does not skip the close.
    UseFrame use(request->State());
    result = runCallback(callback, state, error);
  }
  closeRequest(request);
  return result;
}

// Unlike runAction, this works on the caller's open request and does not close it. rows must hold
// count rows of the request's row size, packed one after another.
std::optional<wire::ActionResult> runReflexAction(qnagf* request, const std::string& command, int row,
                                                  const char* rows, size_t count, std::string& error) {
  AGF_CommandCallback callback = callbackFor(command);
  if (callback == nullptr) return runUnrouted(command, error);
  CapsuleState state;
  state.command = command;
  state.user = request->RequestUser();
  state.request = request;
  state.dataRow = row;
  UseFrame use(request->State());
  // Read once, so the reservation and the copy below use the same size even if the atomic value
  // changes meanwhile.
  const size_t rowSize = request->State().rowSize.load();
  if (count > 0 && rowSize > 0) {
    // The space must be there before the copy: 3 rows of 40 bytes need 120. When the count or the
    // row size is zero, the frame's rows are left as they were.
    use.rows.storage.reserve(count * rowSize, 0);
    std::memcpy(use.rows.storage.data(), rows, count * rowSize);
    use.rows.count = count;
    use.rows.allocated = count;
  }
  // The frame lives until this returns, so the copied rows stay available throughout the callback.
  return runCallback(callback, state, error);
}

}  // namespace agf

void AGF_RegisterCommandCallback(const char* prefix, AGF_CommandCallback callback) {
  if (prefix == nullptr || callback == nullptr) return;
  agf::Callbacks& all = agf::callbacks();
  std::lock_guard<std::mutex> hold(all.mutex);
  for (agf::Callback& entry : all.entries) {
    // Registering a prefix again replaces its function, so prefixes stay unique and callbackFor
    // never has to choose between two of equal length.
    if (entry.prefix == prefix) {
      entry.function = callback;
      return;
    }
  }
  all.entries.push_back({prefix, callback});
}

QnagfAutomationCapsule::QnagfAutomationCapsule(agf::CapsuleState* state) : state_(state) {}
// Points into the capsule's state, not to a copy: it must not be used after the state is gone.
char* QnagfAutomationCapsule::Command() { return state_->command.data(); }
char* QnagfAutomationCapsule::User() { return state_->user.data(); }
qnagf* QnagfAutomationCapsule::Request() { return state_->request; }
int QnagfAutomationCapsule::DataRowNum() { return state_->dataRow; }
int QnagfAutomationCapsule::IsUTF8command() { return state_->utf8; }

void QnagfAutomationCapsule::SetResults(long result) {
  state_->result = result;
  // Separates a result of 0 that was set from no result at all.
  state_->hasResult = true;
}

void QnagfAutomationCapsule::SetMessage(char* message) { state_->message = message != nullptr ? message : ""; }

void qnagf::FinishedAutomationCommand(QnagfAutomationCapsule* capsule) {
  // A second call for the same capsule does nothing, so CommandCompleted is not repeated once it
  // has returned.
  if (capsule == nullptr || capsule->State().finished) return;
  CommandCompleted(capsule);
  capsule->State().finished = true;
}
