#include "agf/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Appending goes to a regular file only, created when missing; a link is not
// followed, and a FIFO (with or without a reader) is neither waited on nor
// written to.
TEST_F(RegularFile, AppendsOnlyToRegularFilesAndNeverWaits) {
  enum class Kind { kMissing, kFile, kFifo, kFifoWithReader, kLinkToFile, kDanglingLink, kDirectory };
  struct Case {
    const char* name;
    Kind kind;
    int error;  // 0: opened
  } cases[] = {
      {"nothing", Kind::kMissing, 0},
      {"file", Kind::kFile, 0},
      {"FIFO with no reader", Kind::kFifo, EINVAL},
      {"FIFO with a reader", Kind::kFifoWithReader, EINVAL},
      {"link to a file", Kind::kLinkToFile, ELOOP},
      {"dangling link", Kind::kDanglingLink, ELOOP},
      {"directory", Kind::kDirectory, EINVAL},
  };
  const std::string target = root_ + "/target";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(target, std::ios::binary | std::ios::trunc) << "kept";
    const std::string path = root_ + "/" + c.name;
    int reader = -1;
    if (c.kind == Kind::kFile) std::ofstream(path, std::ios::binary) << "old ";
    if (c.kind == Kind::kFifo || c.kind == Kind::kFifoWithReader) {
      ASSERT_TRUE(agf::testing::makeFifo(path));
    }
    if (c.kind == Kind::kFifoWithReader) {
      reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(reader, 0);
    }
    if (c.kind == Kind::kLinkToFile) {
      ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    }
    if (c.kind == Kind::kDanglingLink) {
      ASSERT_EQ(symlink((root_ + "/not there").c_str(), path.c_str()), 0);
    }
    if (c.kind == Kind::kDirectory) {
      ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    }
    int fd = -1;
    int error = 0;
    ASSERT_TRUE(agf::testing::endsWithin(path, [&] {
      fd = AGF_OpenRegularFileForAppend(path.c_str(), 0600);
      error = fd < 0 ? errno : 0;
    }));
    EXPECT_EQ(error, c.error);
    if (fd >= 0) {
      EXPECT_EQ(::write(fd, "new", 3), 3);
      ::close(fd);
      EXPECT_EQ(contentOf(path), c.kind == Kind::kFile ? "old new" : "new");
      struct stat facts {};
      ASSERT_EQ(::stat(path.c_str(), &facts), 0);
      if (c.kind == Kind::kMissing) {
        EXPECT_EQ(facts.st_mode & 0777, 0600u);
      }
    }
    if (reader >= 0) {
      char byte = 0;
      EXPECT_LT(::read(reader, &byte, 1), 1);
      ::close(reader);
    }
    EXPECT_EQ(contentOf(target), "kept");
  }
}

}  // namespace
