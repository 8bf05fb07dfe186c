// The queue-manager agent at scale, end to end: a stand-in queue manager given N
// queues and M channels through runvxsc, then zvxlocal with its default settings
// (a command file naming the queue manager and a 60-second sampling interval).
// For each size it prints, each beside its baseline measured in the same run:
//   definition time          against the same number of bare round trips over the
//                            administrative connection runvxsc uses;
//   time to the first complete sample (the last queue in QMQUEUE);
//   the first cycle: its length, the agent's CPU and page faults in it (it goes
//                            on after the last queue's row appears; it has ended
//                            when the agent's CPU stands nearly still for a second);
//   QMQUEUE sample time and agent CPU per row, against a plain copy of the same
//                            rows through a framework socket (frames as the
//                            framework writes them, the writer's CPU), and the
//                            agent's page faults per sample (CPU and faults the
//                            mean over samples of about two million rows in all,
//                            taken once the first cycle has ended, the sample time
//                            the quickest; the copy the quickest of five);
//   agent CPU per reply in the first cycle (over the replies the command server
//                            put in it), against a bare put and get of the same
//                            replies through the same binding;
//   gets per reply           (the stand-in's counters), against 1;
//   peak memory (VmHWM) of the agent, against the bytes of the rows it serves.
// A driver program rather than Google Benchmark cases: each size takes minutes.
//   zvxagent_scale_bench [N:M ...]
//     (default 1000:200 10000:2000 20000:5000 50000:5000 100000:5000)
// It exits 1 when at some size no complete sample came, the first cycle did
// not end or a timed sample failed (its figures are then printed up to that
// point).
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agf/client.h"
#include "agf/exec_args.h"
#include "agf/wire.h"
#include "bounded_wait.h"
#include "set_up_failed.h"
#include "smoke_size.h"
#include "vx/installation.h"
#include "vx/names.h"
#include "vx/qm/pcf.h"
#include "vx/tools/control.h"
#include "vx/vxc.h"
#include "vx_bench_qmgr.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds the agent gets for its first complete sample on an idle machine; a
// set-up's bound, it grows with the machine's load (bench/bounded_wait.h).
constexpr auto kFirstSampleLimit = std::chrono::seconds(900);
// Rows over which a sample's CPU is averaged (the smoke test's few: three samples).
const int kRowsSampled = bench::smokeSize(2000000, 1);
// The first cycle has ended when the agent's CPU grows by at most kQuietCpu
// seconds (two clock ticks) in kQuietWindow.
constexpr auto kQuietWindow = std::chrono::seconds(1);
constexpr double kQuietCpu = 0.02;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Fields 3 on of a process's /proc stat line (field 3 first).
std::vector<unsigned long long> statFields(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<unsigned long long> values;
  size_t close = text.rfind(')');
  if (close == std::string::npos) return values;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 15 && fields >> field; ++i) values.push_back(std::strtoull(field.c_str(), nullptr, 10));
  return values;
}

// User and system CPU of a process, from /proc (clock ticks).
double processCpuSeconds(pid_t pid) {
  const std::vector<unsigned long long> f = statFields(pid);
  if (f.size() < 13) return 0;
  return static_cast<double>(f[11] + f[12]) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Minor and major page faults of a process so far.
unsigned long long processFaults(pid_t pid) {
  const std::vector<unsigned long long> f = statFields(pid);
  return f.size() < 13 ? 0 : f[7] + f[9];
}

long peakKilobytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

std::string numbered(const char* prefix, int i) {
  char name[48];
  std::snprintf(name, sizeof name, "%s%05d", prefix, i);
  return name;
}

// The replies the stand-in gives the agent's queue inquiry: all attributes of every queue.
std::vector<std::vector<uint8_t>> queueReplies(const std::string& qmgr) {
  std::vector<std::vector<uint8_t>> replies;
  VXHCONN hconn = 0;
  VXLONG cc, rc;
  VXCONN(qmgr.c_str(), &hconn, &cc, &rc);
  VXOD od = VXOD_DEFAULT;
  vx::setField(od.ObjectName, "SYSTEM.DEFAULT.MODEL.QUEUE");
  VXHOBJ reply = 0;
  VXOPEN(hconn, &od, VXOO_INPUT_EXCLUSIVE, &reply, &cc, &rc);
  vx::pcf::Message m;
  m.header = vx::pcf::header(VXCFT_COMMAND, VXCMD_INQUIRE_Q);
  m.add(vx::pcf::Parameter::string(2016, "*")).add(vx::pcf::Parameter::integerList(1002, {VXIACF_ALL}));
  std::vector<uint8_t> data = vx::pcf::build(m, false);
  VXOD cmd = VXOD_DEFAULT;
  vx::setField(cmd.ObjectName, "SYSTEM.ADMIN.COMMAND.QUEUE");
  VXMD md = VXMD_DEFAULT;
  md.MsgType = VXMT_REQUEST;
  std::memcpy(md.Format, VXFMT_ADMIN, 8);
  vx::setField(md.ReplyToQ, vx::fieldText(od.ObjectName));
  VXPMO pmo = VXPMO_DEFAULT;
  VXPUT1(hconn, &cmd, &md, &pmo, static_cast<VXLONG>(data.size()), data.data(), &cc, &rc);
  std::vector<uint8_t> buffer(1 << 16);
  for (;;) {
    VXMD got = VXMD_DEFAULT;
    VXGMO gmo = VXGMO_DEFAULT;
    gmo.Options = VXGMO_WAIT | VXGMO_NO_SYNCPOINT;
    gmo.WaitInterval = 60000;
    VXLONG length = 0;
    VXGET(hconn, reply, &got, &gmo, static_cast<VXLONG>(buffer.size()), buffer.data(), &length, &cc, &rc);
    if (cc == VXCC_FAILED) break;
    replies.emplace_back(buffer.begin(), buffer.begin() + length);
    VXLONG control;
    std::memcpy(&control, buffer.data() + 20, 4);
    if (control == VXCFC_LAST) break;
  }
  VXDISC(&hconn, &cc, &rc);
  return replies;
}

// CPU per message of putting the replies (count in all, cycling) on a queue and
// getting them back, through the server bindings, the agent's own.
double bareReplyCpu(const std::string& qmgr, const std::vector<std::vector<uint8_t>>& replies, size_t count) {
  VXHCONN hconn = 0;
  VXLONG cc, rc;
  VXCONN(qmgr.c_str(), &hconn, &cc, &rc);
  VXOD od = VXOD_DEFAULT;
  vx::setField(od.ObjectName, "SYSTEM.DEFAULT.MODEL.QUEUE");
  VXHOBJ h = 0;
  VXOPEN(hconn, &od, VXOO_INPUT_EXCLUSIVE | VXOO_OUTPUT, &h, &cc, &rc);
  std::vector<uint8_t> buffer(1 << 16);
  const double start = threadCpuSeconds();
  for (size_t done = 0; done < count;) {
    const size_t batch = std::min<size_t>(1000, count - done);  // well under the queue's maximum depth
    for (size_t i = 0; i < batch; ++i) {
      const std::vector<uint8_t>& r = replies[(done + i) % replies.size()];
      VXMD md = VXMD_DEFAULT;
      std::memcpy(md.Format, VXFMT_ADMIN, 8);
      VXPMO pmo = VXPMO_DEFAULT;
      pmo.Options = VXPMO_NO_SYNCPOINT;
      VXPUT(hconn, h, &md, &pmo, static_cast<VXLONG>(r.size()), r.data(), &cc, &rc);
    }
    for (size_t i = 0; i < batch; ++i) {
      VXMD md = VXMD_DEFAULT;
      VXGMO gmo = VXGMO_DEFAULT;
      gmo.Options = VXGMO_NO_SYNCPOINT;
      VXLONG length = 0;
      VXGET(hconn, h, &md, &gmo, static_cast<VXLONG>(buffer.size()), buffer.data(), &length, &cc, &rc);
    }
    done += batch;
  }
  const double cpu = threadCpuSeconds() - start;
  VXDISC(&hconn, &cc, &rc);
  return cpu / static_cast<double>(std::max<size_t>(count, 1));
}

// Writer CPU per row of sending the rows through a socket in the framework's
// frames: the quickest of five passes.
double plainRowCopyCpu(const std::string& rows, uint32_t count, uint32_t rowSize) {
  int fds[2];
  if (count == 0 || socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  std::thread reader([fd = fds[1]] {
    std::string payload;
    while (agf::wire::readFrame(fd, payload) == agf::wire::ReadStatus::kFrame) {
    }
  });
  const size_t perFrame = std::max<size_t>(1, (agf::wire::kMaxFrame - 64) / rowSize);
  double cpu = 1e9;
  for (int pass = 0; pass < 5; ++pass) {
    const double start = threadCpuSeconds();
    for (size_t first = 0; first < count; first += perFrame) {
      const size_t n = std::min<size_t>(perFrame, count - first);
      agf::wire::writeRowsFrame(fds[0], rows.data() + first * rowSize, static_cast<uint32_t>(n), rowSize);
    }
    cpu = std::min(cpu, threadCpuSeconds() - start);
  }
  close(fds[0]);
  reader.join();
  close(fds[1]);
  return cpu / count;
}

agf::wire::Query queueQuery(const std::string& lastQueue) {
  agf::wire::Query q;
  q.table = "QMQUEUE";
  if (!lastQueue.empty()) {
    agf::wire::Term t;
    t.column = "QNAME";
    t.value = lastQueue;
    q.terms.push_back(t);
  }
  return q;
}

// Whether the first complete sample came and the first cycle ended.
bool measure(int queues, int channels) {
  const std::string name = "QMSCALE" + std::to_string(queues);
  vx::bench::QueueManagerProcess qmgr(name);
  const vx::QMgrFiles files = vx::filesFor(*vx::lookupQMgr(name));
  if (vx::bench::runProgram("strvxcsv", {name}) != 0) bench::setUpFailed("strvxcsv " + name + " failed");

  // Definitions through runvxsc, against bare round trips over one administrative connection.
  const std::string script = qmgr.root() + "/definitions.txt";
  {
    std::ofstream out(script);
    for (int i = 0; i < queues; ++i) out << "DEFINE QLOCAL(" << numbered("BENCH.Q.", i) << ")\n";
    for (int i = 0; i < channels; ++i) out << "DEFINE CHANNEL(" << numbered("BENCH.C.", i) << ") CHLTYPE(RCVR)\n";
  }
  auto started = Clock::now();
  if (vx::bench::runProgram("runvxsc", {name}, script) != 0) bench::setUpFailed("runvxsc did not define the objects");
  const double defineSeconds = secondsSince(started);
  started = Clock::now();
  {
    vx::control::AdminSession session(files);
    VXLONG cc, reason;
    for (int i = 0; i < queues + channels; ++i) session.send(vx::wire::kAdminPing, 0, "", cc, reason);
  }
  const double pingSeconds = secondsSince(started);
  std::printf("%d queues, %d channels\n", queues, channels);
  std::printf("  definition time          %8.2f s         baseline %d admin round trips: %.2f s\n", defineSeconds,
              queues + channels, pingSeconds);
  std::fflush(stdout);

  // The agent with its defaults.
  const std::string dir = qmgr.root() + "/agent";
  mkdir(dir.c_str(), 0700);
  const std::string socket = dir + "/agf.sock", commandFile = dir + "/agent.cfg";
  // The documentation's example (docs/zvx-agent.md): nothing but the queue manager and a sampling interval.
  std::ofstream(commandFile) << "SET MANAGER NAME(" << name << ")\nPERFORM STARTMON SAMPINT(60)\n";
  const vx::control::ServerCounters before = vx::control::serverCounters(files);
  const agf::ExecArgs exec({ZVXLOCAL, commandFile}, {{"AGF_SOCKET", socket}});
  const std::string log = dir + "/agent.log";
  started = Clock::now();
  pid_t agent = fork();
  if (agent == 0) {
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(out, 2);
    execve(exec.path(), exec.argv(), exec.envp());
    _exit(127);
  }
  agf::Client client(socket);
  std::string error;
  agf::wire::TableLayout layout;
  std::vector<std::string> rows;
  double firstSample = -1;
  const std::string lastQueue = numbered("BENCH.Q.", queues - 1);
  const double limit = std::chrono::duration<double>(bench::setUpBound(kFirstSampleLimit)).count();
  while (secondsSince(started) < limit) {
    rows.clear();
    if (client.sample(queueQuery(lastQueue), layout, rows, error) && !rows.empty()) {
      firstSample = secondsSince(started);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  // The first cycle goes on after the last queue's row appears (the channels,
  // the rest of the inquiries): it has ended once the agent's CPU stands nearly
  // still for a second (it samples every 60 s). The timed samples start then.
  double firstCycle = -1;
  if (firstSample >= 0) {
    double cpu = processCpuSeconds(agent);
    auto at = Clock::now();
    while (secondsSince(started) < limit) {
      std::this_thread::sleep_for(kQuietWindow);
      const double now = processCpuSeconds(agent);
      if (now - cpu <= kQuietCpu) {
        firstCycle = std::chrono::duration<double>(at - started).count();
        break;
      }
      cpu = now;
      at = Clock::now();
    }
  }
  const double cycleCpu = processCpuSeconds(agent);
  const unsigned long long cycleFaults = processFaults(agent);
  const vx::control::ServerCounters after = vx::control::serverCounters(files);
  const unsigned long long replies = after.replies - before.replies, gets = after.gets - before.gets;

  // Whole QMQUEUE samples, as many as make about kRowsSampled rows in all:
  // the agent's CPU comes in 10 ms ticks, which one sample of a few thousand
  // rows does not fill. CPU and page faults are averaged over the samples,
  // the sample time is the quickest.
  const int samples = std::max(3, kRowsSampled / queues);
  double sampleSeconds = 1e9, sampleCpu = 0, sampleFaults = 0;
  agf::RowBlock block;
  // A sample that failed, or lacks a queue, times nothing: the size fails.
  std::string sampleFailure;
  if (firstCycle >= 0) {
    const double cpu = processCpuSeconds(agent);
    const unsigned long long faults = processFaults(agent);
    for (int i = 0; i < samples && sampleFailure.empty(); ++i) {
      const auto t = Clock::now();
      if (!client.sample(queueQuery(""), layout, block, error)) {
        sampleFailure = error;
      } else if (block.count() < static_cast<size_t>(queues)) {
        sampleFailure = std::to_string(block.count()) + " rows, fewer than the queues";
      }
      sampleSeconds = std::min(sampleSeconds, secondsSince(t));
    }
    sampleCpu = (processCpuSeconds(agent) - cpu) / samples;
    sampleFaults = static_cast<double>(processFaults(agent) - faults) / samples;
  }
  rows.clear();
  for (size_t i = 0; i < block.count(); ++i) rows.emplace_back(block.row(i), layout.rowSize());
  const long peak = peakKilobytes(agent);
  kill(agent, SIGKILL);
  waitpid(agent, nullptr, 0);

  const uint32_t rowSize = layout.rowSize();
  std::string joined;
  for (const std::string& r : rows) joined += r;
  const double copyCpu = plainRowCopyCpu(joined, static_cast<uint32_t>(rows.size()), rowSize);
  const double bareCpu = bareReplyCpu(name, queueReplies(name), replies);

  const double n = static_cast<double>(std::max<size_t>(rows.size(), 1)), r = static_cast<double>(std::max(replies, 1ull));
  if (firstSample < 0 || firstCycle < 0) {
    if (firstSample < 0)
      std::printf("  first complete sample    none within %.0f s (the figures below are up to then)\n", limit);
    else
      std::printf("  first complete sample    %8.2f s; the first cycle did not end within %.0f s\n", firstSample,
                  limit);
  } else if (!sampleFailure.empty()) {
    std::printf("  first complete sample    %8.2f s; a QMQUEUE sample failed: %s\n", firstSample,
                sampleFailure.c_str());
  } else {
    std::printf("  first complete sample    %8.2f s\n", firstSample);
    std::printf("  first cycle              %8.2f s         agent CPU %.2f s, %llu page faults (not in the samples)\n",
                firstCycle, cycleCpu, cycleFaults);
    std::printf("  QMQUEUE sample           %8.3f s         %zu rows of %u bytes\n", sampleSeconds, rows.size(), rowSize);
    char ratio[32] = "no CPU counted";
    if (sampleCpu > 0 && copyCpu > 0) {
      const double times = sampleCpu / n / copyCpu;
      std::snprintf(ratio, sizeof ratio, times >= 10 ? "%.1fx" : "%.3gx", times);
    }
    std::printf("  agent CPU per row        %8.2f us        baseline plain copy %.3f us (%s)\n", sampleCpu / n * 1e6,
                copyCpu * 1e6, ratio);
    std::printf("  agent page faults        %8.1f           per sample, mean of %d (%.1f MB of rows)\n",
                sampleFaults, samples, n * rowSize / 1048576.0);
  }
  std::printf("  agent CPU per reply      %8.2f us        baseline bare put and get %.2f us (%llu replies put)\n",
              cycleCpu / r * 1e6, bareCpu * 1e6, replies);
  std::printf("  gets per reply           %8.2f           baseline 1\n", static_cast<double>(gets) / r);
  std::printf("  agent peak memory        %8.1f MB        baseline the rows' bytes %.1f MB\n\n", peak / 1024.0,
              n * rowSize / 1048576.0);
  std::fflush(stdout);
  return firstSample >= 0 && firstCycle >= 0 && sampleFailure.empty();
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::pair<int, int>> sizes;
  for (int i = 1; i < argc; ++i) {
    int n = 0, m = 0;
    if (std::sscanf(argv[i], "%d:%d", &n, &m) != 2 || n < 1 || m < 0) {
      std::fprintf(stderr, "usage: %s [QUEUES:CHANNELS ...]\n", argv[0]);
      return 2;
    }
    sizes.emplace_back(n, m);
  }
  if (sizes.empty()) sizes = {{1000, 200}, {10000, 2000}, {20000, 5000}, {50000, 5000}, {100000, 5000}};
  bool complete = true;
  for (auto [queues, channels] : sizes) complete = measure(queues, channels) && complete;
  return complete ? 0 : 1;
}
