#include "agf/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "agf/testing/fifo_call.h"

namespace {

class RegularFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/agfregular.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::string root_;
};

// What is at the path decides: a regular file is read up to the limit, and
// anything else (a FIFO with no writer, a directory, nothing, a file too large
// to be one of ours, such as a sparse one of any size) cannot be read, at once.
TEST_F(RegularFile, ReadsOnlyRegularFilesAndNeverWaits) {
  enum class Kind { kFile, kFifo, kDirectory, kMissing, kSparse };
  struct Case {
    const char* name;
    Kind kind;
    std::string content;
    size_t limit;
    AGF_ReadStatus status;
    std::string bytes;
  } cases[] = {
      {"file", Kind::kFile, std::string("a\0b\nc", 5), 64, AGF_ReadStatus::kRead, std::string("a\0b\nc", 5)},
      {"empty file", Kind::kFile, "", 64, AGF_ReadStatus::kRead, ""},
      {"file of the limit", Kind::kFile, std::string(20000, 'x'), 20000, AGF_ReadStatus::kRead, std::string(20000, 'x')},
      {"file past the limit", Kind::kFile, std::string(20001, 'y'), 20000, AGF_ReadStatus::kTooLarge,
       std::string(20000, 'y')},
      {"no limit left", Kind::kFile, "z", 0, AGF_ReadStatus::kTooLarge, ""},
      {"no limit at all", Kind::kFile, "abc", SIZE_MAX, AGF_ReadStatus::kRead, "abc"},
      {"sparse file of over 1 GiB", Kind::kSparse, "", 64, AGF_ReadStatus::kCannotRead, ""},
      {"FIFO with no writer", Kind::kFifo, "", 64, AGF_ReadStatus::kCannotRead, ""},
      {"directory", Kind::kDirectory, "", 64, AGF_ReadStatus::kCannotRead, ""},
      {"nothing", Kind::kMissing, "", 64, AGF_ReadStatus::kCannotRead, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = root_ + "/" + c.name;
    if (c.kind == Kind::kFile) std::ofstream(path, std::ios::binary) << c.content;
    if (c.kind == Kind::kFifo) {
      ASSERT_TRUE(agf::testing::makeFifo(path));
    }
    if (c.kind == Kind::kDirectory) {
      ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    }
    if (c.kind == Kind::kSparse) {
      std::ofstream(path, std::ios::binary) << "start";
      ASSERT_EQ(truncate(path.c_str(), (off_t{1} << 30) + 1), 0);
    }
    std::string bytes = "left over";
    AGF_ReadStatus status = AGF_ReadStatus::kRead;
    ASSERT_TRUE(agf::testing::endsWithin(path, [&] { status = AGF_ReadFile(path.c_str(), c.limit, &bytes); }));
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(bytes, c.bytes);
    FILE* stream = nullptr;
    ASSERT_TRUE(agf::testing::endsWithin(path, [&] { stream = AGF_OpenRegularFileStream(path.c_str()); }));
    EXPECT_EQ(stream != nullptr, c.kind == Kind::kFile);
    if (stream != nullptr) std::fclose(stream);
  }
}

}  // namespace
