/*
 * Carries one table request from its filter terms to its answer row. The constructor clears the
 * row, extract reads the terms and may record a refusal, and run either answers with that refusal
 * or does the work in an absorbing region. refusal_ links these steps: extract and number fill it,
 * and run tests it before any work starts, so both must come first. Rows inserted here pass
 * through insertRow, which dumps and traces a masked copy.
 */
#include "zgt/framework/request_collector.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "zgt/framework/agent_application.h"
#include "zgt/framework/credential_mask.h"
#include "zgt/framework/framework_trace.h"
#include "zgt/framework/protected_region.h"
#include "zgt/framework/snap_hex.h"
#include "zgt/framework/utilities.h"

namespace zgt {

ZDWRequestCollector::ZDWRequestCollector(CMAgentApplication* application, const char* tableName, RAS1_EPB& point,
                                         void* row, size_t rowSize, int32_t& rc, int32_t& reason,
                                         std::function<int()> addData,
                                         std::initializer_list<ZDWMaskedColumn> maskedColumns)
    : application_(application),
      tableName_(tableName),
      point_(point),
      flags_(RAS1_Sync(&point)),
      row_(static_cast<char*>(row)),
      rowSize_(rowSize),
      rc_(rc),
      reason_(reason),
      addData_(std::move(addData)),
      maskedColumns_(maskedColumns) {
  // entry_ stays null while component trace is off, and later uses test for that.
  if (application_ != nullptr && application_->isComponentTraceActive()) {
    entry_ = new CMAgentFrameworkComponentTraceEntry(tableName_);
  }
  std::memset(row_, 0, rowSize_);
  if (flags_ & RAS1_COLLECTOR) RAS1_Printf(&point_, __LINE__, "%s Table entered", tableName_);
}

// A nonzero result from saveComponentTraceEntry means the application has taken the entry over;
// otherwise it still belongs to the collector and is deleted here.
ZDWRequestCollector::~ZDWRequestCollector() {
  if (entry_ != nullptr && (application_ == nullptr || application_->saveComponentTraceEntry(entry_) == 0)) {
    delete entry_;
  }
}

void ZDWRequestCollector::extract(qnagf& request, const _ZDWFilterTableDef* table, int count,
                                  std::initializer_list<const char*> acting) {
  // Kept so that refuse can insert the row through the request itself.
  request_ = &request;
  ZDWExtractFilterInfo(request, table, count, (flags_ & RAS1_COLLECTOR) ? 1 : 0, entry_);
  // Taken as its value, such a term would have the request act on what the
  // term excludes (MGSYS!=QM1 acting on QM1).
  if (const char* column = ZDWInexactTermColumn(request, acting.begin(), static_cast<int>(acting.size()))) {
    refusal_ = std::string("its ") + column + " term is no equality";
    return;
  }
  // The columns that name what a request acts on. Given two values, the
  // request runs on the later; when the filter then drops its row in every
  // group, the caller would never learn of what ran: refused instead.
  std::vector<_ZDWFilterTableDef> naming;
  // Picks the table's definitions of the three naming columns, passing over entries without a
  // name. A table with none of them leaves naming empty, and the check below is skipped.
  for (int i = 0; i < count; ++i) {
    for (const char* column : {"MGSYS", "THRUMGSYS", "RESNAME"}) {
      if (table[i].columnName != nullptr && std::strcmp(table[i].columnName, column) == 0) naming.push_back(table[i]);
    }
  }
  if (!naming.empty() && ZDWFilterHidesRowsOf(request, naming.data(), static_cast<int>(naming.size())))
    refusal_ = "its MGSYS, THRUMGSYS or RESNAME terms give values its filter would hide the row of";
}

// A refused request never reaches work. After a raise, the recovery first sets rc_ to 445 and
// reason_ to the exception's code, for example 4331533 (0x42180D) for 6157, and only then is the
// row added, so the caller gets an answer for the failure. After a normal end, adding rows is left
// to work.
void ZDWRequestCollector::run(const char* function, const std::function<void()>& work) {
  if (!refusal_.empty()) {
    refuse(kZDWValueError, kZDWValueErrorReason, refusal_.c_str());
    return;
  }
  const bool ended = CMProtectedRegion(point_.unit, function, CMRegionAbsorbing, work,
                                       [&](const CMException& exception) {
                                         rc_ = 445;
                                         reason_ = static_cast<int32_t>(static_cast<unsigned int>(exception));
                                       });
  if (!ended) addRow();
}

// Masking is done on a copy because row_ itself goes into the answer and must keep its real
// values.
std::vector<char> ZDWRequestCollector::maskedRow() const {
  std::vector<char> copy(row_, row_ + rowSize_);
  for (const ZDWMaskedColumn& column : maskedColumns_) {
    if (column.offset + column.width <= rowSize_) MaskAttributeSetColumn(copy.data() + column.offset, column.width);
  }
  return copy;
}

void ZDWRequestCollector::addRow() { insertRow(addData_); }

void ZDWRequestCollector::insertRow(const std::function<int()>& insert) {
  if (flags_ & RAS1_DUMP) {
    const std::vector<char> shown = maskedRow();
    const std::string title = std::string("Adding Data for table ") + tableName_;
    SnapHex(shown.data(), static_cast<int>(shown.size()), title.c_str(), nullptr, nullptr, 0);
  }
  // The dump above shows the row before the insert. The trace below takes a new copy, so it shows
  // the row as the insert left it.
  insert();
  if (entry_ != nullptr) {
    const std::vector<char> shown = maskedRow();
    entry_->newArgument("Add data value", shown.data(), static_cast<int32_t>(shown.size()));
  }
}

// The codes are set before the row goes out. Before extract there is no request to insert into, so
// the caller's addData_ is used; afterwards the row goes straight to InsertRow, without addData_.
void ZDWRequestCollector::refuse(int32_t rc, int32_t reason, const char* why) {
  rc_ = rc;
  reason_ = reason;
  RAS1_Printf(&point_, __LINE__, "%s request refused (RC %d, REASON %d): %s", tableName_, static_cast<int>(rc),
              static_cast<int>(reason), why);
  if (request_ == nullptr) {
    addRow();
    return;
  }
  insertRow([this] { return request_->InsertRow(row_); });
}

// Gives a fixed-width column, padded with blanks and without a terminator: "QM1" in width 8 is
// followed by five blanks, and a longer value is cut at width.
void ZDWRequestCollector::echo(char* column, size_t width, const RWCString& value) {
  std::memset(column, ' ', width);
  std::memcpy(column, value.data(), std::min(width, value.length()));
}

// Empty text gives 0 and no refusal. A value such as 99999999999 does not fit and records one,
// unless an earlier refusal is already there, since the first reason is the one kept.
int32_t ZDWRequestCollector::number(const char* column, const RWCString& text) {
  int32_t value = 0;
  if (!text.isNull() && !CMAtoiFits(text.data(), text.length(), value) && refusal_.empty())
    refusal_ = std::string("its ") + column + " is a number past 32 bits";
  return value;
}

}  // namespace zgt
