// Requests to a running agent over the framework socket.
#include "agf/client.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <system_error>

#include "agf/sample_bound.h"
#include "agf/socket_path.h"

namespace agf {
namespace {

// Closes the connection when the call is over.
struct Connection {
  int fd;
  ~Connection() {
    if (fd >= 0) ::close(fd);
  }
};

// The most row bytes one sample may bring: the largest sample bound an agent can be given.
constexpr size_t kMaxSampleBytes = kLargestMaxSampleBytes;

// The next frame, or false with the reason; an error frame becomes the reason.
// With a block, the rows of a rows frame go there (the payload keeps its head).
bool receive(int fd, std::string& payload, std::string& error, RowBlock* block = nullptr, bool* badRequest = nullptr) {
  const wire::ReadStatus status = block != nullptr ? wire::readFrame(fd, payload, *block) : wire::readFrame(fd, payload);
  if (status != wire::ReadStatus::kFrame) {
    error = status == wire::ReadStatus::kClosed ? "the agent closed the connection" : "malformed reply from the agent";
    return false;
  }
  wire::Reader in(payload);
  if (!in.ok()) {
    error = "malformed reply from the agent";
    return false;
  }
  if (in.kind() == wire::kError || in.kind() == wire::kBadRequest) {
    if (badRequest != nullptr) *badRequest = in.kind() == wire::kBadRequest;
    error = in.str();
    if (error.empty()) error = "the agent refused the request";
    return false;
  }
  return true;
}

uint8_t kindOf(const std::string& payload) { return wire::Reader(payload).kind(); }

// With cut, a sample cut at the agent's bound also ends false, with *cut set.
bool endOk(const std::string& payload, std::string& error, bool* cut = nullptr) {
  wire::Reader in(payload);
  const int32_t status = in.i32();
  const std::string message = in.str();
  if (!in.atEnd()) {
    error = "malformed reply from the agent";
    return false;
  }
  if (status != 0) {
    if (cut != nullptr) *cut = status == wire::kEndCut;
    error = message.empty() ? "the agent ended the request with status " + std::to_string(status) : message;
    return false;
  }
  return true;
}

bool rowsFit(const wire::RowsView& rows, const wire::TableLayout& layout, std::string& error) {
  if (rows.rowSize < layout.rowSize()) {
    error = "the agent sent rows shorter than the table's columns";
    return false;
  }
  // Rows of no bytes carry nothing to print, yet a count of billions of them
  // would cost as many lines or strings.
  if (rows.rowSize == 0 && rows.count != 0) return false;
  return true;
}

}  // namespace

void RowBlock::clear() {
  rowSize_ = 0;
  count_ = 0;
}

char* RowBlock::room(size_t bytes) {
  const size_t held = rowSize_ * count_;
  if (bytes > kMaxSampleBytes - held) return nullptr;
  if (held + bytes > block_.capacity()) {
    // Doubled: a block that must move (past its reservation) moves seldom.
    const size_t wanted = std::max(held + bytes, 2 * block_.capacity());
    if (!block_.grow(std::min(wanted, kMaxSampleBytes), held)) return nullptr;
  }
  return block_.data() + held;
}

bool RowBlock::add(uint32_t rowSize, uint32_t count) {
  if (count == 0) return true;
  if (count_ != 0 && rowSize != rowSize_) return false;
  rowSize_ = rowSize;
  count_ += count;
  return true;
}

Client::Client(std::string socketPath)
    : connect_([path = std::move(socketPath)](std::string& error) { return connectToAgent(path, error); }) {}

Client::Client(Connector connect) : connect_(std::move(connect)) {}

int Client::send(const wire::Request& request, std::string& error) {
  const int fd = connect_(error);
  if (fd < 0) return -1;
  if (!wire::writeFrame(fd, wire::encodeRequest(request))) {
    // An agent that refuses a connection answers before it closes: show its answer.
    std::string payload;
    if (receive(fd, payload, error) || error.empty()) error = "the agent closed the connection";
    ::close(fd);
    return -1;
  }
  return fd;
}

bool Client::list(std::vector<wire::TableLayout>& tables, std::string& error) {
  wire::Request request;
  request.kind = wire::kList;
  Connection connection{send(request, error)};
  if (connection.fd < 0) return false;
  std::string payload;
  while (receive(connection.fd, payload, error)) {
    if (kindOf(payload) == wire::kEnd) return endOk(payload, error);
    auto layout = wire::decodeLayout(payload);
    if (!layout) {
      error = "malformed table description from the agent";
      return false;
    }
    tables.push_back(std::move(*layout));
  }
  return false;
}

bool Client::sample(const wire::Query& query, wire::TableLayout& layout, std::vector<std::string>& rows,
                    std::string& error) {
  RowBlock block;
  if (!sample(query, layout, block, error)) return false;
  rows.reserve(rows.size() + block.count());
  for (size_t i = 0; i < block.count(); ++i) rows.emplace_back(block.row(i), layout.rowSize());
  return true;
}

bool Client::sample(const wire::Query& query, wire::TableLayout& layout, RowBlock& rows, std::string& error) {
  wire::Request request;
  request.kind = wire::kSample;
  request.query = query;
  rows.clear();
  return stream(
      request, [&](const wire::TableLayout& described) { layout = described; }, [](const char*) { return true; },
      [](uint32_t) { return true; }, [](const wire::ReflexResult&) { return true; }, error, &rows);
}

bool Client::watch(const wire::Query& query, const std::function<void(const wire::TableLayout&)>& onLayout,
                   const std::function<bool(const char* row)>& onRow, const std::function<bool(uint32_t)>& onLost,
                   const std::function<bool(const wire::ReflexResult&)>& onReflex, std::string& error) {
  wire::Request request;
  request.kind = wire::kWatch;
  request.query = query;
  return stream(request, onLayout, onRow, onLost, onReflex, error);
}

bool Client::stream(const wire::Request& request, const std::function<void(const wire::TableLayout&)>& onLayout,
                    const std::function<bool(const char* row)>& onRow, const std::function<bool(uint32_t)>& onLost,
                    const std::function<bool(const wire::ReflexResult&)>& onReflex, std::string& error,
                    RowBlock* block) {
  badRequest_ = false;
  cut_ = false;
  Connection connection{send(request, error)};
  if (connection.fd < 0) return false;
  std::string payload;
  wire::TableLayout layout;
  bool haveLayout = false;
  // A sample's answer holds its layout, its rows and the end; a watch's may
  // also tell of rows lost and of the action's outcomes.
  const bool sampling = block != nullptr;
  while (receive(connection.fd, payload, error, block, &badRequest_)) {
    const uint8_t kind = kindOf(payload);
    if (kind == wire::kEnd) return endOk(payload, error, &cut_);
    if (kind == wire::kTable) {
      // One layout per answer: the rows already taken were checked against
      // it, and the printers read every row by the layout they are given.
      auto decoded = wire::decodeLayout(payload);
      if (haveLayout || !decoded) break;
      layout = std::move(*decoded);
      haveLayout = true;
      onLayout(layout);
      continue;
    }
    if (kind == wire::kLost) {
      wire::Reader in(payload);
      const uint32_t lost = in.u32();
      if (sampling || !in.atEnd()) break;
      if (!onLost(lost)) return true;
      continue;
    }
    if (kind == wire::kReflex) {
      if (sampling) break;
      auto outcome = wire::decodeReflex(payload);
      if (!outcome) break;
      if (!onReflex(*outcome)) return true;
      continue;
    }
    if (sampling) {
      const auto batch = wire::decodeRowsHead(payload);
      if (!haveLayout || !batch || !rowsFit(*batch, layout, error)) break;
      if (!block->add(batch->rowSize, batch->count)) break;
      continue;
    }
    const auto batch = wire::decodeRowsView(payload);
    if (!haveLayout || !batch || !rowsFit(*batch, layout, error)) break;
    for (uint32_t i = 0; i < batch->count; ++i) {
      if (!onRow(batch->bytes.data() + size_t{i} * batch->rowSize)) return true;
    }
  }
  if (error.empty()) error = "malformed reply from the agent";
  return false;
}

bool Client::action(const std::string& node, const std::string& command, wire::ActionResult& result,
                    std::string& error) {
  return action(node.empty() ? std::vector<std::string>() : std::vector<std::string>{node}, command, result, error);
}

bool Client::action(const std::vector<std::string>& nodes, const std::string& command, wire::ActionResult& result,
                    std::string& error) {
  wire::Request request;
  request.kind = wire::kAction;
  request.nodes = nodes;
  request.node = nodes.empty() ? std::string() : nodes.front();
  request.command = command;
  Connection connection{send(request, error)};
  if (connection.fd < 0) return false;
  std::string payload;
  if (!receive(connection.fd, payload, error)) return false;
  auto decoded = wire::decodeActionResult(payload);
  if (!decoded) {
    error = "malformed reply from the agent";
    return false;
  }
  result = std::move(*decoded);
  return true;
}

bool Client::info(wire::AgentInfo& info, std::string& error) {
  wire::Request request;
  request.kind = wire::kInfo;
  Connection connection{send(request, error)};
  if (connection.fd < 0) return false;
  std::string payload;
  if (!receive(connection.fd, payload, error)) return false;
  auto decoded = wire::decodeInfo(payload);
  if (!decoded) {
    error = "malformed reply from the agent";
    return false;
  }
  info = std::move(*decoded);
  return true;
}

bool Client::shutdown(int code, std::string& error) {
  wire::Request request;
  request.kind = wire::kShutdown;
  request.code = code;
  Connection connection{send(request, error)};
  if (connection.fd < 0) return false;
  std::string payload;
  if (!receive(connection.fd, payload, error)) return false;
  if (kindOf(payload) != wire::kEnd) {
    error = "malformed reply from the agent";
    return false;
  }
  return endOk(payload, error);
}

bool Client::history(const std::string& table, uint64_t& rows, std::string& error) {
  wire::Request request;
  request.kind = wire::kHistory;
  request.query.table = table;
  Connection connection{send(request, error)};
  if (connection.fd < 0) return false;
  std::string payload;
  if (!receive(connection.fd, payload, error)) return false;
  if (kindOf(payload) != wire::kEnd || !endOk(payload, error)) {
    if (error.empty()) error = "malformed reply from the agent";
    return false;
  }
  wire::Reader in(payload);
  in.i32();
  const std::string count = in.str();
  // Decimal digits only, within 64 bits: strtoull alone would take a sign or
  // blanks, and wrap "-1" to the largest count.
  const auto [end, failure] = std::from_chars(count.data(), count.data() + count.size(), rows);
  if (count.empty() || failure != std::errc() || end != count.data() + count.size()) {
    error = "malformed reply from the agent";
    return false;
  }
  return true;
}

}  // namespace agf
