// Rounded quotients of the accounting and publish/subscribe statistics rows:
// a 64-bit value over a 32-bit divisor to the nearest integer, halves going
// up. A 32-bit column that cannot hold the quotient gets all ones.
#pragma once

#include <cstdint>

namespace zbn {

inline constexpr uint32_t kAllOnes32 = 0xFFFFFFFFu;

// The full quotient of value by divisor, rounded half up; 0 when either is 0.
uint64_t ZBN_RoundedQuotient(uint64_t value, uint32_t divisor);
// The same, as a 32-bit column: all ones when it does not fit.
uint32_t ZBN_RoundedQuotient32(uint64_t value, uint32_t divisor);
// A count per second times 100 over the given milliseconds. The product is
// formed wide enough never to wrap; a result beyond 32 bits is all ones.
uint32_t ZBN_RatePerSecond100(uint64_t count, uint32_t milliseconds);

}  // namespace zbn
