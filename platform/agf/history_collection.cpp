// History collection: the requests, their sampling thread and the files they write.
#include "agf/history_collection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "agf/agf.h"
#include "agf/bss1.h"
#include "agf/error_output.h"
#include "agf/regular_file.h"
#include "agf/requests.h"
#include "agf/sample_bound.h"
#include "clock/clock.h"

namespace agf {
namespace {

// Turns an AGF_HISTORY value into one open request per table and samples those requests from a
// single thread, picking the next table by its due time or by an unanswered on-demand ticket.
// start() opens the requests without the lock and then hands them to the thread. run() samples
// with the lock released, and the rows reach the table's HistoryFileWriter, which settles the
// header once and then appends fixed-size records. sampleNow() does no sampling itself: it raises
// a counter and waits for the thread to catch up. stop() has to join the thread before it closes
// the requests.
constexpr const char* kHistoryPrefix = "UADVISOR_";
// 4 + 16 + 4 + 4 bytes, so a 64-byte row becomes a 92-byte record. historyHeader() and deliver()
// spell out the same offsets, 20 bytes before the row and 8 after it, so all three must change
// together.
constexpr size_t kRecordExtra = 28;  // TMZDIFF, WRITETIME, SAMPLES, INTERVAL
constexpr size_t kMaxHeaderRead = 64 * 1024;

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  // An all-blank text has to leave here: substr() would throw if npos were its start.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Accepts digits only, so a sign or an inner blank is refused. The limit of ten characters keeps
// strtoll far from overflow but also counts leading zeros. On false, seconds keeps its old value.
bool wholeSeconds(const std::string& text, long& seconds) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 10) return false;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  // 2147483648 has ten digits and passes the test above, so it is refused here. The upper bound
  // lets the interval fit the int32_t of the query and of the record.
  if (value < 1 || value > INT32_MAX) return false;
  seconds = static_cast<long>(value);
  return true;
}

// Seconds to add to local time to get GMT, taken once.
int32_t timeZoneDifference() {
  const time_t now = nowSeconds();
  struct tm local{};
  localtime_r(&now, &local);
  // tm_gmtoff counts seconds east of Greenwich, hence the minus: one hour east gives -3600, five
  // hours west gives 18000.
  return static_cast<int32_t>(-local.tm_gmtoff);
}

// Loops because write() may take only part of the bytes. An interrupted call is repeated, and a
// result of 0 counts as failure so that the loop cannot spin.
bool writeAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

std::string processUser() {
  char name[256] = {};
  if (BSS1_Info(BSS1_INFO_USER, name, sizeof name) == 1 && name[0] != '\0') return name;
  return std::to_string(geteuid());
}

// A directory that already exists is accepted with the mode it has. Mode 0700 is set only on one
// created here, and only on the last component of the path.
bool makePrivateDirectory(const std::string& path, std::string& error) {
  std::error_code code;
  if (std::filesystem::is_directory(path, code)) return true;
  std::filesystem::create_directories(path, code);
  if (code || ::chmod(path.c_str(), 0700) != 0) {
    error = "cannot create the history directory " + path + (code ? ": " + code.message() : "");
    return false;
  }
  return true;
}

// One table under history collection.
struct CollectedTable {
  HistoryEntry entry;
  // Released by closeRequest() in stop(), not by this struct's destructor.
  qnagf* request = nullptr;
  // Shared with the request, which delivers rows to it, while run() reads its row count around
  // each sample.
  std::shared_ptr<HistoryFileWriter> writer;
  // On the steady clock, so setting the system time neither delays nor hastens a sample.
  std::chrono::steady_clock::time_point due;
  // Samples asked for through sampleHistoryNow, and the last one taken.
  unsigned long asked = 0, taken = 0;
  bool lastOk = true;
  size_t lastRows = 0;
  std::string lastError;
};

// mutex_ guards tables_, stopping_ and the due times, tickets and results inside the tables. A
// table's entry, request and writer stay as open() set them, which is why run() may use them while
// the lock is released.
class Collection {
 public:
  void start();
  void stop();
  std::optional<size_t> sampleNow(const std::string& table, std::string& error);

 private:
  void run();
  std::unique_ptr<CollectedTable> open(const HistoryEntry& entry, const std::string& directory);

  std::mutex mutex_;
  // Serves both directions: it wakes the thread for a new ticket or a stop, and requesters for a
  // finished sample. Hence notify_all throughout, since notify_one could wake the wrong side.
  std::condition_variable changed_;
  std::vector<std::unique_ptr<CollectedTable>> tables_;
  bool stopping_ = false;
  std::thread thread_;
};

Collection& collection() {
  // Built on first use. A std::thread that is still joinable when destroyed ends the process, so a
  // started collection must be stopped before static objects are destroyed.
  static Collection instance;
  return instance;
}

// Each refusal prints its reason and returns null, so start() goes on with the other tables. The
// layout comes first because the writer needs it, and the writer comes before the request because
// openRequest() takes it.
std::unique_ptr<CollectedTable> Collection::open(const HistoryEntry& entry, const std::string& directory) {
  TableManager* manager = findManager(entry.table);
  if (manager == nullptr) {
    agf::printErrorOutput("zhpmain: AGF_HISTORY names table %s, which the agent has not registered; skipped\n",
                          entry.table.c_str());
    return nullptr;
  }
  std::string error;
  auto layout = tableLayout(manager, error);
  if (!layout) {
    agf::printErrorOutput("zhpmain: no history collection for %s: %s\n", entry.table.c_str(), error.c_str());
    return nullptr;
  }
  auto table = std::make_unique<CollectedTable>();
  table->entry = entry;
  table->writer = std::make_shared<HistoryFileWriter>(directory, *layout, entry.seconds);
  wire::Query query;
  query.table = entry.table;
  query.hasSituation = true;
  query.situation = kHistoryPrefix + entry.table;
  query.interval = static_cast<int32_t>(entry.seconds);
  table->request = openRequest(query, processUser(), table->writer, error);
  if (table->request == nullptr) {
    agf::printErrorOutput("zhpmain: no history collection for %s: %s\n", entry.table.c_str(), error.c_str());
    return nullptr;
  }
  // The first timed sample comes a full interval after the start, not at once.
  table->due = deadlineAfterSeconds(static_cast<double>(entry.seconds));
  return table;
}

void Collection::start() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (thread_.joinable()) return;  // already collecting
  }
  const char* setting = BSS1_GetEnv("AGF_HISTORY", nullptr);
  // An unset or empty AGF_HISTORY turns collection off silently, whereas a missing directory is
  // reported, because by then collection was asked for.
  if (setting == nullptr || *setting == '\0') return;
  const char* directory = BSS1_GetEnv("QNAGF_HIST_DIR", nullptr);
  if (directory == nullptr || *directory == '\0') {
    agf::printErrorOutput("zhpmain: QNAGF_HIST_DIR is not set; history collection is off\n");
    return;
  }
  std::string error;
  if (!makePrivateDirectory(directory, error)) {
    agf::printErrorOutput("zhpmain: %s; history collection is off\n", error.c_str());
    return;
  }
  std::vector<std::string> problems;
  const std::vector<HistoryEntry> entries = parseHistorySetting(setting, problems);
  for (const std::string& problem : problems) agf::printErrorOutput("zhpmain: AGF_HISTORY: %s\n", problem.c_str());
  // Opening calls into the agent: no lock of the collection is held.
  std::vector<std::unique_ptr<CollectedTable>> opened;
  // The parser has dropped repeated tables, so no two writers opened here share a file.
  for (const HistoryEntry& entry : entries) {
    if (auto table = open(entry, directory)) opened.push_back(std::move(table));
  }
  if (opened.empty()) return;
  std::lock_guard<std::mutex> hold(mutex_);
  tables_ = std::move(opened);
  // A previous stop() leaves this true, and run() would then return at once.
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
}

void Collection::run() {
  std::unique_lock<std::mutex> hold(mutex_);
  while (!stopping_) {
    const auto now = std::chrono::steady_clock::now();
    CollectedTable* next = nullptr;
    auto earliest = std::chrono::steady_clock::time_point::max();
    // The first table with work wins, in AGF_HISTORY order, and the scan starts over after every
    // sample. The time to sleep until is complete only when no table has work.
    for (const auto& table : tables_) {
      if (table->asked != table->taken || table->due <= now) {
        next = table.get();
        break;
      }
      earliest = std::min(earliest, table->due);
    }
    if (next == nullptr) {
      // Wakes at the earliest due time or on a notification. A spurious wake does no harm, because
      // the loop scans all tables again.
      changed_.wait_until(hold, earliest);
      continue;
    }
    // Copied before the lock is released. With asked at 3 and taken at 1, this one sample answers
    // tickets 2 and 3; a fourth ticket raised while it runs stays ahead of taken and gets a sample
    // of its own.
    const unsigned long ticket = next->asked;
    const bool timed = next->due <= now;
    const bool requested = next->asked != next->taken;
    // The sample runs agent code: the collection's lock is released meanwhile.
    hold.unlock();
    const size_t before = next->writer->rowsWritten();
    std::string error;
    const bool ok = sampleRequest(next->request, error);
    const size_t rows = next->writer->rowsWritten() - before;
    hold.lock();
    // Only a timed sample moves the due time, so on-demand samples leave the schedule alone. The
    // new interval counts from the end of the sample, and missed intervals are not made up.
    if (timed) next->due = deadlineAfterSeconds(static_cast<double>(next->entry.seconds));
    next->taken = ticket;
    next->lastOk = ok;
    next->lastRows = rows;
    next->lastError = error;
    // A requested sample's failure goes back to its requester.
    if (!ok && !requested) {
      agf::printErrorOutput("zhpmain: history sample of %s: %s\n", next->entry.table.c_str(), error.c_str());
    }
    changed_.notify_all();
  }
}

// Does nothing harmful when collection never started or has already stopped: there is then no
// thread to join and no table to close.
void Collection::stop() {
  std::vector<std::unique_ptr<CollectedTable>> tables;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  // Joined without the lock, because run() needs it to record its last sample and see stopping_. A
  // sample in progress is finished first.
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard<std::mutex> hold(mutex_);
    tables.swap(tables_);
  }
  for (const auto& table : tables) closeRequest(table->request);
}

std::optional<size_t> Collection::sampleNow(const std::string& table, std::string& error) {
  std::unique_lock<std::mutex> hold(mutex_);
  CollectedTable* found = nullptr;
  for (const auto& candidate : tables_) {
    if (candidate->entry.table == table) found = candidate.get();
  }
  if (found == nullptr || stopping_) {
    error = "table " + table + " has no history collection (see AGF_HISTORY)";
    return std::nullopt;
  }
  // Tickets start at 1 while taken starts at 0, so a new ticket is unanswered until a sample that
  // began after it has ended.
  const unsigned long ticket = ++found->asked;
  changed_.notify_all();
  // Compares with >= because one sample can answer several tickets. The result read afterwards is
  // that of the latest sample, which may be later than this ticket's.
  changed_.wait(hold, [&] { return found->taken >= ticket || stopping_; });
  if (found->taken < ticket) {
    error = "the framework is shutting down";
    return std::nullopt;
  }
  if (!found->lastOk) {
    error = found->lastError;
    return std::nullopt;
  }
  return found->lastRows;
}

}  // namespace

std::vector<HistoryEntry> parseHistorySetting(const std::string& text, std::vector<std::string>& problems) {
  std::vector<HistoryEntry> entries;
  size_t start = 0;
  // The <= gives a trailing comma its own empty item: in "ZTSQUEUE:60," start becomes 12, the size
  // of the text, and one more pass reports the entry. After the last item start is size + 1 and
  // the loop ends.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = trimmed(text.substr(start, end - start));
    start = end + 1;
    const size_t colon = item.find(':');
    HistoryEntry entry;
    if (colon != std::string::npos) entry.table = trimmed(item.substr(0, colon));
    if (colon == std::string::npos || entry.table.empty() || entry.table.find_first_of(" \t") != std::string::npos) {
      problems.push_back("entry '" + item + "' is not TABLE:SECONDS; skipped");
      continue;
    }
    if (!wholeSeconds(trimmed(item.substr(colon + 1)), entry.seconds)) {
      problems.push_back("entry '" + item + "' needs an interval of 1 to 2147483647 seconds; skipped");
      continue;
    }
    bool repeated = false;
    // Only accepted entries are compared, so "ZTSQUEUE:0,ZTSQUEUE:5" keeps the second entry.
    for (const HistoryEntry& earlier : entries) repeated = repeated || earlier.table == entry.table;
    if (repeated) {
      problems.push_back("table " + entry.table + " is named twice; the first entry holds");
      continue;
    }
    entries.push_back(entry);
  }
  return entries;
}

std::string historyHeader(const wire::TableLayout& layout, size_t rowSize) {
  std::string header = "TMZDIFF(int,0,4)\tWRITETIME(char,4,16)";
  for (const wire::Column& column : layout.columns) {
    const bool integer = column.type == AGF_COLUMN_INTEGER || column.type == AGF_COLUMN_UNSIGNED;
    // Column offsets count from the start of the row, which follows 20 bytes of the record: a
    // column at offset 16 is described at 36. For 64-byte rows the two trailing fields land at 84
    // and 88.
    header += "\t" + layout.table + "." + column.name + (integer ? "(long," : "(char,") +
              std::to_string(20 + column.offset) + "," + std::to_string(column.length) + ")";
  }
  header += "\tSAMPLES(int," + std::to_string(20 + rowSize) + ",4)";
  header += "\tINTERVAL(int," + std::to_string(24 + rowSize) + ",4)\r\n";
  return header;
}

// Members are initialised in the order the class declares them: layout_ before dataPath_, which
// reads its table name, and dataPath_ before headerPath_. Reordering the declarations would break
// the paths.
HistoryFileWriter::HistoryFileWriter(const std::string& directory, wire::TableLayout layout, long intervalSeconds)
    : layout_(std::move(layout)),
      interval_(static_cast<int32_t>(intervalSeconds)),
      tmzdiff_(timeZoneDifference()),
      dataPath_(directory + (directory.empty() || directory.back() == '/' ? "" : "/") + layout_.table),
      headerPath_(dataPath_ + ".hdr") {}

size_t HistoryFileWriter::rowsWritten() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return written_;
}

// Creates the header when there is none; true when the file's header is the expected one.
bool HistoryFileWriter::headerAgrees(const std::string& expected) {
  // O_EXCL makes the existence test and the creation one step, and refuses a link. Any failure to
  // create leads on to reading what is there.
  const int created = ::open(headerPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (created >= 0) {
    const bool written = writeAll(created, expected.data(), expected.size());
    ::close(created);
    // A half-written header is removed below; otherwise a later writer would find it unequal and
    // refuse the table.
    if (written) return true;
    ::unlink(headerPath_.c_str());
    agf::printErrorOutput("zhpmain: cannot write the history header %s\n", headerPath_.c_str());
    return false;
  }
  // A FIFO or device in place of the header is refused at once: this runs
  // under the writer's lock, which the collection's stop waits for.
  std::string present;
  if (AGF_ReadFile(headerPath_.c_str(), kMaxHeaderRead, &present) == AGF_ReadStatus::kCannotRead) {
    agf::printErrorOutput("zhpmain: cannot open the history header %s: %s\n", headerPath_.c_str(),
                          std::strerror(errno));
    return false;
  }
  // Byte for byte, so a renamed, moved or resized column refuses the file. The interval's value is
  // not in the header, so changing it keeps the file in use.
  if (present == expected) return true;
  agf::printErrorOutput("zhpmain: the history header %s describes another layout than table %s's; "
                        "its history is not written\n", headerPath_.c_str(), layout_.table.c_str());
  return false;
}

void HistoryFileWriter::refused(size_t kept, size_t refused) {
  agf::printErrorOutput("zhpmain: history sample of %s: %s\n", layout_.table.c_str(),
                        cutSampleMessage(kept, refused).c_str());
}

// Returns 1 when rows could not be stored and 0 otherwise. Rows dropped because the header was
// refused also give 0.
int HistoryFileWriter::deliver(const char* rows, size_t count, size_t rowSize) {
  if (count == 0) return 0;
  std::lock_guard<std::mutex> hold(mutex_);
  if (refused_) return 0;
  if (!headerChecked_) {
    // Set before the check, so the header is tried once per writer whatever the outcome. The row
    // size of this first delivery then binds all later ones.
    headerChecked_ = true;
    rowSize_ = rowSize;
    if (!headerAgrees(historyHeader(layout_, rowSize))) {
      refused_ = true;
      return 0;
    }
  }
  if (rowSize != rowSize_) return 1;
  char stamp[16];
  // Taken once, so all rows of a delivery carry the same WRITETIME.
  AGF_GenerateTimeStamp(stamp, 0);
  const int32_t samples = 1;
  const size_t recordSize = rowSize + kRecordExtra;
  std::string records(count * recordSize, '\0');
  for (size_t i = 0; i < count; ++i) {
    // With 64-byte rows the second record starts at 92, its row at 112, SAMPLES at 176 and
    // INTERVAL at 180. memcpy is used because these offsets need not be aligned for an int.
    char* record = &records[i * recordSize];
    std::memcpy(record, &tmzdiff_, 4);
    std::memcpy(record + 4, stamp, 16);
    std::memcpy(record + 20, rows + i * rowSize, rowSize);
    std::memcpy(record + 20 + rowSize, &samples, 4);
    std::memcpy(record + 24 + rowSize, &interval_, 4);
  }
  // Only a regular file, never through a link: the folder may be writable by others.
  const int fd = AGF_OpenRegularFileForAppend(dataPath_.c_str(), 0600);
  const bool written = fd >= 0 && writeAll(fd, records.data(), records.size());
  if (fd >= 0) ::close(fd);
  if (!written) {
    agf::printErrorOutput("zhpmain: cannot append to the history file %s\n", dataPath_.c_str());
    return 1;
  }
  // Counted only after the whole buffer is written, so a failed delivery adds nothing to the count
  // run() compares.
  written_ += count;
  return 0;
}

void startHistoryCollection() { collection().start(); }
void stopHistoryCollection() { collection().stop(); }

std::optional<size_t> sampleHistoryNow(const std::string& table, std::string& error) {
  return collection().sampleNow(table, error);
}

}  // namespace agf
