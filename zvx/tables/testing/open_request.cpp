/*
 * Opens a request with filter terms through the framework and counts the rows delivered to it. The
 * Requester is shared with the framework and answers each delivery with the fixed value, whatever
 * the rows hold.
 */
#include "open_request.h"

#include "agf/requests.h"

class OpenedRequest::Requester : public agf::RowConsumer {
 public:
  explicit Requester(int answer) : answer_(answer) {}
  int deliver(const char*, size_t count, size_t) override {
    delivered += static_cast<int>(count);
    return answer_;
  }
  int delivered = 0;

 private:
  int answer_;
};

OpenedRequest::OpenedRequest(const char* table, int dispatchAnswer, const std::vector<FilterTermText>& terms)
    : requester_(std::make_shared<Requester>(dispatchAnswer)) {
  agf::wire::Query query;
  query.table = table;
  for (size_t i = 0; i < terms.size(); ++i) {
    agf::wire::Term term;
    term.column = terms[i].column;
    term.compare = static_cast<uint16_t>(terms[i].compare);
    term.value = terms[i].value;
    query.terms.push_back(term);
  }
  request_ = agf::openRequest(query, "tester", requester_, error_);
}

OpenedRequest::~OpenedRequest() {
  // After a failed open there is nothing to close.
  if (request_ != nullptr) agf::closeRequest(request_);
}

int OpenedRequest::delivered() const { return requester_->delivered; }
