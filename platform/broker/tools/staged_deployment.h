// A change of a running broker's deployment, from both sides.
//
// A command (vxsibrk deploy, the vxsichange... commands) stages the new
// deployment in the broker's work directory as "deployment.staged.XXXXXX", a file
// it holds locked (flock) until it ends, and asks the broker to apply it ("deploy
// NAME" on the control socket). The broker removes staged files that no command
// holds any more (their commands ended), at its start and before each change.
//
// While the broker applies a change, the deployment in force before it is kept
// as a second link, "deployment.previous", so that putting it back needs no new
// space on the file system (a rename): a change that does not apply, and one that
// never completed because the broker ended (at its next start, or by the command
// that finds the broker gone), leave the deployment before it in force.
#pragma once

#include <string>

#include "broker/paths.h"
#include "broker/tools/support.h"

namespace broker::tools {

// How long a command waits for the broker's answer to a change (platform clock,
// at least the floor of a wait on another process).
inline constexpr double kDeployReplySeconds = 300;

// "deployment.previous" in the broker's work directory.
std::string previousDeployment(const BrokerFiles& f);

// Puts the deployment kept before a change that never completed back in force;
// true when there was one.
bool restorePreviousDeployment(const BrokerFiles& f);

// For a command whose broker did not answer a change: false while the broker
// runs; else puts back the deployment before a change the broker never
// completed (under the broker's lock), as its next start would, and true. A
// broker that closed the connection without answering (closed) is given the
// time to end (its lock goes a moment after the connection).
bool settleEndedBroker(const std::string& registry, const std::string& name, const BrokerFiles& f, bool closed);

// True while the command that staged the file holds it.
bool stagedHeld(const std::string& path);

// Removes the staged deployments of the work directory that no command holds.
void removeAbandonedStaged(const std::string& workDir);

// What became of a deployment handed to a running broker: whether it is in force,
// and what to print, which always says which deployment is in force.
struct DeployOutcome {
  bool applied = false;
  std::string text;
};

// Stages the text for the running broker NAME of the registry, gives up the
// component's lock (the broker orders the changes it is asked for), asks the
// broker to apply it and waits for its answer up to kDeployReplySeconds.
DeployOutcome deployToRunningBroker(const std::string& registry, const std::string& name, const BrokerFiles& f,
                                    const std::string& text, RegistryLock& lock);

}  // namespace broker::tools
