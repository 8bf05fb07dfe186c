/*
 * Computes rounded quotients and rates in integer arithmetic alone, deciding the rounding by
 * comparing twice the remainder with the divisor; the 32-bit results are capped at all ones.
 */
#include "zbn/broker/accounting_rate.h"

namespace zbn {

uint64_t ZBN_RoundedQuotient(uint64_t value, uint32_t divisor) {
  if (value == 0 || divisor == 0) return 0;
  uint64_t quotient = value / divisor;
  // The remainder is below the 32-bit divisor, so doubling it cannot wrap.
  if (2 * (value % divisor) >= divisor) ++quotient;
  return quotient;
}

uint32_t ZBN_RoundedQuotient32(uint64_t value, uint32_t divisor) {
  const uint64_t quotient = ZBN_RoundedQuotient(value, divisor);
  return quotient > kAllOnes32 ? kAllOnes32 : static_cast<uint32_t>(quotient);
}

uint32_t ZBN_RatePerSecond100(uint64_t count, uint32_t milliseconds) {
  if (count == 0 || milliseconds == 0) return 0;
  // The factor is 1000 milliseconds times 100: a count of 1 in 3 ms gives 100000 / 3, remainder 1,
  // so 33333.
  const unsigned __int128 product = static_cast<unsigned __int128>(count) * 100000u;
  unsigned __int128 quotient = product / milliseconds;
  if (2 * (product % milliseconds) >= milliseconds) ++quotient;
  return quotient > kAllOnes32 ? kAllOnes32 : static_cast<uint32_t>(quotient);
}

}  // namespace zbn
