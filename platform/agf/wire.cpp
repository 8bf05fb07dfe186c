// Frames and payloads of the framework socket's protocol.
#include "agf/wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "agf/qnagf.h"

namespace agf::wire {

// Takes the furthest column end, so columns may come in any order: offsets 8 and 0 with lengths 4
// and 8 give 12. No columns give 0. The sum presumes non-negative offsets and lengths, which
// decodeLayout enforces for layouts that arrive as payloads.
uint32_t TableLayout::rowSize() const {
  uint32_t end = 0;
  for (const Column& column : columns) {
    end = std::max(end, static_cast<uint32_t>(column.offset) + static_cast<uint32_t>(column.length));
  }
  return end;
}

// Puts the version before the kind because the Reader constructor takes them in that order; the
// fields chained afterwards follow these two bytes.
Writer::Writer(uint8_t kind) {
  payload_.push_back(static_cast<char>(kVersion));
  payload_.push_back(static_cast<char>(kind));
}

Writer& Writer::u8(uint8_t value) {
  payload_.push_back(static_cast<char>(value));
  return *this;
}

Writer& Writer::u16(uint16_t value) {
  // Shifting, rather than copying memory, gives low byte first whatever the host's byte order:
  // 0x1234 becomes 34 12.
  for (int i = 0; i < 2; ++i) payload_.push_back(static_cast<char>(value >> (8 * i)));
  return *this;
}

Writer& Writer::u32(uint32_t value) {
  for (int i = 0; i < 4; ++i) payload_.push_back(static_cast<char>(value >> (8 * i)));
  return *this;
}

Writer& Writer::i64(int64_t value) {
  // The bits are shifted as unsigned, so a negative value goes out as its two's complement: -1 is
  // eight FF bytes, which Reader::i64 turns back into -1.
  const auto bits = static_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) payload_.push_back(static_cast<char>(bits >> (8 * i)));
  return *this;
}

// The length goes first, so the bytes need no terminator and may hold NUL. An empty string still
// takes four bytes.
Writer& Writer::str(std::string_view value) {
  u32(static_cast<uint32_t>(value.size()));
  payload_.append(value);
  return *this;
}

// Keeps a view, not a copy, so the payload must outlive the reader. An empty or one-byte payload
// fails here as well as a wrong version, since both leading bytes go through take().
Reader::Reader(std::string_view payload) : payload_(payload) {
  const uint8_t version = u8();
  kind_ = u8();
  if (version != kVersion) ok_ = false;
}

// The check before each read. A failure sticks, and later reads give 0 or an empty string without
// moving on, so a decoder can read a whole run of fields and test the state once at the end.
bool Reader::take(size_t bytes) {
  // Subtracting cannot wrap, as position_ does not pass the payload's end; adding a large bytes to
  // position_ could.
  if (!ok_ || payload_.size() - position_ < bytes) {
    ok_ = false;
    return false;
  }
  return true;
}

uint8_t Reader::u8() {
  if (!take(1)) return 0;
  return static_cast<uint8_t>(payload_[position_++]);
}

uint16_t Reader::u16() {
  if (!take(2)) return 0;
  uint16_t value = 0;
  // The inner cast to uint8_t matters where char is signed: a byte such as 0x80 would otherwise
  // widen to a negative value and set the higher bits too.
  for (int i = 0; i < 2; ++i) value |= static_cast<uint16_t>(static_cast<uint8_t>(payload_[position_++]) << (8 * i));
  return value;
}

uint32_t Reader::u32() {
  if (!take(4)) return 0;
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(payload_[position_++])) << (8 * i);
  return value;
}

int64_t Reader::i64() {
  if (!take(8)) return 0;
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(static_cast<uint8_t>(payload_[position_++])) << (8 * i);
  return static_cast<int64_t>(value);
}

// A string over maximum fails the reader just like a truncated one. The text is copied after
// take() has shown its bytes are there, so a false length cannot cause a large allocation.
std::string Reader::str(uint32_t maximum) {
  const uint32_t length = u32();
  if (!ok_) return {};
  if (length > maximum || !take(length)) {
    ok_ = false;
    return {};
  }
  std::string value(payload_.substr(position_, length));
  position_ += length;
  return value;
}

namespace {

constexpr uint32_t kMaxNodes = 1024;

// The nodes named; a lone node without the list counts as a list of one.
void writeNodes(Writer& out, const std::string& node, const std::vector<std::string>& nodes) {
  // The list wins when both are given, and node is then not written. With neither, a count of 0
  // goes out.
  if (nodes.empty() && !node.empty()) {
    out.u32(1).str(node);
    return;
  }
  out.u32(static_cast<uint32_t>(nodes.size()));
  for (const std::string& named : nodes) out.str(named);
}

// Returns false just for a count over the limit, with error set. A truncated list returns true and
// leaves the reader failed, which decodeRequest catches with its atEnd() check.
bool readNodes(Reader& in, std::vector<std::string>& nodes, std::string& error) {
  const uint32_t count = in.u32();
  if (in.ok() && count > kMaxNodes) {
    error = "too many nodes";
    return false;
  }
  for (uint32_t i = 0; in.ok() && i < count; ++i) nodes.push_back(in.str(256));
  return true;
}

bool holdsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Whether a name (table, node, situation, user, a term's column) or a command
// holds a NUL byte. They reach the agent as terminated texts, which would end
// there: the agent would act on another name than the one sent. A term's
// value is bytes and may hold one.
bool nameHoldsNul(const Request& request) {
  // Tests the fields of all request kinds at once: those the decoded kind does not carry are still
  // empty and pass. The single node fields need no test, as decodeRequest copies them from the
  // front of the lists checked here.
  const Query& q = request.query;
  if (holdsNul(q.table) || holdsNul(q.situation) || holdsNul(q.user) || holdsNul(q.action) || holdsNul(request.command))
    return true;
  for (const std::string& node : q.nodes) {
    if (holdsNul(node)) return true;
  }
  for (const std::string& node : request.nodes) {
    if (holdsNul(node)) return true;
  }
  for (const Term& term : q.terms) {
    if (holdsNul(term.column)) return true;
  }
  return false;
}

}  // namespace

// The fields carry no tags, so their order and widths are the format: a change here needs the same
// change in decodeRequest, or later fields are read from the wrong bytes.
std::string encodeRequest(const Request& request) {
  Writer out(request.kind);
  switch (request.kind) {
    case kSample:
    case kWatch: {
      const Query& q = request.query;
      out.str(q.table);
      writeNodes(out, q.node, q.nodes);
      out.u8(q.hasSituation ? 1 : 0).str(q.situation).i32(q.sampleType).i32(q.interval);
      out.str(q.user).u32(static_cast<uint32_t>(q.terms.size()));
      for (const Term& term : q.terms) {
        out.str(term.column).u16(term.compare).u16(term.logical).i32(term.function).str(term.value);
      }
      out.str(q.action);
      break;
    }
    case kAction:
      writeNodes(out, request.node, request.nodes);
      out.str(request.command);
      break;
    case kShutdown:
      out.i32(request.code);
      break;
    case kHistory:
      out.str(request.query.table);
      break;
    case kInfo:
      break;
    // kList comes here and is complete as the version and kind bytes alone. An unknown kind is
    // encoded the same way, and decodeRequest refuses it.
    default:
      break;
  }
  return out.payload();
}

// Each case reads its fields without testing them one by one; the checks after the switch judge
// the whole payload. The early returns are for counts over their limit and unknown kinds, which
// have messages of their own.
std::optional<Request> decodeRequest(std::string_view payload, std::string& error) {
  Reader in(payload);
  if (!in.ok()) {
    error = "unsupported protocol version";
    return std::nullopt;
  }
  Request request;
  request.kind = in.kind();
  constexpr uint32_t kMaxName = 256;
  switch (request.kind) {
    case kList:
    case kInfo:
      break;
    case kSample:
    case kWatch: {
      Query& q = request.query;
      q.table = in.str(kMaxName);
      if (!readNodes(in, q.nodes, error)) return std::nullopt;
      // node repeats the first of the list, so a request encoded from a lone node comes back with
      // both node and nodes filled.
      q.node = q.nodes.empty() ? std::string() : q.nodes.front();
      q.hasSituation = in.u8() != 0;
      q.situation = in.str(kMaxName);
      q.sampleType = in.i32();
      q.interval = in.i32();
      q.user = in.str(kMaxName);
      const uint32_t count = in.u32();
      // Tested before the loop, so an excessive count gets its own message; if the count itself
      // was cut off, it reads as 0 and the request ends as malformed below.
      if (in.ok() && count > kMaxTerms) {
        error = "too many filter terms";
        return std::nullopt;
      }
      // Testing ok() in the loop stops it at the first term that does not fit, so a count of 1000
      // with bytes for two terms ends on the third.
      for (uint32_t i = 0; in.ok() && i < count; ++i) {
        Term term;
        term.column = in.str(kMaxName);
        term.compare = in.u16();
        term.logical = in.u16();
        term.function = in.i32();
        term.value = in.str(kMaxTermValue);
        q.terms.push_back(std::move(term));
      }
      q.action = in.str(kMaxTermValue);
      break;
    }
    case kAction:
      if (!readNodes(in, request.nodes, error)) return std::nullopt;
      request.node = request.nodes.empty() ? std::string() : request.nodes.front();
      request.command = in.str(kMaxTermValue);
      break;
    case kShutdown:
      request.code = in.i32();
      break;
    case kHistory:
      request.query.table = in.str(kMaxName);
      break;
    default:
      error = "unknown request kind";
      return std::nullopt;
  }
  // atEnd() needs both no failed read and no byte left over, so this one test refuses truncated
  // fields, strings over their maximum and trailing bytes.
  if (!in.atEnd()) {
    error = "malformed request";
    return std::nullopt;
  }
  // Comes after the completeness check, so a payload that is both cut and holds a NUL is reported
  // as malformed.
  if (nameHoldsNul(request)) {
    error = "a name or command holds a NUL byte";
    return std::nullopt;
  }
  return request;
}

std::string encodeLayout(const TableLayout& layout) {
  Writer out(kTable);
  out.str(layout.application).str(layout.table).u32(static_cast<uint32_t>(layout.columns.size()));
  for (const Column& column : layout.columns) {
    out.str(column.name).i32(column.offset).i32(column.length).i32(column.type);
  }
  return out.payload();
}

// Only the kind is tested at first. A wrong version has already failed the reader, so the count
// reads as 0, the loop is skipped and atEnd() refuses the payload.
std::optional<TableLayout> decodeLayout(std::string_view payload) {
  Reader in(payload);
  if (in.kind() != kTable) return std::nullopt;
  TableLayout layout;
  layout.application = in.str(256);
  layout.table = in.str(256);
  const uint32_t count = in.u32();
  if (count > 4096) return std::nullopt;
  for (uint32_t i = 0; in.ok() && i < count; ++i) {
    Column column;
    column.name = in.str(256);
    column.offset = in.i32();
    column.length = in.i32();
    column.type = in.i32();
    // The bounds also keep rowSize() from wrapping: the furthest end possible is 65535 + 65535 =
    // 131070.
    if (column.offset < 0 || column.length < 0 || column.offset > 0xffff || column.length > 0xffff) return std::nullopt;
    // An integer is read as its four bytes, whatever length a column claims.
    const bool integer = column.type == AGF_COLUMN_INTEGER || column.type == AGF_COLUMN_UNSIGNED;
    if (integer && column.length != 4) return std::nullopt;
    layout.columns.push_back(std::move(column));
  }
  if (!in.atEnd()) return std::nullopt;
  return layout;
}

// rows must hold count * rowSize bytes, which are copied into the payload. Before them come 2
// bytes of version and kind and three 4-byte numbers, the 14 of kRowsHead.
std::string encodeRows(const char* rows, uint32_t count, uint32_t rowSize) {
  Writer out(kRows);
  out.u32(rowSize).u32(count).str(std::string_view(rows, static_cast<size_t>(count) * rowSize));
  return out.payload();
}

namespace {
// Row size, count and the bytes' length of a rows payload.
std::optional<RowsView> rowsHead(std::string_view payload, uint32_t& length) {
  Reader in(payload);
  if (in.kind() != kRows) return std::nullopt;
  RowsView rows;
  rows.rowSize = in.u32();
  rows.count = in.u32();
  length = in.u32();
  // The product is taken in 64 bits: 0x80000000 * 2 would wrap to 0 in 32 bits and match an empty
  // row area. ok() is needed too, since a truncated head reads as zeros and 0 equals 0 * 0.
  if (!in.ok() || length != static_cast<uint64_t>(rows.rowSize) * rows.count) return std::nullopt;
  return rows;
}
}  // namespace

std::optional<RowsView> decodeRowsView(std::string_view payload) {
  uint32_t length = 0;
  auto rows = rowsHead(payload, length);
  // The subtraction relies on rows being tested first: once rowsHead succeeds, the payload has at
  // least kRowsHead bytes. Missing and extra row bytes are both refused.
  if (!rows || payload.size() - kRowsHead != length) return std::nullopt;
  // Still points into the caller's payload, so the view is good only while that storage stays
  // alive and unchanged; decodeRows makes a copy for longer use.
  rows->bytes = payload.substr(kRowsHead);
  return rows;
}

std::optional<RowsView> decodeRowsHead(std::string_view payload) {
  uint32_t length = 0;
  auto rows = rowsHead(payload, length);
  // Accepts exactly the 14 bytes. A whole payload of zero rows has that size too, so both this and
  // decodeRowsView take it.
  if (!rows || payload.size() != kRowsHead) return std::nullopt;
  return rows;
}

std::optional<Rows> decodeRows(std::string_view payload) {
  auto view = decodeRowsView(payload);
  if (!view) return std::nullopt;
  return Rows{view->rowSize, view->count, std::string(view->bytes)};
}

std::string encodeEnd(int32_t status, std::string_view message) {
  // The chain runs on a temporary Writer, and payload() refers into it; returning by value copies
  // the string before the temporary is destroyed.
  return Writer(kEnd).i32(status).str(message).payload();
}

std::string encodeError(std::string_view message) { return Writer(kError).str(message).payload(); }
std::string encodeBadRequest(std::string_view message) { return Writer(kBadRequest).str(message).payload(); }

std::string encodeActionResult(const ActionResult& result) {
  return Writer(kActionResult).i64(result.rc).u8(result.hasResult ? 1 : 0).i64(result.result).str(result.message).payload();
}

std::optional<ActionResult> decodeActionResult(std::string_view payload) {
  Reader in(payload);
  if (in.kind() != kActionResult) return std::nullopt;
  ActionResult result;
  result.rc = in.i64();
  result.hasResult = in.u8() != 0;
  result.result = in.i64();
  // The length limit holds on the reading side: a message over kMaxTermValue bytes makes the whole
  // result undecodable.
  result.message = in.str(kMaxTermValue);
  if (!in.atEnd()) return std::nullopt;
  return result;
}

// Writes the outcome and the error whether or not the action ran, the unused ones at their
// defaults, so decodeReflex can read one fixed sequence without branching on ran.
std::string encodeReflex(const ReflexResult& result) {
  const ActionResult& o = result.outcome;
  return Writer(kReflex)
      .i32(result.row)
      .u8(result.ran ? 1 : 0)
      .i64(o.rc)
      .u8(o.hasResult ? 1 : 0)
      .i64(o.result)
      .str(o.message)
      .str(result.error)
      .payload();
}

std::optional<ReflexResult> decodeReflex(std::string_view payload) {
  Reader in(payload);
  if (in.kind() != kReflex) return std::nullopt;
  ReflexResult result;
  result.row = in.i32();
  result.ran = in.u8() != 0;
  result.outcome.rc = in.i64();
  result.outcome.hasResult = in.u8() != 0;
  result.outcome.result = in.i64();
  result.outcome.message = in.str(kMaxTermValue);
  result.error = in.str(kMaxTermValue);
  if (!in.atEnd()) return std::nullopt;
  return result;
}

std::string encodeLost(uint32_t count) { return Writer(kLost).u32(count).payload(); }

// Each list is preceded by its count, including the affinities nested in each subnode, so
// decodeInfo knows where the next field starts.
std::string encodeInfo(const AgentInfo& info) {
  Writer out(kAgentInfo);
  out.str(info.product).str(info.version).u32(static_cast<uint32_t>(info.affinities.size()));
  for (const std::string& affinity : info.affinities) out.str(affinity);
  out.str(info.hostname).str(info.separator).str(info.nodeType);
  out.u8(info.currencySet ? 1 : 0).i32(info.currencyVersion).i32(info.currencyInterval);
  out.u32(static_cast<uint32_t>(info.tables.size()));
  for (const RegisteredTable& table : info.tables) out.str(table.table).str(table.registration);
  out.str(info.originnode).u32(static_cast<uint32_t>(info.subnodes.size()));
  for (const Subnode& subnode : info.subnodes) {
    out.str(subnode.node).str(subnode.product).str(subnode.version);
    out.u32(static_cast<uint32_t>(subnode.affinities.size()));
    for (const std::string& affinity : subnode.affinities) out.str(affinity);
    out.str(subnode.info).str(subnode.location).str(subnode.address);
  }
  return out.payload();
}

std::optional<AgentInfo> decodeInfo(std::string_view payload) {
  Reader in(payload);
  if (in.kind() != kAgentInfo) return std::nullopt;
  AgentInfo info;
  info.product = in.str(kMaxTermValue);
  info.version = in.str(kMaxTermValue);
  const uint32_t affinities = in.u32();
  // The count has no limit of its own. Each entry needs at least its four length bytes, so a false
  // count runs the reader out of payload and ok() ends the loop; the same holds for the lists
  // below.
  for (uint32_t i = 0; in.ok() && i < affinities; ++i) info.affinities.push_back(in.str(kMaxTermValue));
  info.hostname = in.str(kMaxTermValue);
  info.separator = in.str(kMaxTermValue);
  info.nodeType = in.str(kMaxTermValue);
  info.currencySet = in.u8() != 0;
  info.currencyVersion = in.i32();
  info.currencyInterval = in.i32();
  const uint32_t tables = in.u32();
  for (uint32_t i = 0; in.ok() && i < tables; ++i) {
    RegisteredTable table;
    table.table = in.str(kMaxTermValue);
    table.registration = in.str(kMaxTermValue);
    info.tables.push_back(std::move(table));
  }
  info.originnode = in.str(kMaxTermValue);
  const uint32_t subnodes = in.u32();
  for (uint32_t i = 0; in.ok() && i < subnodes; ++i) {
    Subnode subnode;
    subnode.node = in.str(kMaxTermValue);
    subnode.product = in.str(kMaxTermValue);
    subnode.version = in.str(kMaxTermValue);
    const uint32_t count = in.u32();
    for (uint32_t a = 0; in.ok() && a < count; ++a) subnode.affinities.push_back(in.str(kMaxTermValue));
    subnode.info = in.str(kMaxTermValue);
    subnode.location = in.str(kMaxTermValue);
    subnode.address = in.str(kMaxTermValue);
    info.subnodes.push_back(std::move(subnode));
  }
  // A list stopped early by a failed read arrives here with the reader failed, so a partly filled
  // AgentInfo is not returned.
  if (!in.atEnd()) return std::nullopt;
  return info;
}

namespace {

// Sends the parts one after the other, however the socket splits them.
bool sendAll(int fd, iovec* parts, size_t count) {
  while (count > 0) {
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = count;
    // MSG_NOSIGNAL makes a vanished peer an error return instead of a SIGPIPE, which would end the
    // process by default.
    const ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    auto sent = static_cast<size_t>(n);
    // Drops the parts sent whole. With parts of 4, 14 and 100 bytes and 10 sent, the first goes
    // and the second moves on by 6, leaving 8. Using >= also drops an empty last part, which would
    // otherwise cause another send of 0 bytes and a false failure.
    while (count > 0 && sent >= parts->iov_len) {
      sent -= parts->iov_len;
      ++parts;
      --count;
    }
    if (count > 0) {
      parts->iov_base = static_cast<char*>(parts->iov_base) + sent;
      parts->iov_len -= sent;
    }
  }
  return true;
}

std::array<char, 4> frameLength(size_t length) {
  std::array<char, 4> bytes{};
  for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(length) >> (8 * i));
  return bytes;
}

}  // namespace

bool writeFrame(int fd, std::string_view payload) {
  std::array<char, 4> length = frameLength(payload.size());
  // iovec has no const form, hence the cast; sending just reads the bytes. Passing length and
  // payload together lets them leave in one call.
  iovec parts[] = {{length.data(), length.size()}, {const_cast<char*>(payload.data()), payload.size()}};
  return sendAll(fd, parts, 2);
}

bool writeRowsFrame(int fd, const char* rows, uint32_t count, uint32_t rowSize) {
  const size_t bytes = static_cast<size_t>(count) * rowSize;
  // The payload up to the rows: what encodeRows writes before them.
  const std::string head = Writer(kRows).u32(rowSize).u32(count).u32(static_cast<uint32_t>(bytes)).payload();
  // The frame's length counts the 14 head bytes as well as the rows: 2 rows of 4 bytes give 22.
  std::array<char, 4> length = frameLength(head.size() + bytes);
  // The rows are sent from the caller's memory, so they must stay in place and unchanged until
  // sendAll returns.
  iovec parts[] = {{length.data(), length.size()},
                   {const_cast<char*>(head.data()), head.size()},
                   {const_cast<char*>(rows), bytes}};
  return sendAll(fd, parts, 3);
}

namespace {

// Fills into with exactly size bytes; a size of 0 succeeds without waiting. timeoutMs applies to
// each wait, not to the whole read, and started says whether earlier bytes of the same frame were
// already read. After a timeout or wake the bytes taken are not put back, so another readFrame
// could begin inside a frame.
ReadStatus readExactly(int fd, char* into, size_t size, int timeoutMs, int wakeFd, bool started) {
  size_t got = 0;
  while (got < size) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int ready = ::poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return ReadStatus::kClosed;
    if (ready == 0) return ReadStatus::kTimeout;
    // Tested before the socket, so a wake wins when both are ready, and the data waiting there
    // stays unread.
    if (wakeFd >= 0 && (fds[1].revents & POLLIN) != 0) return ReadStatus::kWoken;
    const ssize_t n = ::recv(fd, into + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    // The end of the stream between frames is an ordinary close; after even one byte of a frame it
    // is a broken frame. Callers pass started as true once the header is in, so a cut before the
    // first payload byte counts as broken too.
    if (n <= 0) return (got == 0 && !started) ? ReadStatus::kClosed : ReadStatus::kMalformed;
    got += static_cast<size_t>(n);
    started = true;
  }
  return ReadStatus::kFrame;
}

}  // namespace

namespace {
uint32_t littleEndian32(const unsigned char* bytes) {
  // The top byte is cast before its shift because it would be promoted to int, where 0x80 << 24
  // does not fit.
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
}  // namespace

ReadStatus readFrame(int fd, std::string& payload, RowSink& rows) {
  unsigned char header[4];
  ReadStatus status = readExactly(fd, reinterpret_cast<char*>(header), 4, -1, -1, false);
  if (status != ReadStatus::kFrame) return status;
  const uint32_t length = littleEndian32(header);
  if (length == 0 || length > kMaxFrame) return ReadStatus::kMalformed;
  // Reads no more than a rows head at first, enough to decide where the rest goes. A frame shorter
  // than 14 bytes is complete after this read.
  const size_t head = std::min<size_t>(length, kRowsHead);
  payload.assign(head, '\0');
  status = readExactly(fd, payload.data(), head, -1, -1, true);
  // With started true, an end of stream already gives kMalformed; kClosed can still come from a
  // failing poll and is mapped to the same result.
  if (status != ReadStatus::kFrame) return status == ReadStatus::kClosed ? ReadStatus::kMalformed : status;
  const auto* bytes = reinterpret_cast<const unsigned char*>(payload.data());
  const size_t rest = length - head;
  // Testing head first guarantees the fixed offsets exist: row size at 2, count at 6, byte length
  // at 10. Both the stated length and the product must equal what the frame has left, so the sink
  // is asked for room only for consistent rows.
  if (head == kRowsHead && bytes[0] == kVersion && bytes[1] == kRows &&
      littleEndian32(bytes + 10) == rest && static_cast<uint64_t>(littleEndian32(bytes + 2)) * littleEndian32(bytes + 6) == rest) {
    char* room = rows.room(rest);
    // Null is a refusal even for zero rows, so a sink must return a pointer for room(0) as well.
    // The row bytes stay unread on the socket, which leaves it inside a frame.
    if (room == nullptr) return ReadStatus::kMalformed;
    status = readExactly(fd, room, rest, -1, -1, true);
    return status == ReadStatus::kClosed ? ReadStatus::kMalformed : status;
  }
  // Growing keeps the head already read but may move the storage, so the next line calls data()
  // anew and bytes must not be used from here on.
  payload.resize(length);
  status = readExactly(fd, payload.data() + head, rest, -1, -1, true);
  return status == ReadStatus::kClosed ? ReadStatus::kMalformed : status;
}

ReadStatus readFrame(int fd, std::string& payload, int timeoutMs, int wakeFd) {
  unsigned char header[4];
  ReadStatus status = readExactly(fd, reinterpret_cast<char*>(header), 4, timeoutMs, wakeFd, false);
  if (status != ReadStatus::kFrame) return status;
  const uint32_t length = header[0] | header[1] << 8 | header[2] << 16 | static_cast<uint32_t>(header[3]) << 24;
  // Checked before the buffer is made, so a header cannot demand more than kMaxFrame bytes of
  // memory.
  if (length == 0 || length > kMaxFrame) return ReadStatus::kMalformed;
  payload.assign(length, '\0');
  status = readExactly(fd, payload.data(), length, timeoutMs, wakeFd, true);
  return status == ReadStatus::kClosed ? ReadStatus::kMalformed : status;
}

}  // namespace agf::wire
