// The private root a fuzzing harness works under: one new folder under
// $TMPDIR (or /tmp) per process, made with mkdtemp, set as AGF_HOST_ROOT, and
// removed with everything in it when the process exits normally. A harness
// calls it from LLVMFuzzerInitialize, before anything reads the environment.
#pragma once

#include <string>

namespace fuzz {

// The folder's path; made on the first call (which aborts when it cannot be made).
const std::string& PrivateRoot();

// Writes the bytes to the file (replacing it); false when that fails.
bool WriteFile(const std::string& path, const void* data, size_t size);

}  // namespace fuzz
