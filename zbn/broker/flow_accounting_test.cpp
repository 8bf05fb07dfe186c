// The accounting sub-collector: filing publications under groups and flows,
// sample handles, record types, the row walk by query type, trimming with
// its holds and the history switch.
#include "zbn/broker/flow_accounting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "zbn/broker/testing/accounting_publication.h"
#include "zbn/runtime/testing/message_capture.h"
#include "zbn/broker/testing/statistics_publication.h"
#include "zbn_zbntasmf_data.h"
#include "zbn_zbntasnd_data.h"
#include "zbn_zbntastr_data.h"

namespace zbn {
namespace {

using testing::AccountingPublication;
using testing::ParsedPublication;

// The sub-collector on a clock the test sets.
class TestAccounting : public ZBN_MFlow_Accounting {
 public:
  using ZBN_MFlow_Accounting::ZBN_MFlow_Accounting;
  // Time moves only when a test assigns this, so the hold and wait limits can be checked to the
  // exact second.
  unsigned now = 1000000;
  // Chooses which lists history queries cover. The tests below show 3 giving archives only, 1
  // giving both lists, and 4, 0 and 9 giving neither.
  void setHistoricalType(int type) { histAccountingType_ = type; }

 protected:
  unsigned currentSeconds() const override { return now; }
};

class Accounting : public ::testing::Test {
 protected:
  void SetUp() override { accounting_.initialize(); }

  // Takes the whole path of an event: the body is parsed, an event of the given type is built, and
  // processEvent files it. The parsed document ends here, so what is filed must not point into it.
  void publish(const AccountingPublication& publication, const char* type = "StatisticsAccounting") {
    ParsedPublication parsed(publication.body());
    zbn_zbntbrev_data_t event = testing::eventOfType(type);
    accounting_.processEvent(&event, parsed.document(), parsed.message(), 0);
  }
  // A default publication is a snapshot of flow MF1 in group EG1, the list that snapshots()
  // counts.
  void publishSnapshots(int count) {
    for (int i = 0; i < count; ++i) publish(AccountingPublication{});
  }

  // The sample handles of the rows one pass yields.
  std::vector<unsigned> pass(int rowKind, int recordType, int queryType, int onDemand = 1, unsigned long handle = 0,
                             int threadFilter = -1, const char* nodeFilter = nullptr) {
    std::vector<unsigned> handles;
    union {
      zbn_zbntasmf_data_t flow;
      zbn_zbntasnd_data_t node;
      zbn_zbntastr_data_t terminal;
    } row;
    // The zeroed cursor starts the pass; the calls below share it until one returns something
    // other than 1.
    accountingDataHandle cursor{};
    std::memset(&row, 0, sizeof row);
    while (accounting_.getAccountingData(&row, rowKind, &cursor, recordType, queryType, onDemand, nullptr, nullptr,
                                         const_cast<char*>(nodeFilter), nullptr, threadFilter, handle) == 1) {
      // samph is read through flow whichever kind was asked for, which relies on the column lying
      // at the same offset in every row type walked.
      handles.push_back(static_cast<unsigned>(row.flow.samph));
      // Stops a walk that never ends, so that a cursor fault shows as a failed check and not as a
      // hanging test.
      if (handles.size() > 1000) break;
    }
    // A finished walk must leave the cursor zeroed, as zero is also the start value and the same
    // cursor can then begin a new pass.
    const accountingDataHandle zero{};
    EXPECT_EQ(std::memcmp(&cursor, &zero, sizeof cursor), 0) << "cursor not back to zero";
    return handles;
  }
  // EG1 and MF1 must have been published before, because findEgroup returns null for an unknown
  // group and the result is used unchecked.
  size_t snapshots() const { return accounting_.findEgroup("EG1")->findMflow("MF1")->snapshots().size(); }
  size_t archives() const { return accounting_.findEgroup("EG1")->findMflow("MF1")->archives().size(); }

  testing::MessageCapture capture_;
  testing::IdleBrokerCollector collector_;
  // Must stay declared after collector_, whose address it takes: members are built in this order
  // and destroyed in reverse, so the collector outlives it.
  TestAccounting accounting_{&collector_};
};

// The refused types are one letter short, a prefix, a different case and another name, so neither
// a prefix match nor a match that ignores case would pass.
TEST_F(Accounting, OnlyEventsOfTheExactAccountingTypeAreFiled) {
  for (const char* type : {"StatisticsAccountin", "Statistics", "statisticsaccounting", "Multicast/Summary"}) {
    publish(AccountingPublication{}, type);
    EXPECT_TRUE(accounting_.egroups().empty()) << type;
  }
  publish(AccountingPublication{});
  EXPECT_EQ(accounting_.egroups().size(), 1u);
}

TEST_F(Accounting, GroupsAndFlowsAreFiledByNameWithHandlesRisingPerGroup) {
  // Handles count up from this value separately in each group, across its flows. EG1 gets start
  // for MF1, start + 1 for MF0 and start + 2 for MF1 again, while EG0 begins at start once more.
  const unsigned start = accounting_.getSampleHandleStart();
  EXPECT_NE(start, 0u);
  AccountingPublication a, b, c, other;
  b.flow = "MF0";
  c.group = "";
  other.group = "EG0";
  publish(a);
  publish(b);
  publish(a);
  publish(c);
  publish(other);
  std::vector<std::string> groups;
  for (const auto& group : accounting_.egroups()) groups.push_back(group->getName());
  // Groups are kept sorted by name, not by arrival: EG1 came first but stands last, and the empty
  // name is a valid group that sorts before the others.
  EXPECT_EQ(groups, (std::vector<std::string>{"", "EG0", "EG1"}));
  const AccountingExecutionGroup* eg1 = accounting_.findEgroup("EG1");
  ASSERT_NE(eg1, nullptr);
  EXPECT_STREQ(eg1->mflows()[0]->getName(), "MF0");
  EXPECT_EQ(eg1->findMflow("MF0")->snapshots()[0]->sampleHandle(), start + 1);
  // Snapshots are newest first, so index 0 is the third publication and index 1 the first.
  EXPECT_EQ(eg1->findMflow("MF1")->snapshots()[0]->sampleHandle(), start + 2);
  EXPECT_EQ(eg1->findMflow("MF1")->snapshots()[1]->sampleHandle(), start);
  EXPECT_EQ(accounting_.findEgroup("EG0")->findMflow("MF1")->snapshots()[0]->sampleHandle(), start);
  EXPECT_STREQ(eg1->getUUID(), "g-uuid");
  EXPECT_STREQ(accounting_.getBrokerUUID(), "b-uuid");
}

// The name is cut to 256 characters when filed, so a lookup must cut the 300 characters in the
// same way; comparing the full name would make a second group on each publication.
TEST_F(Accounting, ALongGroupNameFindsItsGroupAgain) {
  AccountingPublication publication;
  publication.group = std::string(300, 'g');
  publish(publication);
  publish(publication);
  ASSERT_EQ(accounting_.egroups().size(), 1u);
  EXPECT_EQ(std::strlen(accounting_.egroups()[0]->getName()), 256u);
}

// Only the first letter counts, and S is taken in either case. Everything else, including an empty
// text and a null pointer, is an archive, type 2.
TEST_F(Accounting, RecordTypesFromTheFirstCharacter) {
  struct Case {
    const char* text;
    bool snapshot;
  } cases[] = {{"Snapshot", true}, {"snap", true}, {"S", true}, {"Archive", false}, {"x", false}, {"", false}};
  for (const Case& c : cases) {
    MessageFlowSample sample(1, c.text);
    EXPECT_EQ(sample.recordType(), c.snapshot ? 1 : 2) << c.text;
  }
  EXPECT_EQ(MessageFlowSample(1, nullptr).recordType(), 2);
  AccountingPublication missing;
  missing.recordType = "";
  publish(missing);
  EXPECT_EQ(archives(), 1u);
  EXPECT_EQ(snapshots(), 0u);
}

// Two shared holders: the exclusive hold a writer asks for is refused (5), so
// the publication and the history switch are skipped with their messages.
TEST_F(Accounting, ARefusedLockSkipsTheWriterWithItsMessage) {
  // The held promise makes sure the other thread has its shared hold before this one takes its
  // own, and done keeps that hold until the writers have been tried.
  std::promise<void> held, done;
  std::thread reader([&] {
    collector_.getAccountingDataAccessLock();
    held.set_value();
    done.get_future().wait();
    collector_.releaseAccountingDataAccessLock();
  });
  held.get_future().wait();
  ASSERT_EQ(collector_.getAccountingDataAccessLock(), 0);
  publish(AccountingPublication{});
  accounting_.setHistoryRecording(1, 600);
  // Both holds are given up before the checks. The join must come before the promises go out of
  // scope, as the thread uses them by reference.
  collector_.releaseAccountingDataAccessLock();
  done.set_value();
  reader.join();

  EXPECT_EQ(accounting_.findEgroup("EG1"), nullptr) << "the publication was dropped";
  EXPECT_EQ(collector_.isAccountingHistoryOn(), 0) << "the history switch did not change";
  std::vector<std::string> keys;
  // Both refusals share one message id, so the key tells which writer was skipped: first the
  // publication, then the history switch.
  for (const auto& m : capture_.messages())
    if (m.id == "ZBNA106E") keys.push_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"zbnamfac.002", "zbnamfac.004"}));
}

TEST_F(Accounting, QueryTypesByRecordType) {
  const unsigned s = accounting_.getSampleHandleStart();
  AccountingPublication snapshot, archive;
  archive.recordType = "Archive";
  publish(snapshot);  // s
  publish(archive);   // s+1
  publish(snapshot);  // s+2
  publish(archive);   // s+3
  publish(snapshot);  // s+4
  using H = std::vector<unsigned>;
  // Query type 0 takes the newest of each list, snapshots before archives. Record type 0 means
  // both lists, 1 snapshots and 2 archives.
  EXPECT_EQ(pass(0, 0, 0), (H{s + 4, s + 3}));
  EXPECT_EQ(pass(0, 1, 0), (H{s + 4}));
  EXPECT_EQ(pass(0, 2, 0), (H{s + 3}));
  // Query type 1 takes whole lists, each newest first, with the snapshots ahead of the archives
  // even where an archive is newer.
  EXPECT_EQ(pass(0, 0, 1), (H{s + 4, s + 2, s, s + 3, s + 1}));
  EXPECT_EQ(pass(0, 0, 7), (H{s + 4, s + 2, s, s + 3, s + 1})) << "other query types act as 1";
  EXPECT_EQ(pass(0, 1, 1), (H{s + 4, s + 2, s}));
  EXPECT_EQ(pass(0, 0, 1, 1, s + 2), (H{s + 2}));
  EXPECT_EQ(pass(0, 0, 0, 1, s + 2), (H{})) << "with query type 0 only the newest of each list is looked at";
  // History: oldest first, each sample once per row kind; record type 1 still goes on with the archives.
  EXPECT_EQ(pass(0, 1, 2, 0), (H{s + 1, s + 3})) << "the default historical type covers archives only";
  accounting_.setHistoricalType(1);
  // Historical type 1 covers both lists. Row kind 1 has not been read yet, so all five samples
  // come, and the next pass of that kind finds them all marked.
  EXPECT_EQ(pass(1, 1, 2, 0), (H{s, s + 2, s + 4, s + 1, s + 3}));
  EXPECT_EQ(pass(1, 0, 2, 0), (H{}));
  // The archives are left out because the row kind 0 pass above, still under the default type,
  // already marked them.
  EXPECT_EQ(pass(0, 1, 2, 0), (H{s, s + 2, s + 4}));
  EXPECT_EQ(pass(2, 0, 2, 0), (H{s, s + 2, s + 4, s + 1, s + 3})) << "another row kind has its own marks";
}

TEST_F(Accounting, HistoryOfOneListOnlyForItsHistoricalType) {
  publish(AccountingPublication{});
  // The default historical type is 3 (archives): snapshots are not history.
  EXPECT_TRUE(pass(0, 0, 2, 0).empty());
  // Each round adds an archive and none has been delivered, so an empty pass comes from the
  // historical type and not from marks already set.
  for (int type : {4, 0, 9}) {
    accounting_.setHistoricalType(type);
    AccountingPublication archive;
    archive.recordType = "Archive";
    publish(archive);
    EXPECT_TRUE(pass(0, 0, 2, 0).empty()) << type;
  }
}

// The marks are kept for each row kind: kind 2 delivers the archive once, and kind 3 still has its
// own delivery open.
TEST_F(Accounting, ASampleDeliveredToTheNodeHistoryIsStillDeliveredToTheTerminalHistory) {
  AccountingPublication archive;
  archive.recordType = "Archive";
  publish(archive);
  EXPECT_EQ(pass(2, 0, 2, 0).size(), 1u);
  EXPECT_EQ(pass(2, 0, 2, 0).size(), 0u);
  EXPECT_EQ(pass(3, 0, 2, 0).size(), 1u);
}

TEST_F(Accounting, TwentySnapshotsWithAnOnDemandReadKeepSeventeenThenFifteen) {
  publishSnapshots(20);
  ASSERT_EQ(snapshots(), 20u);
  // Newest first, so index 19 is the oldest of the twenty and index 16 the fourth oldest.
  const unsigned fourthOldest = accounting_.findEgroup("EG1")->findMflow("MF1")->snapshots()[16]->sampleHandle();
  const unsigned readAt = accounting_.now;
  EXPECT_EQ(pass(0, 1, 1, 1, fourthOldest).size(), 1u);
  accounting_.now = readAt + 100;
  // Clean-up would keep 15 but works from the oldest end and stops at the first held sample: 19,
  // 18 and 17 go, 16 is held, and 15 stays behind it.
  accounting_.processCycle();
  EXPECT_EQ(snapshots(), 17u);
  // One second past the 180-second hold of the on-demand read, the remaining two go.
  accounting_.now = readAt + 181;
  accounting_.processCycle();
  EXPECT_EQ(snapshots(), 15u);
}

TEST_F(Accounting, ArchivesAreHeldForHistoryWhileItIsOn) {
  AccountingPublication archive;
  archive.recordType = "Archive";
  for (int i = 0; i < 8; ++i) publish(archive);
  publishSnapshots(18);
  // One history reader is now counted, so archives it has not read are held beyond the usual 5.
  // The snapshots, outside the default historical type, are still trimmed to 15.
  accounting_.setHistoryRecording(1, 600);
  accounting_.processCycle();
  EXPECT_EQ(archives(), 8u);
  EXPECT_EQ(snapshots(), 15u);
  // One history read of ZBNTASMF with one reader: no longer held.
  EXPECT_EQ(pass(0, 2, 2, 0).size(), 8u);
  accounting_.processCycle();
  EXPECT_EQ(archives(), 5u);
}

TEST_F(Accounting, TheHistoryHoldLastsOneHundredTwentySecondsWhileReadersRemain) {
  AccountingPublication archive;
  archive.recordType = "Archive";
  for (int i = 0; i < 7; ++i) publish(archive);
  accounting_.setHistoryRecording(1, 600);
  // The second call raises the reader count to 2, so one read no longer releases the archives at
  // once and the 120-second limit applies.
  accounting_.setHistoryRecording(1, 600);
  EXPECT_EQ(pass(0, 2, 2, 0).size(), 7u);
  accounting_.now += 120;
  accounting_.processCycle();
  EXPECT_EQ(archives(), 7u) << "a second reader may still come";
  accounting_.now += 1;
  accounting_.processCycle();
  EXPECT_EQ(archives(), 5u);
}

TEST_F(Accounting, HistorySwitchedOffAtTheFirstCleanUpAfterTheWait) {
  accounting_.setHistoryRecording(1, 600);
  EXPECT_EQ(collector_.isAccountingHistoryOn(), 1);
  // Stopping the last reader only starts the 600-second wait. The new start 300 seconds later
  // cancels it, and the second stop begins a full wait of its own.
  accounting_.setHistoryRecording(0, 600);
  accounting_.now += 300;
  accounting_.setHistoryRecording(1, 600);
  accounting_.setHistoryRecording(0, 600);
  const unsigned off = accounting_.now + 600;
  // Exactly 600 seconds is still within the wait; the switch goes off in a clean-up cycle once the
  // time has passed it.
  accounting_.now = off;
  accounting_.processCycle();
  EXPECT_EQ(collector_.isAccountingHistoryOn(), 1);
  accounting_.now = off + 1;
  accounting_.processCycle();
  EXPECT_EQ(collector_.isAccountingHistoryOn(), 0);
}

// Were the two extra stops counted, the start after them would only bring the counter to -1 and
// history would stay off.
TEST_F(Accounting, TheCounterNeverGoesBelowZero) {
  accounting_.setHistoryRecording(0, 60);
  accounting_.setHistoryRecording(0, 60);
  EXPECT_EQ(accounting_.getRecordingHistoryCounter(), 0);
  accounting_.setHistoryRecording(1, 60);
  EXPECT_EQ(accounting_.getRecordingHistoryCounter(), 1);
  EXPECT_EQ(collector_.isAccountingHistoryOn(), 1);
}

TEST_F(Accounting, AnEmptyStoreWritesTheBrokerColumnsAndEnds) {
  zbn_zbntasmf_data_t row;
  std::memset(&row, 0, sizeof row);
  accountingDataHandle cursor{};
  EXPECT_EQ(accounting_.getAccountingData(&row, 0, &cursor, 0, 1, 1, nullptr, nullptr, nullptr, nullptr, -1, 0), 0);
  // The broker columns are written even though no row follows. They are padded with blanks, not
  // ended by a zero, so the test compares a fixed number of characters.
  EXPECT_EQ(std::string(row.broker, 4), "BRK1");
  EXPECT_EQ(std::string(row.ubroker, 5), "BRK1 ");
}

TEST_F(Accounting, TheForwardersReachTheSubCollectorInItsSlot) {
  zbn_zbntasmf_data_t row;
  accountingDataHandle cursor{};
  EXPECT_EQ(collector_.getAccountingData(&row, 0, &cursor, 0, 1, 1, nullptr, nullptr, nullptr, nullptr, -1, 0), 0);
  collector_.setAccountingHistoryRecording(1, 60);  // no sub-collector: nothing happens
  EXPECT_EQ(collector_.isAccountingHistoryOn(), 0);
}

TEST_F(Accounting, ListsHaveAHardCap) {
  AccountingPublication archive;
  archive.recordType = "Archive";
  archive.threads = archive.nodes = "";
  // A history reader that never reads holds every archive, so only the hard cap can limit the
  // list.
  accounting_.setHistoryRecording(1, 60);
  ParsedPublication parsed(archive.body());
  // The document is parsed once and posted directly, without an event; each post makes a new
  // sample with the next handle.
  for (size_t i = 0; i < kMaxAccountingSamples + 3; ++i) accounting_.postSample(parsed.document());
  accounting_.processCycle();
  EXPECT_EQ(archives(), kMaxAccountingSamples) << "history holds them all, up to the cap";
  const unsigned newest = accounting_.findEgroup("EG1")->findMflow("MF1")->archives()[0]->sampleHandle();
  // kMaxAccountingSamples + 3 posts end at handle start + kMaxAccountingSamples + 2, and that one
  // is still at the front.
  EXPECT_EQ(newest, accounting_.getSampleHandleStart() + kMaxAccountingSamples + 2) << "the oldest went";
}

}  // namespace
}  // namespace zbn
