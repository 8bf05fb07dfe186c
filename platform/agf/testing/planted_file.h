// Test support: what a hostile local user may put in place of a file that a
// program opens in a folder others can write to, and the check that nothing
// the program wrote reached it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "agf/testing/fifo_call.h"

namespace agf::testing {

enum class Planted {
  kFifo,            // with no reader: an open for reading or writing would wait for one
  kFifoWithReader,  // a reader that takes whatever is written
  kLinkToFile,      // a symbolic link to target
  kDanglingLink,    // a symbolic link to nothing
  kHardLinkToFile,  // another name of target
  kDirectory,
  kSparse,  // a regular file of over 1 GiB that costs nothing to make
};

// Makes kind at path (what was there is removed first). The reading end of a
// FIFO with a reader, open and non-blocking, goes to *reader, -1 for the other
// kinds. A failure to make it fails the test fatally (ASSERT_NO_FATAL_FAILURE).
inline void plant(Planted kind, const std::string& path, const std::string& target, int* reader) {
  *reader = -1;
  std::filesystem::remove_all(path);
  switch (kind) {
    case Planted::kFifo:
    case Planted::kFifoWithReader:
      ASSERT_TRUE(makeFifo(path));
      if (kind == Planted::kFifoWithReader) {
        *reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(*reader, 0);
      }
      break;
    case Planted::kLinkToFile:
      ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
      break;
    case Planted::kDanglingLink:
      ASSERT_EQ(::symlink((path + " names nothing").c_str(), path.c_str()), 0);
      break;
    case Planted::kHardLinkToFile:
      ASSERT_EQ(::link(target.c_str(), path.c_str()), 0);
      break;
    case Planted::kDirectory:
      ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
      break;
    case Planted::kSparse:
      std::ofstream(path, std::ios::binary) << "start";
      ASSERT_EQ(::truncate(path.c_str(), (off_t{1} << 30) + 1), 0);
      break;
  }
}

// True when no byte reached the reading end of a planted FIFO, which it
// closes; true for -1 (nothing was planted with a reader).
inline bool nothingReached(int reader) {
  if (reader < 0) return true;
  char byte = 0;
  const bool nothing = ::read(reader, &byte, 1) < 1;
  ::close(reader);
  return nothing;
}

}  // namespace agf::testing
