// The changes to a queue manager's definitions since the definitions file was last
// written whole: an append-only file beside it (the definitions file's name with
// ".jnl"), one record per change, each the changed definition's whole stanza or its
// deletion, closed by a line "END". Loading replays the closed records over the
// definitions file in order; a record that a crash cut short is ignored. Compaction
// writes the definitions file whole and empties the journal, so that a definition
// costs one small append and the file is rewritten only now and then.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "vx/qm/objects.h"

namespace vx::qm {

class DefinitionsJournal {
 public:
  // The journal is compacted once it outgrows the definitions file, and never below this size.
  static constexpr uint64_t kMinimumCompactionBytes = 4 * 1024 * 1024;

  explicit DefinitionsJournal(std::string definitionsFile);
  ~DefinitionsJournal();
  DefinitionsJournal(const DefinitionsJournal&) = delete;
  DefinitionsJournal& operator=(const DefinitionsJournal&) = delete;

  static std::string pathFor(const std::string& definitionsFile);

  // Appends a record (stanza text; nothing when empty). With sync it is on disk when
  // this returns true; without, it is with the operating system, which keeps it when
  // the process dies, and a later sync() puts it on disk. A failed append leaves the
  // journal as it was.
  bool append(const std::string& stanza, bool sync);
  bool sync();
  bool unsynced() const { return unsynced_; }
  bool wantsCompaction() const;
  // Writes the definitions file whole (its text given) and empties the journal.
  bool compact(const std::string& definitionsText);

 private:
  bool openForAppend();

  std::string definitionsFile_, path_;
  int fd_ = -1;
  uint64_t size_ = 0;          // of the journal
  uint64_t snapshotSize_ = 0;  // of the definitions file when last written whole
  bool unsynced_ = false;
};

// Applies the closed records of the journal beside definitionsFile (if there is one)
// onto the definitions loaded from it; false with a message when a record is malformed.
bool replayJournal(const std::string& definitionsFile, QMgrAttributes& qmgr, std::map<std::string, Queue>& queues,
                   std::string& error, Definitions* definitions);

}  // namespace vx::qm
