/*
 * Gives the runtime's tests an in-memory trace sink, temporary directories and a setting for death
 * tests. The captured lines, levels and filter are globals behind one mutex, not members of
 * TraceCapture. A new capture therefore drops the lines of the one before, and destroying any
 * capture brings back the default sink.
 */
#include "zvx/runtime/test_support.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "zvx/runtime/exception_handler.h"

namespace zvx::testing {
namespace {

std::mutex gMutex;
std::vector<std::string> gLines;
int gLevels = 0;
std::string gFilter;

int levels(const TracePoint& point) {
  std::lock_guard<std::mutex> guard(gMutex);
  if (!gFilter.empty() && std::string(point.function).find(gFilter) == std::string::npos) return 0;
  return gLevels;
}

void write(const TracePoint&, const char* line) {
  std::lock_guard<std::mutex> guard(gMutex);
  gLines.emplace_back(line);
}

}  // namespace

TraceCapture::TraceCapture(int levelsOn, std::string functionFilter) {
  {
    std::lock_guard<std::mutex> guard(gMutex);
    gLines.clear();
    gLevels = levelsOn;
    gFilter = std::move(functionFilter);
  }
  // The sink goes in last, so the first trace point that reaches it finds the new levels and
  // filter in place.
  SetTraceSink(TraceSink{levels, write});
}

TraceCapture::~TraceCapture() { SetTraceSink(DefaultTraceSink()); }

std::vector<std::string> TraceCapture::lines() const {
  std::lock_guard<std::mutex> guard(gMutex);
  return gLines;
}

std::string TraceCapture::joined() const {
  std::string all;
  for (const std::string& line : lines()) all += line;
  return all;
}

void ClearErrorState() { MAGFExceptionHandler::Get()->Remove(); }

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zvxrtXXXXXX").string();
  // mkdtemp replaces the six X's in the string itself. On failure path_ stays empty, and the
  // destructor then removes nothing.
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload reports failures without throwing, which a destructor must not do.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& content) const {
  const std::string full = path_ + "/" + name;
  std::filesystem::create_directories(std::filesystem::path(full).parent_path());
  // The temporary stream is closed at the end of this statement, so the file is complete when its
  // path is returned.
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
