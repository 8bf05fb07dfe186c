// CMHost: the host name and address texts the properties request reports.
// The name is the framework's host name as the agent registered it
// (OrigHostName); the address is the first IPv4 address the name resolves to,
// in dotted form, or empty while it does not resolve (a later call tries again).
#pragma once

#include <mutex>
#include <string>

namespace zgt {

// The framework's own host name, stored when the agent registers.
extern std::string OrigHostName;

class CMHost {
 public:
  CMHost() = default;
  CMHost(const CMHost&) = delete;
  CMHost& operator=(const CMHost&) = delete;

  // The name, taken from OrigHostName (at most 127 characters) on the first call.
  const char* getHostName();
  const char* getHostAddr();

 private:
  std::mutex mutex_;  // properties requests of several framework threads share the host
  bool named_ = false;
  std::string name_;
  char address_[48] = {};
};

// The process's one host object, made on first use.
extern CMHost* pMyHost;
CMHost& myHost();

}  // namespace zgt
