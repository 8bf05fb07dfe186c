#include "zvx/collectors/collector_frame.h"

#include <cstring>

#include "agf/agf.h"
#include "zvx/runtime/log.h"

namespace zvx {

void CopyFilterText(char* destination, int size, const FLT1_FILTERINFO& term) {
  if (size <= 0) return;
  const int length = std::min<int>(term.valueLength, size - 1);
  AGF_CopyUnpad(destination, term.value, length);
}

void ReadRowLimits(qnagf& request, RowLimits& limits, RowLimitParser parse) {
  static RAS1_EPB point = RAS1_POINT(nullptr, "ReadRowLimits");
  CollectorTrace trace(point, __LINE__);
  limits = RowLimits{};
  limits.sampletype = request._get_sampletype();
  if (limits.sampletype != kSnapshotSampleType) return;
  request.ResetFilterInfo();
  FLT1_FILTERINFO* term = nullptr;
  limits.filterTestsColumns = false;
  while (request.GetFilterInfo(&term) == 0) {
    if (std::strcmp(term->column, "PARMA") != 0) limits.filterTestsColumns = true;
    if (std::strcmp(term->column, "PARMA") != 0 || term->valueType != FLT1_VALUE_TEXT) continue;
    char value[64];
    CopyFilterText(value, sizeof value, *term);
    int first = limits.firstn;
    int last = limits.lastn;
    parse(value, &first, &last);
    limits.firstn = first;
    limits.lastn = last;
  }
}

void LogNoStorage(const char* what) {
  if (Logger != nullptr) Logger->LogError(3, what);
}

}  // namespace zvx
