// What the broker's fuzzing harnesses share: one broker "BRK1" of queue
// manager "QM1" under the harness's private root (registry values and work
// directory), with its log dropped, and in process what qfnbroker does with
// processes: the check of a deployment's groups (each built with the
// built-in node kinds, nothing started, as "Morvenex --check" builds it) and
// the application of the installed deployment to the groups.
#pragma once

#include <string>

#include "broker/deployment.h"
#include "broker/paths.h"

namespace broker::testing {

// Once, from LLVMFuzzerInitialize; the broker's files.
const BrokerFiles& FuzzBrokerSetUp();
// Empties the broker's work directory, for the next input.
void FuzzBrokerClean();

// Builds every group of the deployment as its check run does; false with
// *error naming the first that cannot be built.
bool FuzzCheckGroups(const Deployment& deployment, std::string* error);
// The check qfnbroker makes of a deployment file before it takes it.
bool FuzzCheckFile(const std::string& path, std::string* error);

// How the groups take the installed deployment: it must read; a group that
// does not answer fails it (*groupsFail, which then goes back to false, so that
// the deployment applied again after it applies).
bool FuzzRedeploy(const BrokerFiles& files, bool* groupsFail, std::string* error);

}  // namespace broker::testing
