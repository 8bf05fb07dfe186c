// Fuzzing harness of a deployment file as the broker's programs read it: the
// reader, the text the broker writes back when it changes a setting (which
// must read back the same), what the administration face and the statistics
// take from each group and flow, and the check an execution group makes of
// its part before a deployment is accepted (every flow built with the
// built-in node kinds and the test switches, nothing started).
// The input is the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "broker/admin/statistics.h"
#include "broker/deployment.h"
#include "broker/testing/fuzz_broker.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  broker::testing::FuzzBrokerSetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto deployment = broker::readDeployment(std::string_view(reinterpret_cast<const char*>(data), size), &error);
  if (!deployment) return 0;
  // What the broker writes it reads back as it was: a setting changed by a
  // command must lose nothing else of the file.
  const std::string written = broker::writeDeployment(*deployment);
  const auto again = broker::readDeployment(written, &error);
  if (!again || broker::writeDeployment(*again) != written) {
    std::fprintf(stderr, "brokerdeploy: the written deployment does not read back: %s\n%s\n",
                 again ? "it differs" : error.c_str(), written.c_str());
    std::abort();
  }
  for (const broker::DeployGroup& g : deployment->groups) {
    broker::admin::statisticsIntervals(g);
    for (const broker::DeployFlow& f : g.flows) {
      f.instances();
      f.started();
      broker::admin::accountingOn(f, broker::AccountingKind::kSnapshot);
      broker::admin::accountingOn(f, broker::AccountingKind::kArchive);
    }
    deployment->findGroup(g.label);
  }
  broker::testing::FuzzCheckGroups(*deployment, &error);
  return 0;
}
