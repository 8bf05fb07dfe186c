/*
 * Makes the process's temporary root on first request and hands out the same path afterwards; a
 * separate helper writes files.
 */
#include "fuzz/testing/private_root.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace fuzz {
namespace {

// Allocated once and not freed, so that the path is still there for removeRoot at exit.
std::string* root = nullptr;

void removeRoot() {
  // With an error code the removal reports failure without throwing, which would end the process
  // during exit.
  std::error_code ignored;
  std::filesystem::remove_all(*root, ignored);
}

}  // namespace

const std::string& PrivateRoot() {
  if (root == nullptr) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzzroot.XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, terminated buffer.
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    if (mkdtemp(path.data()) == nullptr) {
      std::perror("fuzz: mkdtemp");
      std::abort();
    }
    root = new std::string(path.data());
    setenv("AGF_HOST_ROOT", root->c_str(), 1);
    std::atexit(removeRoot);
  }
  return *root;
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(file);
}

}  // namespace fuzz
