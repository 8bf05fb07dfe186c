// Fuzzing harness of a staged deployment as a running broker takes it: the
// work directory a start finds (the deployment, the one kept by a change that
// never completed, staged files that nobody holds any more, put back or
// removed as qfnbroker's start does), then a staged file that a command holds
// handed over by name ("deploy NAME" on the control socket): checked,
// put in force, applied (or put back when its groups do not take it) and
// compared with the one before for the publications of what changed.
// Input: a byte of flags, then records: the deployment in force, the staged
// one, the one kept by a change that never completed (bit 0), a staged file
// nobody holds (bit 1), the name handed over (bit 2; else the staged file's).
// Bit 3: the groups do not take the staged deployment; bit 4: the command has
// given up (its file is not held).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "broker/admin/administration.h"
#include "broker/testing/fuzz_broker.h"
#include "broker/tools/staged_deployment.h"
#include "fuzz/testing/input_reader.h"
#include "fuzz/testing/private_root.h"

namespace {

bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
  return fuzz::WriteFile(path, bytes.data(), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  broker::testing::FuzzBrokerSetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace broker;
  const BrokerFiles& files = testing::FuzzBrokerSetUp();
  testing::FuzzBrokerClean();
  fuzz::InputReader input(data, size);
  const uint8_t flags = input.byte();
  write(files.deployment, input.record());
  const std::string staged = std::string(kStagedDeploymentPrefix) + "fuzz01";
  const std::string stagedPath = files.workDir + "/" + staged;
  write(stagedPath, input.record());
  if (flags & 1) write(tools::previousDeployment(files), input.record());
  if (flags & 2) write(files.workDir + "/" + kStagedDeploymentPrefix + "ended", input.record());
  std::string name = staged;
  if (flags & 4) {
    const std::vector<uint8_t> given = input.record();
    name.assign(given.begin(), given.end());
  }
  // The command holds its staged file until it ends.
  const int held = (flags & 16) == 0 ? open(stagedPath.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  if (held >= 0) flock(held, LOCK_EX);

  // qfnbroker's start.
  tools::restorePreviousDeployment(files);
  tools::removeAbandonedStaged(files.workDir);
  bool groupsFail = (flags & 8) != 0;
  {
    admin::Administration administration("BRK1", files, [&](std::string* error) {
      return testing::FuzzRedeploy(files, &groupsFail, error);
    });
    std::string error;
    administration.deployStaged(name, testing::FuzzCheckFile, &error);
    administration.installed();
  }
  if (held >= 0) close(held);
  return 0;
}
