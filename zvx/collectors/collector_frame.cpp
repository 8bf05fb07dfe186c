/*
 * Turns the filter terms of a request into what a sample works with: trimmed text, a verdict on
 * whether a term names one thing, a printable form for the log, and the row counts. ReadRowLimits
 * walks the terms and passes each text PARMA value through ReadRowLimitTerm to the caller's
 * parser, which writes the counts in place. The log functions do nothing while there is no Logger.
 */
#include "zvx/collectors/collector_frame.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "agf/agf.h"
#include "zvx/runtime/log.h"

namespace zvx {

void CopyFilterText(char* destination, int size, const FLT1_FILTERINFO& term) {
  if (size <= 0) return;
  // One byte is held back for the terminator: a 70-character value goes into a 64-byte destination
  // as 63 characters.
  const int length = std::min<int>(term.valueLength, size - 1);
  AGF_CopyUnpad(destination, term.value, length);
}

namespace {

// The value's length without trailing blanks and NULs.
size_t textLength(const FLT1_FILTERINFO& term) {
  // A null value counts as empty whatever its valueLength says, which lets the callers use the
  // pointer freely once the length is above 0.
  if (term.value == nullptr) return 0;
  size_t length = term.valueLength;
  while (length > 0 && (term.value[length - 1] == ' ' || term.value[length - 1] == '\0')) --length;
  return length;
}

constexpr size_t kShownValue = 64;

}  // namespace

bool TermFits(const FLT1_FILTERINFO& term, int width) {
  // Only an equality names one thing; "not equal" or a range would act on the value given.
  if (term.compare != INTF_EQ || term.function != 0) return false;
  const size_t length = textLength(term);
  if (length == 0) return true;
  // A negative width is raised to 0 first, since as a size_t it would become huge and let any text
  // fit.
  return length <= static_cast<size_t>(std::max(width, 0)) && std::memchr(term.value, '\0', length) == nullptr;
}

std::string DescribeTerm(const FLT1_FILTERINFO& term) {
  const size_t length = textLength(term);
  std::string shown(term.value != nullptr ? term.value : "", std::min(length, kShownValue));
  // One log line: control characters (a NUL, a line end) are shown as '?'.
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  // Indexed by the comparison code itself; slot 0 takes any code outside INTF_EQ to INTF_GT.
  static constexpr const char* kComparisons[] = {"?", "=", "!=", ">=", "<=", "<", ">"};
  const int compare = term.compare >= INTF_EQ && term.compare <= INTF_GT ? term.compare : 0;
  std::string text = std::string(term.column != nullptr ? term.column : "") +
                     (term.function != 0 ? "(function)" : "") + kComparisons[compare] + shown;
  if (length > kShownValue) text += "... (" + std::to_string(length) + " characters)";
  return text;
}

void LogRefusedTerm(const char* component, const std::string& term) {
  if (Logger != nullptr) Logger->LogError(60, component, term.c_str());
}

void ReadRowLimitTerm(const FLT1_FILTERINFO& term, int* first, int* last, RowLimitParser parse) {
  char value[64];
  CopyFilterText(value, sizeof value, term);
  parse(value, first, last);
}

void ReadRowLimits(qnagf& request, RowLimits& limits, RowLimitParser parse) {
  static RAS1_EPB point = RAS1_POINT(nullptr, "ReadRowLimits");
  CollectorTrace trace(point, __LINE__);
  // Clears counts left from an earlier request. For other sample types filterTestsColumns then
  // stays true, so SampleList does not skip records.
  limits = RowLimits{};
  limits.sampletype = request._get_sampletype();
  if (limits.sampletype != kSnapshotSampleType) return;
  request.ResetFilterInfo();
  FLT1_FILTERINFO* term = nullptr;
  limits.filterTestsColumns = false;
  while (request.GetFilterInfo(&term) == 0) {
    if (std::strcmp(term->column, "PARMA") != 0) limits.filterTestsColumns = true;
    if (std::strcmp(term->column, "PARMA") != 0 || term->valueType != FLT1_VALUE_TEXT) continue;
    ReadRowLimitTerm(*term, &limits.firstn, &limits.lastn, parse);
  }
}

void LogNoStorage(const char* what) {
  if (Logger != nullptr) Logger->LogError(3, what);
}

}  // namespace zvx
