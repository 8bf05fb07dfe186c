// A simulated installation of 50 older-layout brokers, a configuration
// manager and a user name server, and 50 version-6 brokers:
//   - BM_DiscoveryRun: one discovery run of ZBN_SelfDiscovery (after the
//     first, which queries the package list, as the agent's later runs do);
//   - BM_ReadRegistryFiles: a plain loop that opens and reads every value file
//     of the same registries once (the baseline).
// The ratio is the cost of discovery's bookkeeping, lookups and process
// inspection over the file reads it cannot avoid.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "agf/ras1.h"
#include "ratio_reporter.h"
#include "zbn/runtime/testing/agent_double.h"
#include "zbn/discovery/testing/discovery_root.h"
#include "zbn/discovery/self_discovery.h"

namespace {

using zbn::testing::DiscoveryRoot;

constexpr int kBrokers = 50;

struct Installation {
  Installation() {
    RAS1_Configure("*:0");
    agent.install();
    agent.setParmsDocument("<ZBNAgent agentId=\"BK01\"/>");
    const std::string older = root.path("/var/fvxi/registry");
    const std::string v6 = root.path("/var/vxsi/registry");
    for (int i = 0; i < kBrokers; ++i) {
      auto values = DiscoveryRoot::requiredValues("QM" + std::to_string(i));
      values["BrokerUUID"] = "uuid-" + std::to_string(i);
      DiscoveryRoot::writeOlderComponent(older, "BRK" + std::to_string(i), values);
      DiscoveryRoot::writeVersion6Component(v6, "V6BRK" + std::to_string(i), values, true);
    }
    DiscoveryRoot::writeOlderComponent(older, "ConfigMgr", DiscoveryRoot::requiredValues("QMC"));
    DiscoveryRoot::writeOlderComponent(older, "UserNameServer", DiscoveryRoot::requiredValues("QMU"));
    root.writePackageList({"vxsi.ev.core-5.1.0.2-1"});
  }
  ~Installation() { agent.uninstall(); }
  DiscoveryRoot root;
  zbn::testing::AgentDouble agent;
};

Installation& installation() {
  static Installation instance;
  return instance;
}

void BM_DiscoveryRun(benchmark::State& state) {
  installation();
  zbn::ZBN_SelfDiscovery discovery;
  discovery.discoverBrokers();
  for (auto _ : state) benchmark::DoNotOptimize(discovery.discoverBrokers());
}
BENCHMARK(BM_DiscoveryRun)->Unit(benchmark::kMillisecond);

// Reads every regular file below directory once.
size_t readTree(const std::string& directory) {
  size_t bytes = 0;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return 0;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = directory + "/" + name;
    if (entry->d_type == DT_DIR) {
      bytes += readTree(path);
      continue;
    }
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) continue;
    char buffer[1024];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) bytes += static_cast<size_t>(n);
    close(fd);
  }
  closedir(dir);
  return bytes;
}

void BM_ReadRegistryFiles(benchmark::State& state) {
  Installation& setup = installation();
  for (auto _ : state) {
    size_t bytes = readTree(setup.root.path("/var/fvxi/registry")) + readTree(setup.root.path("/var/vxsi/registry"));
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_ReadRegistryFiles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {{"BM_DiscoveryRun", "BM_ReadRegistryFiles"}});
}
