/*
 * Moves counters from PCF parameters into accounting and statistics records, and from there into
 * trace lines and detail rows. The counter structs hold references, so their const methods still
 * write straight into the record they were bound to. VXICallCounters looks through its own call
 * counters first and hands any other parameter to the MessageCounters inside it. A parser or
 * detail method returns 1 when it took the parameter or filled the row, and 0 tells the caller to
 * look elsewhere. Index 0 of a persistence array feeds the npm columns and index 1 the pm columns.
 */
#include "zvx/streams/message_counters.h"

#include "zvx/runtime/pcf_iterator.h"
#include "zvx/streams/record_rows.h"
#include "zvx_qmvxicdet.h"
#include "zvx_qmvximdet.h"

namespace zvx {

namespace {

// Uses the same buffer type as the 32-bit form; the buffer size goes along as the limit for the
// text.
ArrayText array64Text(const int64_t* values, int bytes) {
  ArrayText out;
  AGFASInfoBase::FormatInt64Array(out.text, sizeof out.text, values, bytes);
  return out;
}

// The interval and sample handle of a detail row.
template <class Row>
void fillDetailColumns(const AGFAccountStatisticsBase& record, Row& row, int32_t handle) {
  FillIntervalColumns(record, row);
  row.samphdl = handle;
}

}  // namespace

ArrayText arrayText(const int32_t* values, int bytes) {
  ArrayText out;
  AGFASInfoBase::FormatIntArray(out.text, sizeof out.text, values, bytes);
  return out;
}

int MessageCounters::parse(PCFMessageIterator& p) const {
  switch (p.Parameter()) {
    // The members are references to arrays, so sizeof yields the full array length in bytes, not
    // the size of a pointer.
    case 735: AGFASInfoBase::PCFIntArray(p, puts, sizeof puts); return 1;
    case 754: putsFailed = p.Value(); return 1;
    case 734: AGFASInfoBase::PCFIntArray(p, put1s, sizeof put1s); return 1;
    case 755: put1sFailed = p.Value(); return 1;
    case 748: AGFASInfoBase::PCFInt64Array(p, putBytes, sizeof putBytes); return 1;
    case 722: AGFASInfoBase::PCFIntArray(p, gets, sizeof gets); return 1;
    case 725: getsFailed = p.Value(); return 1;
    case 747: AGFASInfoBase::PCFInt64Array(p, getBytes, sizeof getBytes); return 1;
    case 705: AGFASInfoBase::PCFIntArray(p, browses, sizeof browses); return 1;
    case 708: browsesFailed = p.Value(); return 1;
    case 745: AGFASInfoBase::PCFInt64Array(p, browseBytes, sizeof browseBytes); return 1;
  }
  return 0;
}

int MessageCounters::groupDetail(zvx_qmvximdet_data_t& row, int metric, int interval) const {
  if (metric >= 0 && metric <= 3) {
    const int32_t* const calls[] = {puts, put1s, gets, browses};
    // Takes one element at a time: metric 2 selects gets, with gets[0] for the npm pair and
    // gets[1] for the pm pair.
    AGFASInfoBase::GetIntRateCount(row.npm_r, row.npm_c, calls[metric][0], interval);
    AGFASInfoBase::GetIntRateCount(row.pm_r, row.pm_c, calls[metric][1], interval);
  } else if (metric >= 4 && metric <= 6) {
    const int64_t* const bytes[] = {putBytes, getBytes, browseBytes};
    // Metrics 4 to 6 become indexes 0 to 2, so metric 5 reads getBytes. The length of 8 bytes
    // covers a single 64-bit element, which keeps the two persistence classes apart.
    AGFASInfoBase::MakeInt64ArrayRate(row.npm_r, row.npm_c, &bytes[metric - 4][0], 8, interval);
    AGFASInfoBase::MakeInt64ArrayRate(row.pm_r, row.pm_c, &bytes[metric - 4][1], 8, interval);
  } else {
    return 0;
  }
  return 1;
}

void VXICallCounters::init() const {
  // Lengths are in bytes, 4 for each count and 8 for each total. A counter added to either struct
  // also needs its place in this method, or it keeps its old value.
  for (int32_t* a : {opens, opensFailed, closes, closesFailed, inqs, inqsFailed, sets, setsFailed})
    AGFASInfoBase::initIntArray(a, 0, kObjectTypes * 4);
  for (int32_t* a : {messages.puts, messages.put1s, messages.gets, messages.browses})
    AGFASInfoBase::initIntArray(a, 0, kPersistences * 4);
  for (int64_t* a : {messages.putBytes, messages.getBytes, messages.browseBytes})
    AGFASInfoBase::initInt64Array(a, 0, kPersistences * 8);
  messages.putsFailed = messages.put1sFailed = messages.getsFailed = messages.browsesFailed = 0;
  commits = commitsFailed = backouts = 0;
}

int VXICallCounters::parse(PCFMessageIterator& p) const {
  switch (p.Parameter()) {
    case 733: AGFASInfoBase::PCFIntArray(p, opens, sizeof opens); return 1;
    case 751: AGFASInfoBase::PCFIntArray(p, opensFailed, sizeof opensFailed); return 1;
    case 709: AGFASInfoBase::PCFIntArray(p, closes, sizeof closes); return 1;
    case 757: AGFASInfoBase::PCFIntArray(p, closesFailed, sizeof closesFailed); return 1;
    case 727: AGFASInfoBase::PCFIntArray(p, inqs, sizeof inqs); return 1;
    case 752: AGFASInfoBase::PCFIntArray(p, inqsFailed, sizeof inqsFailed); return 1;
    case 744: AGFASInfoBase::PCFIntArray(p, sets, sizeof sets); return 1;
    case 753: AGFASInfoBase::PCFIntArray(p, setsFailed, sizeof setsFailed); return 1;
    case 710: commits = p.Value(); return 1;
    case 711: commitsFailed = p.Value(); return 1;
    case 704: backouts = p.Value(); return 1;
  }
  // No parameter number occurs in both switches, so the order of the two lookups does not affect
  // the result.
  return messages.parse(p);
}

void VXICallCounters::print(TracePoint& point) const {
  const struct {
    const char* name;
    const int32_t* values;
    int bytes;
  } arrays[] = {
      {"opens", opens, sizeof opens},
      {"open failures", opensFailed, sizeof opensFailed},
      {"closes", closes, sizeof closes},
      {"close failures", closesFailed, sizeof closesFailed},
      {"inquires", inqs, sizeof inqs},
      {"inquire failures", inqsFailed, sizeof inqsFailed},
      {"sets", sets, sizeof sets},
      {"set failures", setsFailed, sizeof setsFailed},
      {"puts", messages.puts, sizeof messages.puts},
      {"put1s", messages.put1s, sizeof messages.put1s},
      {"gets", messages.gets, sizeof messages.gets},
      {"browses", messages.browses, sizeof messages.browses},
  };
  // The ArrayText returned by value lives until the end of the full expression, so its text is
  // still valid while TracePrintf reads it.
  for (const auto& a : arrays) TracePrintf(point, RAS1_DETAIL, "%s: %s\n", a.name, arrayText(a.values, a.bytes).text);
  TracePrintf(point, RAS1_DETAIL, "bytes put %s got %s browsed %s\n",
              array64Text(messages.putBytes, sizeof messages.putBytes).text,
              array64Text(messages.getBytes, sizeof messages.getBytes).text,
              array64Text(messages.browseBytes, sizeof messages.browseBytes).text);
}

int VXICallCounters::messageDetail(const AGFAccountStatisticsBase& record, zvx_qmvximdet_data_t& row, int metric,
                                   int32_t handle) const {
  const int interval = record.secElapsed;
  if (metric >= 0 && metric <= 3) {
    const int32_t* const calls[] = {messages.puts, messages.put1s, messages.gets, messages.browses};
    // A length of 4 bytes limits each call to one count, as the 8 does for the totals below.
    AGFASInfoBase::MakeIntArrayRate(row.npm_r, row.npm_c, &calls[metric][0], 4, interval);
    AGFASInfoBase::MakeIntArrayRate(row.pm_r, row.pm_c, &calls[metric][1], 4, interval);
  } else if (metric >= 4 && metric <= 6) {
    const int64_t* const bytes[] = {messages.putBytes, messages.getBytes, messages.browseBytes};
    AGFASInfoBase::MakeInt64ArrayRate(row.npm_r, row.npm_c, &bytes[metric - 4][0], 8, interval);
    AGFASInfoBase::MakeInt64ArrayRate(row.pm_r, row.pm_c, &bytes[metric - 4][1], 8, interval);
  } else {
    return 0;
  }
  // Reached only for a known metric, so a return of 0 leaves the whole row as it was.
  row.msg_metr = metric;
  fillDetailColumns(record, row, handle);
  return 1;
}

int VXICallCounters::callDetail(const AGFAccountStatisticsBase& record, zvx_qmvxicdet_data_t& row, int metric,
                                int32_t handle) const {
  // Even metrics are calls and the odd one after each is its failures: 4 selects inqs and 5
  // inqsFailed. The position is also the value stored in call_metr, so reordering would change
  // what a row reports, and the range check must match the number of entries.
  const int32_t* const calls[] = {opens, opensFailed, closes, closesFailed, inqs, inqsFailed, sets, setsFailed};
  if (metric < 0 || metric > 7) return 0;
  // When the helper returns 0, the metric, interval and handle columns are not set.
  if (!AGFASInfoBase::BaseGetCallDetail(row, calls[metric], kObjectTypes * 4, record.secElapsed)) return 0;
  row.call_metr = metric;
  fillDetailColumns(record, row, handle);
  return 1;
}

}  // namespace zvx
