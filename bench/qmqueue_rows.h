// QMQUEUE rows as the queue collector fills them for a stand-in queue manager's
// queues, for the benchmarks of agfctl: the columns of the table's definition
// file, blank-padded text, a UTF-8 description zero-filled after its text,
// timestamps and small integers.
#pragma once

#include <string>
#include <vector>

#include "agf/wire.h"

namespace bench {

// The table's layout, read from its definition file ("column <name> <type> <width>").
agf::wire::TableLayout QueueLayout(const char* definitionFile);
// count rows of the layout, queue names APP.QUEUE.00000 on.
std::vector<std::string> QueueRows(const agf::wire::TableLayout& layout, int count);

}  // namespace bench
