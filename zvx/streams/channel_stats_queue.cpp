/*
 * Keeps the ordered list of channel histories and decides which history a connection feeds. The
 * order is channel name, connection name, job name, and both searching and inserting depend on it.
 * CollectHistory needs the resource lock; it finds or creates the channel's history, then samples
 * the first connection or, for receiver types, lets ProcessReceiver give each connection its own
 * history. displayWalk then stops the histories that got no sample and picks those to show.
 * CleanupDefinitionQueue drops a channel that the running cycle has not seen.
 */
#include <cstring>

#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/model/channel_resource.h"
#include "zvx/model/queue_resource.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/trace.h"
#include "zvx/streams/channel_stats.h"
#include "zvx/streams/stat_fields.h"
#include "zvx/streams/stat_trace.h"

namespace zvx {

namespace {

constexpr long kReceiver = 3, kClientConnection = 6, kServerConnection = 7, kClusterReceiver = 8;

TracePoint kCollect = ZVX_STAT_POINT("AGFChannelStatsQueue::CollectHistory");
TracePoint kFindInstance = ZVX_STAT_POINT("AGFChannelStatsQueue::find");
TracePoint kReceiverPoint = ZVX_STAT_POINT("AGFChannelStatsQueue::ProcessReceiver");
TracePoint kCleanupDefinition = ZVX_STAT_POINT("AGFChannelStatsQueue::CleanupDefinitionQueue");

bool receiverType(long type) { return type == kReceiver || type == kClusterReceiver || type == kServerConnection; }

// Without a container, server connections are sampled like the other receiver types.
bool serverConnectionsIgnored() { return pAGFBaseContainer != nullptr && pAGFBaseContainer->SvrConn == 0; }

// The history's connection name without trailing blanks.
void trimmedConnection(const AGFChannelStats& history, char* out) {
  CopyTrimmed(out, 264, history.connectionName, std::strlen(history.connectionName));
}

// A null from find stays null through the cast, and callers rely on that to detect a missing
// history.
AGFChannelStats* asChannel(AGFStats* history) { return static_cast<AGFChannelStats*>(history); }

void deleteConnections(ChannelResource* channel) { channel->Connections().clearAndDestroy(); }

}  // namespace

void AGFChannelStatsQueue::CollectHistory(ChannelResource* channel, long channelType, int cycle) {
  ZVX_STAT_TRACE(kCollect);
  CheckResourceLockHeld();
  const char* name = channel->GetChannelName();
  AGFStats* found = nullptr;
  // Position -1 stands for appending. In the first cycle, with CH2 as the last entry, CH3 is
  // appended at once while CH1 or a second CH2 goes through the search.
  if (cycle <= 1 && entries() == 0) {
    insertPosition = -1;
  } else if (cycle <= 1 && std::strcmp(at(entries() - 1)->ResourceName(), name) < 0) {
    // In the first cycle the channels arrive in ascending order: appended without a search.
    insertPosition = -1;
  } else {
    found = find(name);
  }
  AGFChannelStats* history = asChannel(found);
  // No history is created for a client connection, so history may be null for that type; its
  // return further down has to stay ahead of the code that uses the pointer.
  if (history == nullptr && channelType != kClientConnection) {
    history = new AGFChannelStats(channel);
    if (history == nullptr) {
      LogAllocationFailure("AGFChannelStats");
      return;
    }
    insertOrAppend(history);
  }
  if (channelType == kServerConnection && serverConnectionsIgnored()) return;
  if (receiverType(channelType)) {
    ProcessReceiver(channel, history);
    return;
  }
  if (channelType == kClientConnection) return;
  RWTPtrSlist<ChannelConnectionResource>& connections = channel->Connections();
  if (connections.isEmpty()) {
    if (history->lastCycle < channel->CycleStamp()) {
      history->connectionName[0] = '\0';
      history->jobName[0] = '\0';
      history->AddSample(channel, nullptr, 1);
    }
    return;
  }
  ChannelConnectionResource* first = connections.first();
  CopyName(history->connectionName, 264, first->ResourceName());
  AGFChannelStats::GetJobName(first, history->jobName);
  history->AddSample(channel, first, 1);
  // Destroyed only after AddSample, which still reads the first connection's reply. Any further
  // connections of these channel types are dropped without a sample.
  deleteConnections(channel);
}

AGFStats* AGFChannelStatsQueue::find(const char* channelName, const char* connectionName, const char* jobName,
                                     unsigned int* position, int start) {
  ZVX_STAT_TRACE(kFindInstance);
  CheckResourceLockHeld();
  *position = 0;
  insertPosition = -1;
  char connection[265];
  for (size_t i = start > 0 ? static_cast<size_t>(start) : 0; i < entries(); ++i) {
    AGFChannelStats* history = asChannel(at(i));
    int order = std::strcmp(history->ResourceName(), channelName);
    if (order == 0) {
      trimmedConnection(*history, connection);
      order = std::strcmp(connection, connectionName);
    }
    // An empty job name in a history matches any job. displayWalk empties it for a stopped
    // instance that is alone on its connection, so the next job there continues the same history.
    if (order == 0 && history->jobName[0] != '\0') order = std::strcmp(history->jobName, jobName);
    if (order < 0) continue;
    if (order > 0) {
      // The first greater key marks the place for a new history: with connections a and c stored,
      // a search for b returns null and position 1. A search that runs off the end leaves -1. As
      // position is 0 on a miss too, callers must test the returned pointer.
      insertPosition = static_cast<int32_t>(i);
      return nullptr;
    }
    *position = static_cast<unsigned int>(i);
    return history;
  }
  return nullptr;
}

void AGFChannelStatsQueue::ProcessReceiver(ChannelResource* channel, AGFChannelStats* history) {
  ZVX_STAT_TRACE(kReceiverPoint);
  RWTPtrSlist<ChannelConnectionResource>& connections = channel->Connections();
  const char* name = channel->GetChannelName();
  if (connections.isEmpty()) {
    // The 0 keeps the connection and job name of the history, which are part of its key.
    if (history->lastCycle < channel->CycleStamp()) history->AddSample(channel, nullptr, 0);
  } else {
    // A history just created has no connection yet. It takes the first one here, so that the loop
    // finds it instead of adding a second history.
    if (history->connectionName[0] == '\0') {
      CopyName(history->connectionName, 264, connections.first()->ResourceName());
      AGFChannelStats::GetJobName(connections.first(), history->jobName);
    }
    while (ChannelConnectionResource* entry = connections.get()) {
      char job[29] = {};
      AGFChannelStats::GetJobName(entry, job);
      // The instances of the channel begin at the last history found, unless a
      // history made in this cycle moved it past the channel's histories.
      int start = getLastFound();
      if (static_cast<size_t>(start) < entries() && std::strcmp(at(static_cast<size_t>(start))->ResourceName(), name) > 0)
        start = 0;
      unsigned int position = 0;
      AGFChannelStats* instance = asChannel(find(name, entry->ResourceName(), job, &position, start));
      if (instance == nullptr) {
        instance = new AGFChannelStats(channel);
        if (instance == nullptr) {
          LogAllocationFailure("AGFChannelStats");
          // The entry was already taken off the list, so it is put back for the channel to keep;
          // the delete below is not reached.
          connections.prepend(entry);
          return;
        }
        CopyName(instance->connectionName, 264, entry->ResourceName());
        AGFChannelStats::GetJobName(entry, instance->jobName);
        insertOrAppend(instance);
      }
      instance->AddSample(channel, entry, 1);
      delete entry;
    }
  }
  displayWalk(channel);
}

// Shows the running instances of each connection name and hides the stopped
// ones; when none runs, only the last one in key order. A stopped instance
// that follows another of the same connection is marked superseded.
void AGFChannelStatsQueue::displayWalk(ChannelResource* channel) {
  if (entries() == 0) return;
  const size_t start = static_cast<size_t>(getLastFound());
  char group[49];
  std::strcpy(group, at(start)->ResourceName());
  const int32_t cycle = channel->Owner() != nullptr ? channel->Owner()->CycleCounter : channel->CycleStamp();
  int run = 0;
  int anyRunning = 0;
  for (size_t i = start; i < entries() && std::strcmp(at(i)->ResourceName(), group) == 0; ++i) {
    AGFChannelStats* h = asChannel(at(i));
    AGFChannelStats* n = i + 1 < entries() && std::strcmp(at(i + 1)->ResourceName(), group) == 0 ? asChannel(at(i + 1))
                                                                                                    : nullptr;
    if (h->lastCycle < cycle) {
      h->SetStopped();
      if (run > 0) h->superseded = 1;
    }
    // Stopped histories are stamped too, so GetChannelStatistics still reports them as defined
    // while the channel itself is being collected.
    h->lastSeenCycle = channel->CycleStamp();
    h->SetDisplay();
    if (n != nullptr && std::strcmp(h->connectionName, n->connectionName) == 0) {
      ++run;
      if (h->Running())
        anyRunning = 1;
      else
        h->ResetDisplay();
      continue;
    }
    if (n != nullptr && h->connectionName[0] == ' ' && !h->Running()) h->ResetDisplay();
    // Decides for the last instance of a connection. With jobs stopped, running, stopped, only the
    // second is shown; with all three stopped, the first two were hidden above and the third stays
    // visible.
    if (!h->Running() && anyRunning == 1 && run > 0) h->ResetDisplay();
    if (!h->Running() && run == 0) h->jobName[0] = '\0';
    run = 0;
    anyRunning = 0;
  }
}

void AGFChannelStatsQueue::CleanupDefinitionQueue(AGFStats* expired, AGFVXManagerResource* manager) {
  ZVX_STAT_TRACE(kCleanupDefinition);
  AGFChannelStats* history = asChannel(expired);
  char key[21];
  PlacePadded(key, 20, history->ResourceName());
  key[20] = '\0';
  MonitoredResource* channel = manager->Channels.Find(key, 20, history->record.channelType);
  // A definition stamped with the running cycle still exists and is kept.
  if (channel == nullptr || channel->CycleStamp() == manager->CycleCounter) return;
  if (receiverType(channel->ResourceSubtype()) && find(history->ResourceName()) != nullptr) return;
  for (size_t i = 0; i < manager->Channels.entries(); ++i) {
    if (manager->Channels(i) != channel) continue;
    manager->Channels.removeAt(i);
    break;
  }
  // The name is read before the delete, and the list has already given up its pointer to the
  // channel.
  TracePrintf(kCleanupDefinition, kTraceFlow, "Channel Definition entry for %s removed\n", channel->ResourceName());
  delete channel;
}

}  // namespace zvx
