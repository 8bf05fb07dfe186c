// What the on-demand collectors share: reading the request's name filters by
// their rules, the sample that calls a cursor function until it reports no
// further row, and descriptions completed in UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>

#include "agf/qnagf.h"
#include "zvx/access/origin_node.h"
#include "zvx/collectors/collector_columns.h"
#include "zvx/collectors/collector_trace.h"

namespace zvx {

// How a name filter takes the terms on its column; each counts every term.
enum class NameRule {
  kEqualPlainTerms,  // copies an equality term unless its function code is 6 or 7
  kEqualTerms,       // copies an equality term whatever its function code
  kEveryTerm,        // copies every term
};

// A name member (size bytes with its terminator) filled from the terms on column.
struct NameFilter {
  const char* column;
  NameRule rule;
  char* member;
  int size;
  int terms = 0;
};

// One walk over the request's terms: the name filters by their rules (a name
// given by more than one term is cleared after the walk), every other term to other.
void ReadDemandFilters(qnagf& request, std::initializer_list<NameFilter*> names,
                       const std::function<void(const FLT1_FILTERINFO&)>& other = {});

// A term on nameColumn whose value is a generic name (ending in "*", as the
// queue manager reads it) selects what it names: 1 when the row's name field
// (width characters, blank padded) begins with the text before the "*" for
// an equality term, or does not for a "not equal" one; else 0. The binding
// compares every term literally, which would drop every row of a generic
// inquiry. -1 for any other term, which the binding then compares.
int GenericNameTerm(const char* column, const char* nameColumn, _IntfOper op, const char* value, const char* field,
                    size_t width);

// An equality term on nameColumn that selects the names beginning with its
// value (trailing blanks dropped): 1 when the row's field (width characters,
// blank padded) begins with it, else 0; -1 for any other term, which the
// binding then compares literally.
int BeginsWithTerm(const char* column, const char* nameColumn, _IntfOper op, const char* value, const char* field,
                   size_t width);

// The 32-bit integer of an integer term; 0 for any other term.
int32_t FilterInteger(const FLT1_FILTERINFO& term);

// An empty name asks for every object.
void AskForEveryObjectWhenEmpty(char* name);

// The queue-manager name of the origin-node record, terminated.
void ManagerNameOf(const ZVX_Originnode_Data& origin, char (&name)[49]);

// A UTF-8 column: cleared to zero bytes, then the text (length bytes in the
// queue manager's CCSID) converted through a work area that holds its whole
// UTF-8 form and cut to the column at a character boundary. A detail line
// gives the CCSID first.
void FillUtf8Cut(char* column, int width, const char* text, int length, int32_t ccsid, const CollectorTrace& trace);

// One on-demand sample: fills the origin columns of row, then while next(row)
// returns non-zero completes the row and hands it to AddData. The walk always
// runs to its end, so the inquiry's replies are consumed and its request freed.
template <class Agent, class Row, class Next, class Complete>
void SampleDemandRows(Agent& agent, const ZVX_Originnode_Data& origin, Row& row, Next next, Complete complete) {
  FillOriginColumns(origin, row.originnode, row.qmname, row.host_name);
  while (next(row) != 0) {
    complete(row);
    agent.AddData(&row, 1);
  }
}

}  // namespace zvx
