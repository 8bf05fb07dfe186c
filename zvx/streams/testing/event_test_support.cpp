/*
 * Supplies event tests with messages, damaged bytes, a receiver for pushed rows and situation
 * requests. NewEvent and AddString build a message, and MutateEvent alters raw bytes in place.
 * PushedRows stands in as the push receiver for as long as it lives, while SituationRequest opens
 * a request on QMEVENTP and counts the rows delivered to it.
 */
#include "zvx/streams/testing/event_test_support.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "agf/requests.h"
#include "zvx/streams/pure_events.h"
#include "zvx_qmeventp.h"

namespace zvx::testing {

namespace {

void setHeaderField(PCFMessage& message, size_t offset, int32_t value) {
  std::memcpy(message.Address() + offset, &value, sizeof value);
}

}  // namespace

std::unique_ptr<PCFMessage> NewEvent(const EventHeader& header) {
  auto event = std::make_unique<PCFMessage>(4096, kPCFSizeLimit);
  event->Reset();
  setHeaderField(*event, offsetof(VXCFH, Type), header.type);
  setHeaderField(*event, offsetof(VXCFH, MsgSeqNumber), header.sequence);
  event->SetCommand(header.command);
  event->SetReasonCode(header.reason);
  // Derived from the reason: 0 gives completion code 0, any other reason gives 2.
  event->SetCompCode(header.reason != 0 ? 2 : 0);
  event->SetFormat("VXEVENT ");
  event->SetMsgType(VXMT_DATAGRAM);
  event->SetPutDate(header.putDate, 8);
  event->SetPutTime(header.putTime, 8);
  return event;
}

void AddString(PCFMessage& event, long id, const std::string& text, size_t width, long ccsid) {
  // Width 0 keeps the text at its own length.
  const std::string value = width == 0 ? text : Padded(text, width);
  event.NewParameter(id, value.data(), static_cast<long>(value.size()), ccsid);
}

// Makes one to four changes in place. The buffer must hold at least 4 bytes, since its size
// divided by 4 serves as a divisor.
void MutateEvent(std::vector<unsigned char>& bytes, std::mt19937& random) {
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < edits; ++i) {
    switch (random() % 5) {
      case 0:
        bytes[random() % bytes.size()] = static_cast<unsigned char>(random());
        break;
      case 1: {
        static const int32_t edges[] = {0, -1, 1, 3, 4, 16, 20, 77, 0x7FFFFFFF, static_cast<int32_t>(0x80000000)};
        // Picks a whole aligned word: with 42 bytes the offset is at most 36, so four bytes always
        // fit.
        const size_t at = (random() % (bytes.size() / 4)) * 4;
        const int32_t v = edges[random() % std::size(edges)];
        std::memcpy(bytes.data() + at, &v, 4);
        break;
      }
      case 2:
        // Cuts 1 to 8 bytes, and only above 40, so a cut never leaves fewer than 33.
        if (bytes.size() > 40) bytes.resize(bytes.size() - 1 - random() % 8);
        break;
      case 3: {
        const size_t at = (random() % (bytes.size() / 4)) * 4;
        // Reverses one word, as if written in the other byte order: 00 00 00 10 becomes 10 00 00
        // 00.
        std::reverse(bytes.begin() + at, bytes.begin() + at + 4);
        break;
      }
      default:
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<unsigned char>(random()));
    }
  }
}

PushedRows* PushedRows::current_ = nullptr;

PushedRows::PushedRows(int answer) : answer_(answer) {
  // Set before the receiver is registered, and cleared after it is removed in the destructor. Only
  // one PushedRows may live at a time, as a second would take over the pointer.
  current_ = this;
  setQMEventPush(receive);
}

PushedRows::~PushedRows() {
  setQMEventPush(nullptr);
  current_ = nullptr;
}

int PushedRows::receive(zvx_qmeventp_data_t* rows, int count) {
  PushedRows* self = current_;
  if (self == nullptr) return 0;
  std::lock_guard<std::mutex> guard(self->mutex_);
  self->rows_.insert(self->rows_.end(), rows, rows + count);
  return self->answer_;
}

std::vector<zvx_qmeventp_data_t> PushedRows::rows() {
  // Returns a copy made under the lock, so callers such as ids() can go through the rows while
  // more arrive.
  std::lock_guard<std::mutex> guard(mutex_);
  return rows_;
}

std::vector<std::string> PushedRows::ids() {
  std::vector<std::string> ids;
  for (const zvx_qmeventp_data_t& row : rows()) ids.push_back(Field(row.event_id, sizeof row.event_id));
  return ids;
}

class SituationRequest::Requester : public agf::RowConsumer {
 public:
  explicit Requester(int answer) : answer_(answer) {}
  int deliver(const char*, size_t count, size_t) override {
    delivered += static_cast<int>(count);
    return answer_;
  }
  // Atomic so that delivered() can read the count while rows are being delivered on another
  // thread.
  std::atomic<int> delivered{0};

 private:
  int answer_;
};

SituationRequest::SituationRequest(const std::string& situation, int dispatchAnswer)
    : requester_(std::make_shared<Requester>(dispatchAnswer)) {
  agf::wire::Query query;
  query.table = "QMEVENTP";
  // An empty name opens the request without a situation.
  query.hasSituation = !situation.empty();
  query.situation = situation;
  request_ = agf::openRequest(query, "tester", requester_, error_);
}

SituationRequest::~SituationRequest() {
  // The pointer is null if the open gave no request, and then there is nothing to close.
  if (request_ != nullptr) agf::closeRequest(request_);
}

int SituationRequest::delivered() const { return requester_->delivered.load(); }

bool RegisterEventTable() {
  // Initialised on the first call only; later calls return the same result, a failure included.
  static const bool registered = zvx_qmeventp_init() == 0;
  return registered;
}

}  // namespace zvx::testing
