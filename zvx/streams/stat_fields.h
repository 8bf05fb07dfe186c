// Field helpers shared by the queue and channel statistics histories: copies
// of reply parameters into fixed-width fields, cut to the field, and
// arithmetic that stays within 32 bits without signed overflow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace zvx {

class Sample;

// Copies string parameter id of the sample over the field, at most width
// characters; 1 when the parameter was present.
int CopyStringParameter(const Sample& sample, long id, char* field, size_t width);
// Places text blank-padded (or cut) into a field of width characters.
void PlacePadded(char* field, size_t width, const char* text);
// Copies at most capacity characters of a field without its trailing blanks
// and terminates the copy (dst holds capacity + 1 bytes).
void CopyTrimmed(char* dst, size_t capacity, const char* text, size_t length);

// a + b and a - b as 32-bit values, wrapping instead of overflowing.
int32_t WrappingAdd(int32_t a, int32_t b);
int32_t WrappingSub(int32_t a, int32_t b);
// The seconds from earlier to later times 100, held within 32 bits.
int32_t IntervalHundredths(time_t later, time_t earlier);
// A count of seconds times 100, held within 32 bits.
int32_t SecondsToHundredths(int64_t seconds);

// The framework's 16-character time stamp of now.
void StampNow(char* stamp);
void StampZeros(char* stamp);

// Message 3 of the catalogue ("Error allocating new storage for %s").
void LogAllocationFailure(const char* what);

}  // namespace zvx
