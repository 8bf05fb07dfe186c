// Reading the parameters of an inquiry reply into the fixed columns of a row:
// integers, texts within their stored length, and date-time pairs that make
// one time-stamp column. Each reader returns whether the parameter was its own.
#pragma once

#include <cstdint>
#include <cstring>

#include "zvx/access/field_format.h"
#include "zvx/access/inquiry_frame.h"
#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"

namespace zvx {

template <size_t N>
void blank(char (&column)[N]) {
  std::memset(column, ' ', N);
}

template <size_t N>
void noTime(char (&column)[N]) {
  static_assert(N == kTimeStampLength);
  std::memcpy(column, kNoTimeStamp, N);
}

// The integer of an integer parameter with that id into field.
inline bool readInteger(PCFMessageIterator& p, long id, int32_t& field) {
  if (p.Type() != kPCFInteger || p.Parameter() != id) return false;
  field = p.Value();
  return true;
}

// A string (or byte string) parameter with that id into a blank-filled column.
template <size_t N>
bool readText(PCFMessageIterator& p, long id, char (&column)[N]) {
  if (p.Parameter() != id || (p.Type() != kPCFString && p.Type() != kPCFByteString)) return false;
  CopyParameterText(column, static_cast<int>(N), p);
  return true;
}

// A date (12) or time (8) collected for a date-time column.
template <size_t N>
bool collect(PCFMessageIterator& p, long id, char (&field)[N]) {
  if (p.Type() != kPCFString || p.Parameter() != id) return false;
  CollectParameterText(field, static_cast<int>(N) - 1, p);
  return true;
}

struct DateTime {
  char date[13] = "";
  char time[9] = "";
  // Writes the column when both parts were given; whether it did.
  bool write(char* column) const {
    if (date[0] == '\0' || time[0] == '\0') return false;
    ZVX_FormatDateTime(column, 0, date, time, nullptr);
    return true;
  }
};

// An integer list with exactly two values into the two fields; any other
// count sets both to -1.
inline bool readPair(PCFMessageIterator& p, long id, int32_t& first, int32_t& second) {
  if (p.Type() != kPCFIntegerList || p.Parameter() != id) return false;
  const int32_t* values = p.IntValues();
  if (values != nullptr && p.Count() == 2) {
    first = values[0];
    second = values[1];
  } else {
    first = second = -1;
  }
  return true;
}

}  // namespace zvx
