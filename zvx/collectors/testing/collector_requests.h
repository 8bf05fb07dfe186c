// Requests on the agent's tables for the collectors' tests, made the way the
// framework makes them (its RequestDetail with filter terms and a sample
// type), including the framework's "PARMA" row-limit term.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "agf/framework_internal.h"

namespace zvx::testing {

// Registers the managers of every table with a collector, once per process.
void RegisterTables();

struct Term {
  std::string column;
  _IntfOper compare = INTF_EQ;
  std::string text;      // a text value, or
  bool integer = false;  // an integer value
  int32_t number = 0;
  int32_t function = 0;    // the term's function code; 0 for a plain comparison
  bool endsGroup = false;  // the term ends its AND group (the last term always does)
};

Term TextTerm(const std::string& column, const std::string& text, _IntfOper compare = INTF_EQ);
Term IntegerTerm(const std::string& column, int32_t number, _IntfOper compare = INTF_EQ);

// The framework's detail of a request on table: its terms form AND groups,
// one after another (OR-ed), each ended by a term marked endsGroup.
std::unique_ptr<RequestDetail> MakeDetail(const std::string& table, int sampleType, const std::vector<Term>& terms,
                                          long interval = 0);

// The requester's end: keeps every row dispatched to it and answers with a set code.
class Requester : public agf::RowConsumer {
 public:
  int deliver(const char* rows, size_t count, size_t rowSize) override;
  std::vector<std::string> rows;
  int answer = 0;
};

// A request created by the table's registered manager, sampled through the
// framework's use of a request; closed at the end. An empty situation: none.
class SampledRequest {
 public:
  SampledRequest(const std::string& table, int sampleType, const std::vector<Term>& terms = {},
                 long interval = 0, const std::string& situation = "");
  ~SampledRequest();
  SampledRequest(const SampledRequest&) = delete;
  SampledRequest& operator=(const SampledRequest&) = delete;

  qnagf* request() const { return request_; }
  // The rows dispatched to the requester outside samples.
  Requester& requester() const { return *requester_; }
  // One sample: the rows the collector inserted, each row's bytes.
  std::vector<std::string> Sample();

 private:
  std::shared_ptr<Requester> requester_;
  qnagf* request_ = nullptr;
};

}  // namespace zvx::testing
