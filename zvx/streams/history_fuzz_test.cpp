// Bounded random mutation of history headers and data: the three readers must
// neither overrun nor loop on whatever they find (run under AddressSanitizer
// and UndefinedBehaviorSanitizer). Fixed seed, fixed rounds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "zvx/streams/testing/history_test_bed.h"
#include "zvx/streams/history_readers.h"

namespace zvx {
namespace {

using testing::HistoryHeader;
using testing::HistoryRecord;
using testing::HistoryTestBed;
using testing::WriteFile;

// Damages valid header and data pairs for three tables and has the matching reader load the result
// in its constructor. Each round rewrites both files of one table from its seed, so damage does
// not build up between rounds. The filters accept undamaged rows, which takes the rounds through
// row matching and copying as well as header parsing. The 3000 rounds give each table 1000.
constexpr int kRounds = 3000;

struct Seed {
  const char* table;
  std::string header;
  std::string data;
};

// Rows hold nothing but the letter r, so the origin node, name and time filters below can match
// them without any column being set by itself.
std::string records(size_t rowSize, int count) {
  std::string row(rowSize, 'r');
  std::string data;
  for (int i = 0; i < count; ++i) data += HistoryRecord(row.data(), rowSize);
  return data;
}

std::string mutate(std::string bytes, std::mt19937& random) {
  const std::string alphabet = "0123456789(),-. \t\nQMEVNTHLC_SAPIabcz";
  const int edits = 1 + static_cast<int>(random() % 8);
  for (int e = 0; e < edits; ++e) {
    // Empty input gets position 0, which avoids a remainder by zero and is still a valid place for
    // insert.
    const size_t at = bytes.empty() ? 0 : random() % bytes.size();
    switch (random() % 5) {
      case 0:
        if (!bytes.empty()) bytes[at] = static_cast<char>(random());
        break;
      case 1:
        if (!bytes.empty()) bytes[at] = alphabet[random() % alphabet.size()];
        break;
      case 2:
        bytes.insert(at, 1, alphabet[random() % alphabet.size()]);
        break;
      case 3:
        if (!bytes.empty()) bytes.erase(at, 1 + random() % 16);
        break;
      case 4:
        // The new size lies between 0 and the old size plus 63, so this step truncates, possibly
        // to nothing, or pads.
        bytes.resize(random() % (bytes.size() + 64), static_cast<char>(random()));
        break;
    }
  }
  return bytes;
}

TEST(HistoryFuzz, ArbitraryHeadersAndDataNeverOverrun) {
  HistoryTestBed bed;
  setenv("QNAGF_HIST_DIR", bed.dir().c_str(), 1);
  const Seed seeds[] = {
      {"QMEVENTH", kEventLogHeader, records(sizeof(zvx_qmeventh_data_t), 2)},
      {"QMQ_LH",
       HistoryHeader({"TMZDIFF(int,0,4)", "WRITETIME(char,4,16)", "QMQ_LH.originnode(char,20,128)",
                      "QMQ_LH.qname(char,196,48)", "SAMPLES(int,632,4)", "INTERVAL(int,636,4)"}),
       records(sizeof(zvx_qmq_lh_data_t), 3)},
      {"QMCH_LH",
       HistoryHeader({"TMZDIFF(int,0,4)", "WRITETIME(char,4,16)", "QMCH_LH.originnode(char,20,128)",
                      "SAMPLES(int,952,4)", "INTERVAL(int,956,4)"}),
       records(sizeof(zvx_qmch_lh_data_t), 3)},
  };
  const std::string node(128, 'r');
  std::mt19937 random(20261213);
  size_t rowsSeen = 0;
  for (int round = 0; round < kRounds; ++round) {
    const Seed& seed = seeds[round % 3];
    const std::string base = bed.dir() + "/" + seed.table;
    // Header and data are each left intact in a quarter of the draws, so about one round in 16 has
    // both sound.
    WriteFile(base + ".hdr", random() % 4 == 0 ? seed.header : mutate(seed.header, random));
    WriteFile(base, random() % 4 == 0 ? seed.data : mutate(seed.data, random));
    switch (round % 3) {
      case 0: {
        EventHistoryFiles events(node.c_str(), nullptr, "", nullptr);
        rowsSeen += events.entries();
        break;
      }
      case 1: {
        QueueHistoryFiles queues(node.c_str(), "", "", "~~~~~~~~~~~~~~~~");
        rowsSeen += queues.entries();
        break;
      }
      case 2: {
        // Blank-padded from-times sort below r and tildes above it, so intact rows fall inside the
        // span; rr is a prefix of their channel column.
        ChannelHistoryFiles channels(node.c_str(), "rr", "", "", "", "~~~~~~~~~~~~~~~~");
        rowsSeen += channels.entries();
        break;
      }
    }
  }
  // Without this check the test would also pass if the readers turned down every file.
  EXPECT_GT(rowsSeen, 0u) << "some rounds kept readable rows";
}

}  // namespace
}  // namespace zvx
