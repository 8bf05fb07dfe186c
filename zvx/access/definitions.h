// Queue and channel definitions for the queue and channel tables: flat
// records parsed from each resource's last reply (once per reply, the parsed
// record kept with it), looked up by name or walked over the model's lists. Walk modes: 0 one lookup, 1 first, 2 next,
// 3 end early; the end shows as a null record, after which the cursor is freed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zvx/access/iterator.h"
#include "zvx/runtime/memory_manager.h"

namespace zvx {

class MonitoredResource;
class Sample;

class ZVX_GetQueueDefinitions_Data : public CMMemoryManager {
 public:
  ZVX_GetQueueDefinitions_Data() { Init(); }
  void Init();
  void Parse_Q_Data(const Sample& reply);

  ZVX_GetQueueDefinitions_Data* next;
  char qname[48];
  char qdesc[64];
  int32_t qdefper, qdefprio, qtype, current, qput_inh, qget_inh;
  char qcluster[48];
  char qclusnl[48];
  char altdate[12];
  char alttime[8];
  char qsgname[4];   // mainframe only; never filled here
  char strname[12];  // mainframe only; never filled here
  int32_t qsgdisp;   // mainframe only; never filled here
  char crdate[12];   // creation date, or cluster date of a cluster queue
  char crtime[8];
  int32_t qdeftype;  // definition type, or cluster queue type of a cluster queue
  int32_t qusage;
  char qclusqmgr[48];
};

class ZVX_GetChannelDefinitions_Data : public CMMemoryManager {
 public:
  ZVX_GetChannelDefinitions_Data() { Init(); }
  void Init();
  void Parse_Channel_Data(const Sample& reply);

  ZVX_GetChannelDefinitions_Data* next;
  char chname[20];
  int32_t current, chtype, chtrtype, chbatsize;
  char chdesc[64];
  int32_t chmaxml;
  char chconnam[264];
  char clusnl[48];
  char qsgname[4];  // mainframe only; never filled here
  int32_t qsgdisp;  // mainframe only; never filled here
  char clusqmgr[48];
  char cluster[48];
  char altdate[12];
  char alttime[8];
  int32_t clqmtype, suspend, cldeftype;  // 255: not in the reply
  char cldate[12];
  char cltime[8];
};

class QDefinitionsIterator : public Iterator {
 public:
  // The queue resource at the position, then one further; null at the end.
  MonitoredResource* Next();
};

class ChannelDefinitionsIterator : public Iterator {
 public:
  MonitoredResource* Next();
};

// Which channel resources a channel walk returns.
enum ChannelDefType : int {
  ChannelDefAll = 0,
  ChannelDefDefined = 1,       // every entry that is not a cluster queue manager
  ChannelDefClusterQmgr = 2,   // only cluster-queue-manager entries
};

// secondName, limit and extra are accepted and ignored. Mode 0 takes the
// resource lock itself; modes 1 and 2 expect the caller to hold it.
void ZVX_GetQueueDefinitions(const char* queueName, const char* secondName, const char* clusterName,
                             const char* clusterQmgrName, ZVX_GetQueueDefinitions_Data** data, int limit,
                             void** iterator, int mode, unsigned long* extra);
// Moves an open queue walk past the next `count` queues without parsing their
// replies, as `count` mode-2 steps whose records are not read would, except
// that the record keeps its values; the next mode-2 call parses the queue
// after them. The caller holds the resource lock, as for mode 2.
void ZVX_SkipQueueDefinitions(void* iterator, size_t count);
void ZVX_GetChannelDefinitions(const char* channelName, const char* secondName, long channelType,
                               ChannelDefType selector, const char* clusterName, const char* clusterQmgrName,
                               ZVX_GetChannelDefinitions_Data** data, int limit, void** iterator, int mode,
                               unsigned long* extra);

}  // namespace zvx
