// Fuzzing harness of the filter predicates of a request on the agent's own
// tables, as the request collectors read them: the values taken for the
// table's columns (text over its length, integers as decimal text, the last
// of a column winning, whatever the comparison), with and without the dumps
// and the component-trace entry, the first column given a term that is no
// equality, and whether the filter would hide the row that echoes those
// values.
// Input: up to twelve predicates, each a byte for the column, a byte for the
// value type, a byte for the comparison, a byte of flags (bit 0: ends its AND
// group; bit 1: a function term; bit 2: bit 15 of the length field set, read
// as negative; bit 3: the length field one less than the value's length) and
// the value as a record; the flags of the last byte of the input choose the
// dumps (bit 0) and the trace entry (bit 1).
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/testing/input_reader.h"
#include "zgt/framework/filter_extraction.h"
#include "zgt/framework/framework_trace.h"
#include "zgt/framework/testing/filter_request.h"
#include "zgt/framework/testing/fuzz_environment.h"

namespace {

const char* const kColumns[] = {"ORIGINNODE", "MGSYS", "THRUMGSYS", "CAPPL", "REQTYPE", "LUWID", "ATTRBLOB",
                                "USERID",     "RESNAME", "CORRID",  "LAST",  "OTHER",   ""};
const int32_t kValueTypes[] = {FLT1_VALUE_TEXT, FLT1_VALUE_INTEGER, 0, 500, -1};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zgt::testing::FuzzSetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  std::vector<zgt::testing::Predicate> predicates;
  for (int i = 0; i < 12 && !input.done(); ++i) {
    zgt::testing::Predicate p;
    p.column = kColumns[input.byte() % std::size(kColumns)];
    p.valueType = kValueTypes[input.byte() % std::size(kValueTypes)];
    p.compare = static_cast<int16_t>(input.byte() % 8);
    const uint8_t flags = input.byte();
    p.logical = (flags & 1) ? FLT1_LOGICAL_END_GROUP : FLT1_LOGICAL_AND;
    p.function = (flags & 2) ? 6 : 0;
    const std::vector<uint8_t> value = input.record();
    p.value.assign(value.begin(), value.end());
    // The framework's length never claims more bytes than the value holds.
    size_t length = p.value.size();
    if ((flags & 8) && length > 0) --length;
    p.valueLength = static_cast<uint16_t>(length | ((flags & 4) ? 0x8000 : 0));
    predicates.push_back(p);
  }
  const uint8_t choices = size > 0 ? data[size - 1] : 0;
  zgt::testing::FilterRequest request(predicates);
  RWCString targets[11];
  _ZDWFilterTableDef table[11];
  for (int i = 0; i < 11; ++i) table[i] = {&targets[i], kColumns[i]};
  zgt::CMAgentFrameworkComponentTraceEntry entry("ZDWFUZZ");
  ZDWExtractFilterInfo(request, table, 11, choices & 1, (choices & 2) ? &entry : nullptr);
  (void)ZDWInexactTermColumn(request, kColumns, 11);
  (void)ZDWFilterHidesRowsOf(request, table, 11);
  (void)ZDWFilterHidesRowsOf(request, table, 3);
  zgt::testing::FuzzInputDone();
  return 0;
}
