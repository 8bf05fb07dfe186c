// What the collectors of the statistics-history tables (QMQ_SH, QMQ_LH,
// QMCH_SH, QMCH_LH) read from a request and share in a sample: the key
// columns, the time range and history-collection flag of a long-term request,
// and the alias rule of the queue tables.
#pragma once

#include "agf/qnagf.h"

namespace zvx {

// A key column of a request and the parameter it fills (size includes the terminator).
struct HistoryKey {
  const char* column;
  char* value;
  int size;
};

// The "SDATE_TIME" range of a long-term request, terminated.
struct TimeRange {
  char earliest[17] = {};
  char latest[17] = {};
};

// Clears the keys and copies each key column's filter value into it without
// trailing blanks; a key given by more than one filter stays empty. With a
// range, the time column (a long-term history's "SDATE_TIME", the event log's
// "EVDAT_TIME") with operator 3 gives the earliest and with operator 4 the
// latest time; more than two such filters clear both; then an empty earliest
// time is sixteen "0" and an empty latest time is now.
void ReadHistoryRequest(qnagf& request, HistoryKey* keys, int keyCount, TimeRange* range,
                        const char* timeColumn = "SDATE_TIME");

// 0 for the framework's history collection (a situation name that begins with
// "UADVISOR_"), 1 for any other request.
int HistoryCollectionFlag(qnagf& request);

// The queue whose statistics a queue-history sample reads. An alias with a
// statistics history reads its base queue's under its own name.
struct QueueLookup {
  bool proceed = true;      // false: an alias without a base queue name, or the stop refused the lock; no rows
  bool alias = false;       // every row's qname is aliasName
  char name[49] = {};       // the queue to read
  char aliasName[48] = {};  // the alias's name as its history holds it
};
// Looks the named queue up in the queue statistics list under the resource lock.
QueueLookup ResolveQueueAlias(const char* queueName);

}  // namespace zvx
