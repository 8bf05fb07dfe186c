// What the collectors of the accounting and statistics tables read from a
// request: the history flag and their parameter columns, each taken from one
// equality filter only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "agf/qnagf.h"
#include "zvx/access/origin_node.h"
#include "zvx/collectors/collector_trace.h"
#include "zvx/runtime/lock.h"

namespace zvx {

// One parameter column and the member it fills: an integer (number, with the
// value it keeps when not usable) or a text (size includes the terminator).
struct AccountingParameter {
  const char* column;
  int32_t* number = nullptr;
  int32_t cleared = 0;
  char* text = nullptr;
  int size = 0;
};

// 1 for the framework's historical collection ("UADVISOR_" situation), else 0.
int32_t AccountingHistoryFlag(qnagf& request, const CollectorTrace& trace);

// Clears the parameters, then walks the filters: an equality filter on a
// parameter column sets it (texts cut to the member and stripped of trailing
// blanks); a filter with another operator, or a second filter on the column,
// leaves the parameter at its cleared value.
void ReadAccountingParameters(qnagf& request, AccountingParameter* parameters, int count,
                              const CollectorTrace& trace);

// Opens a request of an accounting or statistics table: the origin node of the
// request's destination, the history flag, then the parameter columns.
template <class Agent, size_t N>
void OpenAccountingRequest(Agent& agent, AccountingParameter (&parameters)[N], const CollectorTrace& trace) {
  agent.originNode = ZVX_FindOriginNode(agent.DestinationNode());
  agent.historyFlag = AccountingHistoryFlag(agent, trace);
  ReadAccountingParameters(agent, parameters, static_cast<int>(N), trace);
}

// Calls call with the container's lock held (exclusive); not at all when the
// agent's stop refused the lock (the sample gets no rows from it).
template <class Call>
void UnderContainerLock(CMLock& lock, Call&& call) {
  const StopAwareHold hold(lock);
  if (hold.held()) call();
}

}  // namespace zvx
