// Error-log scan throughput: a log of 10,000 message blocks cut into samples by
// the monitor's scanner, plain and under a locale (date lines parsed with the
// locale's date format, UTF-8 copies made), in bytes per second. The baseline is
// reading the same file with the scanner's line reader alone; the counter
// "x_line_reader" is the scan's time as a multiple of the baseline's. The smoke
// test's log has 200 blocks.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "agf/host_path.h"
#include "smoke_size.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/vx_tasks.h"
#include "zvx/streams/errlog_collector.h"
#include "zvx/streams/errlog_line_reader.h"

namespace {

using namespace zvx;

const int kBlocks = bench::smokeSize(10000, 200);

// Gives a short date with a medium time, since udat_open takes the time style first. Minute 65
// wraps to 5 and yields about 1/8/09, 6:05:18 PM, with the spacing left to ICU's locale data.
std::string localeDate(int minute) {
  UErrorCode status = U_ZERO_ERROR;
  UCalendar* calendar = ucal_open(nullptr, -1, "en_US", UCAL_GREGORIAN, &status);
  // ICU counts months from 0, so 0 is January. Calendar and formatter both use the default time
  // zone, so 18:05 is formatted as 6:05 PM in any zone.
  ucal_setDateTime(calendar, 2009, 0, 8, 18, minute % 60, 18, &status);
  UDate when = ucal_getMillis(calendar, &status);
  ucal_close(calendar);
  UDateFormat* format = udat_open(UDAT_MEDIUM, UDAT_SHORT, "en_US", nullptr, -1, nullptr, -1, &status);
  UChar text[128];
  int32_t length = udat_format(format, when, text, 128, nullptr, &status);
  udat_close(format);
  char utf8[256];
  int32_t utf8Length = 0;
  u_strToUTF8(utf8, sizeof utf8, &utf8Length, text, length, &status);
  return std::string(utf8, static_cast<size_t>(utf8Length));
}

// The agent's singletons over a private root, and one log file per variant.
struct Setup {
  Setup() {
    root = (std::filesystem::temp_directory_path() / "zvxerrlogbench.XXXXXX").string();
    // mkdtemp writes the final name over the X characters in root, so the steps below must come
    // after it.
    if (mkdtemp(root.data()) == nullptr) std::abort();
    // Set before the singletons are made, so that host paths they resolve can fall under the
    // private root.
    setenv("AGF_HOST_ROOT", root.c_str(), 1);
    Logger = new Log();
    pAGFBaseContainer = new AGFBaseContainer();
    auto* manager = new AGFCISetManager();
    manager->Settings.ErrLogMax = 100;
    pAGFBaseContainer->SetManagers.push_back(manager);
    pclCMVXTasks = new CMVXTasks();
    UErrorCode status = U_ZERO_ERROR;
    // This default is process-wide and stays in force for the plain scans too; scan switches
    // variants through LC_ALL and the choice of file.
    uloc_setDefault("en_US", &status);
    plainFile = write("plain.log", false);
    localeFile = write("locale.log", true);
  }
  // Runs at process exit, because setup() keeps the object in a static, so the logs outlast the
  // last benchmark.
  ~Setup() { std::filesystem::remove_all(root); }

  // Each block is nine lines, from the date line to the row of 79 dashes. The stream closes on
  // return, so the file is complete before anyone opens it.
  std::string write(const std::string& name, bool locale) {
    std::string path = root + "/" + name;
    std::ofstream out(path);
    for (int i = 0; i < kBlocks; ++i) {
      // Adding 10 keeps the minute at two digits: block 0 has 06:10, block 49 has 06:59 and block
      // 50 is back at 06:10.
      out << (locale ? localeDate(i) : "01/08/2009 06:" + std::to_string(10 + i % 50) + ":18 PM") << "\n"
          << "AVX9001: Channel 'TO.QM" << i << "' ended.\n\nEXPLANATION:\nThe channel 'TO.QM" << i
          << "' ended because the remote end closed the connection.\nThe queue manager tries again.\n"
          << "ACTION:\nNone.\n" << std::string(79, '-') << "\n";
    }
    return path;
  }

  std::string root, plainFile, localeFile;
};

// Built on the first call, which the benchmarks make ahead of their loops, so writing the logs is
// not timed.
Setup& setup() {
  static Setup s;
  return s;
}

void readLines(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  ErrLogLineReader reader(file, 0);
  while (reader.next() != nullptr) {
  }
  std::fclose(file);
}

// The line reader's time for the file, after one untimed read.
double lineReaderSeconds(const std::string& path) {
  constexpr int kRounds = 5;
  // The untimed read brings the file into the system's cache, so that disk access does not inflate
  // the baseline and flatter the scan.
  readLines(path);
  auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < kRounds; ++round) readLines(path);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
}

void BM_LineReaderAlone(benchmark::State& state) {
  const std::string& path = setup().plainFile;
  // Opening and closing the file are timed here, whereas scan pauses the timer around both.
  for (auto _ : state) {
    FILE* file = std::fopen(path.c_str(), "rb");
    ErrLogLineReader reader(file, 0);
    while (reader.next() != nullptr) {
    }
    std::fclose(file);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * std::filesystem::file_size(path));
}
BENCHMARK(BM_LineReaderAlone)->Unit(benchmark::kMillisecond);

void scan(benchmark::State& state, bool locale) {
  const std::string& path = locale ? setup().localeFile : setup().plainFile;
  // Set on every run, since the environment outlasts a benchmark: without the explicit C, a plain
  // scan after a locale one would inherit its setting.
  setenv("LC_ALL", locale ? "en_US.UTF-8" : "C", 1);
  // Measured on the variant's own file, as the date lines differ in length between the two logs.
  const double baseline = lineReaderSeconds(path);
  double scanned = 0;
  char name[] = "QM1";
  for (auto _ : state) {
    state.PauseTiming();
    // A new collector for each iteration starts without the read offset that the previous scan
    // left behind.
    auto* collector = new ErrLogCollector(name);
    FILE* file = std::fopen(path.c_str(), "rb");
    state.ResumeTiming();
    // A clock of its own is needed because the counter below uses the scan time inside this
    // function, where the framework's total is not at hand.
    auto start = std::chrono::steady_clock::now();
    collector->scanMessages(file);
    scanned += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    // A scan that stopped early would look fast, so the offset must equal the file size for the
    // run to count. It is read before the collector is deleted.
    const bool whole = collector->readOffset() == static_cast<long>(std::filesystem::file_size(path));
    std::fclose(file);
    delete collector;
    if (!whole) {
      state.SkipWithError("the scan did not reach the end of the log");
      // SkipWithError does not leave the loop by itself. File and collector are already released
      // at this point.
      break;
    }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * std::filesystem::file_size(path));
  // Mean scan time over mean line-reader time: 0.6 s over 20 iterations is 0.03 s each, and with a
  // baseline of 0.01 s the counter shows 3.
  state.counters["x_line_reader"] = scanned / static_cast<double>(state.iterations()) / baseline;
}

void BM_ScanPlain(benchmark::State& state) { scan(state, false); }
void BM_ScanLocale(benchmark::State& state) { scan(state, true); }
BENCHMARK(BM_ScanPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanLocale)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
