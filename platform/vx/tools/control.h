// Shared parts of the control programs (crtvxm, strvxm, endvxm, dltvxm, dspvxm,
// vxtestsw): their messages and exit codes, the state of a queue manager, and the
// administrative requests they send to a running queue-manager process.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vx/installation.h"
#include "vx/messages.h"
#include "vx/vxc.h"
#include "vx/wire.h"

namespace vx::control {

// Exit codes of the control programs.
enum Exit : int {
  kOk = 0,
  kRunning = 5,         // the queue manager is running
  kExists = 8,          // it exists already
  kNotAvailable = 16,   // it does not exist, or is not running
  kFailed = 20,         // anything else went wrong
  kUsage = 36,          // arguments not valid
  kNotAuthorized = 40,  // the caller does not own the queue manager
};

// Prints one message of the catalogue on its own line.
void say(msg::Id id, std::initializer_list<std::string_view> args = {});

// Whether a process of the queue manager holds its lock (Running), or how the last
// one ended: what a program that would start, delete or create it goes by.
enum class State { Running, Ended, EndedUnexpectedly };
State stateOf(const QMgrFiles& files);

// stateOf for a program that would start or delete the queue manager (under the
// installation's lock), once a process that has written its end has let go of its
// lock, as it does right after (waited for at most kAnswerSeconds).
State stateOnceEnded(const QMgrFiles& files);

// What the queue manager is doing for a program that asks it something: from its
// process's lock and its status file.
enum class Phase {
  Down,      // no process of it holds its lock, or the one that does has written
             // "Ended normally" (it lets go of the lock right after)
  Starting,  // its process has not served yet
  Serving,
  Ending,    // quiescing, or ending immediately
};
Phase phaseOf(const QMgrFiles& files);
// The phase as dspvxm shows it: "Starting", "Running", "Quiescing", "Ending
// immediately", "Ended normally" or "Ended unexpectedly".
std::string stateText(const QMgrFiles& files);

// True when the caller may manage the queue manager (it owns the directory, or is root).
bool mayManage(const QMgrFiles& files);

// A user with its groups, as a process runs as it.
struct Identity {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;
};
// The user's identity: its login group and groups when it has a login, else
// fallbackGid alone.
Identity identityOf(uid_t uid, gid_t fallbackGid);

// Whom root's programs change the installation (its file, its directories) as: the
// installation directory's owner when that is not root; nothing for any other caller.
std::optional<Identity> installationUser();

// Whom root's programs do the file work on a queue manager as: the installation's
// user when the installation's directory is not root's, else the owner of the
// queue manager's directory when that is not root. Nothing for any other caller
// (or when both are root's). What such a user put there (a link, say) then leads
// root's programs nowhere that user could not go itself.
std::optional<Identity> fileWorkUser(const QMgrFiles& files);

// While it lives, the effective user and groups are the given identity's (when
// one is given); they are root's again when it goes.
class ActingAs {
 public:
  explicit ActingAs(const std::optional<Identity>& who);
  ~ActingAs();
  ActingAs(const ActingAs&) = delete;
  ActingAs& operator=(const ActingAs&) = delete;
  // False when the identity could not be taken (and nothing may be done); the reason.
  bool ok() const { return reason_.empty(); }
  const std::string& reason() const { return reason_; }

 private:
  bool switched_ = false;
  gid_t savedGid_ = 0;
  std::vector<gid_t> savedGroups_;
  std::string reason_;
};

// Before a change: true when the lock is still held on the file its path names;
// otherwise says that the lock was lost (AVX2021) and the caller changes nothing.
bool lockStillHeld(const InstallationLock& lock);

// Looks the name up and prints the usual message when it cannot be managed; returns the
// exit code to end with, or kOk and the stanza.
int findManaged(const std::string& name, QMgrStanza& stanza);

// strvxm's bound (clock seconds) for a start, which an end of a starting queue
// manager waits out too.
inline constexpr double kStartSeconds = 120;

// The bound (clock seconds) of a wait for a queue manager to answer: for the answer
// of each request, and for a start that a program which asks something waits out.
inline constexpr double kAnswerSeconds = 60;

// One connection to the server-bindings socket for any number of administrative
// requests (a script run sends all its statements over one).
class AdminSession {
 public:
  // How the connection is made: at once; or, for a program that asks something of a
  // queue manager a user names, waiting for one that is starting (AVX2023, said
  // once) until it takes connections, at most kAnswerSeconds (not for one that is
  // down or ending).
  enum class Reach { AtOnce, AwaitingStart };
  explicit AdminSession(const QMgrFiles& files, Reach reach = Reach::AtOnce);
  ~AdminSession();
  AdminSession(const AdminSession&) = delete;
  AdminSession& operator=(const AdminSession&) = delete;

  // Sends one request and reads its reply; false when the queue manager could not be
  // reached, did not answer within a minute (platform clock) or the connection broke.
  // The reply's text, when it has one, goes to *replyText.
  bool send(wire::AdminCommand command, int32_t value, const std::string& text, VXLONG& compCode, VXLONG& reason,
            std::string* replyText = nullptr);
  // The same, handing the reply's text to onText piece by piece as it arrives (a reply
  // of any length, without holding it whole).
  bool send(wire::AdminCommand command, int32_t value, const std::string& text, VXLONG& compCode, VXLONG& reason,
            const std::function<void(std::string_view)>& onText);

  // After a request that got no answer, or no connection: says that the queue
  // manager refused the connection at its connection limit (AVX2028, reason 2025;
  // kFailed), that it does not run or is ending (AVX8146, kNotAvailable), or that
  // it runs but did not answer (noAnswer, with its name; kFailed); the exit code.
  // The process connected to, once it has ended, has ended for this session,
  // whatever runs now.
  int sayNotReached(msg::Id noAnswer = msg::kNotAnswering) const;
  // Whether the queue manager refused the connection: it serves as many as it
  // takes (VXMAXCONNS). It runs, and the request was not carried out.
  bool limitReached() const { return limitReached_; }

 private:
  QMgrFiles files_;
  int fd_ = -1;
  pid_t peer_ = 0;                  // the queue-manager process connected to
  std::optional<Phase> unreached_;  // what it was doing when no connection was had
  bool limitReached_ = false;
};

// Whether a refusal's reason says that the queue manager is ending (2161, 2162).
bool endingReason(VXLONG reason);

// Sends one administrative request over a connection of its own.
bool sendAdmin(const QMgrFiles& files, wire::AdminCommand command, int32_t value, const std::string& text,
               VXLONG& compCode, VXLONG& reason, std::string* replyText = nullptr);

// The running queue manager's work counters (kAdminCounters); all 0 when it
// cannot be asked.
struct ServerCounters {
  unsigned long long gets = 0, examined = 0, replies = 0;
};
ServerCounters serverCounters(const QMgrFiles& files);

// Waits (see agf::processDeadlineAfterSeconds) until the process holding the
// queue manager's lock (holder, or whichever holds it now when 0) has let go of it.
bool waitUntilEnded(const QMgrFiles& files, double seconds, pid_t holder = 0);

// Kills the queue-manager process holder, when it still holds the queue manager's
// lock (not a process that took its number since), and waits until it has ended.
bool killQueueManager(const QMgrFiles& files, pid_t holder);

}  // namespace vx::control
