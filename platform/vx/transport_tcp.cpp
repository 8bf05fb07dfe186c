// Client bindings: TCP to the queue manager's listener on the loopback address.
// VXSERVER ("host(port)", host 127.0.0.1 or localhost) names the listener; without it
// the port is read from the queue manager's directory. The client key is read from
// VXKEYFILE, or from the queue manager's owner-only key file.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "vx/files.h"
#include "vx/installation.h"
#include "vx/transport.h"
#include "vx/wire.h"

namespace vx::binding {
namespace {

// A port number read whole: one to five digits, 1 to 65535, nothing else.
bool readPort(const std::string& digits, int& port) {
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  port = std::atoi(digits.c_str());
  return port > 0 && port < 65536;
}

// Parses "host(port)"; only loopback hosts are accepted.
bool parseServer(const std::string& text, int& port) {
  size_t open = text.find('('), close = text.find(')');
  if (open == std::string::npos || close != text.size() - 1 || close <= open + 1) return false;
  std::string host = text.substr(0, open);
  if (host != "127.0.0.1" && host != "localhost") return false;
  return readPort(text.substr(open + 1, close - open - 1), port);
}

}  // namespace

Transport openTransport(const std::string& qmgrName, VXLONG& reason, int /*connectTimeoutMs*/) {
  Transport t;
  auto stanza = lookupQMgr(qmgrName);
  t.qmgrName = stanza ? stanza->name : qmgrName;
  int port = 0;
  const char* server = std::getenv("VXSERVER");
  if (server != nullptr && *server != '\0') {
    if (!parseServer(server, port)) {
      reason = VXRC_Q_MGR_NOT_AVAILABLE;
      return t;
    }
  } else if (!stanza) {
    reason = VXRC_Q_MGR_NAME_ERROR;
    return t;
  } else {
    // The port file holds the port alone: "5000x" or "5000 6000" is no port.
    if (!readPort(readFirstLine(filesFor(*stanza).portFile), port)) {
      reason = VXRC_Q_MGR_NOT_AVAILABLE;
      return t;
    }
  }
  const char* keyFile = std::getenv("VXKEYFILE");
  std::string keyPath = keyFile != nullptr && *keyFile != '\0' ? keyFile : stanza ? filesFor(*stanza).keyFile : "";
  t.key = readFirstLine(keyPath);
  if (t.key.size() != wire::kKeyLength) {
    reason = VXRC_NOT_AUTHORIZED;
    return t;
  }
  t.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (t.fd >= 0 && connect(t.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(t.fd);
    t.fd = -1;
  }
  if (t.fd < 0) {
    reason = VXRC_Q_MGR_NOT_AVAILABLE;
    return t;
  }
  int one = 1;
  setsockopt(t.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return t;
}

}  // namespace vx::binding
