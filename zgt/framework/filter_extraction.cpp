/*
 * Reads the predicates of a table request through the request's own cursor, which the three public
 * functions share. Extraction copies values into the collector's strings and ignores how they are
 * compared; the other two look at what that leaves out, namely terms that are no plain equality
 * and filters that no row with the extracted values can pass. The hiding check compares with the
 * targets, so extraction has to run first. Extraction does not rewind the cursor, while the two
 * checks rewind it before and after their walk.
 */
#include "zgt/framework/filter_extraction.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "zgt/framework/credential_mask.h"
#include "zgt/framework/framework_trace.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/snap_hex.h"

namespace {
constexpr const char* kUnit = "ZDWCAGUT";

// The predicate's length as the framework's 16-bit signed field gives it.
int valueLength(const FLT1_FILTERINFO& predicate) {
  // The cast brings back the sign: 0xFFFB reads as -5 and so counts as 0.
  const int length = static_cast<int16_t>(predicate.valueLength);
  return length < 0 || predicate.value == nullptr ? 0 : length;
}

// The value a predicate gives its column's target: a text over its length
// (empty when it starts with NUL), an integer as decimal text. False for any
// other value type, which gives none.
bool predicateValue(const FLT1_FILTERINFO& predicate, RWCString& target) {
  const int length = valueLength(predicate);
  const char* value = predicate.value != nullptr ? predicate.value : "";
  if (predicate.valueType == FLT1_VALUE_TEXT) {
    target = RWCString(value, static_cast<size_t>(length));
    // Only the first byte decides: NUL, Q, M over length 3 becomes empty, while a NUL further in
    // stays part of the value.
    if (!target.isNull() && target.data()[0] == '\0') target = RWCString();
    return true;
  }
  // The length must be exactly 4, because four bytes are read. They are copied out since the value
  // need not be aligned for an integer.
  if (predicate.valueType == FLT1_VALUE_INTEGER && length == 4) {
    int32_t number;
    std::memcpy(&number, value, sizeof number);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%li", static_cast<long>(number));
    target = digits;
    return true;
  }
  return false;
}

// The text up to its trailing blanks and NULs, which a comparison of the
// framework does not count.
std::string significant(const RWCString& text) {
  std::string value(text.data(), text.length());
  // The explicit length 2 keeps the NUL in the set; a plain literal would end before it and only
  // blanks would be trimmed.
  const size_t end = value.find_last_not_of(std::string(" \0", 2));
  return end == std::string::npos ? std::string() : value.substr(0, end + 1);
}

// Names must match exactly, case included, and the first matching entry wins. A null table or an
// entry without a name simply gives no match.
const _ZDWFilterTableDef* entryOf(const _ZDWFilterTableDef* table, int count, const char* column) {
  for (int i = 0; i < count && table != nullptr; ++i) {
    if (table[i].columnName != nullptr && std::strcmp(table[i].columnName, column) == 0) return &table[i];
  }
  return nullptr;
}
}  // namespace

int ZDWExtractFilterInfo(qnagf& request, const _ZDWFilterTableDef* table, int count, int snap,
                         zgt::CMAgentFrameworkComponentTraceEntry* entry) {
  ZGT_TRACE_FUNCTION(kUnit, "ZDWExtractFilterInfo", zgt::ZDW_TRACE_PUBLIC);
  FLT1_FILTERINFO* predicate = nullptr;
  int result;
  // Starts wherever the cursor stands. The loop ends on a non-zero code, so the result is never 0,
  // even after a complete walk.
  while ((result = request.GetFilterInfo(&predicate)) == 0) {
    if (predicate == nullptr || predicate->column == nullptr) continue;
    const int length = valueLength(*predicate);
    const char* value = predicate->value != nullptr ? predicate->value : "";
    const bool text = predicate->valueType == FLT1_VALUE_TEXT;
    // Done before the table lookup, so columns the collector does not ask for are dumped as well.
    if (snap != 0) {
      ZGT_TRACE_LINE("Contents of %s column follows", predicate->column);
      if (text) {
        const std::string masked = zgt::MaskAttributeSetText(value, static_cast<size_t>(length));
        zgt::SnapHex(masked.data(), static_cast<int>(masked.size()), predicate->column, nullptr, nullptr, 0);
      } else {
        zgt::SnapHex(value, length, predicate->column, nullptr, nullptr, 0);
      }
    }
    const _ZDWFilterTableDef* found = entryOf(table, count, predicate->column);
    if (found == nullptr || found->target == nullptr) continue;
    // A later predicate on the same column overwrites the earlier value.
    if (!predicateValue(*predicate, *found->target) || entry == nullptr) continue;
    // A text is recorded from the predicate's own bytes, masked, because the target holds it
    // unmasked. Any other value is recorded as the decimal text just stored, not as its four raw
    // bytes.
    if (text) {
      const std::string masked = zgt::MaskAttributeSetText(value, static_cast<size_t>(length));
      entry->newArgument(predicate->column, masked.data(), static_cast<int32_t>(masked.size()));
    } else {
      entry->newArgument(predicate->column, found->target->data(), static_cast<int32_t>(found->target->length()));
    }
  }
  return ZGT_TRACE_RESULT(result);
}

const char* ZDWInexactTermColumn(qnagf& request, const char* const* columns, int count) {
  ZGT_TRACE_FUNCTION(kUnit, "ZDWInexactTermColumn", zgt::ZDW_TRACE_PUBLIC);
  request.ResetFilterInfo();
  const char* inexact = nullptr;
  FLT1_FILTERINFO* term = nullptr;
  while (inexact == nullptr && request.GetFilterInfo(&term) == 0) {
    if (term == nullptr || term->column == nullptr || (term->compare == INTF_EQ && term->function == 0)) continue;
    for (int i = 0; i < count && inexact == nullptr; ++i) {
      // Gives back the caller's pointer, not the predicate's, so the name does not depend on the
      // request's storage. Which column is first follows the order of the filter's terms, not that
      // of the array.
      if (columns[i] != nullptr && std::strcmp(columns[i], term->column) == 0) inexact = columns[i];
    }
  }
  request.ResetFilterInfo();
  ZGT_TRACE_RESULT(inexact != nullptr ? 1 : 0);
  return inexact;
}

// Terms within a group must all hold, and one passing group is enough for a row. With QA and QB on
// one column in one group, the target holds QB, the QA term excludes it and the rows are hidden;
// in two groups, the second admits QB.
bool ZDWFilterHidesRowsOf(qnagf& request, const _ZDWFilterTableDef* columns, int count) {
  ZGT_TRACE_FUNCTION(kUnit, "ZDWFilterHidesRowsOf", zgt::ZDW_TRACE_PUBLIC);
  request.ResetFilterInfo();
  FLT1_FILTERINFO* term = nullptr;
  bool inGroup = false;        // a group has begun and not ended
  bool groupExcludes = false;  // ... and one of its terms excludes the values
  bool anyGroup = false;
  bool anyGroupPasses = false;
  while (request.GetFilterInfo(&term) == 0) {
    if (term == nullptr) continue;
    inGroup = true;
    const _ZDWFilterTableDef* column = term->column != nullptr ? entryOf(columns, count, term->column) : nullptr;
    // A separate string, so that reading a term does not overwrite the target it is compared with.
    RWCString value;
    if (column != nullptr && column->target != nullptr && term->compare == INTF_EQ && term->function == 0 &&
        predicateValue(*term, value) && significant(value) != significant(*column->target)) {
      groupExcludes = true;
    }
    // A group ends at its end mark; the last term ends the last group.
    if (term->logical == FLT1_LOGICAL_END_GROUP) {
      anyGroup = true;
      anyGroupPasses = anyGroupPasses || !groupExcludes;
      inGroup = groupExcludes = false;
    }
  }
  // Closes a last group that had no end mark. Without the check, a filter that did end with a mark
  // would gain an empty group, which excludes nothing and would count as passing.
  if (inGroup) {
    anyGroup = true;
    anyGroupPasses = anyGroupPasses || !groupExcludes;
  }
  request.ResetFilterInfo();
  // A filter without terms has no group and hides nothing.
  const bool hidden = anyGroup && !anyGroupPasses;
  ZGT_TRACE_RESULT(hidden ? 1 : 0);
  return hidden;
}
