// The queue-manager summary: identity and state of the monitored queue
// manager, the attributes of its last inquire-queue-manager reply and the
// counts of its queues and channels in the latest sample cycle.
#pragma once

#include <cstdint>

#include "zvx/runtime/memory_manager.h"

namespace zvx {

class PCFMessage;
class MonitoredResource;
class MonitoredResourceQueue;
class ChannelResource;

class ZVX_GetManager_Data : public CMMemoryManager {
 public:
  // The initial values: status 3, blank version, marker values for the
  // attributes a reply may not carry.
  ZVX_GetManager_Data();
  ZVX_GetManager_Data(const ZVX_GetManager_Data& other) = default;
  ZVX_GetManager_Data& operator=(const ZVX_GetManager_Data& other) = default;

  // The attributes of an inquire-queue-manager reply; a parameter the reply
  // does not carry leaves its field.
  void Parse_Mgr_Data(PCFMessage* reply);
  // Command level (parameter 31) into cmdlevel16 and version ("6.0.0"); the
  // version also into the model's version text (modelVersionSize bytes,
  // terminated) when given. No change without the parameter.
  void setVXVersion(PCFMessage* reply, char* modelVersion = nullptr, int modelVersionSize = 0);
  // Start-up state after connecting: start time stamp from the queue
  // manager's start date (YYYYMMDD) and time (HHMMSS), status 1, the
  // dead-letter queue name (48 characters), mainframe fields cleared.
  void Init(const char* startDate, const char* startTime, const char* dlqName);
  // Identity: system name, queue-manager name, this build's platform and
  // letter, the configured message-access level.
  void InitNames(const char* systemName, const char* managerName, int messageAccess);
  // Clears the counts.
  void Reset();
  // Adds one queue (its last sample) to the counts. The queue named dlqName,
  // or the monitored base queue (in queues) it is an alias of, gives the
  // dead-letter depths.
  void PopulateQueueData(MonitoredResource* queue, const MonitoredResourceQueue& queues, const char* dlqName);
  // Adds one channel and its running instances to the counts.
  void PopulateChannelData(ChannelResource* channel);

  char* GetQMgrName() { return qmname; }
  char* GetHostName() { return host_name; }
  int GetPlatform() const { return platform; }
  void SetNum_queue(long count) { q_total = static_cast<int32_t>(count); }
  void setDozManagerData_dlq_name(const char* name);

  ZVX_GetManager_Data* next;
  char host_name[48];
  char type;
  char msgaccess;
  int16_t hevent_cnt;
  char sys_name[4];
  char qmname[48];
  char host_jobn[8];
  int16_t cmdlevel16;
  char stdat_tim[16];
  int32_t status;
  char version[8];
  char commandq[48];
  char dlq_name[48];
  char qmdesc[64];
  int32_t ccsid, cmdlevel, maxhands, maxmsgl, maxprty, platform, syncpt, trigint, maxumsgs;
  int32_t authorev, inhibtev, localev, perfmev, remoteev, strstpev, timeout_ct;
  int32_t q_total, q_local, q_remote, q_alias, q_xmit, q_predef, q_perm_dyn, q_temp_dyn, q_open, q_hidep_c;
  int32_t q_get_inh, q_put_inh, q_cluster, q_msgs, dlq_depth, dlq_maxdp;
  int32_t ch_tact, ch_tinact, ch_sendact, ch_sendina, ch_servact, ch_servina, ch_tdoubt, ch_recvact, ch_recvina;
  int32_t ch_reqact, ch_reqina, ch_autocl, ch_clusesn, ch_clusasn, ch_clusrcv, ch_svrconn;
  int32_t chad, chadev;
  char chadexit[128];
  int32_t distl;
  char altdate[12];
  char alttime[8];
  char clwlexit[128];
  char clwldata[32];
  int32_t clwllen;
  char qmid[48];
  char repos[48];
  char reposnl[48];
  char sslcrlnl[48];
  char sslkeyr[256];
  char sslcryp[256];
  char qsgname[4];
  int32_t acctcono, acctint, acctvxi, acctq, activrec, chlev, clwlmruc, clwluseq, ipaddrv, loggerev;
  int32_t monacls, monchl, monq, routerec, schinit, scmdserv, sslev, sslfips, sslrkeyc, statacls, statchl;
  int32_t statint, statvxi, statq;
  int32_t lm_quiesce, lm_suspend, lm_pctfull;
  char lm_dsname[44];
  int32_t lm_offstat, lm_fulloff, lm_logaval, lm_btape, lm_mtapep;
  char defxmitq[48];
  int32_t ps_num_pse, ps_na_pset, ps_full_ps, ps_avgusep, ps_hiuse_p, ps_avg_ext, ps_hi_ext, ps_avg_pg;
  char mfname1[48];
  char mfname2[48];
};

}  // namespace zvx
