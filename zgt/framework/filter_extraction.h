// ZDWExtractFilterInfo: the filter predicates of a table request become the
// collector's argument strings. Each table entry names a column and the
// string that receives the value of the predicate on that column.
#pragma once

#include "agf/qnagf.h"
#include "rw/cstring.h"

namespace zgt {
class CMAgentFrameworkComponentTraceEntry;
}

struct _ZDWFilterTableDef {
  RWCString* target;       // owned by the collector
  const char* columnName;  // as the framework names it in a predicate
};

// Walks the request's predicates: a text value (452) becomes its bytes over
// its length (a length below 0 counts as 0; a value starting with NUL becomes
// empty); an integer value (496) of length 4 becomes its decimal text; any
// other predicate, or one on a column not in the first count entries, leaves
// the targets unchanged. A later predicate on the same column overwrites the
// earlier value. With snap, each predicate's value is dumped to the trace
// under "Contents of %s column follows"; with an entry, each value taken is
// recorded in it. Attribute-set credentials are masked in dumps and entry.
// The comparison of a predicate plays no part: "not equal", a range or a
// function gives its value as an equality does.
// Returns what GetFilterInfo ended the walk with.
int ZDWExtractFilterInfo(qnagf& request, const _ZDWFilterTableDef* table, int count, int snap,
                         zgt::CMAgentFrameworkComponentTraceEntry* entry);

// The first of the count columns named that the request's filter gives a
// term other than a plain equality ("not equal", a range, a function), or
// null when it gives none. Taken as its value, such a term would have a
// request that acts run on what the term excludes.
const char* ZDWInexactTermColumn(qnagf& request, const char* const* columns, int count);

// True when the request's filter drops every row whose columns of the first
// count entries hold their targets' values: each of its AND groups has an
// equality term on one of those columns with another value (trailing blanks
// and NULs not counted, as the framework compares). Two terms of one group
// that give one column two values do so, since the row echoes the later.
bool ZDWFilterHidesRowsOf(qnagf& request, const _ZDWFilterTableDef* columns, int count);
