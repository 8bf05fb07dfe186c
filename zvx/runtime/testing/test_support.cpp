/*
 * Switches trace levels for a capture, makes and removes temporary directories, and sets how death
 * tests run. The capture and the directory tie their effect to an object's lifetime: the
 * constructor sets it up and the destructor ends it. The death-test environment is registered
 * during static initialisation, so linking this code in is enough to activate it.
 */
#include "zvx/runtime/testing/test_support.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>


namespace zvx::testing {

TraceCapture::TraceCapture(int levels, const std::string& unitPattern) {
  // The levels are written in decimal: levels 0x40 with pattern "zvxvxi" gives "*:0,zvxvxi:64".
  const std::string setting = "*:0," + unitPattern + ":" + std::to_string(levels);
  RAS1_Configure(setting.c_str());
}

// Sets one fixed level for all units; the setting in force before the capture is not restored.
TraceCapture::~TraceCapture() { RAS1_Configure("*:0x80"); }

std::vector<std::string> TraceCapture::lines() const {
  std::vector<std::string> texts;
  for (const agf::TraceRecord& record : capture_.records()) texts.push_back(record.text);
  return texts;
}

std::string TraceCapture::joined() const { return capture_.text(); }

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zvxrtXXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern then holds the real name. On failure path_ stays
  // empty and the destructor removes nothing.
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& content) const {
  const std::string full = path_ + "/" + name;
  std::filesystem::create_directories(std::filesystem::path(full).parent_path());
  // The temporary stream closes at the end of this statement, so the content is written out before
  // the path is returned.
  std::ofstream(full, std::ios::binary) << content;
  return full;
}

}  // namespace zvx::testing

namespace {
// Children of death tests start afresh: the runtime starts threads (signal
// dispatch, thread manager) that a plain fork would not carry over.
class ThreadsafeDeathTests : public ::testing::Environment {
 public:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};
[[maybe_unused]] ::testing::Environment* const kThreadsafeDeathTests =
    ::testing::AddGlobalTestEnvironment(new ThreadsafeDeathTests);
}  // namespace
