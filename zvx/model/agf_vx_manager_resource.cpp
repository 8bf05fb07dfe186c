/*
 * Builds the root of the monitored queue manager's model and fills it from the parsed
 * configuration. The constructor starts with masks that match everything; populate_AGFVXMgrRes
 * then overwrites the settings and replaces those masks where the configuration has entries of its
 * own. It reads the global container, so the command file must have been parsed first. The two
 * servers are held in atomics because other threads may fetch them, and are deleted with the
 * object.
 */
#include "zvx/model/agf_vx_manager_resource.h"

#include "zvx/model/request_server.h"
#include "zvx/model/resource_mask.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/string_helpers.h"

namespace zvx {

AGFVXManagerResource* pAGFVXManagerResource = nullptr;

AGFVXManagerResource::AGFVXManagerResource(const char* managerName, const char* replyQueueName)
    : VXManagerResource(managerName, replyQueueName) {
  // Without configuration every queue and every channel is monitored.
  QueueMasks.insert(new QueueMask("*", 1, 1, 1, 0));
  ChannelMasks.insert(new ChannelMask("*"));
}

AGFVXManagerResource::~AGFVXManagerResource() {
  // Emptied before the deletion, so that a later GetRequestServer gives null instead of a pointer
  // to a deleted object.
  RequestServer* server = requestServer_.exchange(nullptr);
  delete server;
  MessageManServer* messages = messageManServer_.exchange(nullptr);
  if (messages != nullptr && messageManServerDeleter_ != nullptr) messageManServerDeleter_(messages);
}

void AGFVXManagerResource::SetMessageManServer(MessageManServer* server, MessageManServerDeleter deleter) {
  // The deleter is stored before the pointer is published: whoever sees the server also finds the
  // deleter that belongs to it.
  messageManServerDeleter_ = deleter;
  messageManServer_.store(server);
}


// The 49 in these setters is the full size of each name array.
void AGFVXManagerResource::SetInQMgrEventQueue(const char* name) { ZVXSafeStrCpy(inQMgrEventQueue_, name, 49); }
void AGFVXManagerResource::SetInChannelEventQueue(const char* name) { ZVXSafeStrCpy(inChannelEventQueue_, name, 49); }
void AGFVXManagerResource::SetInPerfEventQueue(const char* name) { ZVXSafeStrCpy(inPerfEventQueue_, name, 49); }
void AGFVXManagerResource::SetInLoggerEventQueue(const char* name) { ZVXSafeStrCpy(inLoggerEventQueue_, name, 49); }
void AGFVXManagerResource::SetOutQMgrEventQueue(const char* name) { ZVXSafeStrCpy(outQMgrEventQueue_, name, 49); }
void AGFVXManagerResource::SetOutChannelEventQueue(const char* name) {
  ZVXSafeStrCpy(outChannelEventQueue_, name, 49);
}
void AGFVXManagerResource::SetOutPerfEventQueue(const char* name) { ZVXSafeStrCpy(outPerfEventQueue_, name, 49); }
void AGFVXManagerResource::SetOutLoggerEventQueue(const char* name) {
  ZVXSafeStrCpy(outLoggerEventQueue_, name, 49);
}

void AGFVXManagerResource::populate_AGFVXMgrRes(int index) {
  AGFBaseContainer* config = pAGFBaseContainer;
  // A missing container or an index out of range leaves the constructor's defaults and the \"*\"
  // masks in place. The negative test comes before the comparison with the list's size.
  if (config == nullptr || index < 0 || index >= config->SetManagers.size()) return;
  const AGFCISetManager& manager = *config->SetManagers[index];
  // Groups are matched to managers by position; an index past the last group falls back to the
  // default group.
  const AGFCISetGroup& group =
      index < config->SetGroups.size() ? *config->SetGroups[index] : config->defaultGroup();

  AGGRHIST = manager.Settings.AggrHist;
  EVENTS = manager.Settings.Events;
  MSGACCESS = manager.Settings.MsgAccess;
  RETAINHIST = manager.Settings.RetainHist;
  COMMAND = manager.Command;
  ZVXSafeStrCpy(ACTIONACCOUNT, manager.Settings.ActionAccount, sizeof ACTIONACCOUNT);
  ZVXSafeStrCpy(ACTIONAUTHUSERS, manager.Settings.ActionAuthUsers, sizeof ACTIONAUTHUSERS);

  SetInQMgrEventQueue(manager.EventQIn[kQMgrEventQ]);
  SetInChannelEventQueue(manager.EventQIn[kChannelEventQ]);
  SetInPerfEventQueue(manager.EventQIn[kPerfEventQ]);
  SetInLoggerEventQueue(manager.EventQIn[kLoggerEventQ]);
  SetOutQMgrEventQueue(manager.EventQOut[kQMgrEventQ]);
  SetOutChannelEventQueue(manager.EventQOut[kChannelEventQ]);
  SetOutPerfEventQueue(manager.EventQOut[kPerfEventQ]);
  SetOutLoggerEventQueue(manager.EventQOut[kLoggerEventQ]);

  ManagerAccessList = manager.QAccessList;
  GroupAccessList = config->defaultGroup().QAccessList;

  // Zero or less means no interval was given, and both fields keep their values. SAMPINT(90) sets
  // both to 90.
  if (config->SampInt > 0) {
    SampleInterval = config->SampInt;
    SamplingInterval = config->SampInt;
  }

  // Local lists, because the manager and group are const here and the copy methods take non-const
  // pointers.
  AGFCIQueueQueue managerQueues = manager.QueueList;
  AGFCIQueueQueue groupQueues = group.QueueList;
  // One entry in either list is enough to drop the \"*\" mask, which would otherwise go on
  // matching every queue. With no manager entries and APP.* in the group, APP.* alone remains;
  // with both lists empty, \"*\" stays.
  if (managerQueues.entries() > 0 || groupQueues.entries() > 0) {
    QueueMasks.clearAndDestroy();
    populate_CopyQueueMaskList(&managerQueues);
    populate_CopyQueueMaskList(&groupQueues);
  }
  AGFCIChannelQueue managerChannels = manager.ChannelList;
  AGFCIChannelQueue groupChannels = group.ChannelList;
  if (managerChannels.entries() > 0 || groupChannels.entries() > 0) {
    ChannelMasks.clearAndDestroy();
    populate_CopyChannelMaskList(&managerChannels);
    populate_CopyChannelMaskList(&groupChannels);
  }

  ACCOUNTINGINFO = manager.Settings.AccountingInfo;
  STATISTICSINFO = manager.Settings.StatisticsInfo;
  RECENTACCOUNTINGSAMPLES = manager.Settings.RecentAccountingSamples;
  RECENTSTATISTICSSAMPLES = manager.Settings.RecentStatisticsSamples;
}

void AGFVXManagerResource::populate_CopyQueueMaskList(AGFCIQueueQueue* list) {
  if (list == nullptr) return;
  for (int i = 0; i < list->entries(); ++i) {
    const AGFCISetQueue& entry = *list->at(i);
    // The three low bits of QDefType become separate flags, bit 4 first. A value of 5 gives 1, 0,
    // 1; 7 sets all three, as the default \"*\" mask does.
    auto* mask = new QueueMask(entry.Name, (entry.QDefType & 4) != 0, (entry.QDefType & 2) != 0,
                               (entry.QDefType & 1) != 0, entry.Statistics);
    if (mask != nullptr) QueueMasks.insert(mask);
  }
}

void AGFVXManagerResource::populate_CopyChannelMaskList(AGFCIChannelQueue* list) {
  if (list == nullptr) return;
  for (int i = 0; i < list->entries(); ++i) {
    auto* mask = new ChannelMask(list->at(i)->Name);
    if (mask != nullptr) ChannelMasks.insert(mask);
  }
}

}  // namespace zvx
