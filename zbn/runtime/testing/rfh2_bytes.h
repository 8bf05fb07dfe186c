// Test support: the bytes of rules-and-formatting messages (version 2) as a
// broker sends them, in either integer encoding.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vx/vxc.h"

namespace zbn::testing {

// The bytes of a 4-byte integer in the given encoding.
std::string encodeLong(uint32_t value, VXLONG encoding);

// A rules-and-formatting header with the folders, then the body. A
// structure length of 0 is the true one.
std::string publicationBytes(VXLONG encoding, const std::vector<std::string>& folders, const std::string& body,
                             uint32_t structureLength = 0);

}  // namespace zbn::testing
