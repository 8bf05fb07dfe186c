// The class library's error report: every error site of the library (an index
// out of bounds, a storage request it refuses) first hands an RWxmsg to the
// installed handler. When the handler returns, the site goes on as it always
// does (a bounds error still throws RWBoundsErr).
#pragma once

#include <string>

class RWxmsg {
 public:
  explicit RWxmsg(std::string why) : why_(std::move(why)) {}
  const char* why() const { return why_.c_str(); }

 private:
  std::string why_;
};

typedef void (*rwErrHandler)(const RWxmsg&);

// Installs a handler (null removes it); returns the one installed before.
rwErrHandler rwSetErrHandler(rwErrHandler handler);

namespace rw_detail {
// Calls the installed handler, if any, with the message.
void reportError(const RWxmsg& message);
}  // namespace rw_detail
