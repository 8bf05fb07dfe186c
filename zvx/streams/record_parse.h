// The walk over the parameters of an accounting or statistics message that
// every record kind shares: the common header parameters go to the record's
// base, the others to the record's own parser; and the group records that
// queue and channel messages carry, one per group parameter.
#pragma once

#include <vector>

#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/streams/vxi_accounting.h"

namespace zvx {

// Walks the message's parameters; `other` returns 0 for a parameter it does not
// take, which is traced as unparsed. Then the record's interval is worked out.
template <class Other>
void ParseRecordParameters(AGFAccountStatisticsBase& record, PCFMessage* message, Other other) {
  PCFMessageIterator p(message);
  const int count = message != nullptr ? message->NumberParameters() : 0;
  for (int i = 0; i < count && !p.IsNull() && p.Length() > 0; ++i, ++p) {
    switch (p.Parameter()) {
      case 31: case 2015: case 2707: case 2708: case 2711: case 2712:
        record.AGFAccountStatisticsBase::parsePCF(p);
        continue;
    }
    if (!other(p)) TraceUnparsed(p.Parameter());
  }
  record.MakeSecElapsed();
}

// Walks the members of the group parameter the cursor stands on (the cursor is
// not moved); `member` returns 0 for a parameter it does not take.
template <class Member>
void ParseGroupParameters(PCFMessageIterator& group, Member member) {
  PCFMessageIterator p(group);
  const int count = p.Count();
  p.MapInnerGroup();
  for (int i = 0; i < count && !p.IsNull() && p.Length() > 0; ++i, ++p)
    if (!member(p)) TraceUnparsed(p.Parameter());
}

// A group parameter of the given id becomes the next group record, numbered in
// order and given the next sample handle; 0 for any other parameter.
template <class Group>
int AddGroupRecord(PCFMessageIterator& parameter, int groupId, std::vector<Group*>& groups) {
  if (parameter.Parameter() != groupId || parameter.Type() != kPCFGroup) return 0;
  groups.push_back(new Group(static_cast<int>(groups.size()), AGFASInfoBase::getNextSampleHandle()));
  groups.back()->parseGroupPCF(parameter);
  return 1;
}

}  // namespace zvx
