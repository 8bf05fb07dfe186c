/*
 * Keeps definition changes in an append-only file beside the definitions file. append adds a
 * record, opening the file when needed, and sync settles records written without it. When
 * wantsCompaction says so, the caller passes the whole text to compact, which empties the journal.
 * replayJournal reads the closed records back at load time.
 */
#include "vx/qm/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "vx/files.h"

namespace vx::qm {
namespace {

constexpr const char* kRecordEnd = "END\n";

bool writeAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as a failure too, or the loop might never end.
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

// path_ is made from the member, as the argument has been moved from by then; this relies on
// definitionsFile_ being declared first.
DefinitionsJournal::DefinitionsJournal(std::string definitionsFile)
    : definitionsFile_(std::move(definitionsFile)), path_(pathFor(definitionsFile_)) {}

DefinitionsJournal::~DefinitionsJournal() {
  if (fd_ >= 0) close(fd_);
}

std::string DefinitionsJournal::pathFor(const std::string& definitionsFile) { return definitionsFile + ".jnl"; }

bool DefinitionsJournal::openForAppend() {
  if (fd_ >= 0) return true;
  // With O_APPEND, a write after a failed record has been cut off lands at the new end of the
  // file.
  fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd_ < 0) return false;
  struct stat st {};
  if (fstat(fd_, &st) == 0) size_ = static_cast<uint64_t>(st.st_size);
  if (snapshotSize_ == 0 && stat(definitionsFile_.c_str(), &st) == 0) snapshotSize_ = static_cast<uint64_t>(st.st_size);
  return true;
}

bool DefinitionsJournal::append(const std::string& stanza, bool sync) {
  if (stanza.empty()) return true;
  if (!openForAppend()) return false;
  // The stanza must end with a newline, since replayJournal accepts the end mark only at the start
  // of a line.
  std::string record = stanza + kRecordEnd;
  if (!writeAll(fd_, record.data(), record.size()) || (sync && fdatasync(fd_) != 0)) {
    // Nothing half-written stays behind for a later record to follow.
    if (ftruncate(fd_, static_cast<off_t>(size_)) != 0) {
      close(fd_);
      fd_ = -1;
    }
    return false;
  }
  size_ += record.size();
  // fdatasync covers the whole file, so a synced record settles earlier unsynced ones too.
  unsynced_ = !sync;
  return true;
}

bool DefinitionsJournal::sync() {
  if (!unsynced_ || fd_ < 0) return true;
  if (fdatasync(fd_) != 0) return false;
  unsynced_ = false;
  return true;
}

bool DefinitionsJournal::wantsCompaction() const {
  // With a 1 MiB definitions file this holds from 4 MiB of journal, with a 10 MiB one from 10 MiB.
  return size_ >= kMinimumCompactionBytes && size_ >= snapshotSize_;
}

bool DefinitionsJournal::compact(const std::string& definitionsText) {
  // The file first: should the process die in between, replaying the journal over
  // the new file again gives the same definitions.
  if (!replaceFile(definitionsFile_, definitionsText, 0600)) return false;
  snapshotSize_ = definitionsText.size();
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  // A journal that does not exist is already empty.
  if (truncate(path_.c_str(), 0) != 0 && errno != ENOENT) return false;
  size_ = 0;
  unsynced_ = false;
  return true;
}

bool replayJournal(const std::string& definitionsFile, QMgrAttributes& qmgr, std::map<std::string, Queue>& queues,
                   std::string& error, Definitions* definitions) {
  const std::string path = DefinitionsJournal::pathFor(definitionsFile);
  std::string text;
  if (!readRegularFile(path, text)) {
    if (errno == ENOENT) return true;  // no changes since the file was written whole
    error = "cannot read " + path;
    return false;
  }
  // Only closed records count: a last one without its end line was cut short.
  size_t closed = 0;
  // Finds the end of the last closed record: "A\nEND\nB\nEN" keeps only the first 6 characters.
  for (size_t at = text.find(kRecordEnd); at != std::string::npos; at = text.find(kRecordEnd, at + 1))
    if (at == 0 || text[at - 1] == '\n') closed = at + std::char_traits<char>::length(kRecordEnd);
  std::istringstream records(text.substr(0, closed));
  return parseDefinitions(records, path, qmgr, queues, error, definitions);
}

}  // namespace vx::qm
