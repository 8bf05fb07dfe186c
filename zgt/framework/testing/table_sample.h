// Test support: one sample of a registered table through the framework
// stand-in's request path (filter terms, the collector's TakeSample, the row
// filter), as a requester would take it; the rows come back as byte strings.
#pragma once

#include <string>
#include <vector>

#include "agf/wire.h"

namespace zgt::testing {

std::vector<std::string> sampleTable(const std::string& table, const std::vector<agf::wire::Term>& terms,
                                     const std::string& user = "tester");
// An equality term on the column.
agf::wire::Term term(const char* column, const std::string& value);

}  // namespace zgt::testing
