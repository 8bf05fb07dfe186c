/*
 * Puts a root directory in front of absolute paths, reading the environment anew on each
 * AGF_HostPath call.
 */
#include "agf/host_path.h"

#include <cstdlib>

std::string AGF_HostPath(std::string_view path) { return AGF_HostPathUnder(std::getenv("AGF_HOST_ROOT"), path); }

std::string AGF_HostPathUnder(const char* root, std::string_view path) {
  std::string result;
  if (root != nullptr && *root != '\0' && !path.empty() && path.front() == '/') {
    // The path brings its own slash, so "/tmp/r/" with "/var/vxm" gives "/tmp/r/var/vxm".
    result = root;
    while (!result.empty() && result.back() == '/') result.pop_back();
  }
  result.append(path);
  return result;
}
