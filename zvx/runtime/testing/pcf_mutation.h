// One to four random edits of a message's bytes (a byte, a word set to an edge
// value, a truncation, a reversed word, appended noise), for the fixed-seed
// fuzz loops over PCF messages. Never leaves fewer than 8 bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

namespace zvx::testing {

inline void MutatePCFBytes(std::vector<unsigned char>& bytes, std::mt19937& random) {
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < edits; ++i) {
    switch (random() % 5) {
      case 0:  // a random byte
        bytes[random() % bytes.size()] = static_cast<unsigned char>(random());
        break;
      case 1: {  // a word set to an edge value
        static const int32_t edges[] = {0, -1, 1, 3, 16, 20, 0x7FFFFFFF, static_cast<int32_t>(0x80000000), 1000000};
        const size_t at = (random() % (bytes.size() / 4)) * 4;
        const int32_t v = edges[random() % std::size(edges)];
        std::memcpy(bytes.data() + at, &v, 4);
        break;
      }
      case 2:  // truncation
        if (bytes.size() > 8) bytes.resize(bytes.size() - 1 - random() % 8);
        break;
      case 3:  // a word byte-reversed
      {
        const size_t at = (random() % (bytes.size() / 4)) * 4;
        std::reverse(bytes.begin() + at, bytes.begin() + at + 4);
        break;
      }
      default:  // appended noise
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<unsigned char>(random()));
    }
    if (bytes.size() < 8) bytes.resize(8, 0);
  }
}

}  // namespace zvx::testing
