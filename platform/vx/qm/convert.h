// Data conversion on get: PCF messages ("VXADMIN ", "VXEVENT ", "VXPCF   ") between
// integer encodings and character sets, strings ("VXSTR   ") between character sets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vx/vxc.h"

namespace vx::qm {

// Converts data in place; returns 0, or a reason (2110 and others) with the data unchanged.
VXLONG convertMessage(std::vector<uint8_t>& data, const std::string& format, VXLONG fromEncoding, VXLONG fromCcsid,
                      VXLONG toEncoding, VXLONG toCcsid);

}  // namespace vx::qm
