// Replacing a small file whole: written to a private temporary file beside it, then
// renamed over it, so readers never see half a file.
#pragma once

#include <sys/types.h>

#include <string>

namespace vx {

bool replaceFile(const std::string& path, const std::string& text, mode_t mode);

}  // namespace vx
