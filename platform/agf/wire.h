// The protocol between agfctl and zhpmain on the framework socket. Every
// message is a frame: a 32-bit little-endian length (1 to kMaxFrame) and that
// many payload bytes. A payload starts with the protocol version and a kind
// byte; strings are a 32-bit length and their bytes, integers little-endian.
// A connection carries one request; the server answers with one or more
// frames and closes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace agf::wire {

constexpr uint8_t kVersion = 1;
constexpr uint32_t kMaxFrame = 8u << 20;
constexpr uint32_t kMaxTerms = 1024;
constexpr uint32_t kMaxTermValue = 32767;

// Request kinds.
enum : uint8_t {
  kList = 'L',      // tables and their columns
  kSample = 'S',    // one sample of a table
  kWatch = 'W',     // keep a request open and stream its rows
  kAction = 'A',    // a take-action command
  kShutdown = 'X',  // shut the framework down
  kHistory = 'H',   // sample a table's history collection now; the end's message is the rows written
  kInfo = 'I',      // what the agent registered: identity, currency and tables
};

// Reply kinds.
enum : uint8_t {
  kTable = 'T',         // one table's layout
  kRows = 'R',          // a batch of rows of the request's table
  kEnd = 'Z',           // the end of a reply: status and message
  kError = 'E',         // the request failed: message
  kActionResult = 'C',  // a take-action command's outcome
  kLost = 'D',          // rows were lost: count
  kAgentInfo = 'N',     // the agent's registration (AgentInfo)
  kReflex = 'F',        // watch: the outcome of the situation's action for one kept row
  kBadRequest = 'B',    // the request's query does not fit the table (a column, a value): message
};

// The status of an end frame: 0 done; kEndCut a sample whose rows were cut
// at the sample bound, the message saying how many were kept and refused.
constexpr int32_t kEndCut = 3;

struct Column {
  std::string name;
  int32_t offset = 0;
  int32_t length = 0;
  int32_t type = 0;
};

struct TableLayout {
  std::string application;
  std::string table;
  std::vector<Column> columns;
  // The row size: the end of the last column.
  uint32_t rowSize() const;
};

struct Term {
  std::string column;
  uint16_t compare = 1;
  uint16_t logical = 6;
  int32_t function = 0;
  std::string value;  // as text; the framework converts it by the column's type
};

struct Query {
  std::string table;
  std::string node;                // the first of nodes; empty when none
  std::vector<std::string> nodes;  // the subnodes named
  bool hasSituation = false;
  std::string situation;
  int32_t sampleType = 0;
  int32_t interval = 0;
  std::string user;  // empty: the authenticated user; otherwise it must be that user
  std::vector<Term> terms;
  std::string action;  // watch: the situation's action command, run for every row a sample keeps
};

struct Request {
  uint8_t kind = 0;
  Query query;              // kSample, kWatch; kHistory: the table only
  std::string node;         // kAction: the first of nodes
  std::vector<std::string> nodes;  // kAction
  std::string command;      // kAction
  int32_t code = 0;         // kShutdown
};

struct ActionResult {
  int64_t rc = 0;
  bool hasResult = false;
  int64_t result = 0;
  std::string message;
};

// The outcome of a situation's action command for one row a sample kept:
// the callback's result, or the reason it could not run.
struct ReflexResult {
  int32_t row = 0;  // the row's number in its sample
  bool ran = false;
  ActionResult outcome;  // when it ran
  std::string error;     // when it did not
};

// One registered table and the call that registered it: "RegisterClass"
// (RemoteManager) or "RegisterWithManager" (TableManager).
struct RegisteredTable {
  std::string table;
  std::string registration;
};

// A subnode the agent registered.
struct Subnode {
  std::string node;
  std::string product;
  std::string version;
  std::vector<std::string> affinities;
  std::string info, location, address;  // the host it is tied to
};

// What the agent gave the framework's registration calls.
struct AgentInfo {
  std::string product;
  std::string version;
  std::vector<std::string> affinities;  // in the order set
  std::string hostname;
  std::string separator;
  std::string nodeType;
  bool currencySet = false;
  int32_t currencyVersion = 0;
  int32_t currencyInterval = 0;
  std::vector<RegisteredTable> tables;  // in registration order
  std::string originnode;               // the agent's own node
  std::vector<Subnode> subnodes;        // in registration order
};

struct Rows {
  uint32_t rowSize = 0;
  uint32_t count = 0;
  std::string bytes;
};

// A rows payload read where it lies: bytes points into the payload.
struct RowsView {
  uint32_t rowSize = 0;
  uint32_t count = 0;
  std::string_view bytes;
};

// Where readFrame puts the row bytes of a rows frame instead of the payload.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // Room for bytes more row bytes behind those taken, or null when they cannot be had.
  virtual char* room(size_t bytes) = 0;
};

// The size of a rows payload before its row bytes: version, kind, row size,
// count and the bytes' length.
constexpr size_t kRowsHead = 14;

// Writes payloads.
class Writer {
 public:
  explicit Writer(uint8_t kind);
  Writer& u8(uint8_t value);
  Writer& u16(uint16_t value);
  Writer& u32(uint32_t value);
  Writer& i32(int32_t value) { return u32(static_cast<uint32_t>(value)); }
  Writer& i64(int64_t value);
  Writer& str(std::string_view value);
  const std::string& payload() const { return payload_; }

 private:
  std::string payload_;
};

// Reads payloads; every read checks the bytes left and fails for good once
// one does not fit.
class Reader {
 public:
  explicit Reader(std::string_view payload);
  bool ok() const { return ok_; }
  bool atEnd() const { return ok_ && position_ == payload_.size(); }
  uint8_t kind() const { return kind_; }
  uint8_t u8();
  uint16_t u16();
  uint32_t u32();
  int32_t i32() { return static_cast<int32_t>(u32()); }
  int64_t i64();
  std::string str(uint32_t maximum = kMaxFrame);

 private:
  bool take(size_t bytes);
  std::string_view payload_;
  size_t position_ = 0;
  bool ok_ = true;
  uint8_t kind_ = 0;
};

std::string encodeRequest(const Request& request);
// The request, or nothing with the reason in error.
std::optional<Request> decodeRequest(std::string_view payload, std::string& error);

std::string encodeLayout(const TableLayout& layout);
std::optional<TableLayout> decodeLayout(std::string_view payload);
std::string encodeRows(const char* rows, uint32_t count, uint32_t rowSize);
std::optional<Rows> decodeRows(std::string_view payload);
std::optional<RowsView> decodeRowsView(std::string_view payload);
// The row size and count of a rows payload whose bytes went to a RowSink
// (the payload is the head alone); bytes stays empty.
std::optional<RowsView> decodeRowsHead(std::string_view payload);
std::string encodeEnd(int32_t status, std::string_view message);
std::string encodeError(std::string_view message);
std::string encodeBadRequest(std::string_view message);
std::string encodeActionResult(const ActionResult& result);
std::optional<ActionResult> decodeActionResult(std::string_view payload);
std::string encodeReflex(const ReflexResult& result);
std::optional<ReflexResult> decodeReflex(std::string_view payload);
std::string encodeLost(uint32_t count);
std::string encodeInfo(const AgentInfo& info);
std::optional<AgentInfo> decodeInfo(std::string_view payload);

enum class ReadStatus { kFrame, kClosed, kMalformed, kTimeout, kWoken };

// Writes one frame; false when the peer is gone.
bool writeFrame(int fd, std::string_view payload);
// Writes the frame encodeRows would make, sending the rows from where they lie
// instead of copying them into a payload first.
bool writeRowsFrame(int fd, const char* rows, uint32_t count, uint32_t rowSize);
// Reads one frame. Waits at most timeoutMs (real milliseconds, -1 forever) for
// each part, and returns kWoken when wakeFd (if not -1) becomes readable first.
ReadStatus readFrame(int fd, std::string& payload, int timeoutMs = -1, int wakeFd = -1);
// Reads one frame; the row bytes of a well-formed rows frame go to the sink's
// room instead, and the payload keeps only its head (kRowsHead bytes, read
// by decodeRowsHead). Every other
// frame, a malformed rows frame too, is read into the payload whole.
ReadStatus readFrame(int fd, std::string& payload, RowSink& rows);

}  // namespace agf::wire
