// End to end: a stand-in queue manager writes its error log as its channels start
// and stop; the error-log monitor runs in this process, started as the agent's main
// starts it, and delivers the entries to the test's receiver.
#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "clock/clock.h"
#include "vx/testing/vx_test_fixture.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/thread.h"
#include "zvx/runtime/vx_tasks.h"
#include "zvx/streams/errlog_collector.h"
#include "zvx/streams/testing/errlog_test_bed.h"

namespace zvx {
namespace {

using namespace std::chrono_literals;
using testing::ErrLogBed;
using testing::SampleText;

class ErrLogEndToEnd : public ::testing::Test {
 protected:
  // The stand-in queue manager QME, then the monitor as main starts it; markers
  // are written with the date lines of `markerLocale` (empty: the plain form).
  void start(const std::string& lcAll, const std::string& markerLocale = "") {
    installation_.createAndStart("QME");
    bed_ = std::make_unique<ErrLogBed>(testing::ManagerSettings{.cycle = 2, .lcAll = lcAll, .root = installation_.root()});
    pclCMVXTasks->SetVXMLogDir(name_);
    threads_ = std::make_unique<CMThreadManager>(Logger, 20);
    char* nameAddress = name_;
    threads_->executeNewThread(*new CMThread(ErrLogDaemon, &nameAddress, sizeof nameAddress));
    // Blocks written before the monitor's first read are never delivered: write
    // markers until one comes through; every marker after it comes through too.
    // The monitor thread starts in its own time (real time, bounded generously).
    int written = 0;
    std::vector<SampleText> seen;
    const auto firstRead = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (seen.empty() && std::chrono::steady_clock::now() < firstRead) {
      std::string marker = "MARK" + std::to_string(++written);
      if (markerLocale.empty()) vxtestsw({"errlog", "write", marker, "following"});
      else vxtestsw({"errlog", "locale", markerLocale, marker, "following"});
      seen = waitForPushes(1, 10);
    }
    ASSERT_FALSE(seen.empty());
    const std::string last = "MARK" + std::to_string(written);
    auto hasLast = [&](const std::vector<SampleText>& samples) {
      return std::any_of(samples.begin(), samples.end(), [&](const SampleText& s) { return s.id == last; });
    };
    bool drained = hasLast(seen);
    for (const auto deadline = agf::deadlineAfterSeconds(6000); !drained && std::chrono::steady_clock::now() < deadline;)
      drained = hasLast(waitForPushes(1, 100));
    ASSERT_TRUE(drained) << "the last marker arrives";
  }
  void TearDown() override {
    if (pclExpHndlr != nullptr) pclExpHndlr->SetShutdown();
    threads_.reset();  // waits for the monitor
    delete pErrLogCollector.exchange(nullptr);  // one monitor per process; the next test starts its own
    bed_.reset();
  }

  void vxtestsw(std::vector<std::string> args) {
    args.insert(args.begin(), {"-m", "QME"});
    vx::test::RunResult r = installation_.run("vxtestsw", args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  void script(const std::string& text) {
    vx::test::RunResult r = installation_.run("runvxsc", {"QME"}, text);
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  // Waits (clock seconds) until `count` more samples were pushed and returns them all.
  std::vector<SampleText> waitForPushes(size_t count, double seconds = 6000) {
    auto deadline = agf::deadlineAfterSeconds(seconds);
    while (pushed_.size() < count && std::chrono::steady_clock::now() < deadline) {
      for (SampleText& s : bed_->takePushed()) pushed_.push_back(s);
      if (pushed_.size() < count) agf::sleepFor(500ms);
    }
    return std::exchange(pushed_, {});
  }

  vx::test::Installation installation_;
  std::unique_ptr<ErrLogBed> bed_;
  std::unique_ptr<CMThreadManager> threads_;
  char name_[49] = "QME";
  std::vector<SampleText> pushed_;
};

TEST_F(ErrLogEndToEnd, ChannelEntriesAndRotationLoseNothing) {
  ASSERT_NO_FATAL_FAILURE(start("C"));
  script("DEFINE CHANNEL(TO.QM2) CHLTYPE(SDR) CONNAME('qm2(1414)') XMITQ(QM2)\n"
         "DEFINE CHANNEL(IN.SVR) CHLTYPE(SVRCONN)\n"
         "START CHANNEL(TO.QM2)\nSTOP CHANNEL(TO.QM2)\n");
  vxtestsw({"channel", "IN.SVR", "instance", "10.1.2.3", "status", "RUNNING"});
  std::vector<SampleText> entries = waitForPushes(3);
  ASSERT_EQ(entries.size(), 3u);
  struct Expected {
    const char* id;
    const char* text;
    const char* involved;
  };
  const Expected expected[] = {
      {"AVX1009", "Channel 'TO.QM2' is starting.", "TO.QM2"},
      {"AVX1010", "Channel 'TO.QM2' ended.", "TO.QM2"},
      {"AVX1009", "Channel 'IN.SVR' is starting for connection 10.1.2.3.", "IN.SVR"},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].id, expected[i].id);
    EXPECT_EQ(entries[i].text, expected[i].text);
    EXPECT_EQ(entries[i].involved, expected[i].involved);
    EXPECT_EQ(entries[i].action, "None.");
    EXPECT_EQ(entries[i].timestamp.size(), 16u);
    EXPECT_EQ(entries[i].uText, "") << "no UTF-8 copies without a locale";
  }

  // File 01 becomes file 02 between and during cycles: every entry arrives once, in order.
  vxtestsw({"errlog", "limit", "1500"});
  for (int i = 1; i <= 12; ++i) {
    vxtestsw({"errlog", "write", "R" + std::to_string(i), "rotation", "'Q" + std::to_string(i) + "'"});
    if (i % 5 == 0) vxtestsw({"errlog", "rotate"});
  }
  std::vector<SampleText> rotated = waitForPushes(12);
  ASSERT_EQ(rotated.size(), 12u);
  for (int i = 1; i <= 12; ++i) {
    EXPECT_EQ(rotated[i - 1].id, "R" + std::to_string(i));
    EXPECT_EQ(rotated[i - 1].involved, "Q" + std::to_string(i));
  }
  testing::RecordingRequest request;
  pErrLogCollector.load()->ReportAll(&request);
  ASSERT_GE(request.rows.size(), 3u + 12) << "the markers, then every entry, kept in order";
  EXPECT_EQ(request.rows[request.rows.size() - 15].text, "Channel 'TO.QM2' is starting.");
  EXPECT_EQ(request.rows.back().id, "R12");
}

TEST_F(ErrLogEndToEnd, EntriesInTheLocaleOfTheAgent) {
  UErrorCode status = U_ZERO_ERROR;
  uloc_setDefault("fr_FR", &status);
  ASSERT_NO_FATAL_FAILURE(start("fr_FR.UTF-8", "fr_FR"));
  vxtestsw({"errlog", "locale", "fr_FR", "AVX7001", "Le", "canal", "'VERS.QM2'", "est", "termin\xC3\xA9."});
  std::vector<SampleText> entries = waitForPushes(1);
  ASSERT_EQ(entries.size(), 1u);
  ErrLogCollector* collector = pErrLogCollector.load();
  EXPECT_TRUE(collector->hasLocale());
  EXPECT_TRUE(collector->hasDateFormat()) << "the French date lines were understood";
  EXPECT_EQ(entries[0].id, "AVX7001");
  EXPECT_EQ(entries[0].text, "Le canal 'VERS.QM2' est termin\xC3\xA9.");
  EXPECT_EQ(entries[0].uText, entries[0].text);
  EXPECT_EQ(entries[0].explanation, "This entry was written by the scenario control of the queue manager.");
  EXPECT_EQ(entries[0].action, "None.") << "the French headings ended the sections";
  EXPECT_EQ(entries[0].involved, "VERS.QM2");
  EXPECT_EQ(entries[0].timestamp.substr(13), "000") << "from the date line, not generated";
}

}  // namespace
}  // namespace zvx
