// Rules-and-formatting headers (version 2) of the broker's control queue and of its
// publications: name/value folders followed by an optional body. The header's
// integers are in the encoding the message declares (low four bits 1 big-endian,
// otherwise little-endian); the fixed part is the middleware's VXRFH2.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vx/vxc.h"

namespace broker::admin {

struct Rfh2Message {
  std::vector<std::string> folders;  // each folder's data, padding included
  std::string body;
};

// The bytes of a header with those folders (each padded with blanks to a multiple
// of four bytes) followed by the body, integers in that encoding.
std::string buildRfh2(const std::vector<std::string>& folders, std::string_view body, VXLONG encoding);

// Takes a header apart; nullopt with *error when a length runs outside the data or
// the identifier is not "RFH ". Header integers in the other byte order than the
// encoding declares (told by the version field) are read in that order.
std::optional<Rfh2Message> parseRfh2(std::string_view data, VXLONG encoding, std::string* error);

}  // namespace broker::admin
