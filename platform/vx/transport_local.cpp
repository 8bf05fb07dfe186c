// Server bindings: a local socket in the queue manager's owner-only directory.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "vx/installation.h"
#include "vx/transport.h"
#include "vx/unix_socket.h"

namespace vx::binding {

Transport openTransport(const std::string& qmgrName, VXLONG& reason, int connectTimeoutMs) {
  Transport t;
  auto stanza = lookupQMgr(qmgrName);
  if (!stanza) {
    reason = VXRC_Q_MGR_NAME_ERROR;
    return t;
  }
  t.qmgrName = stanza->name;
  t.fd = connectUnixSocket(filesFor(*stanza).socket, connectTimeoutMs);
  if (t.fd < 0) reason = VXRC_Q_MGR_NOT_AVAILABLE;
  return t;
}

}  // namespace vx::binding
