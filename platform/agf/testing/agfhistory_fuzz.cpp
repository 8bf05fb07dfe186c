// Fuzzing harness of history sampling: the AGF_HISTORY setting
// (parseHistorySetting); a history header already in the history directory,
// read and compared by the history file writer before it appends rows of any
// size; the framework's history collection started on the entries of the
// test tables, each sampled at once through a history request served as
// zhpmain serves one; and the history answers as agfctl reads them (the
// framework's own, then one made from the input).
// Input: the setting as a record; a byte choosing the table whose header is
// planted (or none) and the header as a record; a byte for the rows' size
// (0: the table's row size) and the rows as a record; a byte for the answer's
// status and the answer's count text as a record.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "agf/client.h"
#include "agf/framework_internal.h"
#include "agf/history_collection.h"
#include "agf/requests.h"
#include "agf/serve_connection.h"
#include "agf/test_tables.h"
#include "agf/testing/answering_peer.h"
#include "agf/wire.h"
#include "fuzz/testing/input_reader.h"
#include "fuzz/testing/private_root.h"

namespace {

namespace wire = agf::wire;

const char* const kTables[] = {"ZTSQUEUE", "ZTSSTATS", "ZTSEVENT"};
// Tables collected per input at most.
constexpr size_t kMaxCollected = 4;

std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Standard error goes to /dev/null while it lives: a header that differs is
// said there once per writer, that is for nearly every input, which would
// fill the fuzzer's log. A sanitizer's report in that time is lost with it,
// not the input: the fuzzer keeps it, and its replay shows the report.
class QuietErrorOutput {
 public:
  QuietErrorOutput() : saved_(::dup(STDERR_FILENO)) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ < 0 || null < 0 || ::dup2(null, STDERR_FILENO) < 0) std::abort();
    ::close(null);
  }
  ~QuietErrorOutput() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  QuietErrorOutput(const QuietErrorOutput&) = delete;
  QuietErrorOutput& operator=(const QuietErrorOutput&) = delete;

 private:
  const int saved_;
};

// The framework's answer to a history request on the table, served as zhpmain serves it.
std::string servedHistory(const std::string& table) {
  wire::Request request;
  request.kind = wire::kHistory;
  request.query.table = table;
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
  const std::string frame = agf::testing::framed(wire::encodeRequest(request));
  if (::send(ends[0], frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) std::abort();
  ::shutdown(ends[0], SHUT_WR);
  agf::serveConnection(ends[1], geteuid());
  ::close(ends[1]);
  std::string answer;
  char buffer[4096];
  ssize_t n;
  while ((n = ::recv(ends[0], buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<size_t>(n));
  ::close(ends[0]);
  return answer;
}

// The rows count agfctl reads from the answer; false when it refused it.
bool historyAnswer(const std::string& answer, uint64_t& rows) {
  agf::testing::AnsweringPeer agent(answer);
  agf::Client client(agent.connector());
  std::string error;
  return client.history("T", rows, error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::PrivateRoot();
  ztsqueue_init();
  ztsstats_init();
  ztsevent_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const std::string setting = text(input.record());
  const uint8_t planted = input.byte();
  const std::string header = text(input.record());
  const uint8_t rowSizeByte = input.byte();
  const std::string rows = text(input.record());
  const uint8_t answerStatus = input.byte();
  const std::string count = text(input.record());

  std::vector<std::string> problems;
  const std::vector<agf::HistoryEntry> entries = agf::parseHistorySetting(setting, problems);

  const std::string directory = fuzz::PrivateRoot() + "/hist";
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
  std::filesystem::create_directory(directory, ignored);
  if (planted % 4 < std::size(kTables)) {
    const std::string path = directory + "/" + kTables[planted % 4] + ".hdr";
    if (!fuzz::WriteFile(path, header.data(), header.size())) std::abort();
  }

  const QuietErrorOutput quiet;
  // The writer on the planted table, given rows of any size, twice.
  std::string error;
  if (TableManager* manager = agf::findManager(kTables[planted % std::size(kTables)])) {
    if (auto layout = agf::tableLayout(manager, error)) {
      const size_t rowSize = rowSizeByte != 0 ? rowSizeByte : layout->rowSize();
      agf::HistoryFileWriter writer(directory, *layout, entries.empty() ? 60 : entries.front().seconds);
      writer.deliver(rows.data(), rows.size() / rowSize, rowSize);
      writer.deliver(rows.data(), rows.size() / layout->rowSize(), layout->rowSize());
    }
  }

  // Collection on the entries that name a registered table (others only draw
  // a line on standard error for every input), each sampled at once.
  std::vector<agf::HistoryEntry> sampled;
  std::string collected;
  for (const agf::HistoryEntry& entry : entries) {
    if (sampled.size() == kMaxCollected || agf::findManager(entry.table) == nullptr) continue;
    collected += (collected.empty() ? "" : ",") + entry.table + ":" + std::to_string(entry.seconds);
    sampled.push_back(entry);
  }
  if (!collected.empty()) {
    setenv("AGF_HISTORY", collected.c_str(), 1);
    setenv("QNAGF_HIST_DIR", directory.c_str(), 1);
    agf::startHistoryCollection();
    for (const agf::HistoryEntry& entry : sampled) {
      uint64_t written = 0;
      historyAnswer(servedHistory(entry.table), written);
    }
    agf::stopHistoryCollection();
  }

  uint64_t written = 0;
  historyAnswer(agf::testing::framed(wire::encodeEnd(answerStatus % 4, count)), written);
  std::filesystem::remove_all(directory, ignored);
  return 0;
}
