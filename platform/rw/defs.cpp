/*
 * Passes the text of an index error to reportError before throwing RWBoundsErr with it.
 */
#include "rw/defs.h"

#include "rw/rwerr.h"

namespace rw_detail {

void throwBoundsErr(size_t index, size_t limit) {
  std::string why = "index " + std::to_string(index) + " not below " + std::to_string(limit);
  reportError(RWxmsg(why));
  throw RWBoundsErr(why);
}

}  // namespace rw_detail
