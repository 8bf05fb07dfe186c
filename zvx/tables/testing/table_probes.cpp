// The probes of the 43 queue-manager agent tables.
#include "table_probes.h"

#include <cstring>

#include "zvx_qmanager.h"
#include "zvx_qmeventc.h"
#include "zvx_qmeventh.h"
#include "zvx_qmev_det.h"
#include "zvx_qmqueue.h"
#include "zvx_qmq_def.h"
#include "zvx_qmq_sh.h"
#include "zvx_qmq_lh.h"
#include "zvx_qmchannel.h"
#include "zvx_qmchans.h"
#include "zvx_qmch_sh.h"
#include "zvx_qmch_lh.h"
#include "zvx_qmch_def.h"
#include "zvx_qman_def.h"
#include "zvx_qmqueues.h"
#include "zvx_qmmsg_sum.h"
#include "zvx_qmmsg_det.h"
#include "zvx_qmmsg_data.h"
#include "zvx_qmmsg_del.h"
#include "zvx_qmmsg_ret.h"
#include "zvx_qmeventp.h"
#include "zvx_qmcommand.h"
#include "zvx_qmnamels.h"
#include "zvx_qmerrlog.h"
#include "zvx_qmmsg_stat.h"
#include "zvx_qmq_hdl_st.h"
#include "zvx_qmq_qu_st.h"
#include "zvx_rnodests.h"
#include "zvx_qmchan_st.h"
#include "zvx_qmconnapp.h"
#include "zvx_qmconnobj.h"
#include "zvx_qmcurstat.h"
#include "zvx_qmlsstatus.h"
#include "zvx_qmvxistat.h"
#include "zvx_qmvxiacct.h"
#include "zvx_qmq_acct.h"
#include "zvx_qmq_stat.h"
#include "zvx_qmch_stat.h"
#include "zvx_qmvximdet.h"
#include "zvx_qmvxicdet.h"
#include "zvx_qmactlog.h"
#include "zvx_qmq_data.h"
#include "zvx_qmch_data.h"

namespace {

// Pastes _base onto the binding name: zvx_qmanager gives TableProbe<zvx_qmanager_base>. The lambda
// captures nothing and creates the probe only when called, so the list itself holds no requests,
// and each call gives a new object that the caller owns.
#define PROBE(table, binding) \
  TableProbeMaker { table, [] { return std::unique_ptr<qnagf>(new TableProbe<binding##_base>); } }

// The order must be that of kExpectedTables, because the binding test compares the two lists index
// by index. An entry in the wrong place fails there even though its name and binding are right.
const TableProbeMaker kProbes[] = {
    PROBE("QMANAGER", zvx_qmanager),
    PROBE("QMEVENTC", zvx_qmeventc),
    PROBE("QMEVENTH", zvx_qmeventh),
    PROBE("QMEV_DET", zvx_qmev_det),
    PROBE("QMQUEUE", zvx_qmqueue),
    PROBE("QMQ_DEF", zvx_qmq_def),
    PROBE("QMQ_SH", zvx_qmq_sh),
    PROBE("QMQ_LH", zvx_qmq_lh),
    PROBE("QMCHANNEL", zvx_qmchannel),
    PROBE("QMCHANS", zvx_qmchans),
    PROBE("QMCH_SH", zvx_qmch_sh),
    PROBE("QMCH_LH", zvx_qmch_lh),
    PROBE("QMCH_DEF", zvx_qmch_def),
    PROBE("QMAN_DEF", zvx_qman_def),
    PROBE("QMQUEUES", zvx_qmqueues),
    PROBE("QMMSG_SUM", zvx_qmmsg_sum),
    PROBE("QMMSG_DET", zvx_qmmsg_det),
    PROBE("QMMSG_DATA", zvx_qmmsg_data),
    PROBE("QMMSG_DEL", zvx_qmmsg_del),
    PROBE("QMMSG_RET", zvx_qmmsg_ret),
    PROBE("QMEVENTP", zvx_qmeventp),
    PROBE("QMCOMMAND", zvx_qmcommand),
    PROBE("QMNAMELS", zvx_qmnamels),
    PROBE("QMERRLOG", zvx_qmerrlog),
    PROBE("QMMSG_STAT", zvx_qmmsg_stat),
    PROBE("QMQ_HDL_ST", zvx_qmq_hdl_st),
    PROBE("QMQ_QU_ST", zvx_qmq_qu_st),
    PROBE("RNODESTS", zvx_rnodests),
    PROBE("QMCHAN_ST", zvx_qmchan_st),
    PROBE("QMCONNAPP", zvx_qmconnapp),
    PROBE("QMCONNOBJ", zvx_qmconnobj),
    PROBE("QMCURSTAT", zvx_qmcurstat),
    PROBE("QMLSSTATUS", zvx_qmlsstatus),
    PROBE("QMVXISTAT", zvx_qmvxistat),
    PROBE("QMVXIACCT", zvx_qmvxiacct),
    PROBE("QMQ_ACCT", zvx_qmq_acct),
    PROBE("QMQ_STAT", zvx_qmq_stat),
    PROBE("QMCH_STAT", zvx_qmch_stat),
    PROBE("QMVXIMDET", zvx_qmvximdet),
    PROBE("QMVXICDET", zvx_qmvxicdet),
    PROBE("QMACTLOG", zvx_qmactlog),
    PROBE("QMQ_DATA", zvx_qmq_data),
    PROBE("QMCH_DATA", zvx_qmch_data),
};

}  // namespace

// The span refers to the constant array without copying it, and the array lives as long as the
// program, so callers may keep the span.
std::span<const TableProbeMaker> zvxTableProbes() { return kProbes; }

// Finds a probe by name, independent of the list order. The match is exact, so "QMQUEUE" gives a
// probe and "qmqueue" does not.
std::unique_ptr<qnagf> makeZvxTableProbe(const char* table) {
  for (const TableProbeMaker& probe : kProbes) {
    if (std::strcmp(probe.table, table) == 0) return probe.make();
  }
  // An unknown name gives an empty pointer, which the caller has to check before use.
  return nullptr;
}
