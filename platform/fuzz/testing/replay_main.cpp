// The plain driver of a fuzzing harness: feeds it every file of the corpus
// folders (or the files) named on the command line, in name order, each once,
// as libFuzzer would hand it over (a heap copy of exactly its bytes). Every
// input is announced before it runs, so that a sanitizer's report follows the
// name of the input that drew it; an input that runs past the bound ends the
// program with its name. Exit status 0 only when every input returned and at
// least one was found.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

// Seconds one input may take, far above what any seed needs even on a loaded
// machine under the sanitizers: reaching it means a hang.
constexpr unsigned kInputBound = 60;

// The input running now, for the alarm's message (written with write(2) alone).
char current[4096];

void onAlarm(int) {
  static const char head[] = "replay: still running after the bound: ";
  (void)!write(2, head, sizeof head - 1);
  (void)!write(2, current, strnlen(current, sizeof current));
  (void)!write(2, "\n", 1);
  _exit(3);
}

// The regular files of a folder in name order, or the path itself when it is a file.
bool collect(const char* arg, std::vector<std::string>& inputs) {
  std::error_code error;
  const std::filesystem::path path(arg);
  if (std::filesystem::is_regular_file(path, error)) {
    inputs.push_back(path.string());
    return true;
  }
  if (!std::filesystem::is_directory(path, error)) {
    std::fprintf(stderr, "replay: %s is neither a file nor a folder\n", arg);
    return false;
  }
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(path, error))
    if (entry.is_regular_file(error)) found.push_back(entry.path().string());
  if (error) {
    std::fprintf(stderr, "replay: cannot list %s: %s\n", arg, error.message().c_str());
    return false;
  }
  std::sort(found.begin(), found.end());
  inputs.insert(inputs.end(), found.begin(), found.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER_OR_FILE...\n", argv[0]);
    return 2;
  }
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i)
    if (!collect(argv[i], inputs)) return 2;
  if (inputs.empty()) {
    std::fprintf(stderr, "replay: no inputs\n");
    return 2;
  }
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  signal(SIGALRM, onAlarm);
  for (const std::string& input : inputs) {
    std::ifstream file(input, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.eof() && !file) {
      std::fprintf(stderr, "replay: cannot read %s\n", input.c_str());
      return 2;
    }
    // A heap block of exactly the input's size, so that a read past its end is caught.
    std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), data.get());
    std::snprintf(current, sizeof current, "%s", input.c_str());
    std::printf("replay: %s (%zu bytes)\n", input.c_str(), bytes.size());
    std::fflush(stdout);
    alarm(kInputBound);
    LLVMFuzzerTestOneInput(data.get(), bytes.size());
    alarm(0);
  }
  std::printf("replay: %zu inputs, all returned\n", inputs.size());
  return 0;
}
