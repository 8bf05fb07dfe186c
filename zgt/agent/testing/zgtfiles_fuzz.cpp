// Fuzzing harness of the agent's own files on its host: the auto-create
// definitions ("ZGT_AUTO_CREATE_FILENAME") and a queue-manager environment
// file of shell-style assignments, each line also read as one assignment and
// as a queue-manager name with its prefix. The environment list file is not
// read here: its lines name further files by path, and the harness reads no
// file outside its private root.
// Input: the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz/testing/private_root.h"
#include "zgt/agent/auto_create_definitions.h"
#include "zgt/agent/tdm_vx_env.h"
#include "zgt/framework/testing/fuzz_environment.h"

namespace {
std::string path;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  path = zgt::testing::FuzzSetUp() + "/file";
  setenv("ZGT_AUTO_CREATE_FILENAME", path.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zgt;
  if (!fuzz::WriteFile(path, data, size)) std::abort();
  {
    AutoCreateDefinitions definitions;
    for (size_t i = 0; i < definitions.entries(); ++i) (void)definitions.definition(i)->getPortNumber();
  }
  TdmVXEnv environment("FUZZ", 4);
  (void)environment.parseFile(path.c_str());
  environment.dumpInfo();

  std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
  std::string line;
  while (std::getline(lines, line)) {
    TdmVXEnvItem item;
    if (item.parseEnv(line.c_str())) (void)item.stripSymbol();
    std::string prefix, name;
    (void)TdmVXEnvList::parseQmgrName(line.c_str(), prefix, name);
    (void)environment.matchQmgrName(line.c_str());
  }
  zgt::testing::FuzzInputDone();
  return 0;
}
