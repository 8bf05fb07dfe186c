/*
 * Builds requests on the agent's tables for tests and samples them. Terms are turned into the
 * filter terms of a RequestDetail, from which the table's manager creates a request that stays
 * published until the SampledRequest is destroyed. Rows come back on two paths: Sample copies them
 * out of the use frame, and deliver keeps those pushed to the requester. A table's manager must be
 * registered first, or the constructor throws.
 */
#include "testing/collector_requests.h"

#include <cstring>
#include <mutex>
#include <stdexcept>

#include "zvx_tables.h"

namespace zvx::testing {

void RegisterTables() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The table list ends at an entry whose init is null.
    for (const ZVX_TableInit* table = zvx_table_inits; table->init != nullptr; ++table) table->init();
  });
}

Term TextTerm(const std::string& column, const std::string& text, _IntfOper compare) {
  Term term;
  term.column = column;
  term.compare = compare;
  term.text = text;
  return term;
}

Term IntegerTerm(const std::string& column, int32_t number, _IntfOper compare) {
  Term term;
  term.column = column;
  term.compare = compare;
  term.integer = true;
  term.number = number;
  return term;
}

int Requester::deliver(const char* data, size_t count, size_t rowSize) {
  for (size_t i = 0; i < count; ++i) rows.emplace_back(data + i * rowSize, rowSize);
  return answer;
}

std::unique_ptr<RequestDetail> MakeDetail(const std::string& table, int sampleType, const std::vector<Term>& terms,
                                          long interval) {
  auto detail = std::make_unique<RequestDetail>();
  detail->interval = interval;
  detail->application = "ZVX";
  detail->table = table;
  detail->sampleType = sampleType;
  detail->user = "tester";
  for (size_t i = 0; i < terms.size(); ++i) {
    agf::FilterTerm term;
    term.column = terms[i].column;
    if (terms[i].integer) {
      // An integer travels as its four bytes in the machine's own order, not as digits.
      term.value.assign(reinterpret_cast<const char*>(&terms[i].number), 4);
      term.info.valueType = FLT1_VALUE_INTEGER;
    } else {
      term.value = terms[i].text;
      term.info.valueType = FLT1_VALUE_TEXT;
    }
    term.info.compare = terms[i].compare;
    term.info.function = terms[i].function;
    // The last term closes its group even when unmarked. With three terms and endsGroup on the
    // second, the codes are AND, END_GROUP, END_GROUP: (first and second) or third.
    term.info.logical = i + 1 == terms.size() || terms[i].endsGroup ? FLT1_LOGICAL_END_GROUP : FLT1_LOGICAL_AND;
    term.info.valueLength = static_cast<uint16_t>(term.value.size());
    detail->terms.push_back(std::move(term));
  }
  return detail;
}

SampledRequest::SampledRequest(const std::string& table, int sampleType, const std::vector<Term>& terms,
                               long interval, const std::string& situation)
    : requester_(std::make_shared<Requester>()) {
  TableManager* manager = agf::findManager(table);
  if (manager == nullptr) throw std::runtime_error("no table " + table);
  auto detail = MakeDetail(table, sampleType, terms, interval);
  detail->situation = situation;
  detail->hasSituation = !situation.empty();
  detail->consumer = requester_;
  ContextInfo context;
  request_ = manager->CreateQnagf(detail.get(), &context);
  agf::publishRequest(request_);
}

SampledRequest::~SampledRequest() { agf::closeRequest(request_); }

std::vector<std::string> SampledRequest::Sample() {
  // The frame must be in place before sampling, because the rows are read from it afterwards; they
  // are copied out before it ends.
  agf::UseFrame use(request_->State());
  request_->ResetFilterInfo();
  request_->TakeSample();
  std::vector<std::string> rows;
  const size_t size = request_->RowSize();
  for (size_t i = 0; i < use.rows.count; ++i) rows.emplace_back(use.rows.storage.data() + i * size, size);
  return rows;
}

}  // namespace zvx::testing
