// Opening, sampling and closing requests on tables.
#include "agf/requests.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>

#include "agf/egg1.h"
#include "agf/subnode.h"

namespace agf {
namespace {

constexpr size_t kUserTermWidth = 16;

// Atomic, so requests created at the same time on different threads get different numbers.
std::atomic<unsigned long> requestNumbers{1};

// Calls into the agent: no framework lock is held here.
qnagf* createRequest(TableManager* manager, RequestDetail& detail, std::string& error) {
  // The context is a local that ends with this call, while detail belongs to the caller. A null
  // answer and an exception both come back as nullptr with error filled, so callers test only the
  // pointer.
  ContextInfo context;
  context.number = requestNumbers++;
  detail.handle = reserveHandle();
  try {
    qnagf* request = manager->CreateQnagf(&detail, &context);
    if (request == nullptr) error = "the agent created no request for table " + detail.table;
    return request;
  } catch (const std::exception& failure) {
    error = std::string("the agent could not create a request: ") + failure.what();
  } catch (...) {
    error = "the agent could not create a request";
  }
  return nullptr;
}

// Parses a whole decimal integer of the column's type into its four bytes.
bool integerValue(const std::string& text, int32_t type, std::string& bytes) {
  // strtoull and strtoll skip leading white space, and on an empty text they stop at its
  // terminating NUL, which would pass for a valid 0.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  errno = 0;
  char* end = nullptr;
  if (type == AGF_COLUMN_UNSIGNED) {
    // strtoull accepts a minus sign and wraps the value: "-18446744073709551615" would come out as
    // 1 and pass the range check.
    if (text[0] == '-') return false;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // Each test catches another fault: errno a number beyond 64 bits, *end trailing text as in
    // "12x", and the range a value such as 4294967296 that needs more than 32 bits.
    if (errno != 0 || *end != '\0' || value > UINT32_MAX) return false;
    const auto word = static_cast<uint32_t>(value);
    // The value is stored as the machine's own four bytes, not as text, so the string may contain
    // NUL bytes and its size is always 4.
    bytes.assign(reinterpret_cast<const char*>(&word), sizeof word);
  } else {
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
    const auto word = static_cast<int32_t>(value);
    bytes.assign(reinterpret_cast<const char*>(&word), sizeof word);
  }
  return true;
}

bool isIntegerColumn(const wire::Column& column) {
  return column.type == AGF_COLUMN_INTEGER || column.type == AGF_COLUMN_UNSIGNED;
}

FilterTerm makeTerm(const std::string& column, uint16_t compare, uint16_t logical, int32_t function,
                    std::string value, int32_t valueType) {
  FilterTerm term;
  term.column = column;
  term.value = std::move(value);
  term.info.logical = static_cast<int16_t>(logical);
  term.info.compare = static_cast<int16_t>(compare);
  term.info.function = function;
  term.info.valueType = valueType;
  // Measured on the stored value, because the parameter has been moved from by now.
  term.info.valueLength = static_cast<uint16_t>(term.value.size());
  return term;
}

// The requesting user's identifier as user terms carry it: at most 16
// characters, scrambled.
std::string scrambledUser(const std::string& user) {
  std::string value = user.substr(0, kUserTermWidth);
  // Scrambles the copy in place over its actual length; a shorter name is not padded to 16.
  EGG1_Scramble(value.data(), static_cast<int>(value.size()), 1);
  return value;
}

}  // namespace

// openRequest() compares this upper-case form with a term's column as given, so a term must name
// its column in upper case. The cast to unsigned char is needed because toupper is undefined for
// negative char values.
std::string filterName(const std::string& columnName) {
  std::string name = columnName;
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// Name, width and type must all match. A USERID column of 8 bytes, for example, is an ordinary
// column that a query may filter on and that gets no user term.
bool isUserColumn(const wire::Column& column) {
  const std::string name = filterName(column.name);
  return (name == "CMWUID" || name == "USERID") && column.length == static_cast<int32_t>(kUserTermWidth) &&
         !isIntegerColumn(column);
}

// Unlike a user column, this one may have any length and stays open to the requester's own terms;
// openRequest() only scrambles the value.
bool isUserStatisticsColumn(const wire::Column& column) {
  return filterName(column.name) == "STAT_UID" && !isIntegerColumn(column);
}

// Answers from the layout cached in the manager's state. The first call has none, so it creates a
// probe request, asks it for the columns, deletes it and fills the cache. The mutex is released
// while the agent is called.
std::optional<wire::TableLayout> tableLayout(TableManager* manager, std::string& error) {
  ManagerState& state = manager->State();
  {
    std::lock_guard<std::mutex> hold(state.layoutMutex);
    if (state.layoutKnown) {
      wire::TableLayout layout{state.application, state.table, {}};
      for (const ColumnInfo& info : state.columns) {
        layout.columns.push_back({info.name, info.offset, info.length, info.type});
      }
      return layout;
    }
  }
  // The probe has no terms and no consumer and is never published, so it can simply be deleted.
  RequestDetail detail;
  detail.application = manager->ApplicationName();
  detail.table = manager->TableName();
  qnagf* probe = createRequest(manager, detail, error);
  if (probe == nullptr) return std::nullopt;
  std::vector<ColumnInfo> columns;
  std::vector<std::string> names;
  const int count = probe->NumColumns();
  for (int i = 0; i < count; ++i) {
    ColumnInfo info{};
    // One bad column fails the whole table. Nothing is cached then, so the next call probes again.
    if (probe->GetColumnInfo(&info, i) != 0 || info.name == nullptr || info.offset < 0 || info.length < 0) {
      error = "table " + detail.table + " describes column " + std::to_string(i) + " badly";
      delete probe;
      return std::nullopt;
    }
    // The name is copied because info.name is a pointer handed out by the probe, which is deleted
    // before the layout is stored.
    names.emplace_back(info.name);
    columns.push_back(info);
  }
  delete probe;
  std::lock_guard<std::mutex> hold(state.layoutMutex);
  // Checked again because another thread may have probed while the mutex was free; the first
  // layout stored stays and this one is discarded.
  if (!state.layoutKnown) {
    state.columnNames = std::move(names);
    state.columns = std::move(columns);
    // Points each column at the copied name in its final place. columnNames must not change after
    // this, or these pointers dangle.
    for (size_t i = 0; i < state.columns.size(); ++i) state.columns[i].name = state.columnNames[i].c_str();
    state.layoutKnown = true;
  }
  wire::TableLayout layout{state.application, state.table, {}};
  for (const ColumnInfo& info : state.columns) layout.columns.push_back({info.name, info.offset, info.length, info.type});
  return layout;
}

std::vector<wire::TableLayout> listTables() {
  std::vector<wire::TableLayout> tables;
  for (TableManager* manager : registeredManagers()) {
    std::string error;
    // A table whose layout cannot be had is left out, and its error is dropped, so one failing
    // agent table does not hide the others.
    if (auto layout = tableLayout(manager, error)) tables.push_back(std::move(*layout));
  }
  return tables;
}

// Checks the query against the table's layout, turns its terms into filter terms with the user's
// terms added, then has the agent create the request and publishes it. badQuery becomes true only
// for faults found through refuseQuery; an unknown table, a missing layout or a failure in the
// agent leaves it false.
qnagf* openRequest(const wire::Query& query, const std::string& user, std::shared_ptr<RowConsumer> consumer,
                   std::string& error, bool* badQuery) {
  if (badQuery != nullptr) *badQuery = false;
  // The query's own faults: the requester's arguments.
  auto refuseQuery = [&](std::string reason) -> qnagf* {
    error = std::move(reason);
    if (badQuery != nullptr) *badQuery = true;
    return nullptr;
  };
  TableManager* manager = findManager(query.table);
  if (manager == nullptr) {
    error = "no table " + query.table;
    return nullptr;
  }
  // A query may leave its user empty; one that names a user must name the authenticated one.
  if (!query.user.empty() && query.user != user)
    return refuseQuery("the request's user " + query.user + " is not the authenticated user " + user);
  auto layout = tableLayout(manager, error);
  if (!layout) return nullptr;

  RequestDetail detail;
  detail.application = manager->ApplicationName();
  detail.table = manager->TableName();
  // A request that names no subnode names every subnode registered now.
  if (!query.nodes.empty()) {
    // The list takes precedence: node is looked at only when nodes is empty.
    detail.nodes = query.nodes;
  } else if (!query.node.empty()) {
    detail.nodes.push_back(query.node);
  } else {
    for (const SubnodeRecord& subnode : registeredSubnodes()) detail.nodes.push_back(subnode.node);
  }
  detail.node = detail.nodes.empty() ? std::string() : detail.nodes.front();
  detail.hasSituation = query.hasSituation;
  detail.situation = query.situation;
  detail.user = user;
  detail.sampleType = query.sampleType;
  detail.interval = std::max<int32_t>(query.interval, 0);
  detail.consumer = std::move(consumer);

  // These pointers reach into layout->columns, which must not be changed while addUserTerms is in
  // use.
  std::vector<const wire::Column*> userColumns;
  for (const wire::Column& column : layout->columns) {
    if (isUserColumn(column)) userColumns.push_back(&column);
  }
  const std::string userValue = scrambledUser(user);
  auto addUserTerms = [&] {
    for (const wire::Column* column : userColumns) {
      detail.terms.push_back(makeTerm(filterName(column->name), INTF_EQ, FLT1_LOGICAL_AND, 0, userValue,
                                      FLT1_VALUE_TEXT));
    }
  };

  for (size_t i = 0; i < query.terms.size(); ++i) {
    const wire::Term& term = query.terms[i];
    // A request parameter names no column of the table; its value is text.
    const bool parameter = term.column == kParameterColumn;
    // For a parameter this may be end(), so each later use of column is guarded by !parameter.
    auto column = std::find_if(layout->columns.begin(), layout->columns.end(),
                               [&](const wire::Column& c) { return filterName(c.name) == term.column; });
    if (column == layout->columns.end() && !parameter)
      return refuseQuery("table " + detail.table + " has no column " + term.column);
    // Otherwise a requester could add a term on the column that is meant to hold the rows to their
    // own user.
    if (!parameter && isUserColumn(*column))
      return refuseQuery("column " + term.column + " is the requesting user's; the framework sets it");
    if (term.compare < INTF_EQ || term.compare > INTF_GT)
      return refuseQuery("unknown comparison " + std::to_string(term.compare) + " on column " + term.column);
    std::string value = term.value;
    int32_t valueType = FLT1_VALUE_TEXT;
    if (!parameter && isIntegerColumn(*column)) {
      // Overwrites value with the four binary bytes; term.value keeps the text for the message.
      if (!integerValue(term.value, column->type, value))
        return refuseQuery("column " + term.column + " takes an integer, not '" + term.value + "'");
      valueType = FLT1_VALUE_INTEGER;
    }
    // A user-statistics identifier reaches the agent as user identifiers do: scrambled.
    if (!parameter && isUserStatisticsColumn(*column)) {
      EGG1_Scramble(value.data(), static_cast<int>(value.size()), 1);
    }
    // The last term closes its group even if it is not marked so. With one user column U, the
    // terms A, B (end of group), C become A, U, B (end), U, C (end), so no group escapes the
    // user's restriction.
    const bool endsGroup = term.logical == FLT1_LOGICAL_END_GROUP || i + 1 == query.terms.size();
    // The user terms belong to every AND group; they go in before the group's last term.
    if (endsGroup) {
      addUserTerms();
    }
    detail.terms.push_back(makeTerm(term.column, term.compare, endsGroup ? FLT1_LOGICAL_END_GROUP : FLT1_LOGICAL_AND,
                                    term.function, std::move(value), valueType));
  }
  // The loop added nothing here, so the user terms form the only group and the last of them closes
  // it. A table without user columns keeps an empty filter.
  if (query.terms.empty()) {
    addUserTerms();
    if (!detail.terms.empty()) detail.terms.back().info.logical = FLT1_LOGICAL_END_GROUP;
  }

  qnagf* request = createRequest(manager, detail, error);
  if (request == nullptr) return nullptr;
  // Published only once the agent has created it, so a failed creation leaves nothing to withdraw.
  publishRequest(request);
  return request;
}

// Runs one sample within a UseFrame, whose rows are copied to kept if asked for and then
// delivered. An exception from the agent becomes an error text and false; in that case kept is
// left as it was and nothing is delivered.
bool sampleRequest(qnagf* request, std::string& error, std::string* kept) {
  UseFrame use(request->State());
  try {
    // The same request can be sampled again and again, so the filter state is reset before each
    // sample.
    request->ResetFilterInfo();
    request->TakeSample();
  } catch (const std::exception& failure) {
    error = std::string("the sample failed: ") + failure.what();
    return false;
  } catch (...) {
    error = "the sample failed";
    return false;
  }
  if (kept != nullptr) {
    kept->clear();
    // The size is rows times row size, so 3 rows of 100 bytes give 300, NUL bytes included. The
    // copy is made before delivery, so kept is filled even when the delivery then fails.
    if (use.rows.count > 0) kept->assign(use.rows.storage.data(), use.rows.count * request->State().rowSize.load());
  }
  if (use.deliver() != 0) {
    error = "the sample's rows could not be delivered";
    return false;
  }
  return true;
}

}  // namespace agf
