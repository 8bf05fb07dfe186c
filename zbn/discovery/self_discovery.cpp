// Self-discovery: the host, the discovery run over the registries of the
// older layout, broker records, registry values and process inspection.
#include "zbn/discovery/self_discovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "agf/bss1.h"
#include "agf/host_path.h"
#include "zbn/runtime/agent_services.h"
#include "zbn/discovery/discovery_text.h"
#include "zbn/runtime/exception_handler.h"
#include "zbn/runtime/parameters.h"
#include "zbn/discovery/self_discovery_support.h"
#include "zbn/runtime/column_utilities.h"

namespace zbn {

using discovery::copyField;
using discovery::logMessage;

namespace {

RAS1_EPB kTrace = ZBN_DISCOVERY_TRACE("ZBN_SelfDiscovery");

// Indexed by _RegistryType: registryKey uses the type as an index and vxsiRegistryDiscovery casts
// its pass number to the type, so the order here must match the enum values.
const char* const kOlderRegistries[] = {"/var/fvxi/registry", "/var/fvxps/registry", "/var/vxsi/registry"};
// Includes the terminating NUL, so a registry path may have up to 207 characters; readRegistryFile
// refuses longer ones with ENAMETOOLONG.
constexpr int kPathBuffer = 208;
constexpr int kValueBuffer = 1024;

// Asked before detail traces, so that their arguments are not worked out while that level is off.
bool traceDetail() { return (RAS1_Sync(&kTrace) & RAS1_DETAIL) != 0; }

// For use after a nothrow new gave null. Without a handler it does nothing, so callers clean up
// and return nullptr themselves.
void endOnNew(const char* tag) {
  if (pExcHndlr != nullptr) pExcHndlr->terminateOnNew(tag);
}

// One dump line: indent, label, dots up to column 34, the value.
void dumpLine(int indent, const char* label, const std::string& value) {
  // The indent counts towards the 33 characters, so values line up at indents 3 and 6 alike; a
  // longer label gets no dots.
  std::string line(static_cast<size_t>(indent), ' ');
  line += label;
  while (line.size() < 33) line += '.';
  RAS1_Printf(&kTrace, __LINE__, "%s%s\n", line.c_str(), value.c_str());
}
void dumpLine(int indent, const char* label, int value) { dumpLine(indent, label, std::to_string(value)); }

// delete[] accepts null, so this also takes a record for which one of the names could not be
// allocated. A listed record must be unlinked first.
void freeBroker(BrokerDiscoveredData* broker) {
  delete[] broker->brokerNameUTF8;
  delete[] broker->brokerNameNative;
  delete broker;
}

}  // namespace

ZBN_SelfDiscovery::ZBN_SelfDiscovery() = default;

// Both lists own their records. The next pointer is read before the record that holds it is freed.
ZBN_SelfDiscovery::~ZBN_SelfDiscovery() {
  while (brokers_ != nullptr) {
    BrokerDiscoveredData* next = brokers_->next;
    freeBroker(brokers_);
    brokers_ = next;
  }
  while (components_ != nullptr) {
    OtherComponentDiscoveredData* next = components_->next;
    delete components_;
    components_ = next;
  }
}

// The result tells whether the agent's user belongs to both groups, "vxbrkrs" and "vxm". Host
// values that cannot be obtained are logged and leave the result as it is.
int ZBN_SelfDiscovery::discoverSystem() {
  // An empty name counts as a failure even when the call reports success.
  if (BSS1_Info(BSS1_INFO_SYSTEM_NAME, systemName_, sizeof systemName_) == 0 || systemName_[0] == 0) {
    systemName_[0] = 0;
    logMessage("zbnasdsc.003", 1, 1, 139, "s", "System Name");
  }
  if (BSS1_Info(BSS1_INFO_OS_TYPE, platform_, sizeof platform_) == 0) {
    logMessage("zbnasdsc.004", 1, 1, 139, "s", "OS Type");
  }
  if (BSS1_Info(BSS1_INFO_OS_VERSION, platformVersion_, sizeof platformVersion_) == 0) {
    logMessage("zbnasdsc.005", 1, 1, 139, "s", "OS Version");
  }
  // When BSS1_Info gives no user, the name comes from the password entry of the real user ID.
  if (BSS1_Info(BSS1_INFO_USER, userId_, sizeof userId_) == 0 || userId_[0] == 0) {
    userId_[0] = 0;
    struct passwd entry {};
    struct passwd* found = nullptr;
    // getpwuid_r puts the strings of the entry into this buffer, so the name must be copied while
    // the buffer exists.
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
      copyField(userId_, sizeof userId_, found->pw_name);
    if (userId_[0] == 0) RAS1_Printf(&kTrace, __LINE__, "BSS1_Info did not return the user ID for the agent.\n");
  }
  logMessage("zbnasdsc.006", 0, 1, 140, "ssss", systemName_, platform_, platformVersion_, userId_);

  std::vector<gid_t> groups(65536);
  // On failure getgroups gives -1; the loop then does not run and both groups are reported as
  // missing.
  int count = getgroups(static_cast<int>(groups.size()), groups.data());
  bool brokersGroup = false;
  bool vxmGroup = false;
  // Used again for each group: gr_name points into it, so the comparisons must come before the
  // next getgrgid_r call.
  std::vector<char> buffer(65536);
  for (int i = 0; i < count && !(brokersGroup && vxmGroup); ++i) {
    struct group entry {};
    struct group* found = nullptr;
    // A group ID without a readable entry is skipped, not treated as an error.
    if (getgrgid_r(groups[i], &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) continue;
    if (std::strcmp(found->gr_name, "vxbrkrs") == 0) brokersGroup = true;
    if (std::strcmp(found->gr_name, "vxm") == 0) vxmGroup = true;
  }
  int result = 1;
  if (!brokersGroup) {
    result = 0;
    logMessage("zbnasdsc.007", 1, 1, 141, "ss", "vxbrkrs", userId_);
  }
  if (!vxmGroup) {
    result = 0;
    logMessage("zbnasdsc.008", 1, 1, 141, "ss", "vxm", userId_);
  }
  return result;
}

// One discovery run. Records of earlier runs stay in the lists and are first marked as not
// created; updateBrokerData sets isCreated again for each broker it is called for. A broker whose
// registry directory has gone thus remains listed with isCreated and running at 0.
int ZBN_SelfDiscovery::discoverBrokers() {
  // Held over the reset and the whole scan, so that getBroker, which takes the same lock, does not
  // meet records that are reset but not yet read again.
  getDataLock();
  for (BrokerDiscoveredData* broker = brokers_; broker != nullptr; broker = broker->next) {
    broker->isCreated = 0;
    broker->running = 0;
    broker->adminAgentPID = 0;
  }
  for (OtherComponentDiscoveredData* component = components_; component != nullptr; component = component->next) {
    component->isCreated = 0;
    component->running = 0;
    component->adminAgentPID = 0;
  }
  productInstalled_ = 0;
  brokerInstalled_ = 0;
  configMgrInstalled_ = 0;
  ctrlCenterInstalled_ = 0;
  userNameSvrInstalled_ = 0;
  v6ToolkitInstalled_ = 0;
  int result = vxsiRegistryDiscovery();
  releaseDataLock();

  if ((RAS1_Sync(&kTrace) & RAS1_ERROR) != 0) {
    ZBN_Parms* parms = pZBNAgent != nullptr ? pZBNAgent->getParms() : nullptr;
    int interval = parms != nullptr ? parms->getDiscoveryInterval() : 300;
    // Runs are counted by their interval, and just while error tracing is on. From 0, 288 runs of
    // 300 seconds reach 86400, which is not yet above the limit; run 289 dumps and the count
    // restarts at 300.
    secondsSinceDump_ += interval;
    if (secondsSinceDump_ > 86400) {
      dumpObject();
      secondsSinceDump_ = interval;
    }
  }
  return result;
}

// Scans the older registries, then leaves the version 6 layout to version6Pass. It takes no lock
// itself: discoverBrokers calls it with the data lock held. A registry that cannot be opened is
// skipped and does not fail the run.
int ZBN_SelfDiscovery::vxsiRegistryDiscovery() {
  int result = 1;
  productInstalled_ = 1;
  // Must precede the scan, as addDiscoveredBroker derives component types from the version. Once a
  // version is known, later runs keep it.
  if (productVersion_[0] == 0) detectProductVersions();
  bool olderOpened = false;
  for (int pass = 0; pass < 3; ++pass) {
    // The third registry is read when neither of the first two could be opened.
    if (pass == 2 && olderOpened) continue;
    std::string registry = AGF_HostPath(kOlderRegistries[pass]);
    DIR* directory = opendir(registry.c_str());
    if (directory == nullptr) continue;
    if (pass < 2) {
      productInstalled_ = 1;
      olderOpened = true;
    }
    while (struct dirent* entry = readdir(directory)) {
      std::string name(entry->d_name, strnlen(entry->d_name, 1023));
      std::string path = registry + "/" + name;
      if (traceDetail()) RAS1_Printf(&kTrace, __LINE__, "Opening %s", path.c_str());
      // updateBrokerData looks for version 6 values under "CurrentVersion", so an entry with that
      // directory is not an older-layout broker and is passed over here.
      if (!discovery::isDirectory(path) || discovery::isDirectory(path + "/CurrentVersion") || name == "." ||
          name == "..")
        continue;
      // These two names sit beside the broker directories but stand for other components, so they
      // must be sorted out before the rest is taken as a broker.
      if (name == "ConfigMgr" || name == "UserNameServer") {
        addOlderLayoutComponent(name.c_str(), static_cast<_RegistryType>(pass), &result);
        continue;
      }
      brokerInstalled_ = 1;
      char qmgr[kValueBuffer];
      // A missing file does not stop the broker from being added; its queue manager name is then
      // passed as null. An empty file counts as found.
      int haveQmgr = lookupRegistryValue(path.c_str(), "QueueManagerName", qmgr, sizeof qmgr, 1);
      if (haveQmgr == 0) logMessage("zbnasdsc.023", 0, 0, 68, "s", name.c_str());
      if (traceDetail()) RAS1_Printf(&kTrace, __LINE__, "Broker %s discovered", name.c_str());
      // Returns the existing record when the broker is known from an earlier run, so repeated runs
      // add no duplicates.
      BrokerDiscoveredData* broker =
          addDiscoveredBroker(name.c_str(), haveQmgr != 0 ? qmgr : nullptr, static_cast<_RegistryType>(pass));
      if (broker == nullptr) {
        // A record that could not be allocated fails the run, whereas missing values, reported by
        // updateBrokerData, are just logged.
        result = 0;
      } else if (updateBrokerData(broker) == 0) {
        logMessage("zbnasdsc.024", 0, 0, 70, "s", broker->brokerNameUTF8);
      }
    }
    closedir(directory);
  }
  version6Pass(&result);
  if (productInstalled_ == 0) {
    result = 0;
    logMessage("zbnasdsc.025", 1, 1, 69, "");
  }
  return result;
}

// Finds or creates the record for a name and registry type; the same name in another registry gets
// a record of its own. An existing record is returned as it is, with qmgrName ignored, and
// updateBrokerData reads that name afresh. It changes the list without locking, so the caller must
// hold the data lock once the object is shared.
BrokerDiscoveredData* ZBN_SelfDiscovery::addDiscoveredBroker(const char* name, const char* qmgrName,
                                                             _RegistryType type) {
  char nameUTF8[257];
  discovery::toUTF8(nameUTF8, sizeof nameUTF8, name);
  for (BrokerDiscoveredData* broker = brokers_; broker != nullptr; broker = broker->next) {
    if (std::strcmp(broker->brokerNameUTF8, nameUTF8) == 0 && broker->registryType == type) return broker;
  }
  auto* broker = new (std::nothrow) BrokerDiscoveredData;
  if (broker == nullptr) {
    endOnNew("ZBN_SelfDiscovery__BrokerDiscoveredData");
    return nullptr;
  }
  broker->brokerNameUTF8 = new (std::nothrow) char[std::strlen(nameUTF8) + 1];
  // The native name is cut to 256 characters; memcpy adds no terminator, so it is set separately
  // below.
  size_t nativeLength = strnlen(name, 256);
  broker->brokerNameNative = new (std::nothrow) char[nativeLength + 1];
  // Both allocations are tried before this one check, which works because freeBroker copes with
  // either pointer being null.
  if (broker->brokerNameUTF8 == nullptr || broker->brokerNameNative == nullptr) {
    freeBroker(broker);
    endOnNew("ZBN_SelfDiscovery__brokerName");
    return nullptr;
  }
  std::strcpy(broker->brokerNameUTF8, nameUTF8);
  std::memcpy(broker->brokerNameNative, name, nativeLength);
  broker->brokerNameNative[nativeLength] = 0;
  copyField(broker->qmgrName, sizeof broker->qmgrName, qmgrName);
  broker->registryType = type;
  switch (type) {
    case kFvxiRegistry:
      // Version "2.1" gives 1, and so does an empty version, as its NUL sorts below '5'. Version
      // "5.0" gives 1 when integrationServices_ is set, else 2. The type is fixed here and
      // getBroker searches by it.
      broker->componentType = (productVersion_[0] < '5' || integrationServices_ != 0) ? 1 : 2;
      break;
    case kFvxpsRegistry:
      broker->componentType = 2;
      break;
    default:
      broker->componentType = 1;
      break;
  }
  // Ascending order; a new record goes before records of an equal name.
  BrokerDiscoveredData** link = &brokers_;
  while (*link != nullptr && ZBNUTF8stricmp((*link)->brokerNameUTF8, nameUTF8) < 0) link = &(*link)->next;
  // link points to the list head or to the next field of the record before, so inserting at the
  // front needs no special case. The record is linked in once it is filled.
  broker->next = *link;
  *link = broker;
  return broker;
}

// The paths are also written to a record that already existed, so a changed registry path takes
// effect. This has to happen before updateBrokerData, which finds a version 6 registry through
// registryPath.
BrokerDiscoveredData* ZBN_SelfDiscovery::addDiscoveredBrokerWithRegistryPath(const char* name, const char* qmgrName,
                                                                             _RegistryType type,
                                                                             const char* registryPath,
                                                                             const char* profilePath) {
  BrokerDiscoveredData* broker = addDiscoveredBroker(name, qmgrName, type);
  if (broker == nullptr) return nullptr;
  copyField(broker->profilePath, sizeof broker->profilePath, profilePath);
  copyField(broker->registryPath, sizeof broker->registryPath, registryPath);
  if (traceDetail())
    RAS1_Printf(&kTrace, __LINE__, "Broker %s vxsiprofile path is %s registry path is %s", broker->brokerNameNative,
                broker->profilePath, broker->registryPath);
  return broker;
}

int ZBN_SelfDiscovery::readText(const char* directory, const char* value, char* field, int width, char* utf8Field,
                                int utf8Width, int logFailure) {
  // The value goes through a local buffer, so a failed lookup leaves the field with its earlier
  // content. The UTF-8 form is made from the whole word, not from the field cut to width.
  char word[kValueBuffer];
  if (lookupRegistryValue(directory, value, word, sizeof word, logFailure) == 0) return 0;
  copyField(field, static_cast<size_t>(width), word);
  if (utf8Field != nullptr) discovery::toUTF8(utf8Field, static_cast<size_t>(utf8Width), word);
  return 1;
}

// The number goes straight into the field, which keeps its earlier value when the file cannot be
// read; the text of the word is dropped.
int ZBN_SelfDiscovery::readNumber(const char* directory, const char* value, int32_t* field, int logFailure) {
  char word[kValueBuffer];
  return lookupRegistryValue(directory, value, word, sizeof word, logFailure, field);
}

// Reads the broker's registry values again and then looks at its process. The result is 0 when a
// required value is missing, but the remaining ones are still read, and a field that could not be
// read keeps what it had. Callers hold the data lock.
int ZBN_SelfDiscovery::updateBrokerData(BrokerDiscoveredData* broker) {
  int result = 1;
  // Set before anything is read: the directory was found, even if some values turn out to be
  // missing.
  broker->isCreated = 1;
  // registryKey copies with a limit of 4096, so the buffer must have that size.
  char key[4096];
  setRegistryKey(key, broker);
  const bool version6 = broker->registryType == kVxsi6Registry;
  std::string dir = std::string(key) + "/" + broker->brokerNameNative;
  // Version 6 keeps the values one level deeper, and HTTPListener with them, so this must come
  // before http is built.
  if (version6) dir += "/CurrentVersion";
  const std::string http = dir + "/HTTPListener";
  const char* d = dir.c_str();
  // Wraps the reads whose failure makes the result 0; a bare call below marks a value that may be
  // missing.
  auto require = [&result](int found) {
    if (found == 0) result = 0;
  };
  // Has to come before the release is copied: mapFadToVer sets version6Level_, from which version
  // 6 brokers take their release.
  if (readNumber(d, "FADLevel", &broker->fadLevel, 1) != 0) mapFadToVer(broker->fadLevel);
  require(readNumber(d, "AdminAgentPID", &broker->adminAgentPID, 1));
  readText(d, "BrokerUUID", broker->uuidNative, sizeof broker->uuidNative, broker->uuidUTF8,
           sizeof broker->uuidUTF8, 1);
  require(readText(d, "DataSourceName", broker->dataSourceNameNative, sizeof broker->dataSourceNameNative,
                   broker->dataSourceNameUTF8, sizeof broker->dataSourceNameUTF8, 1));
  require(readText(d, "MigrationNeeded", broker->migrationNeeded, sizeof broker->migrationNeeded, nullptr, 0, 1));
  require(readText(d, "VXTrustedQueueManager", broker->trustedQM, sizeof broker->trustedQM, nullptr, 0, 1));
  // Optional and, with 0 as the last argument, not logged when it is missing.
  readNumber(d, "StatisticsMajorInterval", &broker->statisticsMajorInterval, 0);
  require(readNumber(d, "ConfigurationTimeout", &broker->configurationTimeout, 1));
  require(readNumber(d, "ConfigurationDelayTimeout", &broker->configurationDelayTimeout, 1));
  readText(d, "PubSubAccessControl", broker->pubSubAccessControl, sizeof broker->pubSubAccessControl, nullptr, 0, 1);
  if (!version6) {
    readText(d, "LilPath", broker->lilPathNative, sizeof broker->lilPathNative, broker->lilPathUTF8,
             sizeof broker->lilPathUTF8, 1);
    readNumber(d, "HttpListenerPort", &broker->httpListenerPort, 1);
    readText(d, "HttpListenerTraceLevel", broker->httpListenerTraceLevel, sizeof broker->httpListenerTraceLevel,
             nullptr, 0, 1);
    readNumber(d, "HttpListenerTraceSize", &broker->httpListenerTraceSize, 1);
    copyField(broker->release, sizeof broker->release, productVersion_);
  } else {
    readText(d, "converters", broker->convertersNative, sizeof broker->convertersNative, broker->convertersUTF8,
             sizeof broker->convertersUTF8, 1);
    char word[kValueBuffer];
    // The port lies a directory below the trace values, in HTTPListener/HTTPConnector/port, and a
    // failure here counts as a missing required value.
    if (lookupRegistryKeyValue(http.c_str(), "HTTPConnector", "port", word, sizeof word,
                               &broker->httpListenerPort) == 0)
      result = 0;
    readText(http.c_str(), "traceLevel", broker->httpListenerTraceLevel, sizeof broker->httpListenerTraceLevel,
             nullptr, 0, 1);
    readNumber(http.c_str(), "traceSize", &broker->httpListenerTraceSize, 1);
    copyField(broker->release, sizeof broker->release, version6Level_);
  }
  require(readText(d, "UserNameServerQueueManagerName", broker->userNameServerQmgr,
                   sizeof broker->userNameServerQmgr, nullptr, 0, 1));
  require(readText(d, "QueueManagerName", broker->qmgrName, sizeof broker->qmgrName, nullptr, 0, 1));
  // Needs the adminAgentPID read above; a PID of 0 gives 0 here without a look at any process.
  broker->running = getJobInfo(broker->adminAgentPID, "qfnbroker", broker->brokerNameUTF8, broker->jobName,
                               broker->startTime, broker->asid);
  return result;
}

// One value file of the registry: its first word into output and, when a
// number is asked for, that word's leading digits. 1 when the file could be
// read, even when it is empty; else 0 with the reason in error.
int ZBN_SelfDiscovery::readRegistryFile(const char* path, int length, char* output, int size, int32_t* number,
                                        int& error) {
  // Set in advance as the reason for the length check. snprintf returns the length the whole path
  // needs, so a value of kPathBuffer or more means that the path was cut and could name a
  // different file.
  error = ENAMETOOLONG;
  if (length < 0 || length >= kPathBuffer) return 0;
  std::string text;
  if (!discovery::readFile(path, 65536, &text)) {
    error = errno;
    return 0;
  }
  // One byte is kept for the terminator, so size must be at least 1.
  copyField(output, static_cast<size_t>(size), firstWord(text, static_cast<size_t>(size - 1)).c_str());
  // Taken from the word as stored, so digits beyond size - 1 do not count.
  if (number != nullptr) *number = discovery::decimalValue(output);
  return 1;
}

// Reads directory/valueName. A file that can be read gives 1 even when it is empty, so callers
// that need content must also look at output.
int ZBN_SelfDiscovery::lookupRegistryValue(const char* directory, const char* valueName, char* output, int size,
                                           int logFailure, int32_t* number) {
  // Emptied first, so that output is a valid string on failure too.
  output[0] = 0;
  char path[kPathBuffer];
  int length = std::snprintf(path, sizeof path, "%s/%s", directory, valueName);
  int error = 0;
  if (readRegistryFile(path, length, output, size, number, error)) return 1;
  // A missing "ComponentType" is not logged, whatever logFailure says.
  if (logFailure != 0 && std::strcmp(valueName, "ComponentType") != 0)
    logMessage("zbnasdsc.031", 0, 0, 66, "si", valueName, error);
  return 0;
}

// Like lookupRegistryValue but with one more directory level, and a failure is logged without a
// switch to turn that off.
int ZBN_SelfDiscovery::lookupRegistryKeyValue(const char* directory, const char* key, const char* valueName,
                                              char* output, int size, int32_t* number) {
  output[0] = 0;
  char path[kPathBuffer];
  int length = std::snprintf(path, sizeof path, "%s/%s/%s", directory, key, valueName);
  int error = 0;
  if (readRegistryFile(path, length, output, size, number, error)) return 1;
  logMessage("zbnasdsc.064", 0, 0, 66, "si", valueName, error);
  return 0;
}

namespace {
// Shared by both setRegistryKey overloads; output must hold 4096 bytes. It is filled in every
// case, and the result 0 marks a type that is not known.
int registryKey(char* output, int32_t type, const char* registryPath) {
  int result = 1;
  std::string key;
  if (type >= kFvxiRegistry && type <= kVxsiRegistry) {
    key = AGF_HostPath(kOlderRegistries[type]);
  } else if (type == kVxsi6Registry) {
    // A version 6 record without a path of its own falls back to the default registry.
    key = registryPath[0] != 0 ? std::string(registryPath) : AGF_HostPath("/var/vxsi/registry");
  } else {
    key = AGF_HostPath(kOlderRegistries[0]);
    result = 0;
  }
  copyField(output, 4096, key.c_str());
  return result;
}
}  // namespace

int ZBN_SelfDiscovery::setRegistryKey(char* output, const BrokerDiscoveredData* broker) {
  return registryKey(output, broker->registryType, broker->registryPath);
}

int ZBN_SelfDiscovery::setRegistryKey(char* output, const OtherComponentDiscoveredData* component) {
  return registryKey(output, component->registryType, component->registryPath);
}

// Level 3 stands for "6.0" and 4 for "6.1"; any other level returns 0 and leaves version6Level_ as
// it was.
int ZBN_SelfDiscovery::mapFadToVer(int fadLevel) {
  if (fadLevel == 3) {
    copyField(version6Level_, sizeof version6Level_, "6.0");
    return 1;
  }
  if (fadLevel == 4) {
    copyField(version6Level_, sizeof version6Level_, "6.1");
    return 1;
  }
  return 0;
}

// The buffers must hold 21, 17 and 5 bytes for jobName, startTime and asid. With a PID of 0 it
// returns before writing to them, so they keep their earlier content; otherwise all three are
// filled, even when the process is not active.
int ZBN_SelfDiscovery::getJobInfo(int pid, const char* processName, const char* componentName, char* jobName,
                                  char* startTime, char* asid) {
  if (pid == 0 || processName == nullptr || jobName == nullptr || startTime == nullptr || asid == nullptr) return 0;
  int active = isProcessActive(pid, processName, componentName, startTime);
  copyField(jobName, 21, processName);
  copyField(asid, 5, "n/a");
  return active;
}

// A process counts as active when its stat record can be read and its command name fits
// processName. The name check is needed because a PID left in the registry may since have passed
// to another process.
int ZBN_SelfDiscovery::isProcessActive(int pid, const char* processName, const char* /*componentName*/,
                                       char* startTime) {
  // Sixteen zeros stand for an unknown start time until all checks below have passed.
  copyField(startTime, 17, "0000000000000000");
  if (traceDetail()) RAS1_Printf(&kTrace, __LINE__, "Process ID (%i)\n", pid);
  if (pid == 0) return 0;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%i/stat", pid);
  std::string stat;
  if (!discovery::readFile(path, 512, &stat)) return 0;
  std::string command;
  unsigned long long startTicks = 0;
  if (!parseProcStat(stat, &command, &startTicks)) return 0;
  // Linux keeps at most 15 characters of a command name, so just the part present in the record is
  // compared; a longer processName still matches.
  size_t n = std::min<size_t>(command.size(), 15);
  if (std::strncmp(command.c_str(), processName, n) != 0) return 0;

  std::string procStat;
  unsigned long long bootTime = 0;
  if (discovery::readFile("/proc/stat", 1 << 20, &procStat)) bootTime = parseBootTime(procStat);
  long ticksPerSecond = sysconf(_SC_CLK_TCK);
  // Also keeps the division below from dividing by zero.
  if (ticksPerSecond <= 0) ticksPerSecond = 100;
  // With a boot time of 1700000000 and 100 ticks a second, 98765 ticks are 987 whole seconds,
  // which gives 1700000987.
  time_t start = static_cast<time_t>(bootTime + startTicks / static_cast<unsigned long long>(ticksPerSecond));
  struct tm local {};
  localtime_r(&start, &local);
  char text[32];
  // tm_year counts from 1900 and tm_mon from 0, so 5 March 2026, 14:07:09 local time becomes
  // "1260305140709000": 13 digits and three fixed zeros, 16 characters that just fit startTime.
  std::snprintf(text, sizeof text, "%03d%02d%02d%02d%02d%02d000", local.tm_year % 1000, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  copyField(startTime, 17, text);
  if (traceDetail()) RAS1_Printf(&kTrace, __LINE__, "%s(%i) started at %s\n", processName, pid, startTime);
  return 1;
}

// Finds a broker by exact UTF-8 name and component type and reads its registry values and process
// state again before returning it. Where several records match, the first in list order is taken;
// null when there is none. The record still belongs to the list, so the caller must not free it.
BrokerDiscoveredData* ZBN_SelfDiscovery::getBroker(const char* nameUTF8, int componentType) {
  getDataLock();
  BrokerDiscoveredData* broker = brokers_;
  while (broker != nullptr &&
         (std::strcmp(broker->brokerNameUTF8, nameUTF8) != 0 || broker->componentType != componentType))
    broker = broker->next;
  // The result is ignored: a broker with missing values is returned all the same.
  if (broker != nullptr) updateBrokerData(broker);
  releaseDataLock();
  return broker;
}

// The same search without reading files, so the values are those of the last update; suited to
// callers that do not need the current state.
BrokerDiscoveredData* ZBN_SelfDiscovery::getBrokerWithoutUpdate(const char* nameUTF8, int componentType) {
  getDataLock();
  BrokerDiscoveredData* broker = brokers_;
  while (broker != nullptr &&
         (std::strcmp(broker->brokerNameUTF8, nameUTF8) != 0 || broker->componentType != componentType))
    broker = broker->next;
  releaseDataLock();
  return broker;
}

// Writes the host values, then the brokers, then the other components to the trace. A field added
// to one of the records shows up here when it gets a line of its own.
void ZBN_SelfDiscovery::dumpObject() {
  RAS1_Printf(&kTrace, __LINE__, "ZBNAgent self-discovery contents:\n");
  dumpLine(3, "System Name", systemName_);
  dumpLine(3, "Platform", platform_);
  dumpLine(3, "Platform Version", platformVersion_);
  dumpLine(3, "User ID", userId_);
  dumpLine(3, "FVXI Installed", productInstalled_);
  dumpLine(3, "Broker Installed", brokerInstalled_);
  dumpLine(3, "ConfigMgr Installed", configMgrInstalled_);
  dumpLine(3, "ControlCenter Installed", ctrlCenterInstalled_);
  dumpLine(3, "UserNameServer Installed", userNameSvrInstalled_);
  dumpLine(3, "V5 Integration Services?", integrationServices_);
  dumpLine(3, "V6 Toolkit Installed", v6ToolkitInstalled_);
  dumpLine(3, "FVXI Version", productVersion_);
  for (BrokerDiscoveredData* b = brokers_; b != nullptr; b = b->next) {
    RAS1_Printf(&kTrace, __LINE__, "   Broker-specific data:\n");
    if (b->brokerNameUTF8 != nullptr) dumpLine(6, "Broker name", b->brokerNameNative);
    dumpLine(6, "Qmgr name", b->qmgrName);
    dumpLine(6, "Admin Agent PID", b->adminAgentPID);
    dumpLine(6, "Data Source name", b->dataSourceNameNative);
    dumpLine(6, "Migration Needed", b->migrationNeeded);
    dumpLine(6, "Trusted QM", b->trustedQM);
    dumpLine(6, "UserNameServer Qmgr", b->userNameServerQmgr);
    dumpLine(6, "UUID", b->uuidNative);
    dumpLine(6, "Jobname or Taskname", b->jobName);
    dumpLine(6, "Start Date-time", b->startTime);
    dumpLine(6, "ASID", b->asid);
    dumpLine(6, "Appears Active", b->running);
    dumpLine(6, "Statistic Major Interval", b->statisticsMajorInterval);
    dumpLine(6, "Configuration Timeout", b->configurationTimeout);
    dumpLine(6, "Configuration Delay Timeout", b->configurationDelayTimeout);
    dumpLine(6, "Pub Sub Access Control", b->pubSubAccessControl);
    dumpLine(6, "Lil Path", b->lilPathNative);
    dumpLine(6, "Converters", b->convertersNative);
    dumpLine(6, "Http Listener Port", b->httpListenerPort);
    dumpLine(6, "Http Listener Trace Level", b->httpListenerTraceLevel);
    dumpLine(6, "Http Listener Trace Size", b->httpListenerTraceSize);
    dumpLine(6, "FAD Level", b->fadLevel);
    dumpLine(6, "Release", b->release);
    dumpLine(6, "Registry Type", b->registryType);
    dumpLine(6, "Component Type", b->componentType);
    // A 0 marks a broker that is still listed but was not found by the latest run.
    dumpLine(6, "Is Created", b->isCreated);
  }
  for (OtherComponentDiscoveredData* c = components_; c != nullptr; c = c->next) {
    RAS1_Printf(&kTrace, __LINE__, "   Other Component-specific data:\n");
    dumpLine(6, "Component name", c->name);
    dumpLine(6, "Qmgr name", c->qmgrName);
    dumpLine(6, "Admin Agent PID", c->adminAgentPID);
    dumpLine(6, "UserNameServer Qmgr", c->userNameServerQmgr);
    dumpLine(6, "Jobname or Taskname", c->jobName);
    dumpLine(6, "Start Date-time", c->startTime);
    dumpLine(6, "ASID", c->asid);
    dumpLine(6, "Release", c->release);
    dumpLine(6, "Appears Active", c->running);
    dumpLine(6, "Registry Type", c->registryType);
    dumpLine(6, "Component Type", c->componentType);
    dumpLine(6, "Is Created", c->isCreated);
  }
}

}  // namespace zbn
