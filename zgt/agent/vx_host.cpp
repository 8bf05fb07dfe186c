/*
 * Caches the host's name and IPv4 address in one shared object; each text is written once under
 * the mutex and then left unchanged, so returned pointers stay readable after the lock is
 * released.
 */
#include "zgt/agent/vx_host.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace zgt {

std::string OrigHostName;
CMHost* pMyHost = nullptr;

const char* CMHost::getHostName() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!named_) {
    // The first call fixes the name, even an empty one.
    name_ = OrigHostName.substr(0, 127);
    named_ = true;
  }
  return name_.c_str();
}

const char* CMHost::getHostAddr() {
  // Fetched before locking: getHostName takes the same non-recursive mutex.
  const char* name = getHostName();
  std::lock_guard<std::mutex> lock(mutex_);
  // A filled address is final; an empty name skips the lookup.
  if (address_[0] != '\0' || *name == '\0') return address_;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0) return address_;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET || entry->ai_addrlen < sizeof(sockaddr_in)) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
    inet_ntop(AF_INET, &in->sin_addr, address_, sizeof address_);
    break;
  }
  freeaddrinfo(found);
  return address_;
}

CMHost& myHost() {
  static std::once_flag once;
  // Concurrent first callers wait here; pMyHost is null until then.
  std::call_once(once, [] { pMyHost = new CMHost; });
  return *pMyHost;
}

}  // namespace zgt
