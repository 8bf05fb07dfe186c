// The monitored queue manager's open events: problem events that no later
// event has cleared yet, each paired with the reason code of the event that
// closes it. The processor opens and closes them from each event pass, raises
// the agent's own queue-not-full event for a queue-full event whose queue is
// no longer full, and asks the queue manager to enable that queue's queue-full
// event again. Everything here runs on the collection thread under the
// resource lock; readers take the same lock.
#pragma once

#include <cstdint>
#include <vector>

#include "zvx/model/system_command.h"
#include "zvx/runtime/memory_manager.h"
#include "zvx/streams/event_data.h"

namespace zvx {

class MonitoredResourceQueue;
class PCFMessage;
class PCFMessageQueue;
class VXInterface;
class ZVX_GetManager_Data;

// The reason code of the agent's own queue-not-full event.
inline constexpr long kQueueNotFullReason = 1002053;

class AGFCurEvent : public CMMemoryManager {
 public:
  // Copies the event data with the given event type and the whole message.
  AGFCurEvent(const char* id, long eventType, long resetType, PCFMessage* message, const AGFEventData& data);
  ~AGFCurEvent();
  AGFCurEvent(const AGFCurEvent&) = delete;
  AGFCurEvent& operator=(const AGFCurEvent&) = delete;

  const char* GetID() const { return id_; }
  int32_t GetResetEventType() const { return resetType_; }
  PCFMessage* GetPCFRef() const { return message_; }
  const AGFEventData& GetEventData() const { return eventData_; }
  int IsEventID(const char* id) const { return AGFEventData::CompareStr(id_, id); }
  int IsResetEventType(long code) const { return resetType_ == code ? 1 : 0; }

 private:
  AGFEventData eventData_;
  int32_t resetType_;
  PCFMessage* message_;
  char id_[12];
};

// The open events in opening order; owns them.
class AGFCurEventQueue : public CMMemoryManager {
 public:
  AGFCurEventQueue() = default;
  ~AGFCurEventQueue();
  AGFCurEventQueue(const AGFCurEventQueue&) = delete;
  AGFCurEventQueue& operator=(const AGFCurEventQueue&) = delete;

  std::vector<AGFCurEvent*> list;
};

class CurrentEventProcessor : public CMMemoryManager {
 public:
  CurrentEventProcessor(VXInterface* connection, PCFMessageQueue* eventMessages, MonitoredResourceQueue* queues,
                        ZVX_GetManager_Data* summary, SystemCommandServer* server);
  ~CurrentEventProcessor() = default;
  CurrentEventProcessor(const CurrentEventProcessor&) = delete;
  CurrentEventProcessor& operator=(const CurrentEventProcessor&) = delete;

  // Opens and closes events from the messages of the current event pass.
  void MaintainCurrentEvents();
  // Raises queue-not-full events and re-enabling commands, then lets the
  // command server hand over its replies.
  void ProcessQNotFullEvents();
  // 1 when the queue counts as no longer full; 0 when full or not decided.
  int IsQueueNotFull(const char* queueName, PCFMessage& message);
  void GenerateQNotFullEvent(AGFCurEvent* event);
  // Turns a copy of the queue-full message into the queue-not-full message.
  int PopulatePCF(PCFMessage* message, AGFCurEvent* event);
  void AddCurrentEvent(long eventType, long resetType, PCFMessage* message);
  // Closes the open events that the given event clears.
  void DeleteCurrentEvent(long resetType, const AGFEventData& closing);
  // 1 when an open event holds a byte-for-byte equal message.
  int IsEventQueued(PCFMessage* message) const;

  int GetCurEventCount() const { return static_cast<int>(events_.list.size()); }
  // The event at position (0 = the oldest); null outside the list.
  AGFCurEvent* GetCurEvent(int position) const;

 private:
  // aliasFollowed: an alias was followed already, so another one is not.
  int queueNotFull(const char* queueName, PCFMessage& message, bool aliasFollowed);
  int inquireNotFull(const char* queueName, PCFMessage& message, bool aliasFollowed);
  // The inquiry and its error table under the error state's lock; base gets the
  // base queue name (48 characters and a NUL).
  int inquireLocked(const char* queueName, char* base);
  bool skipChannelStopped(PCFMessage* message) const;
  // The summary's queue-manager name, terminated, without trailing blanks.
  void managerName(char* out) const;

  int32_t idCounter_ = 0;
  VXInterface* connection_;
  PCFMessageQueue* eventMessages_;
  MonitoredResourceQueue* queues_;
  ZVX_GetManager_Data* summary_;
  SystemCommandServer* server_;
  AGFEventData scratch_;
  AGFCurEventQueue events_;
};

// The change-queue command that enables the queue-full event of one queue
// again; a good reply closes that queue's open queue-full events.
class AlterQMaxDepthEvent : public SystemCommand {
 public:
  // timeout in seconds; the message stays the caller's.
  AlterQMaxDepthEvent(const char* queueName, PCFMessage* message, CurrentEventProcessor* processor, int timeout);
  ~AlterQMaxDepthEvent() override = default;

  int Process(VXMessage& reply) override;
  int ProcessSample(Sample& sample) override;
  PCFMessage* PCFCommand() const override;

 private:
  char queueName_[49];
  CurrentEventProcessor* processor_;
  AGFEventData eventData_;
};

}  // namespace zvx
