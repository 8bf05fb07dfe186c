// Credentials kept out of message dumps: a copy of message data in which the
// values of the PCF string parameters PASSWORD (3518) and LDAPPWD (2048) and
// the PASSWORD(...) and LDAPPWD(...) clauses of command text (quoted or not,
// blanks around the bracket, brackets nested) are replaced by asterisks. Every other byte is copied unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zgt {

std::vector<uint8_t> MaskCredentials(const void* data, size_t length);

}  // namespace zgt
