/*
 * Turns one queue-manager summary into one QMANAGER row per sample. The constructor looks up the
 * origin node once, and TakeSample then fetches a summary by that node's qmname, has
 * FillManagerRow build the row on the stack, hands it to AddData and releases the summary. A
 * missing node or a missing summary gives no row for that sample. FillManagerRow works in layers:
 * it clears the whole row, sets defaults for text columns, then copies values over them, so a
 * default must stay ahead of the copy that may leave it standing.
 */
#include "zvx_qmanager_agent.h"

#include <cstring>

#include "zvx/access/field_format.h"
#include "zvx/access/free_data.h"
#include "zvx/access/get_manager.h"
#include "zvx/access/origin_node.h"
#include "zvx/collectors/collector_trace.h"

namespace zvx {

namespace {

constexpr int32_t kMainframePlatform = 1;
// Message-access levels up to this one ("NONE") mean messages are secure.
constexpr unsigned char kHighestSecureAccess = 2;

// A column of four whose first character says it all.
void FillFlag(char* column, char flag) {
  // Writes exactly four bytes, so the column passed in must have at least that many; 'Y' becomes
  // "Y" and three blanks.
  std::memset(column, ' ', 4);
  column[0] = flag;
}

// A fixed-width field when it holds anything; the blanks stay otherwise.
template <size_t N, size_t M>
void CopyWhenSet(char (&column)[N], const char (&field)[M]) {
  // Equal sizes are required because memcpy takes N bytes from the field: a shorter field would be
  // read past its end. Only the first byte decides whether the field counts as set, and the caller
  // must have blanked the column beforehand.
  static_assert(N == M);
  if (field[0] != '\0') std::memcpy(column, field, N);
}

}  // namespace

void FillManagerRow(zvx_qmanager_data_t& row, const ZVX_GetManager_Data& s, const ZVX_Originnode_Data& origin) {
  // Every column not assigned further down relies on this zero, among them the mainframe-only
  // counters on other platforms.
  std::memset(&row, 0, sizeof row);
  std::memset(row.originnode, ' ', sizeof row.originnode);
  std::memset(row.qmname, ' ', sizeof row.qmname);
  std::memset(row.host_name, ' ', sizeof row.host_name);
  std::memset(row.dlq_name, ' ', sizeof row.dlq_name);
  std::memset(row.vx_version, ' ', sizeof row.vx_version);
  std::memset(row.altdat_tim, ' ', sizeof row.altdat_tim);
  // The start time defaults to the digit '0', not to a blank or a zero byte like its neighbours.
  std::memset(row.stdat_tim, '0', sizeof row.stdat_tim);

  FillString(row.originnode, origin.originnode, sizeof row.originnode, sizeof origin.originnode);
  FillString(row.qmname, s.qmname, sizeof row.qmname, sizeof s.qmname);
  FillString(row.host_name, s.host_name, sizeof row.host_name, sizeof s.host_name);
  FillString(row.stdat_tim, s.stdat_tim, sizeof row.stdat_tim, sizeof s.stdat_tim);
  row.status = s.status;
  FillFlag(row.type, s.type);

  // The counts are copied as they stand; only the high-depth share at the end is computed. With 3
  // of 40 queues at high depth it is 3 * 1000 / 40 = 75, meaning 7.5 percent. The product is taken
  // in 64 bits so that a large count cannot overflow, and zero queues give 0 instead of a division
  // by zero.
  row.dlq_depth = s.dlq_depth;
  row.dlq_maxdp = s.dlq_maxdp;
  row.q_total = s.q_total;
  row.q_local = s.q_local;
  row.q_remote = s.q_remote;
  row.q_alias = s.q_alias;
  row.q_xmit = s.q_xmit;
  row.q_cluster = s.q_cluster;
  row.q_predef = s.q_predef;
  row.q_perm_dyn = s.q_perm_dyn;
  row.q_temp_dyn = s.q_temp_dyn;
  row.q_open = s.q_open;
  row.q_hidep_c = s.q_hidep_c;
  row.q_put_inh = s.q_put_inh;
  row.q_get_inh = s.q_get_inh;
  row.q_msgs = s.q_msgs;
  // Tenths of a percent of the queues at high depth.
  row.q_hidep_p = s.q_total != 0 ? static_cast<int32_t>(int64_t{s.q_hidep_c} * 1000 / s.q_total) : 0;

  row.ch_tact = s.ch_tact;
  row.ch_tinact = s.ch_tinact;
  row.ch_tdoubt = s.ch_tdoubt;
  row.ch_sendact = s.ch_sendact;
  row.ch_sendina = s.ch_sendina;
  row.ch_servact = s.ch_servact;
  row.ch_servina = s.ch_servina;
  row.ch_recvact = s.ch_recvact;
  row.ch_recvina = s.ch_recvina;
  row.ch_reqact = s.ch_reqact;
  row.ch_reqina = s.ch_reqina;
  row.ch_autocl = s.ch_autocl;
  row.ch_svrconn = s.ch_svrconn;
  row.ch_clusesn = s.ch_clusesn;
  row.ch_clusasn = s.ch_clusasn;
  row.ch_clusrcv = s.ch_clusrcv;
  // The total is active plus inactive; ch_tdoubt is not added in.
  row.ch_total = s.ch_tact + s.ch_tinact;

  std::memset(row.commandq, ' ', sizeof row.commandq);
  CopyWhenSet(row.commandq, s.commandq);
  CopyWhenSet(row.dlq_name, s.dlq_name);
  CopyWhenSet(row.vx_version, s.version);
  // The cast matters where char is signed: a level byte of 0xFF would compare as -1 and yield 'Y',
  // while as 255 it yields 'N'.
  FillFlag(row.msgsecure, static_cast<unsigned char>(s.msgaccess) <= kHighestSecureAccess ? 'Y' : 'N');
  ZVX_FormatDateTime(row.altdat_tim, 0, s.altdate, s.alttime, nullptr);

  if (origin.platform == kMainframePlatform) {
    std::memcpy(row.sys_name, s.sys_name, sizeof row.sys_name);
    std::memcpy(row.host_jobn, s.host_jobn, sizeof row.host_jobn);
    std::memcpy(row.qsgname, s.qsgname, sizeof row.qsgname);
    std::memcpy(row.lm_dsname, s.lm_dsname, sizeof row.lm_dsname);
    row.hevent_cnt = s.hevent_cnt;
    row.timeout_ct = s.timeout_ct;
    row.lm_quiesce = s.lm_quiesce;
    row.lm_suspend = s.lm_suspend;
    row.lm_pctfull = s.lm_pctfull;
    row.lm_offstat = s.lm_offstat;
    row.lm_fulloff = s.lm_fulloff;
    row.lm_logaval = s.lm_logaval;
    row.lm_btape = s.lm_btape;
    row.lm_mtapep = s.lm_mtapep;
    row.ps_num_pse = s.ps_num_pse;
    row.ps_na_pset = s.ps_na_pset;
    row.ps_full_ps = s.ps_full_ps;
    row.ps_avgusep = s.ps_avgusep;
    row.ps_hiuse_p = s.ps_hiuse_p;
    row.ps_avg_ext = s.ps_avg_ext;
    row.ps_hi_ext = s.ps_hi_ext;
    row.ps_avg_pg = s.ps_avg_pg;
  } else {
    // These text columns still hold zero bytes from the first memset, so they are blanked here,
    // while the numeric ones keep their zero.
    std::memset(row.sys_name, ' ', sizeof row.sys_name);
    std::memset(row.host_jobn, ' ', sizeof row.host_jobn);
    std::memset(row.qsgname, ' ', sizeof row.qsgname);
    std::memset(row.lm_dsname, ' ', sizeof row.lm_dsname);
  }
}

}  // namespace zvx

zvx_qmanager_agent::zvx_qmanager_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmanager_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmanager_agent::~zvx_qmanager_agent() { TakeSampleDestructor(); }

void zvx_qmanager_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmanager_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  // May be null; TakeSample tests for that before using the node.
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
}

void zvx_qmanager_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmanager_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  zvx::ZVX_GetManager_Data* summary = nullptr;
  zvx::ZVX_GetManager(originNode->qmname, &summary, 0);
  if (summary != nullptr) {
    zvx_qmanager_data_t row;
    zvx::FillManagerRow(row, *summary, *originNode);
    AddData(&row, 1);
  }
  // Reached with a null summary too. The release comes last because the row is filled from the
  // summary's fields.
  zvx::ZVX_FreeData(summary);
}

void zvx_qmanager_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmanager_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}
