/*
 * Turns the counters of statistics records into the figures of a row: overall figures from the
 * current records alone, and interval figures from the change since an earlier sample. Small
 * helpers form the rates and averages and answer 0 where a divisor would be 0. The flow and node
 * functions fill the overall figures first, then either copy them into the interval figures or
 * compute differences. The sub-flow function runs the flow function and then replaces the
 * elapsed-time figures and the totals built on them. Nothing here keeps state or takes a lock.
 */
#include "zbn/broker/flow_statistics_figures.h"

namespace zbn {
namespace {

// The divisor must not be 0; both rate functions test it before calling. Comparing twice the
// remainder rounds without adding half the divisor to the numerator: 200 / 3 gives 66 with
// remainder 2, and 4 >= 3 makes it 67, while 100 / 3 leaves 1 and stays 33.
uint64_t roundedQuotient(uint64_t numerator, uint32_t divisor) {
  const uint64_t q = numerator / divisor;
  const uint64_t remainder = numerator - q * divisor;
  return 2 * remainder >= divisor ? q + 1 : q;
}

// The divisor of the overall rates. It is 0 when both collection times are equal, and the rate
// functions then answer 0.
uint32_t span(const ZBN_STIR& record) { return record.getlastCollection() - record.getfirstCollection(); }

// An earlier sample whose counts do not exceed the current ones.
bool comparable(const ZBN_STIR& input, const ZBN_STIR& output, const ZBN_STIR* previousInput,
                const ZBN_STIR* previousOutput) {
  // Both sides must pass, so one lower count moves the whole object to the overall figures instead
  // of mixing the two kinds. Equal counts pass, and an idle object then shows 0 new messages.
  return previousInput != nullptr && previousOutput != nullptr &&
         input.getMessageCount() >= previousInput->getMessageCount() &&
         output.getMessageCount() >= previousOutput->getMessageCount();
}

}  // namespace

int32_t ZBN_MessageRate(int64_t n, uint32_t t) {
  // The sign has to be tested before the conversion to unsigned, which would turn -5 into a huge
  // count.
  if (n <= 0 || t == 0) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(roundedQuotient(static_cast<uint64_t>(n) * 100u, t)));
}

uint32_t ZBN_ByteRate(uint64_t s, uint32_t t) {
  if (s == 0 || t == 0) return 0;
  const uint64_t q = roundedQuotient(s * 100u, t);
  // 42949673 bytes in one second give 4294967300, which is above the 32-bit limit and is clamped;
  // 42949672 bytes give 4294967200 and are kept.
  return q > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(q);
}

int32_t ZBN_Average(int64_t sum, int32_t count) {
  if (count == 0) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(sum / static_cast<int64_t>(count))));
}

ZBN_FlowFigures ZBN_ComputeFlowFigures(const ZBN_STIR& input, const ZBN_STIR& output, const ZBN_STIR* previousInput,
                                       const ZBN_STIR* previousOutput, uint32_t interval) {
  ZBN_FlowFigures f;
  f.omsgi = static_cast<int32_t>(input.getMessageCount());
  f.omsgo = static_cast<int32_t>(output.getMessageCount());
  f.oirat = ZBN_MessageRate(f.omsgi, span(input));
  f.oorat = ZBN_MessageRate(f.omsgo, span(output));
  f.oasec = ZBN_Average(input.getSumElapsedTime(), f.omsgi);
  f.oasiz = ZBN_Average(input.getSumSize(), f.omsgi);
  f.oaque = ZBN_Average(input.getSumQueuedTime(), f.omsgi);
  // The sum of two averages that were each truncated: elapsed and queued sums of 3 over 2 messages
  // give 1 + 1 = 2, not 6 / 2 = 3.
  f.oatot = f.oasec + f.oaque;
  f.omque = input.getMinQueuedTime();
  f.oxque = input.getMaxQueuedTime();
  f.omsec = input.getMinElapsedTime();
  f.oxsec = input.getMaxElapsedTime();
  f.omsiz = input.getMinSize();
  f.oxsiz = input.getMaxSize();
  f.first = input.getfirstCollection();
  f.last = input.getlastCollection();
  f.o_binrate = ZBN_ByteRate(static_cast<uint64_t>(input.getSumSize()), span(input));
  f.o_boutrate = ZBN_ByteRate(static_cast<uint64_t>(output.getSumSize()), span(output));
  // The copied rates stay relative to the record's own span; the interval is not used on this
  // path.
  if (!comparable(input, output, previousInput, previousOutput)) {
    f.cmsgi = f.omsgi;
    f.cmsgo = f.omsgo;
    f.cirat = f.oirat;
    f.corat = f.oorat;
    f.casec = f.oasec;
    f.casiz = f.oasiz;
    f.caque = f.oaque;
    f.catot = f.oatot;
    f.c_binrate = f.o_binrate;
    f.c_boutrate = f.o_boutrate;
    return f;
  }
  f.cmsgi = static_cast<int32_t>(static_cast<uint32_t>(input.getMessageCount() - previousInput->getMessageCount()));
  f.cmsgo = static_cast<int32_t>(static_cast<uint32_t>(output.getMessageCount() - previousOutput->getMessageCount()));
  f.cirat = ZBN_MessageRate(f.cmsgi, interval);
  f.corat = ZBN_MessageRate(f.cmsgo, interval);
  // Change of the sum over change of the count: elapsed sums of 90 now and 10 before, with 2 new
  // messages, give 40. An interval of 0 zeroes the rates but leaves these averages intact.
  f.casec = ZBN_Average(input.getSumElapsedTime() - previousInput->getSumElapsedTime(), f.cmsgi);
  f.casiz = ZBN_Average(input.getSumSize() - previousInput->getSumSize(), f.cmsgi);
  f.caque = ZBN_Average(input.getSumQueuedTime() - previousInput->getSumQueuedTime(), f.cmsgi);
  f.catot = f.casec + f.caque;
  const uint64_t inBytes = static_cast<uint64_t>(input.getSumSize()) - static_cast<uint64_t>(previousInput->getSumSize());
  const uint64_t outBytes =
      static_cast<uint64_t>(output.getSumSize()) - static_cast<uint64_t>(previousOutput->getSumSize());
  f.c_binrate = ZBN_ByteRate(inBytes, interval);
  f.c_boutrate = ZBN_ByteRate(outBytes, interval);
  return f;
}

ZBN_NodeFigures ZBN_ComputeNodeFigures(const ZBN_STIR* record, const ZBN_STIR* previous, bool queued,
                                       uint32_t interval) {
  ZBN_NodeFigures f;
  // The members' default initializers make this an all-zero result.
  if (record == nullptr) return f;
  f.omsg = static_cast<int32_t>(record->getMessageCount());
  f.orat = ZBN_MessageRate(f.omsg, span(*record));
  f.oasec = ZBN_Average(record->getSumElapsedTime(), f.omsg);
  f.oasiz = ZBN_Average(record->getSumSize(), f.omsg);
  f.oaque = queued ? ZBN_Average(record->getSumQueuedTime(), f.omsg) : 0;
  f.oatot = f.oasec + f.oaque;
  f.omque = queued ? record->getMinQueuedTime() : 0;
  f.oxque = queued ? record->getMaxQueuedTime() : 0;
  f.omsec = record->getMinElapsedTime();
  f.oxsec = record->getMaxElapsedTime();
  f.omsiz = record->getMinSize();
  f.oxsiz = record->getMaxSize();
  f.first = record->getfirstCollection();
  f.last = record->getlastCollection();
  f.o_brate = ZBN_ByteRate(static_cast<uint64_t>(record->getSumSize()), span(*record));
  // A node has one record, so one count decides here, where a flow needs both of its sides to
  // pass.
  if (previous == nullptr || record->getMessageCount() < previous->getMessageCount()) {
    f.cmsg = f.omsg;
    f.crat = f.orat;
    f.casec = f.oasec;
    f.casiz = f.oasiz;
    f.caque = f.oaque;
    f.catot = f.oatot;
    f.c_brate = f.o_brate;
    return f;
  }
  f.cmsg = static_cast<int32_t>(static_cast<uint32_t>(record->getMessageCount() - previous->getMessageCount()));
  f.crat = ZBN_MessageRate(f.cmsg, interval);
  f.casec = ZBN_Average(record->getSumElapsedTime() - previous->getSumElapsedTime(), f.cmsg);
  f.casiz = ZBN_Average(record->getSumSize() - previous->getSumSize(), f.cmsg);
  f.caque = queued ? ZBN_Average(record->getSumQueuedTime() - previous->getSumQueuedTime(), f.cmsg) : 0;
  f.catot = f.casec + f.caque;
  f.c_brate = record->getSumSize() == previous->getSumSize()
                  ? 0
                  : ZBN_ByteRate(static_cast<uint64_t>(record->getSumSize()) -
                                     static_cast<uint64_t>(previous->getSumSize()),
                                 interval);
  return f;
}

ZBN_FlowFigures ZBN_ComputeSubFlowFigures(const ZBN_STIR& input, const ZBN_STIR& output, const ZBN_STIR* previousInput,
                                          const ZBN_STIR* previousOutput, uint32_t interval) {
  ZBN_FlowFigures f = ZBN_ComputeFlowFigures(input, output, previousInput, previousOutput, interval);
  // Time on the input side minus time on the output side, still divided by the input message
  // count.
  const int64_t net = input.getSumElapsedTime() - output.getSumElapsedTime();
  f.oasec = ZBN_Average(net, f.omsgi);
  // The same test as inside the flow function, so casec follows the same path as the other
  // interval figures. It also guarantees that both earlier records exist before they are read.
  if (comparable(input, output, previousInput, previousOutput)) {
    const int64_t previousNet = previousInput->getSumElapsedTime() - previousOutput->getSumElapsedTime();
    f.casec = ZBN_Average(net - previousNet, f.cmsgi);
  } else {
    f.casec = f.oasec;
  }
  // Only the output average is available to correct the extremes. Inputs of 5, 40 and 60 with
  // outputs of 20 and 30 give a net average of 55 / 3 = 18 and an output average of 25, so the
  // largest becomes 60 - 25 = 35.
  const int64_t outputAverage = ZBN_Average(output.getSumElapsedTime(), f.omsgo);
  int64_t smallest = static_cast<int64_t>(f.omsec) - outputAverage;
  if (smallest > f.oasec) smallest = f.oasec;
  // This comes after the limit to the average, so 0 wins when the net average is negative: 5 - 25
  // = -20 becomes 0, and with an average of -10 the smallest is still 0.
  if (smallest < 0) smallest = 0;
  int64_t largest = static_cast<int64_t>(f.oxsec) - outputAverage;
  if (largest < f.oasec) largest = f.oasec;
  f.omsec = static_cast<int32_t>(smallest);
  f.oxsec = static_cast<int32_t>(largest);
  // The totals from the flow function contain the input-only averages and must be formed again
  // from the net ones.
  f.oatot = f.oasec + f.oaque;
  f.catot = f.casec + f.caque;
  return f;
}

}  // namespace zbn
