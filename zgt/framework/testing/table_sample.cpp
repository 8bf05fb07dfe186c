/*
 * Opens a request on a table, takes one sample, closes the request and returns the rows its
 * consumer gathered. A failure to open or to sample is recorded as a test failure; when opening
 * fails, the list is empty.
 */
#include "zgt/framework/testing/table_sample.h"

#include <gtest/gtest.h>

#include <memory>

#include "agf/requests.h"

namespace zgt::testing {

namespace {

struct Rows : agf::RowConsumer {
  int deliver(const char* rows, size_t count, size_t rowSize) override {
    // The explicit length keeps NUL bytes inside a row.
    for (size_t i = 0; i < count; ++i) taken.emplace_back(rows + i * rowSize, rowSize);
    return 0;
  }
  std::vector<std::string> taken;
};

}  // namespace

std::vector<std::string> sampleTable(const std::string& table, const std::vector<agf::wire::Term>& terms,
                                     const std::string& user) {
  agf::wire::Query query;
  query.table = table;
  query.terms = terms;
  // Shared ownership lets the rows be read after the request is closed.
  auto rows = std::make_shared<Rows>();
  std::string error;
  qnagf* request = agf::openRequest(query, user, rows, error);
  EXPECT_NE(request, nullptr) << error;
  if (request == nullptr) return {};
  EXPECT_TRUE(agf::sampleRequest(request, error)) << error;
  agf::closeRequest(request);
  return rows->taken;
}

agf::wire::Term term(const char* column, const std::string& value) {
  agf::wire::Term t;
  t.column = column;
  t.value = value;
  return t;
}

}  // namespace zgt::testing
