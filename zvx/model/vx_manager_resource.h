// The root of the model: the one monitored queue manager, with its facts, its
// connection and command server, the name masks, the queue and channel lists,
// the cycle counter and the command and function levels.
#pragma once

#include <cstdint>

#include "zvx/model/monitored_resource.h"
#include "zvx/model/resource_mask.h"
#include "zvx/runtime/pcf_message_queue.h"

namespace zvx {

class SystemCommandServer;
class VXInterface;

class VXManagerResource : public MonitoredResource {
 public:
  VXManagerResource(const char* managerName, const char* replyQueueName);
  ~VXManagerResource() override;

  const char* ResourceName() const override { return ManagerName; }
  // Parameter 2015 with the queue-manager name.
  void InsertResourceId(PCFMessage& message) const override;
  long DeleteResourceCommand() const override { return 0; }

  // Empties both mask lists and both resource lists, and forgets the last sample.
  void Cleanup();
  // Inquires the command level; function level 1 above 509. Without a
  // connection nothing happens; a failed inquiry leaves both levels.
  void SetFunctionLevel();
  // Bit 0 set: the queue manager knows clusters (command level above 509).
  static int32_t FunctionLevelFor(int32_t commandLevel);
  int32_t GetFunctionLevel() const { return functionLevel_; }
  int32_t GetCommandLevel() const { return commandLevel_; }
  // The dead-letter queue's name without trailing blanks; the buffer is left
  // alone when the inquiry fails.
  void GetDLQName(char* buffer, int size);

  // Facts learned at start.
  char SystemName[49] = {};
  char VXVersion[29] = {};
  char StartDate[9] = {};
  char StartTime[9] = {};
  int32_t Platform = 0;
  // Set and used directly by the collection engine.
  int32_t SamplingInterval = 0;
  int32_t CycleCounter = 0;
  // The last cycle that ran to its end. Samples are answered while a cycle
  // runs: a resource its previous cycle confirmed is still current until then.
  int32_t CompletedCycle = 0;
  SystemCommandServer* CommandServer = nullptr;  // owned; deleted before the connection
  VXInterface* Connection = nullptr;             // owned
  char ReplyQueueName[49] = {};
  char ManagerName[49] = {};
  ResourceMaskQueue QueueMasks;
  ResourceMaskQueue ChannelMasks;
  MonitoredResourceQueue Queues;
  MonitoredResourceQueue Channels;
  PCFMessageQueue DeltaList;

 private:
  int32_t functionLevel_ = 0;
  int32_t commandLevel_ = 0;
};

}  // namespace zvx
