/*
 * Answers three questions about the machine with C strings. Each text is built by a function-local
 * static on its first call, so later calls return the same pointer and do not notice a renamed
 * host or a changed interface.
 */
#include "agf/host1.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <string>

namespace {

std::string firstAddress() {
  std::string address = "127.0.0.1";
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return address;
  for (struct ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    // An interface can be listed without an address, so the null test has to come before the
    // family is read.
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
    char text[INET_ADDRSTRLEN] = {};
    auto* in = reinterpret_cast<struct sockaddr_in*>(i->ifa_addr);
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) {
      address = text;
      break;
    }
  }
  freeifaddrs(list);
  return address;
}

}  // namespace

const char* HOST1_GetInfo() {
  static const std::string info = [] {
    struct utsname names {};
    if (uname(&names) != 0) return std::string("Unknown");
    return std::string(names.sysname) + "~" + names.release;
  }();
  return info.c_str();
}

const char* HOST1_GetLocation() {
  static const std::string location = [] {
    char host[256] = {};
    // The last byte stays zero, so a name that fills the rest is still terminated; a failed call
    // gives an empty text.
    return gethostname(host, sizeof host - 1) == 0 ? std::string(host) : std::string();
  }();
  return location.c_str();
}

const char* HOST1_GetAddress() {
  static const std::string address = "ip:#" + firstAddress();
  return address.c_str();
}
