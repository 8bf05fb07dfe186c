// The framework's time conversion: the broken-down local time of a time value.
#pragma once

#include <ctime>

// Returns a record owned by the calling thread, overwritten by its next call;
// null when the time cannot be converted.
struct tm* zqlreltm(time_t time);
