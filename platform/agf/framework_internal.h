// The framework's side of requests, managers and take-action commands. Only
// the framework's own sources include this header; agents see qnagf.h.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agf/large_block.h"
#include "agf/qnagf.h"
#include "agf/wire.h"

namespace agf {

// The pseudo-column of request parameters ("FIRST;ROWS;10", "REALUID:...").
// Its terms reach the agent through GetFilterInfo like any other term, but
// they are no condition on the rows: row filtering passes over them.
inline constexpr const char* kParameterColumn = "PARMA";

// One filter term with the storage its FLT1_FILTERINFO points into.
struct FilterTerm {
  std::string column;
  std::string value;  // text, or the 4 bytes of an integer
  FLT1_FILTERINFO info{};
};

// The length of a term's text value: the stored length when value is the value of
// the term that this thread's CheckForException is testing (a value may hold NUL
// bytes), else the length up to its terminator.
size_t termValueLength(const char* value);

// Receives the rows of a request: one call per sample or per Dispatch, the
// rows of one call delivered whole. Returns 0, or non-zero when the rows
// could not be taken (requester gone, or too many rows waiting).
struct RowBuffer;

class RowConsumer {
 public:
  virtual ~RowConsumer() = default;
  virtual int deliver(const char* rows, size_t count, size_t rowSize) = 0;
  // The rows of a use's buffer: a consumer that keeps rows may take the
  // buffer's storage instead of copying them; by default they are delivered.
  virtual int take(RowBuffer& rows, size_t rowSize);
  // After the rows of a delivery (kept of them), the rows of the same use
  // that did not fit in the sample bound (sample_bound.h): the use was cut
  // short. By default nobody is told.
  virtual void refused(size_t kept, size_t refused);
};

// Storage for rows, never zero-filled. Storage given up goes to the process's
// spare blocks (a few, the largest kept), and the next storage of that size
// starts from one of them: the rows' memory is kept from sample to sample and
// from connection to connection instead of being returned and faulted in again.
class RowStorage {
 public:
  RowStorage() = default;
  ~RowStorage();
  RowStorage(RowStorage&& other) noexcept = default;
  RowStorage& operator=(RowStorage&& other) noexcept;
  RowStorage(const RowStorage&) = delete;
  RowStorage& operator=(const RowStorage&) = delete;

  char* data() const { return block_.data(); }
  size_t capacity() const { return block_.capacity(); }
  // Room for at least bytes, keeping the first keep bytes held.
  void reserve(size_t bytes, size_t keep);

 private:
  void giveBack();

  LargeBlock block_;
};

// How many blocks row storage has had to make so far (not taken from the spares).
size_t rowBlocksMade();

}  // namespace agf

// What the framework passes to CreateQnagf for one request.
struct RequestDetail {
  std::string application;
  std::string table;
  std::string node;          // destination node: the first of nodes; may be empty
  std::vector<std::string> nodes;  // the subnodes the request names
  std::string situation;     // empty: no situation
  bool hasSituation = false;
  std::string user;          // the authenticated user
  int sampleType = 0;
  long interval = 0;         // seconds
  std::deque<agf::FilterTerm> terms;  // deque: the terms' addresses stay put
  std::shared_ptr<agf::RowConsumer> consumer;
  // The request's handle, given before CreateQnagf so that the agent's
  // constructor can keep it; 0: publishRequest gives one.
  unsigned long handle = 0;
};

struct ContextInfo {
  unsigned long number = 0;  // the framework's running number of the request
};

namespace agf {

// The rows one use of a request (a sample, or a UseHandle..Drop span) has
// inserted and not yet dispatched. Every use has its own, so rows of a push
// and of a sample on the same request never mix.
struct RowBuffer {
  RowStorage storage;
  size_t count = 0;
  size_t allocated = 0;  // rows the storage holds
  size_t refused = 0;    // rows InsertRow refused: past the sample bound
};

struct RequestState : std::enable_shared_from_this<RequestState> {
  RequestState(RequestDetail* detail, TableManager* manager);

  qnagf* self = nullptr;
  TableManager* manager = nullptr;
  unsigned long handle = 0;
  unsigned long number = 0;
  RequestDetail detail;  // a copy: the request outlives the framework's detail
  std::atomic<long> interval{0};
  std::atomic<size_t> rowSize{0};
  std::atomic<unsigned long> allocationDefault{6};

  // Walking positions of GetFilterInfo and GetSubnode; used by the thread
  // that reads the request (constructor or sample).
  size_t nextTerm = 0;
  size_t nextSubnode = 0;

  // Uses: UseHandle pins the request until Drop; closing waits for no pins.
  std::mutex mutex;
  std::condition_variable changed;
  int pins = 0;
  bool closing = false;

  // Deliveries of the request are one after the other.
  std::mutex deliveryMutex;
};

// A use of a request on the current thread: its row buffer. Uses nest; the
// row-buffer operations of a request act on its innermost use on this thread.
class UseFrame {
 public:
  explicit UseFrame(RequestState& request);
  ~UseFrame();
  UseFrame(const UseFrame&) = delete;
  UseFrame& operator=(const UseFrame&) = delete;

  RequestState& request;
  RowBuffer rows;
  UseFrame* outer;

  // The innermost use of the request on this thread, or null.
  static UseFrame* find(const RequestState& request);
  static UseFrame* innermost();
  // Delivers the rows held to the request's consumer and empties the buffer.
  int deliver();
};

// Pins a request by handle; null when the handle is unknown or the request closes.
std::shared_ptr<RequestState> pinRequest(unsigned long handle);
void unpinRequest(RequestState& request);

// A new request handle; UseHandle finds it once the request is published.
unsigned long reserveHandle();
// Makes a created request known: its handle, the manager's list of open requests.
void publishRequest(qnagf* request);
// Withdraws a request from its manager's list and its handle, waits until no
// use holds it, then deletes it (no framework lock is held while it is deleted).
void closeRequest(qnagf* request);

struct ManagerState {
  std::string application;
  std::string table;
  std::recursive_mutex lock;  // TableManager::lock; an agent may push rows while it holds it
  std::string registration;   // the call that registered the table (AgentInfo)
  QnagfList* list = nullptr;
  // The column layout, read once from a probe request.
  std::mutex layoutMutex;
  bool layoutKnown = false;
  std::vector<ColumnInfo> columns;
  std::vector<std::string> columnNames;
};

struct CapsuleState {
  std::string command;
  std::string user;
  qnagf* request = nullptr;
  int dataRow = 0;
  int utf8 = 1;  // whether the command text is UTF-8 (always for commands from the socket)
  long result = 0;
  bool hasResult = false;
  std::string message;
  bool finished = false;
};

}  // namespace agf

// The open requests of one table, in the order they were opened.
class QnagfList {
 public:
  std::vector<qnagf*> requests;
};

namespace agf {

// The registered table managers, in registration order. Managers live until
// the process ends.
TableManager* findManager(const std::string& table);
std::vector<TableManager*> registeredManagers();

// What the agent gave the registration calls, with its registered tables.
wire::AgentInfo registeredAgentInfo();

}  // namespace agf
