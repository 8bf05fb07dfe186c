/*
 * Registers the agent's node name with the AGF services, reads back the resulting origin node and
 * keeps it in a record with the queue-manager and host names. One atomic pointer publishes the
 * current record, so readers need no lock. ZVX_SetOriginNode takes ownership of each record, and
 * replaced ones stay allocated until ZVX_ReleaseOriginNode deletes them all.
 */
#include "zvx/access/origin_node.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "agf/agf.h"
#include "agf/bss1.h"
#include "zvx/access/access_log.h"
#include "zvx/access/field_format.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/trace.h"

namespace zvx {

namespace {

TracePoint kConstruct = RAS1_POINT("zvxaccess", "ZVX_Originnode_Data::ZVX_Originnode_Data");

// Queue-manager and agent names together keep within this many characters.
constexpr size_t kNamesLimit = 28;
constexpr size_t kShortAgentName = 8;
constexpr size_t kCutManagerName = 20;

std::atomic<ZVX_Originnode_Data*> current{nullptr};
std::mutex handedOverLock;
std::vector<ZVX_Originnode_Data*> handedOver;

// The queue-manager name up to its first blank, at most 48 characters.
std::string trimmedName(const char* name) {
  std::string trimmed;
  for (size_t i = 0; name != nullptr && i < 48 && name[i] != '\0' && name[i] != ' '; ++i) trimmed += name[i];
  return trimmed;
}

// The result has at most 32 characters: 28 for the names, a colon and ":VX". With a 6-character
// agent, a 30-character manager is cut to 22. An agent name over 8 characters can be cut as well,
// and message 79 is then logged.
std::string buildHostName(std::string manager, const std::string& agent) {
  std::string host;
  if (manager.size() + agent.size() <= kNamesLimit) {
    host = manager + ":" + agent;
  } else if (agent.size() <= kShortAgentName) {
    manager.resize(kNamesLimit - agent.size());
    host = manager + ":" + agent;
  } else {
    if (manager.size() > kCutManagerName) manager.resize(kCutManagerName);
    host = manager + ":" + agent;
    if (host.size() > kCutManagerName + 1 + kShortAgentName) host.resize(kCutManagerName + 1 + kShortAgentName);
    AccessLogMessage(79);
  }
  return host + ":VX";
}

}  // namespace

ZVX_Originnode_Data::ZVX_Originnode_Data(const char* qmgrName, const char* hostName, int platformCode, int nodeKind,
                                         int codedCharSetId)
    : platform(platformCode), kind(nodeKind), ccsid(codedCharSetId) {
  const std::string manager = trimmedName(qmgrName);
  const std::string agent = pAGFBaseContainer != nullptr ? pAGFBaseContainer->AgentName : "";

  if (BSS1_GetEnv("QNAGF_HOSTNAME", nullptr) != nullptr) {
    AGF_SetSubsystemId(manager.c_str());
    AGF_SetNodeType("VX");
    if (!agent.empty() && TraceOn(kConstruct, kTraceError)) {
      TracePrintf(kConstruct, kTraceError, "QNAGF_HOSTNAME environment variable is set.\n");
      TracePrintf(kConstruct, kTraceError, "SET AGENT NAME in the config file will be ignored.");
    }
  } else {
    AGF_SetHostname(buildHostName(manager, agent).c_str());
  }

  // Must follow the naming calls above, since the origin node is read back from AGF after they
  // have set its parts.
  FillString(originnode, AGF_GetOriginnode(), sizeof originnode, sizeof originnode);
  FillString(qmname, qmgrName, sizeof qmname, sizeof qmname);
  FillString(host_name, hostName, sizeof host_name, sizeof host_name);
}

ZVX_Originnode_Data* ZVX_FindOriginNode(const char*) { return current.load(); }

// Ignores the names passed in, as there is one current record. out needs room for the whole
// originnode field, which is blank-filled when no record is set.
void ZVX_GetOriginnode(const char*, const char*, long, char* out) {
  const ZVX_Originnode_Data* record = current.load();
  if (record != nullptr)
    std::memcpy(out, record->originnode, sizeof record->originnode);
  else
    std::memset(out, ' ', sizeof record->originnode);
}

void ZVX_SetOriginNode(ZVX_Originnode_Data* record) {
  std::lock_guard<std::mutex> hold(handedOverLock);
  // A record set twice is listed once, so the release deletes it only once.
  if (record != nullptr && std::find(handedOver.begin(), handedOver.end(), record) == handedOver.end())
    handedOver.push_back(record);
  current.store(record);
}

// Pointers obtained earlier from ZVX_FindOriginNode dangle after this, so no thread may still be
// using one.
void ZVX_ReleaseOriginNode() {
  std::lock_guard<std::mutex> hold(handedOverLock);
  current.store(nullptr);
  for (ZVX_Originnode_Data* record : handedOver) delete record;
  handedOver.clear();
}

}  // namespace zvx
