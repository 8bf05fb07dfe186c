#include "agf/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "agf/testing/fifo_call.h"
#include "agf/testing/planted_file.h"

namespace {

using agf::testing::Planted;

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
  struct Case {
    const char* name;
    std::optional<Planted> planted;  // else the content's file, or nothing
    std::optional<std::string> content;
    size_t limit;
    AGF_ReadStatus status;
    std::string bytes;
  } cases[] = {
      {"file", {}, std::string("a\0b\nc", 5), 64, AGF_ReadStatus::kRead, std::string("a\0b\nc", 5)},
      {"empty file", {}, "", 64, AGF_ReadStatus::kRead, ""},
      {"file of the limit", {}, std::string(20000, 'x'), 20000, AGF_ReadStatus::kRead, std::string(20000, 'x')},
      {"file past the limit", {}, std::string(20001, 'y'), 20000, AGF_ReadStatus::kTooLarge, std::string(20000, 'y')},
      {"no limit left", {}, "z", 0, AGF_ReadStatus::kTooLarge, ""},
      {"no limit at all", {}, "abc", SIZE_MAX, AGF_ReadStatus::kRead, "abc"},
      {"sparse file of over 1 GiB", Planted::kSparse, {}, 64, AGF_ReadStatus::kCannotRead, ""},
      {"FIFO with no writer", Planted::kFifo, {}, 64, AGF_ReadStatus::kCannotRead, ""},
      {"directory", Planted::kDirectory, {}, 64, AGF_ReadStatus::kCannotRead, ""},
      {"nothing", {}, {}, 64, AGF_ReadStatus::kCannotRead, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = root_ + "/" + c.name;
    if (c.content) std::ofstream(path, std::ios::binary) << *c.content;
    int reader = -1;
    if (c.planted) {
      ASSERT_NO_FATAL_FAILURE(agf::testing::plant(*c.planted, path, "", &reader));
    }
    std::string bytes = "left over";
    AGF_ReadStatus status = AGF_ReadStatus::kRead;
    ASSERT_TRUE(agf::testing::endsWithin(path, [&] { status = AGF_ReadFile(path.c_str(), c.limit, &bytes); }));
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(bytes, c.bytes);
    FILE* stream = nullptr;
    ASSERT_TRUE(agf::testing::endsWithin(path, [&] { stream = AGF_OpenRegularFileStream(path.c_str()); }));
    EXPECT_EQ(stream != nullptr, c.content.has_value());
    if (stream != nullptr) std::fclose(stream);
  }
}

std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writing (appending, from the start, or reading and writing an existing
// file) goes to a regular file only, created when missing where the mode
// creates; a link is not followed, and a FIFO (with or without a reader) is
// neither waited on nor written to.
TEST_F(RegularFile, WritesOnlyToRegularFilesAndNeverWaits) {
  enum class Mode { kAppend, kWrite, kUpdate };
  const struct {
    const char* name;
    Mode mode;
    std::string fileAfter;  // the file "old " after "new" was written
  } modes[] = {
      {"append", Mode::kAppend, "old new"},
      {"write", Mode::kWrite, "new"},
      {"update", Mode::kUpdate, "old new"},
  };
  struct Case {
    const char* name;
    std::optional<Planted> planted;  // else a file "old ", or nothing
    bool file;
    int error;  // 0: opened
  } cases[] = {
      {"nothing", {}, false, 0},
      {"file", {}, true, 0},
      {"FIFO with no reader", Planted::kFifo, false, EINVAL},
      {"FIFO with a reader", Planted::kFifoWithReader, false, EINVAL},
      {"link to a file", Planted::kLinkToFile, false, ELOOP},
      {"dangling link", Planted::kDanglingLink, false, ELOOP},
      {"hard link to a file", Planted::kHardLinkToFile, false, EMLINK},
      {"directory", Planted::kDirectory, false, EINVAL},
  };
  const std::string target = root_ + "/target";
  for (const auto& m : modes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(m.name) + ", " + c.name);
      std::ofstream(target, std::ios::binary | std::ios::trunc) << "kept";
      const std::string path = root_ + "/" + m.name + " " + c.name;
      int reader = -1;
      if (c.file) std::ofstream(path, std::ios::binary) << "old ";
      if (c.planted) {
        ASSERT_NO_FATAL_FAILURE(agf::testing::plant(*c.planted, path, target, &reader));
      }
      int fd = -1;
      int error = 0;
      ASSERT_TRUE(agf::testing::endsWithin(path, [&] {
        if (m.mode == Mode::kAppend) fd = AGF_OpenRegularFileForAppend(path.c_str(), 0600);
        if (m.mode == Mode::kWrite) fd = AGF_OpenRegularFileForWrite(path.c_str(), 0600);
        if (m.mode == Mode::kUpdate) fd = AGF_OpenRegularFileForUpdate(path.c_str());
        error = fd < 0 ? errno : 0;
      }));
      // Only the update mode needs the file to be there.
      const bool missing = !c.file && !c.planted;
      const bool created = missing && m.mode != Mode::kUpdate;
      EXPECT_EQ(error, created || c.file ? 0 : missing ? ENOENT : c.error);
      if (fd >= 0) {
        if (m.mode == Mode::kUpdate) {
          char old[8] = {};
          EXPECT_EQ(::read(fd, old, sizeof old), 4);
          EXPECT_STREQ(old, "old ");
        }
        EXPECT_EQ(::write(fd, "new", 3), 3);
        ::close(fd);
        EXPECT_EQ(contentOf(path), created ? "new" : m.fileAfter);
        struct stat facts {};
        ASSERT_EQ(::stat(path.c_str(), &facts), 0);
        if (created) {
          EXPECT_EQ(facts.st_mode & 0777, 0600u);
        }
      }
      EXPECT_TRUE(agf::testing::nothingReached(reader));
      EXPECT_EQ(contentOf(target), "kept");
    }
  }
}

// A file to be updated may be larger than any file read whole (a history
// file rolled off at more than 1 GiB): it is opened, and read only in part.
TEST_F(RegularFile, UpdatesAFileOfAnySize) {
  const std::string path = root_ + "/sparse";
  int reader = -1;
  ASSERT_NO_FATAL_FAILURE(agf::testing::plant(Planted::kSparse, path, "", &reader));
  const int fd = AGF_OpenRegularFileForUpdate(path.c_str());
  ASSERT_GE(fd, 0) << std::strerror(errno);
  char start[5] = {};
  EXPECT_EQ(::read(fd, start, sizeof start), 5);
  EXPECT_EQ(std::string(start, sizeof start), "start");
  ::close(fd);
}

}  // namespace
