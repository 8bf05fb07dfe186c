// The strict reader of numbers that come from outside the process
// (configuration and registry files, broker replies): a text is read whole or
// not at all. Date and time texts are read by agf::readCalendar
// (clock/calendar_read.h).
#pragma once

#include <cstdint>

namespace zbn {

// Reads text whole as an unsigned decimal number: one or more digits, no
// sign, no blank, nothing after, at most max. False for anything else
// ("12abc", "", " 5", "-5", "0x10", a number above max), value unchanged.
bool ZBN_ReadDecimal(const char* text, uint64_t max, uint64_t* value);

}  // namespace zbn
