/*
 * Walks one registry root in readdir order and takes every entry that has a CurrentVersion
 * directory, bar the names excluded below, as a broker label. The label and the UUID read from
 * that directory form the id a ZBN_Broker is built from, and its OK() decides between a dump and
 * an "unavailable" line. A broker that fails is traced and passed over, so the rest are still
 * dumped.
 */
#include "zbndebug.h"

#include <dirent.h>

#include <cstring>
#include <string>

#include "agf/host_path.h"
#include "zbn/model/zbncbrkr.h"
#include "zbn/model/zbncreg.h"
#include "zbn/model/zbncrept.h"

using namespace zbn;

namespace {

bool notABroker(const char* label) {
  for (const char* name : {".", "..", "ConfigMgr", "UserNameServer"}) {
    if (std::strcmp(label, name) == 0) return true;
  }
  return false;
}

// Opening is the test, so a directory this user cannot read counts as absent too.
bool isDirectory(const std::string& path) {
  DIR* directory = opendir(path.c_str());
  if (directory == nullptr) return false;
  closedir(directory);
  return true;
}

}  // namespace

void ZBN_Debug::discover() {
  ZBN_POINT("zbndebug", "ZBN_Debug::discover");
  ZBN_ENTRY();
  std::string root = AGF_HostPath("/var/fvxi/registry");
  DIR* registry = opendir(root.c_str());
  // The second root is tried only when the first cannot be opened; a first root that is merely
  // empty ends with nothing dumped.
  if (registry == nullptr) {
    root = AGF_HostPath("/var/vxsi/registry");
    registry = opendir(root.c_str());
  }
  if (registry == nullptr) {
    ZBN_String error = ZBN_GetLastError(0);
    ZBN_TRACE(ZBN_TRACE_ERROR, "Function %s failed. %s.", "opendir", error.getcValue());
    return;
  }
  while (dirent* entry = readdir(registry)) {
    const char* label = entry->d_name;
    std::string path = root + "/" + label + "/" + "CurrentVersion";
    if (!isDirectory(path) || notABroker(label)) continue;
    std::string key = "BrokerUUID";
    ZBN_String uuid = ZBN_GetRegistryValue(path.data(), key.data());
    if (uuid.size() == 0) {
      ZBN_String line = ZBN_Format_Message("Unknown UUID for broker %s", label);
      ZBN_TraceLine(&RAS1__EPB_, __LINE__, line);
      continue;
    }
    ZBN_String name(label);
    ZBN_Resource_ID id(&uuid, &name);
    ZBN_Broker broker(&id);
    if (broker.OK()) {
      ZBN_String line = ZBN_Format_Message("Broker     : %s", label);
      ZBN_TraceLine(&RAS1__EPB_, __LINE__, line);
      broker.dump();
    } else {
      ZBN_String line = ZBN_Format_Message("Broker %s unavailable", label);
      ZBN_TraceLine(&RAS1__EPB_, __LINE__, line);
    }
  }
  closedir(registry);
}
