// The arithmetic of the statistics rows: message and byte rates in
// hundredths per second rounded half up, truncated averages, and the overall
// and interval figures of an object from its current and previous input and
// output records. Everything is computed in 64 bits before a column's rule
// (low 32 bits, saturation) is applied.
#pragma once

#include <cstdint>

#include "zbn/model/zbncstir.h"

namespace zbn {

// Hundredths of a message per second of n messages over t seconds; 0 when
// n <= 0 or t = 0. The column keeps the low 32 bits.
int32_t ZBN_MessageRate(int64_t n, uint32_t t);
// Hundredths of a byte per second of s bytes over t seconds; 0 when s = 0 or
// t = 0; 0xFFFFFFFF when the rate does not fit in 32 bits.
uint32_t ZBN_ByteRate(uint64_t s, uint32_t t);
// sum / count truncated toward zero, low 32 bits; 0 when count is 0.
int32_t ZBN_Average(int64_t sum, int32_t count);

// The statistics columns shared by the broker, group, flow and sub-flow rows.
struct ZBN_FlowFigures {
  int32_t omsgi = 0, omsgo = 0, oirat = 0, oorat = 0, oasec = 0, oasiz = 0, oaque = 0, oatot = 0;
  int32_t omque = 0, oxque = 0, omsec = 0, oxsec = 0, omsiz = 0, oxsiz = 0;
  uint32_t first = 0, last = 0;
  uint32_t o_binrate = 0, o_boutrate = 0;
  int32_t cmsgi = 0, cmsgo = 0, cirat = 0, corat = 0, casec = 0, casiz = 0, caque = 0, catot = 0;
  uint32_t c_binrate = 0, c_boutrate = 0;
};

// previousInput and previousOutput null: the object has no earlier sample.
// A count lower than in the earlier sample (a record replaced without a new
// reset time) is treated the same way, so no interval figure is negative.
ZBN_FlowFigures ZBN_ComputeFlowFigures(const ZBN_STIR& input, const ZBN_STIR& output, const ZBN_STIR* previousInput,
                                       const ZBN_STIR* previousOutput, uint32_t interval);

// The same for a sub-flow, whose elapsed-time columns give the time spent
// inside it: the input side minus the output side, the extremes clamped
// around the net average (the smallest never below 0).
ZBN_FlowFigures ZBN_ComputeSubFlowFigures(const ZBN_STIR& input, const ZBN_STIR& output, const ZBN_STIR* previousInput,
                                          const ZBN_STIR* previousOutput, uint32_t interval);

// The statistics columns of a node row, from its one record R (and R').
struct ZBN_NodeFigures {
  int32_t omsg = 0, orat = 0, oasec = 0, oasiz = 0, oaque = 0, oatot = 0;
  int32_t omque = 0, oxque = 0, omsec = 0, oxsec = 0, omsiz = 0, oxsiz = 0;
  uint32_t first = 0, last = 0;
  uint32_t o_brate = 0;
  int32_t cmsg = 0, crat = 0, casec = 0, casiz = 0, caque = 0, catot = 0;
  uint32_t c_brate = 0;
};

// record null: a node type that selects no record (all zero). queued: the
// queued-time columns count (input nodes only).
ZBN_NodeFigures ZBN_ComputeNodeFigures(const ZBN_STIR* record, const ZBN_STIR* previous, bool queued,
                                       uint32_t interval);

}  // namespace zbn
