// Self-discovery of the product versions from the package list and of the
// components of the version-6 registries named by profile scripts.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "agf/host_path.h"
#include "agf/regular_file.h"
#include "zbn/runtime/agent_services.h"
#include "zbn/discovery/discovery_text.h"
#include "zbn/runtime/parameters.h"
#include "zbn/discovery/self_discovery.h"
#include "zbn/discovery/self_discovery_support.h"
#include "zbn/discovery/spawn.h"

namespace zbn {

using discovery::copyField;
using discovery::logMessage;

namespace {

RAS1_EPB kTrace = ZBN_DISCOVERY_TRACE("ZBN_SelfDiscovery");

bool traceDetail() { return (RAS1_Sync(&kTrace) & RAS1_DETAIL) != 0; }

// The package queries: the word the list is searched for, the pattern the
// version is taken from, and whether the target is the version 6 level.
struct PackageQuery {
  const char* word;
  const char* extraction;
  bool version6Level;
};
// Order and position both matter. The loop in detectProductVersions stops at the first entry that
// fills productVersion_, so the last entry runs only when neither core package gave a version.
// That method also tests for index 1 and has the count 4 written into its loop, so a change to
// this table must be carried over there.
constexpr PackageQuery kQueries[] = {
    {"vxsi60", "vxsi6", true},
    {"vxsi.ib.core", "vxsi.ib.core", false},
    {"vxsi.ev.core", "vxsi.ev.core", false},
    {"vxsi61", "vxsi6", true},
};
// Passed to ZBN_RunProgram as the number of output bytes to keep, 1 MiB. Packages listed beyond
// that are read and dropped, so they cannot be matched.
constexpr size_t kPackageListLimit = 1 << 20;

// Null while there is no agent object, so callers must test the result before using it.
ZBN_Parms* agentParms() { return pZBNAgent != nullptr ? pZBNAgent->getParms() : nullptr; }

}  // namespace

// Runs the queries in table order, then derives the installed flags from the two version fields. A
// productVersion_ that is already set skips every query and leaves lastQuery at -1.
void ZBN_SelfDiscovery::detectProductVersions() {
  const std::string rpm = AGF_HostPath("/bin/rpm");
  int lastQuery = -1;
  for (int index = 0; index < 4 && productVersion_[0] == 0; ++index) {
    lastQuery = index;
    const PackageQuery& query = kQueries[index];
    // One run of the package-list program per query, as the pipeline ran it.
    if (traceDetail()) RAS1_Printf(&kTrace, __LINE__, "Issuing command '%s -qa'", rpm.c_str());
    std::string output;
    int status = ZBN_RunProgram({rpm, "-qa"}, &output, kPackageListLimit, kDiscoveryProgramSeconds);
    if (traceDetail()) RAS1_Printf(&kTrace, __LINE__, "rc=%i", status);
    std::string version;
    // The exit status is only traced; whether a version can be picked from the captured text
    // decides. A query without a match leaves both fields as they were.
    if (!selectPackageVersion(output, query.word, query.extraction, &version) || version.empty()) continue;
    // A version 6 match does not end the loop, because the loop tests productVersion_ alone. If
    // both vxsi60 and vxsi61 yield a version, the later one overwrites the earlier.
    if (query.version6Level)
      copyField(version6Level_, sizeof version6Level_, version.c_str());
    else
      copyField(productVersion_, sizeof productVersion_, version.c_str());
  }
  // The message is logged only when neither field was filled; a version 6 level alone still gives
  // "n/a" here but no message.
  if (productVersion_[0] == 0) {
    copyField(productVersion_, sizeof productVersion_, "n/a");
    if (version6Level_[0] == 0) logMessage("zbnasdsc.020", 0, 0, 126, "");
  }
  // Only the first character is compared. A version "3.1" clears productInstalled_, while "n/a"
  // does not, since 'n' sorts after '4'. lastQuery is 1 only when the loop stopped on
  // vxsi.ib.core; after "n/a" it is 3.
  if (productVersion_[0] <= '4')
    productInstalled_ = 0;
  else if (lastQuery == 1)
    integrationServices_ = 1;
  // Must come after the test above, so that a version 6 level marks the product installed even
  // where an old productVersion_ has just cleared the flag.
  if (version6Level_[0] != 0) productInstalled_ = 1;
}

// Searches the configured profiles first and falls back to the default registry only when they
// give 0. The configured brokers come last, because checkBrokerInParmData looks in the list that
// the traversals fill.
void ZBN_SelfDiscovery::version6Pass(int* result) {
  v6ToolkitInstalled_ = discovery::isDirectory(AGF_HostPath("/opt/orv/Quelbrook")) ? 1 : 0;
  if (findFRKToolkit61() == 1) v61ToolkitInstalled_ = 1;
  *result = traverseCustomizeProfilePathList();
  if (*result == 0) {
    if (traceDetail())
      RAS1_Printf(&kTrace, __LINE__, "No defaultVxsiProfilePath found in zbn.xml. Will use the default one\n");
    *result = vxsiRegistryTraverse(AGF_HostPath("/var/vxsi/registry").c_str(), "");
    if (*result == 0 && (RAS1_Sync(&kTrace) & RAS1_ERROR) != 0) RAS1_Printf(&kTrace, __LINE__, "vxsiRegistryTraverse failed \n");
  }
  if (checkBrokerInParmData() == 1 && traceDetail())
    RAS1_Printf(&kTrace, __LINE__, "Found broker in checkBrokerIn ParmData");
}

// Treats each subdirectory holding CurrentVersion as a component and adds it to the discovered
// data. An empty path returns 0, but a directory that cannot be opened returns 1, which
// version6Pass does not take as a reason to fall back.
int ZBN_SelfDiscovery::vxsiRegistryTraverse(const char* registryPath, const char* profilePath) {
  if (registryPath == nullptr || registryPath[0] == 0) return 0;
  int result = 1;
  DIR* directory = opendir(registryPath);
  if (directory == nullptr) return 1;
  if (traceDetail()) RAS1_Printf(&kTrace, __LINE__, "Opening %s successfull", registryPath);
  while (struct dirent* entry = readdir(directory)) {
    std::string name(entry->d_name, strnlen(entry->d_name, 1023));
    std::string path = std::string(registryPath) + "/" + name;
    std::string current = path + "/CurrentVersion";
    if (traceDetail()) RAS1_Printf(&kTrace, __LINE__, "Opening %s", path.c_str());
    // The dot names need their own test: ".." would pass the directory check if the registry's
    // parent held a CurrentVersion.
    if (!discovery::isDirectory(current) || name == "." || name == "..") continue;
    char componentType[1024];
    // A return of 0 means the value was not found. A broker is recognised by having no
    // ComponentType; the other components carry one, which is compared below.
    if (lookupRegistryValue(current.c_str(), "ComponentType", componentType, sizeof componentType, 1) == 0) {
      brokerInstalled_ = 1;
      char qmgr[1024];
      int haveQmgr = lookupRegistryValue(current.c_str(), "QueueManagerName", qmgr, sizeof qmgr, 1);
      if (haveQmgr == 0) logMessage("zbnasdsc.070", 0, 0, 68, "s", name.c_str());
      if (traceDetail()) RAS1_Printf(&kTrace, __LINE__, "Broker %s discovered", name.c_str());
      // A missing queue manager name is passed on as null and does not stop the broker from being
      // added.
      BrokerDiscoveredData* broker = addDiscoveredBrokerWithRegistryPath(
          name.c_str(), haveQmgr != 0 ? qmgr : nullptr, kVxsi6Registry, registryPath, profilePath);
      if (broker == nullptr)
        result = 0;
      else if (updateBrokerData(broker) == 1)
        result = 1;
      else
        logMessage("zbnasdsc.071", 0, 0, 70, "s", broker->brokerNameUTF8);
    } else if (std::strcmp(componentType, "ConfigMgr") == 0 || std::strcmp(componentType, "UserNameServer") == 0) {
      addVersion6Component(name.c_str(), componentType, registryPath, profilePath, &result);
    }
  }
  closedir(directory);
  return result;
}

// Returns the result of the last profile that led to a registry, or 0 when none did, which sends
// version6Pass to the default registry.
int ZBN_SelfDiscovery::traverseCustomizeProfilePathList() {
  ZBN_Parms* parms = agentParms();
  const char* configured = parms != nullptr ? parms->getDefaultVxsiPath() : nullptr;
  std::string list = configured != nullptr ? std::string(configured).substr(0, 4095) : std::string();
  if (traceDetail()) RAS1_Printf(&kTrace, __LINE__, "DefaultVxsiPath is %s", list.c_str());
  int result = 0;
  size_t start = 0;
  // For "a;;b" the pieces are "a", an empty one that is skipped, and "b"; start then passes the
  // end of the list and the loop stops.
  while (start < list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string piece = list.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    if (traceDetail()) RAS1_Printf(&kTrace, __LINE__, "VXSI profile path %s found", piece.c_str());
    char registry[4096];
    // A profile that yields no registry is passed over and leaves the result of earlier ones
    // standing.
    if (transVxsiPath2RegistryPath(piece.c_str(), registry, sizeof registry) == 0) continue;
    if (traceDetail()) RAS1_Printf(&kTrace, __LINE__, "VXSI registry %s found", registry);
    result = vxsiRegistryTraverse(registry, piece.c_str());
  }
  return result;
}

// Sources the profile in a shell and reads back the VXSI_REGISTRY it sets. Returns 1 with the path
// in output, or 0 with output all zeros; size must be the real size of output.
int ZBN_SelfDiscovery::transVxsiPath2RegistryPath(const char* profilePath, char* output, int size) {
  std::memset(output, 0, static_cast<size_t>(size));
  if (profilePath == nullptr || profilePath[0] == 0) return 0;
  // The profile must be readable, as copying it was the first step.
  int fd = AGF_OpenRegularFile(profilePath);
  if (fd < 0) return 0;
  // The descriptor only proved that the file can be opened; the shell opens the profile again by
  // its path.
  close(fd);
  // The script's path is a positional parameter, never part of the command text.
  std::string printed;
  // A script that does not end within its time limit, or while the agent
  // stops, is ended with all it started and yields no registry.
  ZBN_RunProgram({"/bin/sh", "-c", ". \"$1\"\necho \"@@**${VXSI_REGISTRY}**@@\"", "sh", profilePath}, &printed,
                 1024, kDiscoveryProgramSeconds, profilePath);
  std::string registry;
  int result = 0;
  if (extractBetweenMarkers(printed, &registry)) {
    registry += "/registry";
    copyField(output, static_cast<size_t>(size), registry.c_str());
    result = 1;
  }
  if (traceDetail()) RAS1_Printf(&kTrace, __LINE__, "registryPath is %s.", output);
  return result;
}

// Covers brokers named in the parameters with a profile of their own. Returns 1 if at least one is
// known or newly added, otherwise 0.
int ZBN_SelfDiscovery::checkBrokerInParmData() {
  ZBN_Parms* parms = agentParms();
  if (parms == nullptr) return 0;
  int result = 0;
  for (BrokerParmData* entry = parms->getBrokerParms(); entry != nullptr; entry = entry->next) {
    if (entry->vxsiProfilePath == nullptr || entry->vxsiProfilePath[0] == 0) continue;
    char name[256];
    copyField(name, sizeof name, entry->nativeName);
    if (traceDetail()) RAS1_Printf(&kTrace, __LINE__, "Get broker name %s from parm Data.", name);
    // Searching the known brokers first avoids a duplicate entry and a needless run of the profile
    // script.
    BrokerDiscoveredData* broker = brokers_;
    while (broker != nullptr && std::strcmp(broker->brokerNameNative, name) != 0) broker = broker->next;
    if (broker != nullptr) {
      if (traceDetail()) RAS1_Printf(&kTrace, __LINE__, "This broker has already been discovered");
    } else {
      char registry[4096];
      if (transVxsiPath2RegistryPath(entry->vxsiProfilePath, registry, sizeof registry) == 1 && registry[0] != 0) {
        std::string path = std::string(registry) + "/" + name;
        std::string current = path + "/CurrentVersion";
        if (traceDetail()) {
          RAS1_Printf(&kTrace, __LINE__, "Opening %s successfull", registry);
          RAS1_Printf(&kTrace, __LINE__, "Opening %s ", path.c_str());
        }
        char componentType[1024];
        // Same rule as in vxsiRegistryTraverse: CurrentVersion must exist and ComponentType must
        // be absent for the name to count as a broker.
        if (discovery::isDirectory(current) &&
            lookupRegistryValue(current.c_str(), "ComponentType", componentType, sizeof componentType, 1) == 0) {
          char qmgr[1024];
          int haveQmgr = lookupRegistryValue(current.c_str(), "QueueManagerName", qmgr, sizeof qmgr, 1);
          if (traceDetail()) RAS1_Printf(&kTrace, __LINE__, "Broker %s discovered", name);
          broker = addDiscoveredBrokerWithRegistryPath(name, haveQmgr != 0 ? qmgr : nullptr, kVxsi6Registry,
                                                       registry, entry->vxsiProfilePath);
        }
      }
    }
    // Reached with a broker found earlier as well as one just added, so both get updated. It is
    // still null when the profile, the registry entry or the adding failed, and the entry then
    // changes nothing.
    if (broker != nullptr) {
      result = 1;
      updateBrokerData(broker);
      brokerInstalled_ = 1;
    }
  }
  return result;
}

}  // namespace zbn
