// Fuzzing harness of the filter terms of a request on a table: agfctl's
// command line with its --where, --equals and --or terms (parseAgfctl), then
// terms as the framework socket may carry them (any column, comparison and
// connector), checked and converted by the framework when it opens the
// request (openRequest: columns, integer values, user terms, request
// parameters, groups) and applied by it to the rows of a sample
// (CheckForException and IsException for each column type), as zhpmain does
// for a sample. The rows of the harness's table come from the input.
// Input: a byte choosing the table, a byte for the count of arguments, the
// arguments after "sample TABLE" as records; a byte for the count of further
// terms, each a byte for the column, two bytes for the comparison, one for
// the connector and the value as a record; then the rows, as many whole rows
// of the table's row size as the rest holds (the harness's table only).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "agf/agfctl_args.h"
#include "agf/framework_internal.h"
#include "agf/requests.h"
#include "agf/test_tables.h"
#include "fuzz/testing/input_reader.h"
#include "fuzz/testing/private_root.h"

namespace {

// The harness's table: one column of each type, the user columns, rows from the input.
#pragma pack(push, 1)
struct zfzrows_data_t {
  char text[8];
  int32_t n;
  uint32_t u;
  char utf[12];
  char cmwuid[16];
  char stat_uid[20];
};
#pragma pack(pop)
static_assert(sizeof(zfzrows_data_t) == 64);

const TestColumn kColumns[] = {
    {"text", "TEXT", 0, 8, AGF_COLUMN_CHARACTER},        {"n", "N", 8, 4, AGF_COLUMN_INTEGER},
    {"u", "U", 12, 4, AGF_COLUMN_UNSIGNED},             {"utf", "UTF", 16, 12, AGF_COLUMN_UTF8},
    {"cmwuid", "CMWUID", 28, 16, AGF_COLUMN_CHARACTER}, {"stat_uid", "STAT_UID", 44, 20, AGF_COLUMN_CHARACTER},
};

// The rows the current input gives the table's samples.
std::string inputRows;

class zfzrows_agent : public qnagf {
 public:
  zfzrows_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager) : qnagf(detail, context, manager) {
    SetRowSize(sizeof(zfzrows_data_t));
  }
  int NumColumns() override { return static_cast<int>(std::size(kColumns)); }
  int GetColumnInfo(ColumnInfo* info, int index) override {
    return testColumnInfo(kColumns, NumColumns(), info, index);
  }
  int ColumnIsException(char* row, char* column, _IntfOper op, char* value) override {
    return testColumnIsException(kColumns, NumColumns(), row, column, op, value);
  }
  void TakeSample() override {
    const size_t rows = inputRows.size() / sizeof(zfzrows_data_t);
    ExpectRows(rows);
    for (size_t i = 0; i < rows; ++i) {
      char* row = inputRows.data() + i * sizeof(zfzrows_data_t);
      if (CheckForException(row) != 0 && InsertRow(row) != 0) break;
    }
  }
};

class zfzrows_manager : public TableManager {
 public:
  zfzrows_manager() : TableManager("ZFZ", "ZFZROWS") {}
  qnagf* CreateQnagf(RequestDetail* detail, ContextInfo* context) override {
    return new zfzrows_agent(detail, context, this);
  }
};

// Counts what a sample delivers.
class RowCount : public agf::RowConsumer {
 public:
  int deliver(const char*, size_t count, size_t) override {
    rows += count;
    return 0;
  }
  size_t rows = 0;
};

const char* const kTables[] = {"ZFZROWS", "ZTSQUEUE", "ZTSSTATS"};
const char* const kTermColumns[] = {"TEXT", "N", "U", "UTF", "CMWUID", "STAT_UID", "PARMA", "QNAME", "DEPTH",
                                    "MAXDEPTH", "NAME", "USERID", "text", ""};

std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::PrivateRoot();
  static zfzrows_manager* manager = new zfzrows_manager;
  TableManager::RegisterWithManager(manager);
  ztsqueue_init();
  ztsstats_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const char* table = kTables[input.byte() % std::size(kTables)];
  std::vector<std::string> args{"sample", table};
  for (int i = input.byte() % 16; i > 0; --i) args.push_back(text(input.record()));
  std::string error;
  const auto command = agf::parseAgfctl(args, error);
  const int more = input.byte() % 8;
  if (!command || command->verb != agf::AgfctlCommand::Verb::kSample) return 0;
  agf::wire::Query query = command->query;
  for (int i = 0; i < more; ++i) {
    agf::wire::Term term;
    term.column = kTermColumns[input.byte() % std::size(kTermColumns)];
    term.compare = static_cast<uint16_t>(input.byte() | input.byte() << 8);
    term.logical = input.byte();
    term.value = text(input.record());
    query.terms.push_back(std::move(term));
  }
  const std::vector<uint8_t> rows = input.rest();
  inputRows.assign(rows.begin(), rows.end());

  auto consumer = std::make_shared<RowCount>();
  bool badQuery = false;
  qnagf* request = agf::openRequest(query, "fuzzer", consumer, error, &badQuery);
  if (request == nullptr) return 0;
  if (agf::sampleRequest(request, error) && consumer->rows > inputRows.size() / sizeof(zfzrows_data_t) &&
      std::strcmp(table, "ZFZROWS") == 0) {
    std::abort();  // a filter never adds rows
  }
  agf::closeRequest(request);
  return 0;
}
