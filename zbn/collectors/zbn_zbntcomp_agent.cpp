/*
 * Reports the components that self-discovery knows on this host. TakeSample fills the host columns
 * of one row buffer once, then rewrites the component columns before each AddData. Created entries
 * of the other-components list come first, then rows for products that are installed without a
 * created instance, then toolkits, and created brokers last. The discovery data lock is held from
 * before the first list is read until the last row has been added.
 */
#include "zbn_zbntcomp_agent.h"

#include <cstring>

#include "agf/ras1.h"
#include "zbn/core/agent.h"
#include "zbn/discovery/self_discovery.h"
#include "zbn/runtime/column_utilities.h"

namespace {

RAS1_EPB kTrace = RAS1_POINT("zbn15agt", "zbn_zbntcomp_agent");

constexpr int kRunning = 1;
constexpr int kNotRunning = 2;
// The value 3 occurs twice on purpose: kInstalledOnly goes to comp_stat and kConfigMgr to
// comp_type, so an installed-only ConfigMgr row carries 3 in both columns.
constexpr int kInstalledOnly = 3;
constexpr int kConfigMgr = 3;
constexpr int kUserNameServer = 4;
constexpr int kToolkit = 5;

#define SET_TEXT(row, column, text) zbn::ZBN_SetCharColumn((row).column, (text), sizeof((row).column))

// Fills both name columns. Components from the other list have a single name and pass it twice;
// brokers pass separate native and UTF-8 forms.
void setName(zbn_zbntcomp_data_t& row, const char* native, const char* utf8) {
  SET_TEXT(row, component, native);
  zbn::ZBN_SetUTF8CharColumn(row.ucomponent, utf8, sizeof row.ucomponent);
}

// A row without process: installed only, or a toolkit (whose version is set before).
void setWithoutProcess(zbn_zbntcomp_data_t& row, const char* name, int status, int type) {
  // comp_ver is left alone here, so the caller must set it first or the row keeps the version of
  // the row before it.
  setName(row, name, name);
  SET_TEXT(row, comp_qmgr, "");
  SET_TEXT(row, comp_unsqm, "");
  SET_TEXT(row, comp_jobn, "");
  SET_TEXT(row, comp_asid, "");
  row.comp_pid = 0;
  row.comp_stat = status;
  // Fills with the character '0', not with zero bytes, so a missing start time reads as a string
  // of zeros.
  std::memset(row.comp_jbsdt, '0', sizeof row.comp_jbsdt);
  row.comp_type = type;
}

// Lays the text over a field of '0' characters, so a short start time is padded on the right with
// zeros and an empty one leaves only zeros. strnlen caps the copy at the column width; a text that
// fills the column leaves no terminator in it.
void setStartTime(zbn_zbntcomp_data_t& row, const char* startTime) {
  std::memset(row.comp_jbsdt, '0', sizeof row.comp_jbsdt);
  const size_t length = strnlen(startTime, sizeof row.comp_jbsdt);
  std::memcpy(row.comp_jbsdt, startTime, length);
}

}  // namespace

zbn_zbntcomp_agent::zbn_zbntcomp_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zbn_zbntcomp_base(detail, context, manager) {
  TakeSampleConstructor();
}

zbn_zbntcomp_agent::~zbn_zbntcomp_agent() { TakeSampleDestructor(); }

void zbn_zbntcomp_agent::TakeSampleConstructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

void zbn_zbntcomp_agent::TakeSampleDestructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

void zbn_zbntcomp_agent::TakeSample() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  zbn::ZBNAgent* agent = zbn::ZBNAgent::get();
  zbn::ZBN_SelfDiscovery* discovery = agent != nullptr ? agent->getSelfDiscovery() : nullptr;
  // Without an agent or its self-discovery the sample adds no rows.
  if (discovery == nullptr) return;
  zbn_zbntcomp_data_t row;
  std::memset(&row, ' ', sizeof row);
  // The blank fill above suits text columns but would leave the integers holding space bytes, so
  // they are zeroed separately.
  row.comp_stat = row.comp_pid = row.comp_type = 0;
  std::memcpy(row.originnode, agent->getAgentOriginnode(), sizeof row.originnode);
  SET_TEXT(row, comp_host, discovery->getSystemName());
  SET_TEXT(row, comp_plat, discovery->getPlatform());
  SET_TEXT(row, comp_pver, discovery->getPlatformVersion());

  // The lists are walked through raw next pointers, so the lock has to cover both loops and the
  // checks between them.
  discovery->getDataLock();
  SET_TEXT(row, comp_ver, "");
  bool configMgrSeen = false;
  bool userNameServerSeen = false;
  for (zbn::OtherComponentDiscoveredData* component = discovery->getUpdatedDiscoveredComponents();
       component != nullptr; component = component->next) {
    // Skipping before the flags are set matters: a ConfigMgr entry that is not created does not
    // count as seen, so the installed-only row below can still be added.
    if (component->isCreated == 0) continue;
    if (component->componentType == kConfigMgr) configMgrSeen = true;
    if (component->componentType == kUserNameServer) userNameServerSeen = true;
    setName(row, component->name, component->name);
    SET_TEXT(row, comp_qmgr, component->qmgrName);
    SET_TEXT(row, comp_unsqm, component->userNameServerQmgr);
    row.comp_pid = component->adminAgentPID;
    row.comp_stat = component->running != 0 ? kRunning : kNotRunning;
    SET_TEXT(row, comp_jobn, component->jobName);
    setStartTime(row, component->startTime);
    SET_TEXT(row, comp_asid, component->asid);
    SET_TEXT(row, comp_ver, component->release);
    row.comp_type = component->componentType;
    AddData(&row, 1);
  }
  // Added only when the loop reported no created ConfigMgr, which keeps a created one from also
  // appearing as installed only.
  if (!configMgrSeen && discovery->isConfigMgrInstalled()) {
    SET_TEXT(row, comp_ver, "");
    setWithoutProcess(row, "ConfigMgr", kInstalledOnly, kConfigMgr);
    AddData(&row, 1);
  }
  if (!userNameServerSeen && discovery->isUserNameSvrInstalled()) {
    SET_TEXT(row, comp_ver, "");
    setWithoutProcess(row, "UserNameServer", kInstalledOnly, kUserNameServer);
    AddData(&row, 1);
  }
  if (discovery->isRKv6CtrlCenterInstalled()) {
    // The version is fixed for this toolkit, while the next one asks discovery for it. Both checks
    // are independent, so a host with both installed gets two rows.
    SET_TEXT(row, comp_ver, "6.0");
    setWithoutProcess(row, "Quelbrook", kInstalledOnly, kToolkit);
    AddData(&row, 1);
  }
  if (discovery->isRKv61CtrlCenterInstalled()) {
    SET_TEXT(row, comp_ver, discovery->getRKToolkitVersion());
    setWithoutProcess(row, "Quelbrook", kInstalledOnly, kToolkit);
    AddData(&row, 1);
  }
  // The buffer still holds the previous component, so each column that varies between components
  // is written again for every broker.
  for (zbn::BrokerDiscoveredData* broker = discovery->getDiscoveredBrokers(); broker != nullptr;
       broker = broker->next) {
    if (broker->isCreated == 0) continue;
    setName(row, broker->brokerNameNative, broker->brokerNameUTF8);
    SET_TEXT(row, comp_qmgr, broker->qmgrName);
    SET_TEXT(row, comp_unsqm, broker->userNameServerQmgr);
    SET_TEXT(row, comp_ver, broker->release);
    row.comp_pid = broker->adminAgentPID;
    row.comp_stat = broker->running != 0 ? kRunning : kNotRunning;
    SET_TEXT(row, comp_jobn, broker->jobName);
    setStartTime(row, broker->startTime);
    SET_TEXT(row, comp_asid, broker->asid);
    row.comp_type = broker->componentType;
    AddData(&row, 1);
  }
  discovery->releaseDataLock();
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}
