// The readers of numbers that come from outside the process: the strict one
// for values no reading is given for (a text read whole or not at all), and
// the one that reads the number at the start of a text as scanf "%d" does.
// Date and time texts are read by agf::readCalendar (clock/calendar_read.h).
#pragma once

#include <cstdint>

namespace zbn {

// Reads text whole as an unsigned decimal number: one or more digits, no
// sign, no blank, nothing after, at most max. False for anything else
// ("12abc", "", " 5", "-5", "0x10", a number above max), value unchanged.
bool ZBN_ReadDecimal(const char* text, uint64_t max, uint64_t* value);

// Reads the decimal number at the start of text as scanf "%d" reads it:
// white space, an optional sign, digits; what follows is not read ("15x"
// gives 15, " -5" gives -5). False when no digit comes ("x", "", "+"),
// value unchanged. A number past 64 bits is held at the nearest bound
// instead of wrapping, so callers can refuse it by its size.
bool ZBN_ReadLeadingDecimal(const char* text, int64_t* value);

}  // namespace zbn
