// The request class: row buffers per use, filter terms, uses by handle and
// the request's accessors.
#include "agf/qnagf.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "agf/framework_internal.h"
#include "agf/ras1.h"
#include "agf/sample_bound.h"

namespace agf {
namespace {

// Head of this thread's chain of uses, linked through UseFrame::outer; null when no use is under
// way. The row methods of qnagf look up their buffer here, so they work on the calling thread's
// own rows.
thread_local UseFrame* innermostUse = nullptr;
// Set while CheckForException has a column compared, and null otherwise.
thread_local const FLT1_FILTERINFO* termUnderTest = nullptr;

// Names the term under test for termValueLength while the agent compares it.
class TermUnderTest {
 public:
  // The earlier term is put back at the end, so a comparison nested inside another leaves the
  // outer one's term in place.
  explicit TermUnderTest(const FLT1_FILTERINFO& term) : previous_(termUnderTest) { termUnderTest = &term; }
  ~TermUnderTest() { termUnderTest = previous_; }
  TermUnderTest(const TermUnderTest&) = delete;
  TermUnderTest& operator=(const TermUnderTest&) = delete;

 private:
  const FLT1_FILTERINFO* previous_;
};

// Handles count up from 1, which leaves 0 free to mean that a request has none yet. The shared
// pointer lets a state found here outlive its removal from the map.
struct HandleTable {
  std::mutex mutex;
  unsigned long next = 1;
  std::map<unsigned long, std::shared_ptr<RequestState>> requests;
};

HandleTable& handles() {
  static HandleTable table;
  return table;
}

// The info pointers refer to strings in the same term. After a copy they still point into the
// source's strings, so they must be set again before the copy is used.
void pointTermsAtStorage(std::deque<FilterTerm>& terms) {
  for (FilterTerm& term : terms) {
    term.info.column = term.column.c_str();
    term.info.value = term.value.c_str();
  }
}

}  // namespace

// Matches by address, not content: it must get the very pointer passed to the comparison. A text
// term then yields its recorded length, even where a zero byte inside the value would stop strlen;
// other values are measured with strlen.
size_t termValueLength(const char* value) {
  if (termUnderTest != nullptr && value == termUnderTest->value && termUnderTest->valueType == FLT1_VALUE_TEXT)
    return termUnderTest->valueLength;
  return std::strlen(value);
}

RequestState::RequestState(RequestDetail* from, TableManager* owner) : manager(owner) {
  if (from != nullptr) {
    detail = *from;
    pointTermsAtStorage(detail.terms);
  }
  interval = detail.interval;
  handle = detail.handle;
}

namespace {

// Blocks smaller than this go back to the heap, which serves them well.
constexpr size_t kSpareFrom = size_t{1} << 20;
// At most this many spare blocks: one per sample of a large table under way at once.
constexpr size_t kMaxSpares = 4;

struct SpareBlocks {
  std::mutex mutex;
  std::vector<LargeBlock> blocks;
  std::atomic<size_t> made{0};
};

// Never destroyed: storage may be given up while the process ends.
SpareBlocks& spares() {
  static SpareBlocks* blocks = new SpareBlocks;
  return *blocks;
}

// The smallest spare of at least bytes, or an empty block.
LargeBlock takeSpare(size_t bytes) {
  SpareBlocks& pool = spares();
  std::lock_guard<std::mutex> hold(pool.mutex);
  auto best = pool.blocks.end();
  for (auto it = pool.blocks.begin(); it != pool.blocks.end(); ++it) {
    // Best fit: with spares of 2, 4 and 8 MiB, a call for 3 MiB takes the 4 and leaves the 8 for a
    // larger one.
    if (it->capacity() >= bytes && (best == pool.blocks.end() || it->capacity() < best->capacity())) best = it;
  }
  if (best == pool.blocks.end()) return LargeBlock();
  LargeBlock taken = std::move(*best);
  pool.blocks.erase(best);
  return taken;
}

// Keeps the block as a spare when it is among the largest; what is dropped
// is freed after the lock is released.
void keepSpare(LargeBlock block) {
  if (block.capacity() < kSpareFrom) return;
  SpareBlocks& pool = spares();
  std::lock_guard<std::mutex> hold(pool.mutex);
  if (pool.blocks.size() < kMaxSpares) {
    pool.blocks.push_back(std::move(block));
    return;
  }
  // With spares of 1, 2, 4 and 8 MiB and a block of 3, the 1 is swapped out and freed. A block no
  // larger than the smallest spare is freed itself.
  auto smallest = std::min_element(pool.blocks.begin(), pool.blocks.end(), [](const LargeBlock& a, const LargeBlock& b) {
    return a.capacity() < b.capacity();
  });
  if (smallest->capacity() < block.capacity()) std::swap(*smallest, block);
}

}  // namespace

// Counts blocks newly made by RowStorage::reserve; one reused from the spares does not add to it.
size_t rowBlocksMade() { return spares().made.load(); }

int RowConsumer::take(RowBuffer& rows, size_t rowSize) { return deliver(rows.storage.data(), rows.count, rowSize); }

void RowConsumer::refused(size_t, size_t) {}

RowStorage::~RowStorage() { giveBack(); }

RowStorage& RowStorage::operator=(RowStorage&& other) noexcept {
  // Without this test a self-assignment would give away the block it is about to take.
  if (this != &other) {
    giveBack();
    block_ = std::move(other.block_);
  }
  return *this;
}

void RowStorage::giveBack() {
  if (block_.data() != nullptr) keepSpare(std::move(block_));
}

// Grows to at least bytes and keeps the first keep bytes; it does not shrink. A spare is tried
// before a new allocation. When that allocation fails, bad_alloc leaves before block_ is touched,
// so the rows held stay in place.
void RowStorage::reserve(size_t bytes, size_t keep) {
  if (bytes <= block_.capacity()) return;
  LargeBlock grown = takeSpare(bytes);
  if (grown.data() == nullptr) {
    if (!grown.grow(bytes, 0)) throw std::bad_alloc();
    spares().made.fetch_add(1);
  }
  if (keep > 0 && block_.data() != nullptr) std::memcpy(grown.data(), block_.data(), std::min(keep, block_.capacity()));
  std::swap(block_, grown);
  // After the swap, grown holds the old block, which may serve another use.
  if (grown.data() != nullptr) keepSpare(std::move(grown));
}

UseFrame::UseFrame(RequestState& state) : request(state), outer(innermostUse) { innermostUse = this; }

// Sets the head back to the outer frame, so frames must end in the reverse order of their start.
UseFrame::~UseFrame() { innermostUse = outer; }

UseFrame* UseFrame::innermost() { return innermostUse; }

// Searches from the innermost use outwards, so when a thread uses the same request twice, the
// inner use gets its own rows.
UseFrame* UseFrame::find(const RequestState& state) {
  for (UseFrame* frame = innermostUse; frame != nullptr; frame = frame->outer) {
    if (&frame->request == &state) return frame;
  }
  return nullptr;
}

// Returns 0 when there is nothing to hand over, 1 when there are rows but no consumer, and
// otherwise what the consumer's take returned. Refused rows alone also count as something to hand
// over, so a requester learns of a cut even when no row was kept.
int UseFrame::deliver() {
  int result = 0;
  if (rows.count > 0 || rows.refused > 0) {
    std::shared_ptr<RowConsumer> consumer = request.detail.consumer;
    if (consumer) {
      // Uses of one request on several threads deliver one at a time.
      std::lock_guard<std::mutex> hold(request.deliveryMutex);
      const size_t rowSize = request.rowSize.load();
      // Saved first because take gets the buffer by reference and may change its count.
      const size_t kept = rows.count;
      if (kept > 0) result = consumer->take(rows, rowSize);
      if (rows.refused > 0) consumer->refused(kept, rows.refused);
      // The consumer may have exchanged the storage, so the room is worked out again from what is
      // there now.
      rows.allocated = rowSize != 0 ? rows.storage.capacity() / rowSize : 0;
    } else {
      result = 1;
    }
  }
  rows.count = 0;
  rows.refused = 0;
  return result;
}

// Finds the state under the table's lock, then pins it under its own lock, so the two locks are
// not held together. The shared pointer keeps the state alive in between. A successful pin must be
// matched by one unpinRequest.
std::shared_ptr<RequestState> pinRequest(unsigned long handle) {
  std::shared_ptr<RequestState> state;
  {
    HandleTable& table = handles();
    std::lock_guard<std::mutex> hold(table.mutex);
    auto found = table.requests.find(handle);
    if (found == table.requests.end()) return nullptr;
    state = found->second;
  }
  std::lock_guard<std::mutex> hold(state->mutex);
  // Catches a close that began after the lookup above; a pin counted now could come after
  // closeRequest has stopped waiting.
  if (state->closing) return nullptr;
  ++state->pins;
  return state;
}

void unpinRequest(RequestState& state) {
  std::lock_guard<std::mutex> hold(state.mutex);
  --state.pins;
  // Notified with the lock still held: closeRequest cannot leave its wait and delete the request
  // until the lock is free, so the condition variable still exists here.
  state.changed.notify_all();
}

unsigned long reserveHandle() {
  HandleTable& table = handles();
  std::lock_guard<std::mutex> hold(table.mutex);
  return table.next++;
}

void publishRequest(qnagf* request) {
  RequestState& state = request->State();
  // A handle reserved earlier and passed in through the detail is kept.
  if (state.handle == 0) state.handle = reserveHandle();
  {
    HandleTable& table = handles();
    std::lock_guard<std::mutex> hold(table.mutex);
    table.requests[state.handle] = state.shared_from_this();
  }
  if (state.manager != nullptr) {
    state.manager->lock();
    state.manager->List().requests.push_back(request);
    state.manager->unlock();
  }
}

// The order matters: the request leaves the manager's list and the handle table first, so no new
// use can find it, then closing turns away a lookup already under way. After that it waits for
// open uses to end. The caller must not hold a use of this request itself, since its own pin would
// keep the wait from ending.
void closeRequest(qnagf* request) {
  RequestState& state = request->State();
  if (state.manager != nullptr) {
    state.manager->lock();
    auto& open = state.manager->List().requests;
    std::erase(open, request);
    state.manager->unlock();
  }
  {
    HandleTable& table = handles();
    std::lock_guard<std::mutex> hold(table.mutex);
    table.requests.erase(state.handle);
  }
  {
    std::unique_lock<std::mutex> hold(state.mutex);
    state.closing = true;
    state.changed.wait(hold, [&] { return state.pins == 0; });
  }
  delete request;
}

}  // namespace agf

using agf::RequestState;
using agf::UseFrame;

qnagf::qnagf(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : state_(std::make_shared<RequestState>(detail, manager)) {
  // Lets UseHandle get from the shared state back to this object.
  state_->self = this;
  if (context != nullptr) state_->number = context->number;
}

qnagf::~qnagf() = default;

void qnagf::PrintSelf() {}

int qnagf::ExecuteCommand(char*, int, char*) { return 0; }

void qnagf::CommandCompleted(QnagfAutomationCapsule*) {}

namespace {
// Room for at least rows rows (within a use's limits), the rows held kept.
void reserveRows(agf::RowBuffer& buffer, size_t rows, size_t rowSize) {
  // Caps the room at what the sample bound allows, but at least one row: with a bound of 1000
  // bytes and rows of 300, a wish for 10 becomes 3. Callers make sure rowSize is not zero.
  rows = std::min(rows, std::max<size_t>(agf::maxSampleBytes() / rowSize, 1));
  buffer.storage.reserve(rows * rowSize, buffer.count * rowSize);
  // Taken from the real capacity, as a reused spare can hold more rows than asked for.
  buffer.allocated = buffer.storage.capacity() / rowSize;
}
}  // namespace

// A hint that saves repeated growth: rows counts those still to come, on top of the ones held.
// Outside a use, or before the row size is set, it does nothing.
void qnagf::ExpectRows(unsigned long rows) {
  UseFrame* use = UseFrame::find(*state_);
  const size_t rowSize = state_->rowSize.load();
  if (use == nullptr || rowSize == 0) return;
  if (use->rows.count + rows > use->rows.allocated) reserveRows(use->rows, use->rows.count + rows, rowSize);
}

// Copies the row into the current use's buffer. Returns 0 when stored, 1 without a use, a row or a
// row size, and 2 when the sample bound refuses it.
int qnagf::InsertRow(char* row) {
  UseFrame* use = UseFrame::find(*state_);
  const size_t rowSize = state_->rowSize.load();
  if (use == nullptr || row == nullptr || rowSize == 0) return 1;
  agf::RowBuffer& rows = use->rows;
  // A row past the bound is refused and counted: the use's requester is told that its rows were cut.
  if ((rows.count + 1) * rowSize > agf::maxSampleBytes()) {
    ++rows.refused;
    return 2;
  }
  if (rows.count == rows.allocated) {
    // Doubles the room, so a default of 10 asks for 10, 20, then 40 rows. The bound test above has
    // passed, so even a capped size has space for this row.
    const size_t grown = rows.allocated == 0 ? std::max<unsigned long>(state_->allocationDefault.load(), 1)
                                             : rows.allocated * 2;
    reserveRows(rows, grown, rowSize);
  }
  std::memcpy(rows.storage.data() + rows.count * rowSize, row, rowSize);
  ++rows.count;
  return 0;
}

// Terms within a group are joined by AND and the groups by OR: A, B with the end mark, then C
// means (A and B) or C. Returns 1 as soon as a group holds, and also when there are no terms.
// Parameter terms are not compared and so count as true.
int qnagf::CheckForException(char* row) {
  const auto& terms = state_->detail.terms;
  if (terms.empty()) return 1;
  bool groupHolds = true;
  for (size_t i = 0; i < terms.size(); ++i) {
    const FLT1_FILTERINFO& term = terms[i].info;
    // Once a group has failed, its remaining terms need not be asked.
    if (groupHolds && std::strcmp(term.column, agf::kParameterColumn) != 0) {
      agf::TermUnderTest naming(term);
      groupHolds = ColumnIsException(row, const_cast<char*>(term.column), static_cast<_IntfOper>(term.compare),
                                     const_cast<char*>(term.value)) != 0;
    }
    // The last term closes its group even without the end mark.
    const bool groupEnds = term.logical == FLT1_LOGICAL_END_GROUP || i + 1 == terms.size();
    if (groupEnds) {
      if (groupHolds) return 1;
      groupHolds = true;
    }
  }
  return 0;
}

// Data and InsertRow work out offsets from the current size, so it must not change while a use
// holds rows.
void qnagf::SetRowSize(unsigned long bytes) { state_->rowSize = bytes; }
void qnagf::SetAllocationDefault(unsigned long rows) { state_->allocationDefault = rows; }
unsigned long qnagf::AllocationDefault() { return state_->allocationDefault; }
unsigned long qnagf::RowSize() { return state_->rowSize; }

// Gives null outside a use or for an index out of range. The pointer leads into the use's buffer,
// so it holds until that buffer grows, is delivered or the use is dropped.
char* qnagf::Data(int index) {
  UseFrame* use = UseFrame::find(*state_);
  if (use == nullptr || index < 0 || static_cast<size_t>(index) >= use->rows.count) return nullptr;
  return use->rows.storage.data() + static_cast<size_t>(index) * state_->rowSize;
}

int qnagf::NumDataItems() {
  UseFrame* use = UseFrame::find(*state_);
  return use == nullptr ? 0 : static_cast<int>(use->rows.count);
}

int qnagf::NumRowsAllocated() {
  UseFrame* use = UseFrame::find(*state_);
  return use == nullptr ? 0 : static_cast<int>(use->rows.allocated);
}

void qnagf::ClearCount() {
  if (UseFrame* use = UseFrame::find(*state_)) {
    // The storage and its room stay for the next rows.
    use->rows.count = 0;
    use->rows.refused = 0;
  }
}

unsigned long qnagf::Handle() { return state_->handle; }

// Pins the request and opens a use on the calling thread, to be ended by Drop on that same thread.
// Gives null when the handle is unknown or the request is closing.
qnagf* qnagf::UseHandle(unsigned long handle) {
  std::shared_ptr<RequestState> state = agf::pinRequest(handle);
  if (!state) return nullptr;
  new UseFrame(*state);  // owned by the use; Drop ends it
  return state->self;
}

int qnagf::Dispatch() {
  UseFrame* use = UseFrame::find(*state_);
  return use == nullptr ? 1 : use->deliver();
}

void qnagf::Drop() {
  UseFrame* use = UseFrame::find(*state_);
  // Only a use begun by UseHandle on this thread, and only the innermost one, ends here.
  if (use == nullptr || use != UseFrame::innermost()) return;
  // Taken before the frame is deleted. The unpin comes last because it may let closeRequest delete
  // this object; nothing here may touch a member after it.
  RequestState& state = use->request;
  delete use;
  agf::unpinRequest(state);
}

// Steps through the terms with a position kept per request, not per use; returns 1 at the end,
// until ResetFilterInfo starts over.
int qnagf::GetFilterInfo(FLT1_FILTERINFO** term) {
  auto& terms = state_->detail.terms;
  if (term == nullptr || state_->nextTerm >= terms.size()) return 1;
  *term = &terms[state_->nextTerm++].info;
  return 0;
}

void qnagf::ResetFilterInfo() { state_->nextTerm = 0; }

char* qnagf::DestinationNode() { return state_->detail.node.data(); }

const char* qnagf::RequestUser() { return state_->detail.user.c_str(); }

char* qnagf::SituationName() { return state_->detail.hasSituation ? state_->detail.situation.data() : nullptr; }

int qnagf::_get_sampletype() { return state_->detail.sampleType; }
long qnagf::Interval() { return state_->interval; }
// A thousand times the seconds that Interval gives: 30 becomes 30000.
long qnagf::_get_interval() { return state_->interval * 1000; }
void qnagf::_set_interval(long seconds) { state_->interval = seconds < 0 ? 0 : seconds; }
const char* qnagf::TableName() { return state_->detail.table.c_str(); }
const char* qnagf::ApplicationName() { return state_->detail.application.c_str(); }

void qnagf::DumpThresholds() {
  static RAS1_EPB RAS1__EPB_ = RAS1_POINT("AGFQNAGF", "qnagf::DumpThresholds");
  for (const agf::FilterTerm& term : state_->detail.terms) {
    const FLT1_FILTERINFO& info = term.info;
    if (info.valueType == FLT1_VALUE_INTEGER) {
      int32_t value;
      // An integer term keeps its value as raw bytes in the value string, which need not be
      // aligned for an int32_t.
      std::memcpy(&value, info.value, sizeof value);
      RAS1_Printf(&RAS1__EPB_, __LINE__, "\t::threshold %s compare=%d value=%d logical=%d function=%d", info.column,
                  info.compare, value, info.logical, info.function);
    } else {
      RAS1_Printf(&RAS1__EPB_, __LINE__, "\t::threshold %s compare=%d value=\"%.*s\" logical=%d function=%d",
                  info.column, info.compare, static_cast<int>(info.valueLength), info.value, info.logical,
                  info.function);
    }
  }
}

// Ignores case and skips columns that give no information. When none matches, it returns 1 and
// leaves info as it was.
int qnagf::GetColumnInfoByName(ColumnInfo* info, char* name) {
  if (info == nullptr || name == nullptr) return 1;
  const int columns = NumColumns();
  for (int i = 0; i < columns; ++i) {
    ColumnInfo column{};
    if (GetColumnInfo(&column, i) != 0 || column.name == nullptr) continue;
    if (strcasecmp(column.name, name) == 0) {
      *info = column;
      return 0;
    }
  }
  return 1;
}

int qnagf::OnSubnodeList(char* node) {
  if (node == nullptr) return 0;
  for (const std::string& named : state_->detail.nodes) {
    // Exact match, case included, unlike the column names above.
    if (named == node) return 1;
  }
  return 0;
}

void qnagf::ResetGetSubnode() { state_->nextSubnode = 0; }

// Hands out the next node name, or null at the end, until ResetGetSubnode. The pointer leads into
// the request's own string.
char* qnagf::GetSubnode() {
  std::vector<std::string>& nodes = state_->detail.nodes;
  if (state_->nextSubnode >= nodes.size()) return nullptr;
  return nodes[state_->nextSubnode++].data();
}
