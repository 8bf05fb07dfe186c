#include "zgt/framework/filter_extraction.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zgt/framework/credential_mask.h"
#include "zgt/framework/framework_trace.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/snap_hex.h"

namespace {
constexpr const char* kUnit = "ZDWCAGUT";

// The predicate's length as the framework's 16-bit signed field gives it.
int valueLength(const FLT1_FILTERINFO& predicate) {
  const int length = static_cast<int16_t>(predicate.valueLength);
  return length < 0 || predicate.value == nullptr ? 0 : length;
}
}  // namespace

int ZDWExtractFilterInfo(qnagf& request, const _ZDWFilterTableDef* table, int count, int snap,
                         zgt::CMAgentFrameworkComponentTraceEntry* entry, RWCString* refused) {
  ZGT_TRACE_FUNCTION(kUnit, "ZDWExtractFilterInfo", zgt::ZDW_TRACE_PUBLIC);
  FLT1_FILTERINFO* predicate = nullptr;
  int result;
  std::vector<const _ZDWFilterTableDef*> given;  // the columns a value was taken for
  while ((result = request.GetFilterInfo(&predicate)) == 0) {
    if (predicate == nullptr || predicate->column == nullptr) continue;
    const int length = valueLength(*predicate);
    const char* value = predicate->value != nullptr ? predicate->value : "";
    const bool text = predicate->valueType == FLT1_VALUE_TEXT;
    if (snap != 0) {
      ZGT_TRACE_LINE("Contents of %s column follows", predicate->column);
      if (text) {
        const std::string masked = zgt::MaskAttributeSetText(value, static_cast<size_t>(length));
        zgt::SnapHex(masked.data(), static_cast<int>(masked.size()), predicate->column, nullptr, nullptr, 0);
      } else {
        zgt::SnapHex(value, length, predicate->column, nullptr, nullptr, 0);
      }
    }
    const _ZDWFilterTableDef* found = nullptr;
    for (int i = 0; i < count && table != nullptr && found == nullptr; ++i) {
      if (table[i].columnName != nullptr && std::strcmp(table[i].columnName, predicate->column) == 0) {
        found = &table[i];
      }
    }
    if (found == nullptr || found->target == nullptr) continue;
    // A second value for a column (two terms, or terms joined by "or") would
    // silently replace the first: the request is refused like a term that is
    // no equality.
    const bool again = std::find(given.begin(), given.end(), found) != given.end();
    if (predicate->compare != INTF_EQ || predicate->function != 0 || again) {
      if (refused != nullptr && refused->isNull()) *refused = predicate->column;
      continue;
    }
    given.push_back(found);
    if (text) {
      *found->target = RWCString(value, static_cast<size_t>(length));
      if (!found->target->isNull() && found->target->data()[0] == '\0') *found->target = RWCString();
      if (entry != nullptr) {
        const std::string masked = zgt::MaskAttributeSetText(value, static_cast<size_t>(length));
        entry->newArgument(predicate->column, masked.data(), static_cast<int32_t>(masked.size()));
      }
    } else if (predicate->valueType == FLT1_VALUE_INTEGER && length == 4) {
      int32_t number;
      std::memcpy(&number, value, sizeof number);
      char digits[16];
      std::snprintf(digits, sizeof digits, "%li", static_cast<long>(number));
      *found->target = digits;
      if (entry != nullptr) entry->newArgument(predicate->column, digits, static_cast<int32_t>(std::strlen(digits)));
    }
  }
  return ZGT_TRACE_RESULT(result);
}
