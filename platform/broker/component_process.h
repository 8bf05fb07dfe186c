// The processes of a component (a broker's qfnbroker, a configuration manager's
// qfnconfigmgr, a user name server's qfnuns), known by what they are rather than
// by the files they keep: a process that runs one of these programs, by the
// name it was started under (/proc/PID/comm, which a program file renamed or
// replaced since leaves as it was), started as "PROGRAM NAME" (/proc/PID/cmdline) for the registry of the
// component (VXSI_REGISTRY, else AGF_HOST_ROOT, of /proc/PID/environ: two roots
// may each run a broker of one name), of the user the component belongs to. So
// a component whose work directory was renamed, or whose lock file, pid file
// and socket were removed, is still found, and a process that merely has a
// component's id in a pid file (a forged one) is never taken for it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "broker/paths.h"

namespace broker {

// A process's state letter and start (clock ticks after boot) from
// /proc/PID/stat; nullopt when it cannot be read, with errno set.
struct ProcessStart {
  char state = '?';
  unsigned long long ticks = 0;
};
std::optional<ProcessStart> processStart(pid_t pid);

// What a process is to a component: one of its processes, a process of another
// user than the one asked for, another process, or one that may be and cannot be
// looked at (reason then says why).
enum class Identity { kComponent, kOtherUser, kOther, kCannotTell };
struct ProcessCheck {
  Identity identity = Identity::kOther;
  std::string reason;
};
// Whether process pid is a running process of the component f names, of that user.
ProcessCheck checkComponentProcess(pid_t pid, const BrokerFiles& f, uid_t user);

// The user a component belongs to: the owner of its registry entry (this
// process's user when the entry cannot be looked at).
uid_t registryUser(const BrokerFiles& f);

// A running process of a component, and the user it was found as.
struct ComponentProcess {
  pid_t pid = 0;
  uid_t user = 0;
};
// Every running process of the component of its registry's user (never this
// process); *cannotTell says why when a process that may be one cannot be
// looked at.
std::vector<ComponentProcess> findComponentProcesses(const BrokerFiles& f, std::string* cannotTell = nullptr);

// Sends sig to the process, or with group to the process group it leads, only
// when it is, right before the signal, still that running process of the
// component (a pid descriptor holds it meanwhile, so that a process that has its
// id since is never signalled); false when it is not, or the signal fails.
bool signalComponentProcess(const BrokerFiles& f, const ComponentProcess& p, int sig, bool group);

}  // namespace broker
