// Self-discovery of configuration managers, user name servers and the
// development toolkits.
#include <cstring>
#include <new>
#include <string>

#include "agf/host_path.h"
#include "zbn/discovery/discovery_text.h"
#include "zbn/runtime/exception_handler.h"
#include "zbn/discovery/self_discovery.h"
#include "zbn/discovery/self_discovery_support.h"
#include "zbn/runtime/column_utilities.h"

namespace zbn {

using discovery::copyField;
using discovery::logMessage;

namespace {

RAS1_EPB kTrace = ZBN_DISCOVERY_TRACE("ZBN_SelfDiscovery");
// Passed to readFile as the size limit for each text file the toolkit search opens: 1 << 20 is
// 1,048,576 bytes.
constexpr size_t kTextFileLimit = 1 << 20;

bool traceDetail() { return (RAS1_Sync(&kTrace) & RAS1_DETAIL) != 0; }

}  // namespace

// Finds or creates the record for a name and registry type. The pair is the identity, so the same
// name under two registry types gives two records, and a repeated discovery run gets its existing
// record back with the values read earlier. The list owns new records. They start with isCreated
// 0, which the update methods set to 1. Returns null only when allocation fails.
OtherComponentDiscoveredData* ZBN_SelfDiscovery::addDiscoveredComponent(const char* name, _RegistryType type) {
  for (OtherComponentDiscoveredData* component = components_; component != nullptr; component = component->next) {
    if (std::strcmp(component->name, name) == 0 && component->registryType == type) return component;
  }
  auto* component = new (std::nothrow) OtherComponentDiscoveredData;
  if (component == nullptr) {
    if (pExcHndlr != nullptr) pExcHndlr->terminateOnNew("ZBN_SelfDiscovery__OtherComponentDiscoveredData");
    return nullptr;
  }
  copyField(component->name, sizeof component->name, name);
  component->registryType = type;
  // The type follows from the name alone: 4 for exactly "UserNameServer", 3 for anything else.
  // getUpdatedDiscoveredComponents later picks the update method by this number.
  component->componentType = std::strcmp(component->name, "UserNameServer") == 0 ? 4 : 3;
  // Walking the links instead of the records lets one assignment insert at the head, in the middle
  // or at the end. The walk stops at the first name that is not smaller, which keeps the list in
  // ZBNstricmp order and puts a new record ahead of those that compare equal.
  OtherComponentDiscoveredData** link = &components_;
  while (*link != nullptr && ZBNstricmp((*link)->name, component->name) < 0) link = &(*link)->next;
  component->next = *link;
  *link = component;
  return component;
}

OtherComponentDiscoveredData* ZBN_SelfDiscovery::addDiscoveredComponentWithRegistryPath(const char* name,
                                                                                       _RegistryType type,
                                                                                       const char* registryPath,
                                                                                       const char* profilePath) {
  OtherComponentDiscoveredData* component = addDiscoveredComponent(name, type);
  if (component == nullptr) return nullptr;
  // Both paths are overwritten on a found record too, so the latest registry and profile win. They
  // must be in place before an update method runs, because setRegistryKey takes a version-6
  // directory from the record.
  copyField(component->registryPath, sizeof component->registryPath, registryPath);
  copyField(component->profilePath, sizeof component->profilePath, profilePath);
  if (traceDetail())
    RAS1_Printf(&kTrace, __LINE__, "Component %s vxsiprofile path is %s registry path is %s", component->name,
                component->profilePath, component->registryPath);
  return component;
}

// Records an older-layout component and reads its values at once. Any name other than "ConfigMgr"
// is handled as a user name server. Only a failed allocation clears *result; missing registry
// values are just logged, and the partly filled record stays in the list.
void ZBN_SelfDiscovery::addOlderLayoutComponent(const char* name, _RegistryType type, int* result) {
  const bool configMgr = std::strcmp(name, "ConfigMgr") == 0;
  if (configMgr)
    configMgrInstalled_ = 1;
  else
    userNameSvrInstalled_ = 1;
  OtherComponentDiscoveredData* component = addDiscoveredComponent(name, type);
  if (component == nullptr) {
    *result = 0;
    return;
  }
  const bool whole = (configMgr ? updateConfigMgrData(component) : updateUserNameServerData(component)) != 0;
  if (!whole)
    logMessage(configMgr ? "zbnasdsc.021" : "zbnasdsc.022", 0, 0, 70, "s", configMgr ? "ConfigMgr" : "UserNameServer");
}

// Here componentType selects the update method, while name identifies the record. Unlike the
// older-layout method, a complete read sets *result to 1; an incomplete one is logged and leaves
// *result as it was.
void ZBN_SelfDiscovery::addVersion6Component(const char* name, const char* componentType, const char* registry,
                                             const char* profile, int* result) {
  const bool configMgr = std::strcmp(componentType, "ConfigMgr") == 0;
  if (configMgr)
    configMgrInstalled_ = 1;
  else
    userNameSvrInstalled_ = 1;
  OtherComponentDiscoveredData* component = addDiscoveredComponentWithRegistryPath(name, kVxsi6Registry, registry,
                                                                                   profile);
  if (component == nullptr) {
    *result = 0;
    return;
  }
  const bool whole = (configMgr ? updateConfigMgrData(component) : updateUserNameServerData(component)) != 0;
  if (whole)
    *result = 1;
  else
    logMessage(configMgr ? "zbnasdsc.068" : "zbnasdsc.069", 0, 0, 70, "s", configMgr ? "ConfigMgr" : "UserNameServer");
}

// Reads the values both component kinds share from directory and returns 1 only if the process ID
// and the queue manager names could be read. A failed text lookup leaves the record's former text
// in place.
int ZBN_SelfDiscovery::refreshOtherComponent(OtherComponentDiscoveredData* component, const char* directory,
                                             int configMgr) {
  int result = 1;
  char word[1024];
  int32_t fadLevel = 0;
  // An absent or unmapped FADLevel does not count as a failure; release then keeps what it held,
  // which for the older layout is the product version the caller has just stored.
  if (lookupRegistryValue(directory, "FADLevel", word, sizeof word, 1, &fadLevel) != 0 && mapFadToVer(fadLevel) != 0)
    copyField(component->release, sizeof component->release, version6Level_);
  if (lookupRegistryValue(directory, "AdminAgentPID", word, sizeof word, 1, &component->adminAgentPID) == 0)
    result = 0;
  if (configMgr != 0) {
    if (lookupRegistryValue(directory, "UserNameServerQueueManagerName", word, sizeof word, 1) != 0)
      copyField(component->userNameServerQmgr, sizeof component->userNameServerQmgr, word);
    else
      result = 0;
    if (lookupRegistryValue(directory, "QueueManagerName", word, sizeof word, 1) != 0)
      copyField(component->qmgrName, sizeof component->qmgrName, word);
    else
      result = 0;
  } else if (lookupRegistryValue(directory, "QueueManagerName", word, sizeof word, 1) != 0) {
    // A user name server has one queue manager, so the same name fills both fields. A
    // configuration manager reads two separate values above.
    copyField(component->qmgrName, sizeof component->qmgrName, word);
    copyField(component->userNameServerQmgr, sizeof component->userNameServerQmgr, word);
  } else {
    result = 0;
  }
  // Runs even after failed lookups, so the running state is refreshed regardless of result. It has
  // to follow the AdminAgentPID lookup, whose number it uses to find the process.
  component->running = getJobInfo(component->adminAgentPID, configMgr != 0 ? "qfnconfigmgr" : "qfnuns",
                                   component->name, component->jobName, component->startTime, component->asid);
  return result;
}

int ZBN_SelfDiscovery::updateConfigMgrData(OtherComponentDiscoveredData* component) {
  // Set before anything is read, so a component with unreadable values still counts as seen and is
  // refreshed later.
  component->isCreated = 1;
  char key[4096];
  setRegistryKey(key, component);
  std::string dir = std::string(key) + "/";
  // With registry path /r and name CM1, version 6 reads /r/CM1/CurrentVersion. The older layout
  // has a fixed directory, such as /var/vxsi/registry/ConfigMgr, and takes the product version as
  // a default release that FADLevel may replace.
  if (component->registryType == kVxsi6Registry) {
    dir += component->name;
    dir += "/CurrentVersion";
  } else {
    dir += "ConfigMgr";
    copyField(component->release, sizeof component->release, productVersion_);
  }
  return refreshOtherComponent(component, dir.c_str(), 1);
}

int ZBN_SelfDiscovery::updateUserNameServerData(OtherComponentDiscoveredData* component) {
  component->isCreated = 1;
  char key[4096];
  setRegistryKey(key, component);
  // The directory is "UserNameServer" whatever the record's name.
  std::string dir = std::string(key) + "/UserNameServer";
  if (component->registryType == kVxsi6Registry)
    dir += "/CurrentVersion";
  else
    copyField(component->release, sizeof component->release, productVersion_);
  return refreshOtherComponent(component, dir.c_str(), 0);
}

OtherComponentDiscoveredData* ZBN_SelfDiscovery::getUpdatedDiscoveredComponents() {
  for (OtherComponentDiscoveredData* component = components_; component != nullptr; component = component->next) {
    // Records that were added but not updated are skipped, yet they remain in the returned list,
    // so callers should check isCreated themselves.
    if (component->isCreated == 0) continue;
    if (component->componentType == 4)
      updateUserNameServerData(component);
    else
      updateConfigMgrData(component);
  }
  return components_;
}

// Follows a chain of files: the registry file gives the installer directory, its config.ini gives
// the application data directory, and installed.xml there is scanned for the toolkit. An
// unreadable file ends the search with 0.
int ZBN_SelfDiscovery::findFRKToolkit61() {
  const std::string registry = AGF_HostPath("/etc/.orv/registry/Tarnholm.dat");
  std::string text;
  if (!discovery::readFile(registry, kTextFileLimit, &text)) {
    if (traceDetail()) RAS1_Printf(&kTrace, __LINE__, "Open %s failed!\n", registry.c_str());
    return 0;
  }
  std::string location;
  lineValue(text, "location=", &location);
  if (traceDetail()) RAS1_Printf(&kTrace, __LINE__, "The location of Tarnholm  is %s\n", location.c_str());
  return findFRKToolkitFromTarnholm(location.c_str());
}

int ZBN_SelfDiscovery::findFRKToolkitFromTarnholm(const char* installerDirectory) {
  std::string config = std::string(installerDirectory) + "/eclipse/configuration/config.ini";
  std::string text;
  // The fixed tail is 33 characters, so an installer directory of up to 222 passes. A longer one
  // returns 0 without opening a file.
  if (config.size() > 255 || !discovery::readFile(config, kTextFileLimit, &text)) {
    if (traceDetail()) RAS1_Printf(&kTrace, __LINE__, "Open configuration file failed!\n");
    return 0;
  }
  std::string dataDirectory;
  lineValue(text, "cic.appDataLocation=", &dataDirectory);
  if (dataDirectory.size() > 255) dataDirectory.resize(255);
  if (traceDetail())
    RAS1_Printf(&kTrace, __LINE__, "The location of Tarnholm application data is %s\n", dataDirectory.c_str());
  // Without this check an empty value would make the next path /installed.xml, at the root of the
  // file system.
  if (dataDirectory.empty()) return 0;
  std::string installed;
  if (!discovery::readFile(dataDirectory + "/installed.xml", kTextFileLimit, &installed)) {
    if (traceDetail()) RAS1_Printf(&kTrace, __LINE__, "Open installed.xml failed!\n");
    return 0;
  }
  std::string version;
  int result = scanInstalledXml(installed, &version);
  // The result does not depend on a version being found; when none is, toolkitVersion_ keeps its
  // earlier text.
  if (!version.empty()) copyField(toolkitVersion_, sizeof toolkitVersion_, version.c_str());
  return result;
}

}  // namespace zbn
