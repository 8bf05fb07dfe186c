/*
 * Turns message parameters into record fields, and record fields into row columns, for the
 * accounting records. The copying methods take a parameter only if it has the expected type, and
 * otherwise leave the field as it was initialised. The rate methods add up a list and scale it to
 * hundredths per second over the interval. Array sizes are passed in bytes, not elements, so
 * callers can hand over sizeof the field. The one piece of shared state is the sample handle
 * counter, which starts at the start-up time.
 */
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "agf/agf.h"
#include "rw/zone.h"
#include "zvx/access/field_format.h"
#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/streams/as_records.h"
#include "zvx_qmvxicdet_data.h"

namespace zvx {

// The start-up time: the platform clock starts from the system clock, whose
// scale is not read this early (a test sets it before the clock's first use).
uint32_t AGFASInfoBase::uiBaseSampleHandle = static_cast<uint32_t>(std::time(nullptr));

namespace {

// A zero or negative size gives no elements, and a remainder too small for a whole element is
// dropped.
int elements(int bytes, int size) { return bytes > 0 ? bytes / size : 0; }

// The low 32 bits of (sum x 100) / interval; sums wrap instead of overflowing.
int32_t rateOf(int64_t sum, int interval) {
  // An interval below one second counts as one, which avoids a division by zero. For example, 7
  // puts in 50 seconds give 700 / 50 = 14.
  const int64_t divisor = interval < 1 ? 1 : interval;
  // Multiplied as unsigned, because overflow of a signed product is undefined.
  const int64_t product = static_cast<int64_t>(static_cast<uint64_t>(sum) * 100u);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(product / divisor)));
}

int32_t low32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

// Adds as unsigned so that large counters wrap instead of overflowing a signed sum.
int64_t sumOf(const int64_t* values, int n) {
  uint64_t sum = 0;
  for (int i = 0; i < n; ++i) sum += static_cast<uint64_t>(values[i]);
  return static_cast<int64_t>(sum);
}

}  // namespace

// Each call takes the next number, so groups made one after another get consecutive handles. The
// counter is unsigned while the handle is signed: past INT32_MAX the handles turn negative.
int32_t AGFASInfoBase::getNextSampleHandle() { return static_cast<int32_t>(uiBaseSampleHandle++); }

// Returns 1 and sets the result only if the local time zone can compose the time. On every failure
// the caller's old value stays.
int AGFASInfoBase::ConvertDateTime(time_t& result, const char* date, const char* time) {
  if (date == nullptr || time == nullptr || date[0] == '\0' || time[0] == '\0') return 0;
  // At most 10 and 8 characters, separators set where the layouts have them,
  // so times with full stops read as times with colons and no number read can
  // pass 32 bits.
  char d[11] = {};
  char t[9] = {};
  // The zeroed buffers are one byte longer than the most that is copied, so the texts stay
  // terminated for sscanf.
  std::memcpy(d, date, strnlen(date, 10));
  std::memcpy(t, time, strnlen(time, 8));
  d[4] = '-';
  d[7] = '-';
  t[2] = ':';
  t[5] = ':';
  // Numbers that sscanf cannot read stay 0; whether such a date is accepted is left to compose.
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::sscanf(d, "%d-%d-%d", &year, &month, &day);
  std::sscanf(t, "%d:%d:%d", &hour, &minute, &second);
  struct tm fields {};
  // struct tm counts years from 1900 and months from 0: 2026-12 becomes 126 and 11.
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  time_t converted = 0;
  if (!RWZone::local().compose(fields, &converted)) return 0;
  result = converted;
  return 1;
}

// Copies the smaller of the parameter's count and the field's size. Three values for an 8-byte
// field store two, and a list shorter than the field leaves the remaining elements at their
// initial values.
void AGFASInfoBase::PCFIntArray(PCFMessageIterator& parameter, int32_t* values, int bytes) {
  if (values == nullptr || parameter.Type() != kPCFIntegerList) return;
  const int32_t* source = parameter.IntValues();
  if (source == nullptr) return;
  const int n = std::min(parameter.Count(), elements(bytes, 4));
  if (n > 0) std::memcpy(values, source, static_cast<size_t>(n) * 4);
}

void AGFASInfoBase::PCFInt64Array(PCFMessageIterator& parameter, int64_t* values, int bytes) {
  if (values == nullptr || parameter.Type() != kPCFInteger64List || parameter.Int64Values() == nullptr) return;
  const int n = std::min(parameter.Count(), elements(bytes, 8));
  for (int i = 0; i < n; ++i) values[i] = parameter.Int64At(i);
}

// An empty string changes nothing, so the destination keeps its earlier text. One byte of the size
// is held back for the terminator: a 9-byte field takes at most 8 characters.
void AGFASInfoBase::PCFCopyString(char* destination, int size, PCFMessageIterator& parameter) {
  if (destination == nullptr || size < 1 || parameter.Type() != kPCFString) return;
  const int length = parameter.StringLength();
  const char* text = parameter.Strings();
  if (length <= 0 || text == nullptr) return;
  AGF_CopyUnpad(destination, text, std::min(size - 1, length));
}

void AGFASInfoBase::FormatInt64Array(char* out, int outSize, const int64_t* values, int bytes) {
  if (out == nullptr || outSize < 1) return;
  out[0] = '\0';
  if (values == nullptr) return;
  const int n = elements(bytes, 8);
  const size_t size = static_cast<size_t>(outSize);
  for (int i = 0; i < n; ++i) {
    char number[64];
    std::snprintf(number, sizeof number, "%" PRId64, values[i]);
    const size_t used = std::strlen(out);
    const size_t length = std::strlen(number);
    // A number goes in whole or not at all, since a cut number would read as a different value.
    // The >= keeps room for the terminator.
    if (used + length >= size) break;
    std::memcpy(out + used, number, length + 1);
    if (i + 1 < n && used + length + 1 < size) std::memcpy(out + used + length, ",", 2);
  }
}

void AGFASInfoBase::FormatIntArray(char* out, int outSize, const int32_t* values, int bytes) {
  if (out == nullptr || outSize < 1) return;
  out[0] = '\0';
  if (values == nullptr) return;
  const int n = elements(bytes, 4);
  size_t used = 0;
  for (int i = 0; i < n; ++i) {
    char number[16];
    // The comma is formatted together with its number, so the size check below covers both.
    std::snprintf(number, sizeof number, i + 1 < n ? "%u," : "%u", static_cast<uint32_t>(values[i]));
    const size_t length = std::strlen(number);
    if (used + length >= static_cast<size_t>(outSize)) break;
    std::memcpy(out + used, number, length + 1);
    used += length;
  }
}

// Needs room for the 16-character stamp. With a date or time missing, the output is not touched,
// so a column filled with blanks stays blank.
void AGFASInfoBase::FormatDateTime(char* out, int outSize, const char* date, const char* time) {
  if (out == nullptr || date == nullptr || time == nullptr || date[0] == '\0' || time[0] == '\0' || outSize <= 15)
    return;
  ZVX_FormatDateTime(out, 0, date, time, nullptr);
}

void AGFASInfoBase::MakeIntArrayRate(int32_t& rate, int32_t& count, const int32_t* values, int bytes,
                                     int interval) {
  if (values == nullptr) return;
  // Summed in 64 bits, so the rate comes from the full sum even where the 32-bit count keeps only
  // its low half.
  int64_t sum = 0;
  for (int i = 0, n = elements(bytes, 4); i < n; ++i) sum += values[i];
  count = low32(sum);
  rate = rateOf(sum, interval);
}

void AGFASInfoBase::MakeInt64ArrayRate(int32_t& rate, int64_t& total, const int64_t* values, int bytes,
                                       int interval) {
  if (values == nullptr) return;
  total = sumOf(values, elements(bytes, 8));
  rate = rateOf(total, interval);
}

void AGFASInfoBase::MakeInt64ArrayRate(int32_t& rate, int32_t& count, const int64_t* values, int bytes,
                                       int interval) {
  if (values == nullptr) return;
  int64_t total = 0;
  MakeInt64ArrayRate(rate, total, values, bytes, interval);
  // A total too large for the column becomes -1 instead of a wrapped number, as 3000000000 does.
  // The rate is not marked this way and keeps the low 32 bits of its value.
  count = total > INT32_MAX ? -1 : low32(total);
}

void AGFASInfoBase::MakeInt64ArrayRate(int32_t& rate, char* text, int textSize, const int64_t* values, int bytes,
                                       int interval) {
  if (values == nullptr) return;
  int64_t total = 0;
  MakeInt64ArrayRate(rate, total, values, bytes, interval);
  // Passes the total as a list of one 8-byte element, so it is written in full without a comma.
  FormatInt64Array(text, textSize, &total, 8);
}

// A value of -1 for a missing counter is scaled like any other: over 50 seconds its rate is -2.
void AGFASInfoBase::GetIntRateCount(int32_t& rate, int32_t& count, int32_t value, int interval) {
  rate = rateOf(value, interval);
  count = value;
}

// A null list gives 0 but a list without elements gives -1, here and in GetMaxValue.
int32_t AGFASInfoBase::GetMinValue(const int32_t* values, int bytes) {
  if (values == nullptr) return 0;
  const int n = elements(bytes, 4);
  return n == 0 ? -1 : *std::min_element(values, values + n);
}

int32_t AGFASInfoBase::GetMaxValue(const int32_t* values, int bytes) {
  if (values == nullptr) return 0;
  const int n = elements(bytes, 4);
  return n == 0 ? -1 : *std::max_element(values, values + n);
}

// Unlike the minimum and maximum, an empty list gives 0 here, which also avoids dividing by zero.
// The division drops the fraction.
int32_t AGFASInfoBase::GetAvgValue(const int32_t* values, int bytes) {
  const int n = elements(bytes, 4);
  if (values == nullptr || n == 0) return 0;
  int64_t sum = 0;
  for (int i = 0; i < n; ++i) sum += values[i];
  return static_cast<int32_t>(sum / n);
}

// Returns 0 and leaves the row alone when the list has fewer than nine elements, since the table
// below reads up to element 8, or when the interval is negative.
int AGFASInfoBase::BaseGetCallDetail(zvx_qmvxicdet_data_t& row, const int32_t* values, int bytes, int interval) {
  const int n = elements(bytes, 4);
  if (values == nullptr || n <= 8 || interval < 0) return 0;
  if (interval == 0) interval = 1;
  // Element (object type) to rate and count column; element 3 has none.
  struct Columns {
    int element;
    int32_t zvx_qmvxicdet_data_t::*rate;
    int32_t zvx_qmvxicdet_data_t::*count;
  };
  static constexpr Columns kColumns[] = {
      {0, &zvx_qmvxicdet_data_t::q_r, &zvx_qmvxicdet_data_t::q_c},
      {1, &zvx_qmvxicdet_data_t::nl_r, &zvx_qmvxicdet_data_t::nl_c},
      {2, &zvx_qmvxicdet_data_t::prcs_r, &zvx_qmvxicdet_data_t::prcs_c},
      {4, &zvx_qmvxicdet_data_t::qmgr_r, &zvx_qmvxicdet_data_t::qmgr_c},
      {5, &zvx_qmvxicdet_data_t::ch_r, &zvx_qmvxicdet_data_t::ch_c},
      {6, &zvx_qmvxicdet_data_t::auth_r, &zvx_qmvxicdet_data_t::auth_c},
      {7, &zvx_qmvxicdet_data_t::list_r, &zvx_qmvxicdet_data_t::list_c},
      {8, &zvx_qmvxicdet_data_t::serv_r, &zvx_qmvxicdet_data_t::serv_c},
  };
  // With 1 in element 0 over 50 seconds, q_c becomes 1 and q_r becomes 2.
  for (const Columns& c : kColumns) GetIntRateCount(row.*c.rate, row.*c.count, values[c.element], interval);
  return 1;
}

void AGFASInfoBase::initIntArray(int32_t* values, int32_t value, int bytes) {
  if (values == nullptr) return;
  std::fill_n(values, elements(bytes, 4), value);
}

// The value is widened before the fill, so -1 stays -1 in each 64-bit element.
void AGFASInfoBase::initInt64Array(int64_t* values, int32_t value, int bytes) {
  if (values == nullptr) return;
  std::fill_n(values, elements(bytes, 8), static_cast<int64_t>(value));
}

void AGFASInfoBase::initWithNull(void* buffer, int length) {
  if (buffer != nullptr && length > 0) std::memset(buffer, 0, static_cast<size_t>(length));
}

// Writes blanks only and no terminator, as fits fixed-length columns.
void AGFASInfoBase::initWithSpace(void* buffer, int length) {
  if (buffer != nullptr && length > 0) std::memset(buffer, ' ', static_cast<size_t>(length));
}

}  // namespace zvx
