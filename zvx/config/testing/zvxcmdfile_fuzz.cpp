// Fuzzing harness of the command file: the file as the agent reads it at
// start-up (statements cut out of its lines, each dispatched to its SET or
// PERFORM parser), into a fresh configuration container each time.
// The input is the file. An input that names a path ("/") is skipped: PERFORM
// INCLUDE reads the files it names, and the harness reads no file outside its
// private root, where it works (a name without "/" is a file there).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/testing/private_root.h"
#include "zvx/config/command_file.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/testing/fuzz_environment.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (chdir(zvx::testing::FuzzSetUp().c_str()) != 0) {
    std::perror("zvxcmdfile: chdir");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zvx;
  if (std::memchr(data, '/', size) != nullptr) return 0;
  if (!fuzz::WriteFile("zvx.cfg", data, size)) return 0;
  pAGFBaseContainer = new AGFBaseContainer;
  parse_file("zvx.cfg");
  delete pAGFBaseContainer;
  pAGFBaseContainer = nullptr;
  testing::FuzzInputDone();
  return 0;
}
