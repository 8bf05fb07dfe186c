// PCF messages as values: parsing a received message with every length, count and
// offset checked, and building one in either byte order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vx/vxpcf.h"

namespace vx::pcf {

struct Parameter {
  VXLONG type = VXCFT_INTEGER;
  VXLONG id = 0;
  VXLONG value = 0;                  // integer
  int64_t value64 = 0;               // 64-bit integer
  VXLONG ccsid = 0;                  // string, string list
  std::string text;                  // string (blank padded), byte string (raw)
  std::vector<std::string> texts;    // string list, each of one length
  std::vector<VXLONG> values;        // integer list
  std::vector<int64_t> values64;     // 64-bit integer list
  std::vector<Parameter> members;    // group

  static Parameter integer(VXLONG id, VXLONG value);
  static Parameter string(VXLONG id, std::string text, size_t length = 0);  // padded to length when longer
  static Parameter bytes(VXLONG id, std::string data);
  static Parameter integerList(VXLONG id, std::vector<VXLONG> values);
  static Parameter stringList(VXLONG id, std::vector<std::string> texts, size_t length = 0);
  static Parameter integer64(VXLONG id, int64_t value);
  static Parameter group(VXLONG id, std::vector<Parameter> members);

  // The text of a string parameter without trailing blanks.
  std::string trimmed() const;
};

struct Message {
  VXCFH header{};
  std::vector<Parameter> parameters;

  const Parameter* find(VXLONG id) const;
  Message& add(Parameter p) {
    parameters.push_back(std::move(p));
    return *this;
  }
};

// A fresh header: Type, StrucLength 36, Version 1, the command, sequence 1, last.
VXCFH header(VXLONG type, VXLONG command);

inline constexpr size_t kMaxDepth = 8;  // nested groups accepted in a received message

// Parses a whole message whose integers are big-endian when bigEndian. Returns 0, or
// the reason to answer with; a failed parse leaves out's header filled when it was read.
VXLONG parse(const uint8_t* data, size_t length, bool bigEndian, Message& out);

// Builds the message; ParameterCount and every length are computed, strings padded
// to a multiple of four.
std::vector<uint8_t> build(const Message& message, bool bigEndian);

}  // namespace vx::pcf
