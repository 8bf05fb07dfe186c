/*
 * Turns the filters of a request into the integer and text members that a collector describes in
 * an array of parameters, and recognises historical collection by the start of the situation name.
 * All members are cleared first, then one walk over the filters fills them and counts the matches
 * per parameter. A last pass clears the ambiguous ones again.
 */
#include "zvx/collectors/accounting_request.h"

#include <cstring>
#include <vector>

#include "zvx/collectors/collector_frame.h"
#include "zvx/collectors/demand_collector.h"
#include "zvx/runtime/string_helpers.h"

namespace zvx {

namespace {

constexpr char kHistoryCollection[] = "UADVISOR_";

void clear(AccountingParameter& parameter) {
  if (parameter.number != nullptr) *parameter.number = parameter.cleared;
  if (parameter.text != nullptr && parameter.size > 0) std::memset(parameter.text, 0, static_cast<size_t>(parameter.size));
}

// A number takes precedence over a text when a parameter has both. A filter value that is not text
// leaves a text parameter empty.
void take(AccountingParameter& parameter, const FLT1_FILTERINFO& term) {
  if (parameter.number != nullptr) {
    *parameter.number = FilterInteger(term);
    return;
  }
  if (parameter.text == nullptr || parameter.size <= 0) return;
  std::memset(parameter.text, 0, static_cast<size_t>(parameter.size));
  if (term.valueType == FLT1_VALUE_TEXT) CopyFilterText(parameter.text, parameter.size, term);
  ZVXStrTrimRight(parameter.text, parameter.size);
}

}  // namespace

int32_t AccountingHistoryFlag(qnagf& request, const CollectorTrace& trace) {
  const char* situation = request.SituationName();
  if (trace.detail()) RAS1_Printf(&trace.point(), __LINE__, "Situation name: %s", situation != nullptr ? situation : "");
  // The size of the array includes its terminator, so one is subtracted to compare the nine
  // visible characters as a prefix.
  return situation != nullptr && std::strncmp(situation, kHistoryCollection, sizeof kHistoryCollection - 1) == 0 ? 1
                                                                                                                : 0;
}

void ReadAccountingParameters(qnagf& request, AccountingParameter* parameters, int count,
                              const CollectorTrace& trace) {
  std::vector<int> terms(static_cast<size_t>(count > 0 ? count : 0));
  std::vector<bool> unusable(terms.size());
  for (int p = 0; p < count; ++p) clear(parameters[p]);
  request.ResetFilterInfo();
  FLT1_FILTERINFO* term = nullptr;
  while (request.GetFilterInfo(&term) == 0) {
    if (trace.detail()) RAS1_Printf(&trace.point(), __LINE__, "Filter column: %s", term->column);
    for (int p = 0; p < count; ++p) {
      if (std::strcmp(term->column, parameters[p].column) != 0) continue;
      // Counted before the operator is looked at, so filters of any kind add up.
      ++terms[p];
      if (term->compare == INTF_EQ) {
        take(parameters[p], *term);
      } else {
        unusable[p] = true;
      }
    }
  }
  for (int p = 0; p < count; ++p) {
    // Decided after the walk because a later filter may set the member again: "not equal" followed
    // by "equal" stores a value that must still be dropped.
    if (unusable[p] || terms[p] > 1) clear(parameters[p]);
  }
}

}  // namespace zvx
