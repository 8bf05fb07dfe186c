// agfctl's whole client path for one sample: the agfctl program run as a person
// runs it (`agfctl --socket PATH sample QMQUEUE`, aligned table and --json),
// against a server on a framework socket that answers with the reply bytes of a
// QMQUEUE sample of N rows, prepared beforehand exactly as zhpmain frames them
// (layout, rows frames, end). Output goes to /dev/null. For each size it prints
// agfctl's CPU (user + system, from wait4) per row and its page faults, the
// quickest of several runs, beside the baseline: the same reply read through
// the same socket by a plain reader process (this program in its reader mode)
// that copies the bytes to /dev/null in 64 KiB blocks. Every run's output is
// checked once for its line count.
// A run of agfctl that does not end within the bound (--bound, real seconds)
// is killed, and the benchmark ends with an error.
//   agfctl_sample_bench [--runs R] [--bound S] [--agfctl PATH] [ROWS ...]   (default 20000 50000)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "agf/child_output.h"
#include "agf/socket_path.h"
#include "agf/wire.h"
#include "bounded_wait.h"
#include "qmqueue_rows.h"

namespace {

struct Usage {
  double cpu = 0;   // seconds, user + system
  double wall = 0;  // seconds
  long faults = 0;  // minor and major page faults
  std::string output;  // standard output, when kept
};

// The reply of a sample of these rows, as zhpmain's serveSample sends it.
std::string replyBytes(const agf::wire::TableLayout& layout, const std::vector<std::string>& rows) {
  auto frame = [](std::string_view payload) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(payload.size() >> (8 * i));
    return bytes.append(payload);
  };
  std::string reply = frame(agf::wire::encodeLayout(layout));
  const uint32_t rowSize = layout.rowSize();
  const size_t perFrame = std::max<size_t>(1, (agf::wire::kMaxFrame - 64) / rowSize);
  for (size_t first = 0; first < rows.size(); first += perFrame) {
    const size_t n = std::min(perFrame, rows.size() - first);
    std::string joined;
    for (size_t i = first; i < first + n; ++i) joined += rows[i];
    reply += frame(agf::wire::encodeRows(joined.data(), static_cast<uint32_t>(n), rowSize));
  }
  return reply + frame(agf::wire::encodeEnd(0, std::to_string(rows.size()) + " rows"));
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Answers every connection's request with the reply, until stopped.
class ReplayServer {
 public:
  ReplayServer(const std::string& path, const std::string& reply) : reply_(reply) {
    std::string reason;
    listener_ = agf::listenOnPrivateSocket(path, reason);
    if (listener_ < 0) {
      std::fprintf(stderr, "agfctl_sample_bench: %s\n", reason.c_str());
      std::exit(1);
    }
    thread_ = std::thread([this] { serve(); });
  }
  ~ReplayServer() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(stop_, &one, sizeof one);
    thread_.join();
    ::close(listener_);
    ::close(stop_);
  }

 private:
  void serve() {
    for (;;) {
      pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
      if ((fds[1].revents & POLLIN) != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string request;
      if (agf::wire::readFrame(fd, request) == agf::wire::ReadStatus::kFrame) writeAll(fd, reply_.data(), reply_.size());
      ::shutdown(fd, SHUT_WR);
      ::close(fd);
    }
  }
  const std::string& reply_;
  int listener_ = -1;
  int stop_ = eventfd(0, EFD_CLOEXEC);
  std::thread thread_;
};

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// The bound of each run, in real seconds (--bound; the benchmarks' wait bound
// by default).
std::chrono::steady_clock::duration runBound = bench::kWaitBound;

// The most output a kept run may write: far more than the largest sample it prints.
constexpr size_t kMostOutput = size_t{256} << 20;

// Runs the program; its standard output to /dev/null, or kept when keep. A run
// that has not ended within the bound, or writes more than kMostOutput, is
// killed and reaped, and the benchmark ends with an error that says so.
Usage run(const std::vector<std::string>& args, bool keep) {
  int out[2] = {-1, -1};
  if (keep && ::pipe2(out, O_CLOEXEC) != 0) std::abort();
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + runBound;
  const pid_t child = ::fork();
  if (child == 0) {
    const int sink = keep ? out[1] : ::open("/dev/null", O_WRONLY);
    ::dup2(sink, 1);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  Usage usage;
  int status = 0;
  rusage used{};
  bool ended = false;
  if (keep) {
    // Read until the end of the output, its bound or the deadline, whichever comes first.
    ::close(out[1]);
    agf::ChildReader reader(child, out[0], kMostOutput);
    ended = reader.finish(deadline, &used);
    status = reader.status();
    usage.output = reader.output();
    if (reader.cut()) {
      std::fprintf(stderr, "agfctl_sample_bench: %s wrote more than %zu bytes: killed\n", args[0].c_str(), kMostOutput);
      std::exit(1);
    }
  } else {
    ended = agf::reapBy(child, deadline, status, &used);
  }
  if (!ended) {
    std::fprintf(stderr, "agfctl_sample_bench: %s did not end within %lld s: killed\n", args[0].c_str(),
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(runBound).count()));
    std::exit(1);
  }
  usage.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "agfctl_sample_bench: %s failed (status %d)\n", args[0].c_str(), status);
    std::exit(1);
  }
  usage.cpu = seconds(used.ru_utime) + seconds(used.ru_stime);
  usage.faults = used.ru_minflt + used.ru_majflt;
  return usage;
}

// The quickest of runs runs, by CPU.
Usage quickest(const std::vector<std::string>& args, int runs) {
  Usage best = run(args, false);
  for (int i = 1; i < runs; ++i) {
    Usage next = run(args, false);
    if (next.cpu < best.cpu) best = next;
  }
  return best;
}

// The reader mode: the request sent, the whole reply copied to standard output.
int readReply(const char* socket) {
  std::string error;
  const int fd = agf::connectToAgent(socket, error);
  if (fd < 0) return 1;
  agf::wire::Request request;
  request.kind = agf::wire::kSample;
  request.query.table = "QMQUEUE";
  if (!agf::wire::writeFrame(fd, agf::wire::encodeRequest(request))) return 1;
  static char buffer[65536];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
    if (::write(1, buffer, static_cast<size_t>(n)) != n) return 1;
  }
  return 0;
}

// A whole number above 0 and up to 10,000,000, all digits: no sign, no junk after it.
bool positive(const char* text, int& value) {
  const size_t length = std::strlen(text);
  if (length == 0 || length > 8 || std::strspn(text, "0123456789") != length) return false;
  value = std::atoi(text);
  return value > 0 && value <= 10000000;
}

size_t lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--read-reply") == 0) return readReply(argv[2]);
  signal(SIGPIPE, SIG_IGN);
  int runs = 5;
  std::string agfctl = AGFCTL;
  std::vector<int> sizes;
  bool valid = true;
  // An option given twice is refused, not taken at its last value.
  std::set<std::string> given;
  for (int i = 1; i < argc && valid; ++i) {
    const bool hasValue = i + 1 < argc;
    const bool option = std::strncmp(argv[i], "--", 2) == 0;
    int value = 0;
    if (option && !given.insert(argv[i]).second) {
      valid = false;
    } else if (std::strcmp(argv[i], "--runs") == 0 && hasValue) {
      valid = positive(argv[++i], value);
      runs = value;
    } else if (std::strcmp(argv[i], "--bound") == 0 && hasValue) {
      valid = positive(argv[++i], value);
      runBound = std::chrono::seconds(value);
    } else if (std::strcmp(argv[i], "--agfctl") == 0 && hasValue) {
      agfctl = argv[++i];
    } else {
      valid = positive(argv[i], value);
      sizes.push_back(value);
    }
  }
  if (!valid) {
    std::fprintf(stderr, "usage: %s [--runs R] [--bound S] [--agfctl PATH] [ROWS ...] (whole numbers above 0)\n",
                 argv[0]);
    return 2;
  }
  if (sizes.empty()) sizes = {20000, 50000};
  std::string pattern = (std::filesystem::temp_directory_path() / "agfctl-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const std::string directory = pattern;
  const std::string socket = directory + "/agf.sock";
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const agf::wire::TableLayout layout = bench::QueueLayout(QMQUEUE_DEFINITION);
  std::printf("agfctl %s, quickest of %d runs each\n\n", agfctl.c_str(), runs);
  for (int rows : sizes) {
    const std::string reply = replyBytes(layout, bench::QueueRows(layout, rows));
    ReplayServer server(socket, reply);
    const std::vector<std::string> aligned = {agfctl, "--socket", socket, "sample", "QMQUEUE"};
    const std::vector<std::string> json = {agfctl, "--socket", socket, "--json", "sample", "QMQUEUE"};
    const std::vector<std::string> plain = {self, "--read-reply", socket};
    // Once with the output kept: every row printed.
    const size_t want[] = {static_cast<size_t>(rows) + 1, static_cast<size_t>(rows)};
    if (lines(run(aligned, true).output) != want[0] || lines(run(json, true).output) != want[1] ||
        run(plain, true).output.size() != reply.size()) {
      std::fprintf(stderr, "agfctl_sample_bench: the output of %d rows is not whole\n", rows);
      return 1;
    }
    const Usage base = quickest(plain, runs);
    const double n = rows;
    std::printf("%d rows of %u bytes (%.1f MB of reply)\n", rows, layout.rowSize(), reply.size() / 1048576.0);
    std::printf("  baseline plain reader    %7.3f us CPU per row  %6ld page faults  %7.3f s wall\n", base.cpu / n * 1e6,
                base.faults, base.wall);
    for (const auto& [name, args] : {std::pair{"aligned table", aligned}, std::pair{"--json lines", json}}) {
      const Usage used = quickest(args, runs);
      std::printf("  agfctl %-16s  %7.3f us CPU per row  %6ld page faults  %7.3f s wall  (%.2fx the baseline)\n", name,
                  used.cpu / n * 1e6, used.faults, used.wall, base.cpu > 0 ? used.cpu / base.cpu : 0.0);
    }
    std::printf("\n");
    std::fflush(stdout);
    ::unlink(socket.c_str());
  }
  std::filesystem::remove_all(directory);
  return 0;
}
