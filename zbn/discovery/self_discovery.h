// ZBN_SelfDiscovery: what of the broker product is installed and running on
// this host. It learns the host facts and the agent user's groups, the product
// versions from the package list, the brokers, configuration managers and user
// name servers of the product's file registries (older layout in the three
// fixed registries, version-6 layout in the registries named by profile
// scripts), each broker's registry values and whether its process runs, and
// the development toolkits. It also runs the product's administration
// commands for take-action requests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zbn/runtime/mutex.h"

namespace zbn {

// Where a component's registry lies.
enum _RegistryType : int32_t {
  kFvxiRegistry = 0,   // /var/fvxi/registry, older layout
  kFvxpsRegistry = 1,  // /var/fvxps/registry, older layout
  kVxsiRegistry = 2,   // /var/vxsi/registry, older layout
  kVxsi6Registry = 3,  // the record's registry path, version-6 layout
};

// The request of VXSICommand.
enum _RequestType : int32_t {
  kRequestStart = 0,
  kRequestStop = 1,
  kRequestChangeTrace = 2,
  kRequestChangeFlowStats = 3,
  kRequestChangeBroker = 4,
  kRequestChangeProperties = 5,
};

// Return codes of VXSICommand and spawnUtil.
inline constexpr int kCommandFailed = 9605;
inline constexpr int kNoCommand = 9606;
inline constexpr int kAmbiguousName = 9612;

// One broker. Character fields always hold a terminated text, cut to fit.
struct BrokerDiscoveredData {
  BrokerDiscoveredData* next = nullptr;
  char* brokerNameUTF8 = nullptr;
  char* brokerNameNative = nullptr;
  char qmgrName[49] = {};
  char dataSourceNameUTF8[65] = {};
  char dataSourceNameNative[33] = {};
  char migrationNeeded[4] = "no";
  char trustedQM[4] = "no";
  char userNameServerQmgr[49] = {};
  char uuidUTF8[37] = {};
  char uuidNative[37] = {};
  char jobName[21] = {};
  char startTime[17] = "0000000000000000";
  char asid[5] = {};
  char pubSubAccessControl[5] = "n/a";
  char lilPathUTF8[257] = {};
  char lilPathNative[257] = {};
  char convertersUTF8[257] = {};
  char convertersNative[257] = {};
  char httpListenerTraceLevel[9] = "n/a";
  char release[21] = {};
  int32_t adminAgentPID = 0;
  int32_t registryType = 0;
  int32_t componentType = 0;
  int32_t statisticsMajorInterval = -1;
  int32_t configurationTimeout = -1;
  int32_t configurationDelayTimeout = -1;
  int32_t httpListenerPort = -1;
  int32_t httpListenerTraceSize = -1;
  int32_t fadLevel = -1;
  char profilePath[4096] = {};
  char registryPath[4096] = {};
  int32_t running = 0;
  int32_t isCreated = 0;
};

// One configuration manager or user name server.
struct OtherComponentDiscoveredData {
  OtherComponentDiscoveredData* next = nullptr;
  char name[257] = {};
  char qmgrName[49] = {};
  char userNameServerQmgr[49] = {};
  char jobName[21] = {};
  char startTime[17] = "0000000000000000";
  char asid[5] = {};
  char release[21] = {};
  int32_t adminAgentPID = 0;
  int32_t registryType = 0;
  int32_t componentType = 0;
  char profilePath[4096] = {};
  char registryPath[4096] = {};
  int32_t running = 0;
  int32_t isCreated = 0;
};

class ZBN_SelfDiscovery {
 public:
  ZBN_SelfDiscovery();
  ~ZBN_SelfDiscovery();
  ZBN_SelfDiscovery(const ZBN_SelfDiscovery&) = delete;
  ZBN_SelfDiscovery& operator=(const ZBN_SelfDiscovery&) = delete;

  // Host facts and groups; 1 when the user belongs to "vxbrkrs" and "vxm".
  int discoverSystem();
  // One discovery run under the data lock.
  int discoverBrokers();
  int vxsiRegistryDiscovery();

  BrokerDiscoveredData* getBroker(const char* nameUTF8, int componentType);
  BrokerDiscoveredData* getBrokerWithoutUpdate(const char* nameUTF8, int componentType);
  BrokerDiscoveredData* getDiscoveredBrokers() { return brokers_; }
  BrokerDiscoveredData* addDiscoveredBroker(const char* name, const char* qmgrName, _RegistryType type);
  BrokerDiscoveredData* addDiscoveredBrokerWithRegistryPath(const char* name, const char* qmgrName,
                                                            _RegistryType type, const char* registryPath,
                                                            const char* profilePath);
  int updateBrokerData(BrokerDiscoveredData* broker);

  // Other components (configuration managers, user name servers).
  OtherComponentDiscoveredData* addDiscoveredComponent(const char* name, _RegistryType type);
  OtherComponentDiscoveredData* addDiscoveredComponentWithRegistryPath(const char* name, _RegistryType type,
                                                                       const char* registryPath,
                                                                       const char* profilePath);
  int updateConfigMgrData(OtherComponentDiscoveredData* component);
  int updateUserNameServerData(OtherComponentDiscoveredData* component);
  // Refreshes every record seen in the latest run; the caller holds the data lock.
  OtherComponentDiscoveredData* getUpdatedDiscoveredComponents();
  OtherComponentDiscoveredData* getDiscoveredComponents() { return components_; }
  int findFRKToolkit61();
  int findFRKToolkitFromTarnholm(const char* installerDirectory);

  // Registry values: the first word of directory/value (directory/key/value);
  // 1 when the file could be read, an empty one included. With number given,
  // the word's leading digits are stored there (0 when it has none).
  int readRegistryFile(const char* path, int length, char* output, int size, int32_t* number, int& error);
  int lookupRegistryValue(const char* directory, const char* valueName, char* output, int size, int logFailure,
                          int32_t* number = nullptr);
  int lookupRegistryKeyValue(const char* directory, const char* key, const char* valueName, char* output,
                             int size, int32_t* number = nullptr);
  // The registry directory of a record's registry type (at least 4096 bytes).
  int setRegistryKey(char* output, const BrokerDiscoveredData* broker);
  int setRegistryKey(char* output, const OtherComponentDiscoveredData* component);
  int mapFadToVer(int fadLevel);

  // Process inspection over /proc.
  int getJobInfo(int pid, const char* processName, const char* componentName, char* jobName, char* startTime,
                 char* asid);
  int isProcessActive(int pid, const char* processName, const char* componentName, char* startTime);

  // Product versions and version-6 registries.
  int vxsiRegistryTraverse(const char* registryPath, const char* profilePath);
  int traverseCustomizeProfilePathList();
  int transVxsiPath2RegistryPath(const char* profilePath, char* output, int size);
  int checkBrokerInParmData();

  // Administration commands.
  int VXSICommand(_RequestType request, int componentType, char* componentName, int stopQueueManager,
                  char* options);
  int spawnUtil(const char* commandName, char* argumentString, int versionLevel, char* componentName);

  void dumpObject();
  void getDataLock() { dataLock_.get(); }
  void releaseDataLock() { dataLock_.release(); }

  const char* getSystemName() const { return systemName_; }
  const char* getPlatform() const { return platform_; }
  const char* getPlatformVersion() const { return platformVersion_; }
  const char* getUserId() const { return userId_; }
  const char* getVXSIVersion() const { return productVersion_; }
  const char* getRK6Version() const { return version6Level_; }
  const char* getRKToolkitVersion() const { return toolkitVersion_; }
  int isProductInstalled() const { return productInstalled_; }
  int isBrokerInstalled() const { return brokerInstalled_; }
  int isConfigMgrInstalled() const { return configMgrInstalled_; }
  int isCtrlCenterInstalled() const { return ctrlCenterInstalled_; }
  int isUserNameSvrInstalled() const { return userNameSvrInstalled_; }
  int isIntegrationServices() const { return integrationServices_; }
  int isRKv6CtrlCenterInstalled() const { return v6ToolkitInstalled_; }
  int isRKv61CtrlCenterInstalled() const { return v61ToolkitInstalled_; }

 private:
  void detectProductVersions();
  void olderLayoutPass(int pass, const char* registry);
  void version6Pass(int* result);
  void addOlderLayoutComponent(const char* name, _RegistryType type, int* result);
  void addVersion6Component(const char* name, const char* componentType, const char* registry,
                            const char* profile, int* result);
  // Reads value into a text field (and its UTF-8 twin); 0 when the file is missing.
  int readText(const char* directory, const char* value, char* field, int width, char* utf8Field, int utf8Width,
               int logFailure);
  int readNumber(const char* directory, const char* value, int32_t* field, int logFailure);
  int refreshOtherComponent(OtherComponentDiscoveredData* component, const char* directory, int configMgr);
  // Runs a command for a component; words are its arguments after the command.
  int runAdministrationCommand(const char* commandName, const std::string& arguments,
                               const std::vector<std::string>& words, int versionLevel,
                               const std::string& componentName);

  BrokerDiscoveredData* brokers_ = nullptr;
  OtherComponentDiscoveredData* components_ = nullptr;
  char systemName_[37] = {};
  char platform_[13] = {};
  char platformVersion_[9] = {};
  char userId_[37] = {};
  int32_t productInstalled_ = 0;
  int32_t brokerInstalled_ = 0;
  int32_t configMgrInstalled_ = 0;
  int32_t ctrlCenterInstalled_ = 0;
  int32_t userNameSvrInstalled_ = 0;
  int32_t integrationServices_ = 0;
  int32_t v6ToolkitInstalled_ = 0;
  int32_t v61ToolkitInstalled_ = 0;
  char productVersion_[21] = {};
  char version6Level_[21] = {};
  char toolkitVersion_[22] = {};
  ZBN_Mutex dataLock_;
  int32_t secondsSinceDump_ = 86400;
};

}  // namespace zbn
