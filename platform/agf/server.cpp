// zhpmain: runs the agent's loader, then serves requesters on the framework
// socket until the framework shuts down.
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <algorithm>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "agf/agf.h"
#include "agf/error_output.h"
#include "agf/history_collection.h"
#include "agf/reflex_automation.h"
#include "agf/requests.h"
#include "agf/sample_bound.h"
#include "agf/serve_connection.h"
#include "agf/sig1.h"
#include "agf/socket_path.h"
#include "agf/take_action.h"
#include "clock/clock.h"

namespace agf {
namespace {

constexpr int kMaxConnections = 32;
// How long a connected client may take to send its request, in real seconds:
// how fast a client process runs is no interval of the agent's clock.
constexpr int kRequestReadMilliseconds = 30000;

struct ServerState {
  std::mutex mutex;
  AGF_AgentLoader loader = nullptr;
  AGF_ShutdownCallback shutdownCallback = nullptr;
  bool shutdown = false;
  int code = 0;
  int wakeFd = -1;  // readable once the framework shuts down
};

ServerState& server() {
  static ServerState instance;
  return instance;
}

int wakeFd() {
  ServerState& s = server();
  std::lock_guard<std::mutex> hold(s.mutex);
  if (s.wakeFd < 0) s.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return s.wakeFd;
}

bool shuttingDown() {
  ServerState& s = server();
  std::lock_guard<std::mutex> hold(s.mutex);
  return s.shutdown;
}

std::string userName(uid_t uid) {
  struct passwd entry{};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) return found->pw_name;
  return std::to_string(uid);
}

void error(int fd, const std::string& message) { wire::writeFrame(fd, wire::encodeError(message)); }

// Answers a connection that will not be served and closes it. What the requester
// already sent is read away first: closing over unread bytes could reset the
// connection before the requester has read the answer.
void refuse(int fd, const std::string& message) {
  error(fd, message);
  ::shutdown(fd, SHUT_WR);
  char sink[4096];
  while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
  }
  ::close(fd);
}

// Rows of a sample, kept until the sample is over, within the sample bound;
// rows past it are counted, so that the reply can say the sample was cut.
class CollectingConsumer : public RowConsumer {
 public:
  int deliver(const char* rows, size_t count, size_t rowSize) override {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!fits(count, rowSize)) return 1;
    batches_.push_back(Batch::copyOf(rows, count, rowSize));
    bytes_ += count * rowSize;
    return 0;
  }
  // The sample's rows are sent from the buffer they were inserted into.
  int take(RowBuffer& rows, size_t rowSize) override {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!fits(rows.count, rowSize)) return 1;
    batches_.push_back({rowSize, rows.count, std::move(rows.storage)});
    bytes_ += rows.count * rowSize;
    return 0;
  }
  void refused(size_t, size_t rows) override {
    std::lock_guard<std::mutex> hold(mutex_);
    refused_ += rows;
  }
  size_t refusedRows() {
    std::lock_guard<std::mutex> hold(mutex_);
    return refused_;
  }
  struct Batch {
    size_t rowSize, count;
    RowStorage storage;
    const char* bytes() const { return storage.data(); }
    static Batch copyOf(const char* rows, size_t count, size_t rowSize) {
      Batch batch{rowSize, count, RowStorage()};
      batch.storage.reserve(count * rowSize, 0);
      if (count != 0) std::memcpy(batch.storage.data(), rows, count * rowSize);
      return batch;
    }
  };
  std::vector<Batch> take() {
    std::lock_guard<std::mutex> hold(mutex_);
    return std::move(batches_);
  }

 private:
  // Rows pushed while the sample runs add to the sample's own: an overflow
  // refuses the delivery (the sample fails, or the push is told).
  bool fits(size_t count, size_t rowSize) const { return bytes_ + count * rowSize <= maxSampleBytes(); }

  std::mutex mutex_;
  std::vector<Batch> batches_;
  size_t bytes_ = 0;
  size_t refused_ = 0;
};

// Rows of an open request waiting to be sent; a queue bounded as a sample is
// (in bytes) that wakes the connection's thread through an event descriptor.
// Rows it cannot take, and rows cut from a sample, are lost: the requester is told.
class QueueConsumer : public RowConsumer {
 public:
  QueueConsumer() : eventFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~QueueConsumer() override {
    if (eventFd_ >= 0) ::close(eventFd_);
  }
  int deliver(const char* rows, size_t count, size_t rowSize) override {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (queuedBytes_ + count * rowSize > maxSampleBytes()) {
        lost_ += count;
      } else {
        batches_.push_back(CollectingConsumer::Batch::copyOf(rows, count, rowSize));
        queuedBytes_ += count * rowSize;
      }
    }
    wake();
    return lost_ > 0 ? 1 : 0;
  }
  void refused(size_t, size_t rows) override {
    lost_ += rows;
    wake();
  }
  int eventFd() const { return eventFd_; }
  // Sends what waits; false when the requester is gone.
  bool flush(int fd) {
    uint64_t drained;
    [[maybe_unused]] ssize_t n = ::read(eventFd_, &drained, sizeof drained);
    std::deque<CollectingConsumer::Batch> batches;
    size_t lost;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      batches.swap(batches_);
      queuedBytes_ = 0;
      lost = lost_;
      lost_ = 0;
    }
    for (const auto& batch : batches) {
      if (!sendRows(fd, batch.bytes(), batch.count, batch.rowSize)) return false;
    }
    return lost == 0 || wire::writeFrame(fd, wire::encodeLost(static_cast<uint32_t>(lost)));
  }
  static bool sendRows(int fd, const char* rows, size_t count, size_t rowSize) {
    // Batches are split so that every frame stays below the frame limit.
    const size_t perFrame = std::max<size_t>(1, (wire::kMaxFrame - 64) / std::max<size_t>(rowSize, 1));
    for (size_t first = 0; first < count; first += perFrame) {
      const size_t n = std::min(perFrame, count - first);
      if (!wire::writeRowsFrame(fd, rows + first * rowSize, static_cast<uint32_t>(n), static_cast<uint32_t>(rowSize))) {
        return false;
      }
    }
    return true;
  }

 private:
  void wake() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(eventFd_, &one, sizeof one);
  }

  int eventFd_;
  std::mutex mutex_;
  std::deque<CollectingConsumer::Batch> batches_;
  size_t queuedBytes_ = 0;
  std::atomic<size_t> lost_{0};
};

void serveList(int fd) {
  for (const wire::TableLayout& layout : listTables()) {
    if (!wire::writeFrame(fd, wire::encodeLayout(layout))) return;
  }
  wire::writeFrame(fd, wire::encodeEnd(0, ""));
}

// A request that cannot be opened: a query that does not fit the table is the
// requester's mistake (agfctl calls it bad arguments), anything else a failure.
void refuseOpen(int fd, const std::string& reason, bool badQuery) {
  wire::writeFrame(fd, badQuery ? wire::encodeBadRequest(reason) : wire::encodeError(reason));
}

void serveSample(int fd, const wire::Query& query, const std::string& user) {
  auto consumer = std::make_shared<CollectingConsumer>();
  std::string reason;
  bool badQuery = false;
  qnagf* request = openRequest(query, user, consumer, reason, &badQuery);
  if (request == nullptr) return refuseOpen(fd, reason, badQuery);
  std::string failed;
  const bool sampled = sampleRequest(request, failed);
  closeRequest(request);
  std::string ignored;
  if (auto layout = tableLayout(findManager(query.table), ignored)) wire::writeFrame(fd, wire::encodeLayout(*layout));
  if (!sampled) return error(fd, failed);
  size_t rows = 0;
  for (const auto& batch : consumer->take()) {
    if (!QueueConsumer::sendRows(fd, batch.bytes(), batch.count, batch.rowSize)) return;
    rows += batch.count;
  }
  // A cut sample ends with its own status: its rows are all the requester gets.
  if (const size_t refused = consumer->refusedRows(); refused > 0) {
    wire::writeFrame(fd, wire::encodeEnd(wire::kEndCut, cutSampleMessage(rows, refused)));
    return;
  }
  wire::writeFrame(fd, wire::encodeEnd(0, std::to_string(rows) + " rows"));
}

// Sends the outcomes of the situation's actions; false when the requester is gone.
bool sendReflexResults(int fd, ReflexAutomation& reflex) {
  for (const wire::ReflexResult& result : reflex.takeResults()) {
    if (!wire::writeFrame(fd, wire::encodeReflex(result))) return false;
  }
  return true;
}

void serveWatch(int fd, const wire::Query& query, const std::string& user) {
  if (!query.action.empty() && !query.hasSituation) return error(fd, "an action belongs to a situation");
  auto consumer = std::make_shared<QueueConsumer>();
  std::string reason;
  bool badQuery = false;
  qnagf* request = openRequest(query, user, consumer, reason, &badQuery);
  if (request == nullptr) return refuseOpen(fd, reason, badQuery);
  // The situation's action runs for every row a sample keeps; it is stopped
  // before the request closes.
  std::optional<ReflexAutomation> reflex;
  if (!query.action.empty()) reflex.emplace(request, query.action);
  std::string ignored;
  auto layout = tableLayout(findManager(query.table), ignored);
  bool open = layout && wire::writeFrame(fd, wire::encodeLayout(*layout));
  // With an interval the request is also sampled: at once, then every interval.
  auto nextSample = std::chrono::steady_clock::now();
  while (open) {
    const long interval = request->Interval();
    int timeout = -1;
    if (interval > 0) {
      if (std::chrono::steady_clock::now() >= nextSample) {
        std::string kept;
        if (!sampleRequest(request, reason, reflex ? &kept : nullptr)) {
          error(fd, reason);
          break;
        }
        if (reflex && !kept.empty()) reflex->fire(std::move(kept));
        nextSample = deadlineAfterSeconds(static_cast<double>(interval));
      }
      timeout = agf::realMillisecondsUntil(nextSample);
    }
    pollfd fds[4] = {{fd, POLLIN, 0},
                     {consumer->eventFd(), POLLIN, 0},
                     {wakeFd(), POLLIN, 0},
                     {reflex ? reflex->eventFd() : -1, POLLIN, 0}};
    const int ready = ::poll(fds, 4, timeout);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    if ((fds[1].revents & POLLIN) != 0 && !consumer->flush(fd)) break;
    if ((fds[3].revents & POLLIN) != 0 && !sendReflexResults(fd, *reflex)) break;
    // The requester sends nothing after its request: readable means it has gone.
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) break;
    if ((fds[2].revents & POLLIN) != 0) {
      consumer->flush(fd);
      wire::writeFrame(fd, wire::encodeEnd(0, "the framework is shutting down"));
      break;
    }
  }
  reflex.reset();
  closeRequest(request);
}

void serveAction(int fd, const wire::Request& request, const std::string& user) {
  std::string reason;
  auto result = runAction(request.nodes, request.command, user, reason);
  if (!result) return error(fd, reason);
  wire::writeFrame(fd, wire::encodeActionResult(*result));
}

void serveHistory(int fd, const std::string& table) {
  std::string reason;
  const auto rows = sampleHistoryNow(table, reason);
  if (!rows) return error(fd, reason);
  wire::writeFrame(fd, wire::encodeEnd(0, std::to_string(*rows)));
}

void serveInfo(int fd) { wire::writeFrame(fd, wire::encodeInfo(registeredAgentInfo())); }

}  // namespace

void serveConnection(int fd, uid_t peer) {
  std::string payload;
  const wire::ReadStatus status = wire::readFrame(fd, payload, kRequestReadMilliseconds, wakeFd());
  if (status == wire::ReadStatus::kMalformed || status == wire::ReadStatus::kTimeout) {
    return error(fd, status == wire::ReadStatus::kTimeout ? "no request arrived in time" : "malformed frame");
  }
  if (status != wire::ReadStatus::kFrame) return;
  std::string reason;
  auto request = wire::decodeRequest(payload, reason);
  if (!request) return error(fd, reason);
  const std::string user = userName(peer);
  switch (request->kind) {
    case wire::kList:
      return serveList(fd);
    case wire::kSample:
      return serveSample(fd, request->query, user);
    case wire::kWatch:
      return serveWatch(fd, request->query, user);
    case wire::kAction:
      return serveAction(fd, *request, user);
    case wire::kHistory:
      return serveHistory(fd, request->query.table);
    case wire::kInfo:
      return serveInfo(fd);
    case wire::kShutdown:
      wire::writeFrame(fd, wire::encodeEnd(0, "shutting down"));
      AGF_Shutdown(request->code);
      return;
  }
}

namespace {

// SIGTERM, how a service is normally stopped, and SIGINT and SIGQUIT, how a
// person stops a program from its terminal, stop the agent as a shutdown
// request does: one controlled stop, with the status of AGF_Shutdown(0). The
// handler only records the signal; AGF_Shutdown runs on the signal thread,
// and the agent's own stop follows when zhpmain returns.
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGQUIT};

void stopOnSignal(int) { AGF_Shutdown(0); }

// Takes each stop signal while it still has its default action: an action the
// agent set for it, or an ignore inherited from the parent, stays.
void takeStopSignals() {
  for (const int sig : kStopSignals) {
    SIG1_ACTION registered{};
    struct sigaction current {};
    if (SIG1_Action(sig, nullptr, &registered) != 0 || registered.handler != nullptr) continue;
    if (::sigaction(sig, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    const SIG1_ACTION action{stopOnSignal, SIG1_RESTART, 0};
    if (SIG1_Action(sig, &action, nullptr) != 0) {
      const char* name = SIG1_SignalName(sig);
      agf::writeErrorOutput(std::string("zhpmain: ") + (name != nullptr ? name : "a stop signal") +
                            " cannot be taken (" + std::strerror(errno) + "); it ends the agent at once\n");
    }
  }
}

struct Connection {
  std::thread thread;
  std::atomic<bool> done{false};
};

void acceptLoop(int listener) {
  std::list<Connection> connections;
  auto reap = [&](bool all) {
    for (auto it = connections.begin(); it != connections.end();) {
      if (all || it->done) {
        it->thread.join();
        it = connections.erase(it);
      } else {
        ++it;
      }
    }
  };
  while (!shuttingDown()) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {wakeFd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if ((fds[1].revents & POLLIN) != 0) break;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    reap(false);
    struct ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()) {
      refuse(fd, "permission denied: the framework serves only its own user");
      continue;
    }
    if (connections.size() >= kMaxConnections) {
      refuse(fd, "too many requesters; try again later");
      continue;
    }
    Connection& connection = connections.emplace_back();
    connection.thread = std::thread([fd, uid = peer.uid, &connection] {
      serveConnection(fd, uid);
      ::close(fd);
      connection.done = true;
    });
  }
  // The agent ends the work of the requests in progress before they are waited for.
  AGF_ShutdownCallback callback;
  {
    ServerState& s = server();
    std::lock_guard<std::mutex> hold(s.mutex);
    callback = s.shutdownCallback;
  }
  if (callback != nullptr) callback();
  reap(true);
}

}  // namespace
}  // namespace agf

void AGF_RegisterAgentLoader(AGF_AgentLoader loader) {
  agf::ServerState& s = agf::server();
  std::lock_guard<std::mutex> hold(s.mutex);
  s.loader = loader;
}

void AGF_RegisterShutdownCallback(AGF_ShutdownCallback callback) {
  agf::ServerState& s = agf::server();
  std::lock_guard<std::mutex> hold(s.mutex);
  s.shutdownCallback = callback;
}

void AGF_Shutdown(int code) {
  const int fd = agf::wakeFd();
  agf::ServerState& s = agf::server();
  {
    std::lock_guard<std::mutex> hold(s.mutex);
    if (s.shutdown) return;
    s.shutdown = true;
    s.code = code;
  }
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
}

int zhpmain(int, char**) {
  // A bound set badly is refused, not replaced by the default.
  if (const char* bound = std::getenv("AGF_MAX_SAMPLE_BYTES")) {
    std::string why;
    if (!agf::readMaxSampleBytes(bound, why)) {
      agf::writeErrorOutput("zhpmain: " + why + "\n");
      return 1;
    }
  }
  agf::wakeFd();
  agf::takeStopSignals();
  AGF_AgentLoader loader;
  {
    agf::ServerState& s = agf::server();
    std::lock_guard<std::mutex> hold(s.mutex);
    loader = s.loader;
  }
  if (loader != nullptr) {
    std::thread([loader] {
      try {
        loader();
      } catch (const std::exception& failure) {
        agf::writeErrorOutput(std::string("zhpmain: the agent's loader failed: ") + failure.what() + "\n");
      } catch (...) {
        agf::writeErrorOutput("zhpmain: the agent's loader failed\n");
      }
    }).join();
  }

  if (!agf::shuttingDown()) {
    agf::startHistoryCollection();
    std::string reason;
    const std::string path = agf::frameworkSocketPath();
    const int listener = agf::listenOnPrivateSocket(path, reason);
    if (listener < 0) {
      agf::writeErrorOutput("zhpmain: " + reason + "\n");
      agf::stopHistoryCollection();
      return 1;
    }
    agf::acceptLoop(listener);
    ::close(listener);
    ::unlink(path.c_str());
    agf::stopHistoryCollection();
  }
  for (TableManager* manager : agf::registeredManagers()) manager->Shutdown(0);
  agf::ServerState& s = agf::server();
  std::lock_guard<std::mutex> hold(s.mutex);
  return s.code;
}
