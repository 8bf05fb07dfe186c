// Subnodes: the nodes an agent registers below its own node, one per
// monitored resource. Registrations, host associations and deregistrations
// are pending until AGF_Subnode_SendRequest sends them.
#pragma once

#include <string>
#include <vector>

// Registers node (1 to 32 characters) with the product, version and count
// affinity texts; 0, or non-zero when refused.
int AGF_Subnode_Register_nAff(const char* node, const char* product, const char* version, int count, ...);
// Ties the subnode to the host's information, location and address texts; 0 or non-zero.
int AGF_SubnodeRegisterHost(const char* node, const char* info, const char* location, const char* address);
// Removes the subnode; 0 or non-zero.
int AGF_Subnode_Deregister(const char* node);
// Sends the pending changes: 0 after sending, 7 when nothing was pending.
int AGF_Subnode_SendRequest();

namespace agf {

// A registered subnode as the framework holds it.
struct SubnodeRecord {
  std::string node;
  std::string product;
  std::string version;
  std::vector<std::string> affinities;
  std::string info, location, address;
};

// The subnodes registered and sent, in registration order.
std::vector<SubnodeRecord> registeredSubnodes();

// Test hook: the next calls of the named function ("register", "host",
// "deregister" or "send") answer result without doing anything; a negative
// result removes the forcing.
void forceSubnodeResult(const std::string& function, int result);

}  // namespace agf
