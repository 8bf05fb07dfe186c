// Absolute host paths fixed by the agents ("/var/vxm/vxs.ini", ...) are resolved
// here: AGF_HOST_ROOT, when set, is put in front, so tests and the demo run under
// a private root and never touch the real paths.
#pragma once

#include <string>
#include <string_view>

// The host path for an absolute path; relative paths are returned unchanged.
std::string AGF_HostPath(std::string_view path);
// The same under the root prefix given (null or empty: none), as a process with
// that AGF_HOST_ROOT resolves it.
std::string AGF_HostPathUnder(const char* root, std::string_view path);
