// zbndebug: dumps the shared-memory segment of every broker of the host to
// the trace (AGF_TRACE_FILE, or standard error). Arguments are ignored; the
// exit status is always 0.
#include <new>

#include "agf/standard_streams.h"
#include "zbn/model/zbncrept.h"
#include "zbndebug.h"

int main() {
  agf::openClosedStandardStreams();
  ZBN_POINT("zbndebug", "main");
  ZBN_Debug* debug = new (std::nothrow) ZBN_Debug;
  if (debug == nullptr) {
    ZBN_TRACE(zbn::ZBN_TRACE_ERROR, "Allocation Error");
    return 0;
  }
  debug->discover();
  delete debug;
  return 0;
}
