// The text front end in process: random and mutated statements must be answered,
// never crash, and every answer must be whole reply sets.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>

#include "vx/qm/command_text.h"
#include "vx/qm/objects.h"
#include "vx/qm/queue_manager.h"

namespace {

// Runs a queue manager with the default objects inside the test process, on a temporary directory
// of its own.
class CommandTextFuzzTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so the pattern must be a writable
    // array.
    char pattern[] = "/tmp/vxtext.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    vx::qm::QMgrAttributes a;
    a.name = "QMF";
    a.owner = "tester";
    std::map<std::string, vx::qm::Queue> queues;
    vx::qm::addDefaultObjects(a, queues);
    qm_ = std::make_unique<vx::qm::QueueManager>(a, queues, dir_ + "/objects.ini", dir_);
  }
  void TearDown() override {
    // The queue manager is destroyed first, so that it no longer uses the directory when that is
    // removed.
    qm_.reset();
    std::system(("rm -rf " + dir_).c_str());
  }

  std::string dir_;
  std::unique_ptr<vx::qm::QueueManager> qm_;
};

// Every set begins with a header whose count covers it, and only the last set's header
// leaves the reason at zero.
void expectWholeSets(const std::vector<std::string>& all, const std::string& statement) {
  size_t at = 0;
  while (at < all.size()) {
    const std::string& h = all[at];
    // The reason code ends at position 58, so a whole header has at least 59 characters.
    ASSERT_GE(h.size(), 59u) << statement;
    ASSERT_EQ(h.substr(0, 8), "VXSN205I") << statement;
    size_t count = std::strtoul(h.substr(17, 8).c_str(), nullptr, 10);
    ASSERT_GE(count, 2u) << statement;
    // The count includes the header, so adding it lands on the next header or on the end. The
    // check for at least 2 also keeps a zero count from looping forever.
    at += count;
    ASSERT_LE(at, all.size()) << statement;
    EXPECT_EQ(h.substr(51, 8), at == all.size() ? "00000000" : "00000004") << statement;
  }
}

TEST_F(CommandTextFuzzTest, RandomAndMutatedStatementsAreAnsweredInWholeSets) {
  const std::string seeds[] = {
      "DEFINE QLOCAL  ('F.Q') MAXDEPTH( 5000 ) DESCR('it''s (here)') NOHARDENBO DEFPSIST( YES ) ",
      "ALTER  QLOCAL  ('F.Q') TRIGGER TRIGTYPE(EVERY) ",
      "DISPLAY QUEUE ('F.*') TYPE(QLOCAL) ALL QSGDISP(QMGR)",
      "DEFINE CHANNEL ('F.CH') CHLTYPE(SDR) CONNAME('h(1414)') XMITQ('X') COMPMSG (RLE,ZLIBFAST) ",
      "DEFINE NAMELIST ('F.NL') NAMES('A','B') ",
      "DISPLAY CHANNEL('*') TYPE(SDR)",
      "DISPLAY CHSTATUS('F.CH') CURRENT ALL",
      "STOP CHANNEL ('F.CH') MODE(FORCE)",
      "DELETE QLOCAL  ('F.Q') PURGE ",
      "DISPLAY QMGR ALL",
      "DISPLAY GROUP",
  };
  const char alphabet[] = "ABCQ()', *'\"\t\n0123456789-=.";
  // The fixed seed repeats the same sequence of choices, but how far a run gets into it depends on
  // the clock.
  std::mt19937 random(5454);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int runs = 0;
  // Goes on until two seconds have passed and 500 statements have run, so a slow machine still
  // does the 500.
  while (std::chrono::steady_clock::now() < until || runs < 500) {
    std::string s = seeds[random() % std::size(seeds)];
    // Runs 0, 7, 14 and so on replace the seed by 0 to 79 random characters.
    if (runs % 7 == 0) {
      s.assign(random() % 80, ' ');
      for (char& c : s) c = alphabet[random() % (sizeof alphabet - 1)];
    }
    // With no edits the seed runs as it is, so complete statements also change the objects that
    // later ones meet.
    int edits = static_cast<int>(random() % 5);
    for (int e = 0; e < edits && !s.empty(); ++e) {
      size_t at = random() % s.size();
      switch (random() % 5) {
        case 0: s[at] = alphabet[random() % (sizeof alphabet - 1)]; break;
        case 1: s.resize(at); break;
        case 2: s.insert(at, 1, static_cast<char>(random() % 256)); break;
        case 3: s.insert(at, s.substr(at, random() % 16)); break;
        default: s.erase(at, 1 + random() % 4); break;
      }
    }
    vx::qm::TextAnswer answer = vx::qm::answerStatement(*qm_, s, "tester");
    ASSERT_FALSE(answer.messages.empty()) << s;
    // Size 0 gives one set, 2 a header for each message, 3 two messages to a header.
    for (size_t size : {0u, 2u, 3u}) expectWholeSets(vx::qm::replySets(answer, size), s);
    ++runs;
  }
}

TEST_F(CommandTextFuzzTest, OverLongStatementsAreRefusedUnread) {
  // 13 characters before the blanks make 32781, so the length alone refuses an otherwise plain
  // statement.
  vx::qm::TextAnswer answer =
      vx::qm::answerStatement(*qm_, "DISPLAY QMGR " + std::string(vx::qm::kMaxStatementLength, ' '), "tester");
  ASSERT_EQ(answer.messages.size(), 1u);
  EXPECT_TRUE(answer.failed);
  EXPECT_EQ(answer.messages[0].substr(0, 8), "VXSM090E");
  EXPECT_EQ(answer.messages[0].substr(46, 8), "000007DA");
}

}  // namespace
