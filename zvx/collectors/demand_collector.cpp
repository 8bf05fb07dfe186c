/*
 * Turns the filter terms of a request into the names an inquiry asks for, and supplies prefix
 * matching and UTF-8 text for its rows. ReadDemandFilters walks the terms once, with takes
 * deciding by rule whether a value is copied, and hands terms on other columns to the caller, for
 * which FilterInteger reads integers. AskForEveryObjectWhenEmpty belongs after that walk, because
 * the walk empties the names first and may clear them again at its end. GenericNameTerm and
 * BeginsWithTerm share the same trimming and prefix test.
 */
#include "zvx/collectors/demand_collector.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "zvx/collectors/collector_frame.h"
#include "zvx/runtime/utf8_conversion.h"

namespace zvx {

namespace {

constexpr int kFunctionNotUsed1 = 6, kFunctionNotUsed2 = 7;
constexpr int kUtf8BytesPerCharacter = 4;

bool takes(const NameFilter& filter, const FLT1_FILTERINFO& term) {
  switch (filter.rule) {
    case NameRule::kEqualPlainTerms:
      return term.function != kFunctionNotUsed1 && term.function != kFunctionNotUsed2 && term.compare == INTF_EQ;
    case NameRule::kEqualTerms:
      return term.compare == INTF_EQ;
    case NameRule::kEveryTerm:
      return true;
  }
  return false;
}

// The length of a term's value without its trailing blanks.
size_t TrimmedLength(const char* value) {
  size_t length = std::strlen(value);
  while (length > 0 && value[length - 1] == ' ') --length;
  return length;
}

// Whether the blank-padded field of width characters begins with the first stem characters of value.
bool FieldBeginsWith(const char* field, size_t width, const char* value, size_t stem) {
  // The width is checked first, which keeps memcmp inside the field; a stem of 0 matches any
  // field.
  return stem <= width && std::memcmp(field, value, stem) == 0;
}

}  // namespace

void ReadDemandFilters(qnagf& request, std::initializer_list<NameFilter*> names,
                       const std::function<void(const FLT1_FILTERINFO&)>& other) {
  // Only the members are reset, not the term counts, so the caller has to pass filters whose terms
  // start at 0.
  for (NameFilter* name : names) name->member[0] = '\0';
  request.ResetFilterInfo();
  FLT1_FILTERINFO* term = nullptr;
  while (request.GetFilterInfo(&term) == 0) {
    bool named = false;
    for (NameFilter* name : names) {
      if (std::strcmp(term->column, name->column) != 0) continue;
      named = true;
      // Counted before the rule is applied: a refused term also counts, so an equality and a "not
      // equal" term on one column together clear the name.
      ++name->terms;
      if (takes(*name, *term)) CopyFilterText(name->member, name->size, *term);
    }
    if (!named && other) other(*term);
  }
  for (NameFilter* name : names) {
    if (name->terms > 1) name->member[0] = '\0';
  }
}

int GenericNameTerm(const char* column, const char* nameColumn, _IntfOper op, const char* value, const char* field,
                    size_t width) {
  if (column == nullptr || value == nullptr || std::strcmp(column, nameColumn) != 0) return -1;
  if (op != INTF_EQ && op != INTF_NE) return -1;
  const size_t length = TrimmedLength(value);
  if (length == 0 || value[length - 1] != '*') return -1;
  // "APP.*" has length 5 and stem 4, so the field APP.IN gives 1 for an equality term and 0 for a
  // "not equal" one. A lone "*" has stem 0 and matches every name.
  return FieldBeginsWith(field, width, value, length - 1) == (op == INTF_EQ) ? 1 : 0;
}

int BeginsWithTerm(const char* column, const char* nameColumn, _IntfOper op, const char* value, const char* field,
                   size_t width) {
  if (column == nullptr || value == nullptr || std::strcmp(column, nameColumn) != 0 || op != INTF_EQ) return -1;
  return FieldBeginsWith(field, width, value, TrimmedLength(value)) ? 1 : 0;
}

int32_t FilterInteger(const FLT1_FILTERINFO& term) {
  // A result of 0 can thus mean a real 0 or a term that is no integer; memcpy needs no alignment
  // of the value.
  int32_t value = 0;
  if (term.valueType == FLT1_VALUE_INTEGER && term.value != nullptr && term.valueLength >= sizeof value)
    std::memcpy(&value, term.value, sizeof value);
  return value;
}

void AskForEveryObjectWhenEmpty(char* name) {
  if (name[0] == '\0') std::strcpy(name, "*");
}

void ManagerNameOf(const ZVX_Originnode_Data& origin, char (&name)[49]) {
  std::memcpy(name, origin.qmname, sizeof origin.qmname);
  name[48] = '\0';
}

void FillUtf8Cut(char* column, int width, const char* text, int length, int32_t ccsid, const CollectorTrace& trace) {
  if (trace.detail()) RAS1_Printf(&trace.point(), __LINE__, "CCSID=%d", static_cast<int>(ccsid));
  // Cleared before the length check, so empty text still leaves a defined column.
  std::memset(column, 0, static_cast<size_t>(width));
  if (length <= 0) return;
  std::vector<char> work(static_cast<size_t>(length) * kUtf8BytesPerCharacter + 1, '\0');
  ConvertStringToUTF8(0, work.data(), static_cast<int>(work.size()), text, length, ccsid);
  // The converted text ends at the work area's first zero byte.
  int converted = static_cast<int>(strnlen(work.data(), work.size()));
  // With width 264 and a two-byte character at bytes 263 and 264, work[264] is a continuation
  // byte, so cut goes back to 263. Text that fits whole has cut equal to converted and is not
  // shortened.
  int cut = std::min(converted, width);
  // A character whose bytes do not all fit is left out.
  while (cut > 0 && cut < converted && (static_cast<unsigned char>(work[cut]) & 0xC0) == 0x80) --cut;
  std::memcpy(column, work.data(), static_cast<size_t>(cut));
}

}  // namespace zvx
