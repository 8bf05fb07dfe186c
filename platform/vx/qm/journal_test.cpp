// The journal of definition changes: records replayed in order over the definitions
// file, a record cut short ignored, compaction folding everything into the file.
#include "vx/qm/journal.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

namespace vx::qm {
namespace {

// Fixture that gives a test its own temporary directory with a saved definitions file of default
// objects. The members hold the state as it should be: a test changes them, builds journal records
// from them and compares them with fresh objects read back from disk.
class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name into this array, so it has to be writable and cannot be a
    // pointer to a literal.
    char pattern[] = "/tmp/vxjnl.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    file_ = dir_ + "/objects.ini";
    qmgr_.name = "QMJ";
    addDefaultObjects(qmgr_, queues_);
    ASSERT_TRUE(saveDefinitions(file_, qmgr_, queues_, definitions_));
  }
  void TearDown() override { system(("rm -rf " + dir_).c_str()); }

  // What a restart finds: the file, then the journal.
  void load(QMgrAttributes& qmgr, std::map<std::string, Queue>& queues, Definitions& definitions) {
    // The journal's records are changes to the file's contents, so they go in second, into the
    // same objects. A failed ASSERT here leaves load, not the test that called it.
    std::string error;
    ASSERT_TRUE(loadDefinitions(file_, qmgr, queues, error, &definitions)) << error;
    ASSERT_TRUE(replayJournal(file_, qmgr, queues, error, &definitions)) << error;
  }
  // Builds the record from the members as they are now, so a test changes them first. A key whose
  // object has been erased yields the record that deletes it on replay.
  std::string record(const DefinitionKey& key) { return definitionStanza(key, qmgr_, queues_, definitions_); }
  uint64_t journalSize() {
    struct stat st {};
    return stat(DefinitionsJournal::pathFor(file_).c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  }

  std::string dir_, file_;
  QMgrAttributes qmgr_;
  std::map<std::string, Queue> queues_;
  Definitions definitions_;
};

TEST_F(JournalTest, ChangesReplayInOrderOverTheFile) {
  DefinitionsJournal journal(file_);
  Queue q;
  q.name = "APP.ONE";
  q.maxDepth = 10;
  queues_[q.name] = q;
  ASSERT_TRUE(journal.append(record(DefinitionKey::queue("APP.ONE")), false));
  queues_["APP.ONE"].maxDepth = 20;  // changed
  // A second record for the same key: replay has to end with 20, the later value, and not with 10.
  ASSERT_TRUE(journal.append(record(DefinitionKey::queue("APP.ONE")), false));
  queues_.erase("SYSTEM.DEFAULT.LOCAL.QUEUE");  // deleted
  ASSERT_TRUE(journal.append(record(DefinitionKey::queue("SYSTEM.DEFAULT.LOCAL.QUEUE")), true));
  AdminObject channel;
  channel.name = "TO.QM2";
  channel.attributes[1511] = pcf::Parameter::integer(1511, VXCHT_SENDER);
  definitions_.objects[ObjectKind::Channel][channel.name] = channel;
  ASSERT_TRUE(journal.append(record(DefinitionKey::object(ObjectKind::Channel, "TO.QM2")), false));
  qmgr_.description = "changed";
  ASSERT_TRUE(journal.append(record(DefinitionKey::qmgr()), true));

  QMgrAttributes qmgr;
  std::map<std::string, Queue> queues;
  Definitions definitions;
  load(qmgr, queues, definitions);
  EXPECT_EQ(qmgr.description, "changed");
  EXPECT_EQ(qmgr.name, "QMJ");
  ASSERT_EQ(queues.count("APP.ONE"), 1u);
  EXPECT_EQ(queues["APP.ONE"].maxDepth, 20);
  EXPECT_EQ(queues.count("SYSTEM.DEFAULT.LOCAL.QUEUE"), 0u);
  // One queue was added and one deleted, so equal sizes show that replay left no other queue
  // behind and lost none.
  EXPECT_EQ(queues.size(), queues_.size());
  EXPECT_EQ(definitions.objects[ObjectKind::Channel].count("TO.QM2"), 1u);
}

TEST_F(JournalTest, ARecordCutShortByACrashIsIgnored) {
  DefinitionsJournal journal(file_);
  Queue q;
  q.name = "APP.WHOLE";
  queues_[q.name] = q;
  ASSERT_TRUE(journal.append(record(DefinitionKey::queue("APP.WHOLE")), true));
  q.name = "APP.TORN";
  queues_[q.name] = q;
  std::string torn = record(DefinitionKey::queue("APP.TORN"));
  // The temporary stream closes at the end of the statement, so the half record is on disk, after
  // the whole one, before load reads it. Its closing part is missing, yet load still expects
  // replay to succeed.
  std::ofstream(DefinitionsJournal::pathFor(file_), std::ios::app) << torn.substr(0, torn.size() / 2);

  QMgrAttributes qmgr;
  std::map<std::string, Queue> queues;
  Definitions definitions;
  load(qmgr, queues, definitions);
  EXPECT_EQ(queues.count("APP.WHOLE"), 1u);
  EXPECT_EQ(queues.count("APP.TORN"), 0u);
}

// A name holds no NUL byte: one would name another queue's message file (the
// path ends at it), or the message folder itself, whose read ended the process.
TEST_F(JournalTest, ANameWithANulByteIsMalformed) {
  struct Case {
    const char* name;
    std::string record;
    int line;
  };
  // The records with a raw NUL give their length (29 and 45 bytes), because a string built from
  // the literal alone would end at that NUL. They are complete records, so unlike one cut short
  // they make replay fail.
  const Case cases[] = {
      {"a NUL first", std::string("QUEUE\n NAME=\0APP\n TYPE=1\nEND\n", 29), 2},
      {"an escaped NUL first", "QUEUE\n NAME=%00APP\n TYPE=1\nEND\n", 2},
      {"a NUL after a queue's name", std::string("QUEUE\n NAME=SYSTEM.DEFAULT.LOCAL.QUEUE\0X\nEND\n", 45), 2},
      {"an escaped NUL after a queue's name", "QUEUE\n NAME=SYSTEM.DEFAULT.LOCAL.QUEUE%00X\nEND\n", 2},
      {"a channel's name", "OBJECT\n KIND=CHANNEL\n NAME=TO%00QM2\nEND\n", 3},
      {"a deletion's name", "DELETED\n KIND=QUEUE\n NAME=SYSTEM.DEFAULT.LOCAL.QUEUE%00\nEND\n", 3},
      {"the queue manager's name", "QMGR\n NAME=QMJ%00\nEND\n", 2},
  };
  for (const Case& c : cases) {
    // Truncating drops the previous case's record, so line numbers start at 1 again.
    std::ofstream(DefinitionsJournal::pathFor(file_), std::ios::trunc) << c.record;
    QMgrAttributes qmgr;
    std::map<std::string, Queue> queues;
    Definitions definitions;
    std::string error;
    ASSERT_TRUE(loadDefinitions(file_, qmgr, queues, error, &definitions)) << error;
    EXPECT_FALSE(replayJournal(file_, qmgr, queues, error, &definitions)) << c.name;
    EXPECT_NE(error.find("malformed value on line " + std::to_string(c.line)), std::string::npos)
        << c.name << ": " << error;
  }
}

TEST_F(JournalTest, CompactionWritesTheFileWholeAndEmptiesTheJournal) {
  DefinitionsJournal journal(file_);
  Queue q;
  q.name = "APP.KEPT";
  queues_[q.name] = q;
  ASSERT_TRUE(journal.append(record(DefinitionKey::queue("APP.KEPT")), true));
  EXPECT_GT(journalSize(), 0u);
  EXPECT_FALSE(journal.wantsCompaction()) << "a small journal waits";
  ASSERT_TRUE(journal.compact(definitionsText(qmgr_, queues_, definitions_)));
  EXPECT_EQ(journalSize(), 0u);
  // Appending goes on after a compaction.
  q.name = "APP.AFTER";
  queues_[q.name] = q;
  ASSERT_TRUE(journal.append(record(DefinitionKey::queue("APP.AFTER")), true));

  QMgrAttributes qmgr;
  std::map<std::string, Queue> queues;
  Definitions definitions;
  std::string error;
  // The file is read without the journal first: APP.KEPT can then have come only from the
  // compaction, and APP.AFTER has to be absent until the replay below.
  ASSERT_TRUE(loadDefinitions(file_, qmgr, queues, error, &definitions)) << error;
  EXPECT_EQ(queues.count("APP.KEPT"), 1u) << "in the file itself";
  EXPECT_EQ(queues.count("APP.AFTER"), 0u);
  ASSERT_TRUE(replayJournal(file_, qmgr, queues, error, &definitions)) << error;
  EXPECT_EQ(queues.count("APP.AFTER"), 1u);
}

TEST_F(JournalTest, AJournalLargerThanTheFileAsksForCompaction) {
  DefinitionsJournal journal(file_);
  Queue q;
  q.description = std::string(200, 'x');
  int n = 0;
  // Nothing compacts here, so the file keeps its size while the journal grows. The bound of 100000
  // ends the loop if compaction is never asked for, and the check after it then fails.
  while (!journal.wantsCompaction() && n < 100000) {
    q.name = "APP." + std::to_string(n++);
    queues_[q.name] = q;
    ASSERT_TRUE(journal.append(record(DefinitionKey::queue(q.name)), false));
  }
  EXPECT_TRUE(journal.wantsCompaction());
  // The request must not come before the journal has reached the minimum size, however small the
  // file is.
  EXPECT_GE(journalSize(), DefinitionsJournal::kMinimumCompactionBytes);
}

}  // namespace
}  // namespace vx::qm
