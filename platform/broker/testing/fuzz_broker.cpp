/*
 * Gives the harnesses one broker on disk and does in process what would otherwise take running
 * groups. The set-up happens once and its result is shared, while cleaning touches only the work
 * directory, so the registry values last from input to input. Checking a file reads it and then
 * builds its groups one after another; redeploying only reads the installed file and consults the
 * caller's flag.
 */
#include "broker/testing/fuzz_broker.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "broker/flow/runner.h"
#include "broker/host.h"
#include "fuzz/testing/private_root.h"

namespace broker::testing {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

const BrokerFiles& FuzzBrokerSetUp() {
  // Initialised on the first call only and never freed, so the returned reference holds until the
  // process ends.
  static const BrokerFiles* files = [] {
    fuzz::PrivateRoot();
    unsetenv("VXSI_REGISTRY");
    setLogSink([](const std::string&) {});
    auto* f = new BrokerFiles(brokerFiles("BRK1"));
    std::filesystem::create_directories(f->values);
    std::filesystem::create_directories(f->workDir);
    fuzz::WriteFile(f->values + "/QueueManagerName", "QM1\n", 4);
    // The length is 36 characters of UUID and the newline.
    fuzz::WriteFile(f->values + "/BrokerUUID", "b0000000-0000-4000-8000-000000000001\n", 37);
    return f;
  }();
  return *files;
}

void FuzzBrokerClean() {
  const BrokerFiles& f = FuzzBrokerSetUp();
  std::error_code ignored;
  std::filesystem::remove_all(f.workDir, ignored);
  std::filesystem::create_directories(f.workDir, ignored);
}

bool FuzzCheckGroups(const Deployment& deployment, std::string* error) {
  for (const DeployGroup& g : deployment.groups) {
    // As the check run takes the group's switches: a malformed one is left out.
    Switches switches;
    std::string ignored;
    switches.apply(g.attributes, &ignored);
    setGroupSwitches(switches);
    Group group("BRK1", "QM1", g.label, builtinKinds());
    const bool built = group.check(g, error);
    // Put back before the result is looked at, so a group that fails leaves no switches behind for
    // the next group or input.
    setGroupSwitches(Switches{});
    if (!built) return false;
  }
  return true;
}

bool FuzzCheckFile(const std::string& path, std::string* error) {
  const auto deployment = readDeployment(readFile(path), error);
  return deployment && FuzzCheckGroups(*deployment, error);
}

bool FuzzRedeploy(const BrokerFiles& files, bool* groupsFail, std::string* error) {
  if (!readDeployment(readFile(files.deployment), error)) return false;
  if (*groupsFail) {
    *groupsFail = false;
    *error = "group EG1: error the group does not answer";
    return false;
  }
  return true;
}

}  // namespace broker::testing
