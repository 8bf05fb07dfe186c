// The PCF inquiries with which every sampling cycle refreshes the model, and
// the reset of queue statistics. Each reply describes one object and becomes
// the sample of one resource. Every pointer a command holds is borrowed.
#pragma once

#include "zvx/model/system_command.h"

namespace zvx {

class ChannelResource;
class MonitoredResourceQueue;
class QueueMask;
class QueueResource;
class ResourceMask;
class VXManagerResource;

// A new command message (1024 bytes, size limit 512 KiB) with its command code
// set; NULL when it cannot be made (a storage error logs itself and stays registered).
PCFMessage* NewCommandMessage(long command);
// The message when the error state is clean after building it; otherwise it is
// deleted and NULL returned.
PCFMessage* FinishCommandMessage(PCFMessage* message);

class DisplayResourceCommand : public SystemCommand {
 public:
  DisplayResourceCommand(ResourceMask* mask, MonitoredResourceQueue* resources, VXManagerResource* owner,
                         int timeout);

 protected:
  ResourceMask* mask_;
  MonitoredResourceQueue* resources_;
  VXManagerResource* owner_;
};

class DisplayQueueCommand : public DisplayResourceCommand {
 public:
  DisplayQueueCommand(QueueMask* mask, MonitoredResourceQueue* queues, VXManagerResource* owner, int timeout);
  // Finds or (when the mask admits it) creates the queue, then applies the reply.
  int ProcessSample(Sample& sample) override;
  PCFMessage* PCFCommand() const override;
};

class ResetQueueStatisticsCommand : public DisplayResourceCommand {
 public:
  ResetQueueStatisticsCommand(ResourceMask* mask, MonitoredResourceQueue* queues, VXManagerResource* owner,
                              int timeout);
  // Adds the reply's counts to the queue's statistics; the reply is no sample.
  int ProcessSample(Sample& sample) override;
  PCFMessage* PCFCommand() const override;
};

class DisplayChannelCommand : public DisplayResourceCommand {
 public:
  DisplayChannelCommand(ResourceMask* mask, MonitoredResourceQueue* channels, VXManagerResource* owner,
                        int timeout);
  int ProcessSample(Sample& sample) override;
  PCFMessage* PCFCommand() const override;
};

class DisplayChannelStatusCommand : public DisplayResourceCommand {
 public:
  DisplayChannelStatusCommand(ResourceMask* mask, MonitoredResourceQueue* channels, VXManagerResource* owner,
                              int timeout);
  // Records the reply on the channel's connections; never creates channels.
  int ProcessSample(Sample& sample) override;
  PCFMessage* PCFCommand() const override;
};

class DisplayClusQmgrCommand : public DisplayResourceCommand {
 public:
  DisplayClusQmgrCommand(ResourceMask* mask, MonitoredResourceQueue* channels, VXManagerResource* owner,
                         int timeout);
  // Finds or creates the cluster-queue-manager entry (type 254).
  int ProcessSample(Sample& sample) override;
  PCFMessage* PCFCommand() const override;
};

class DisplayVXManagerCommand : public SystemCommand {
 public:
  DisplayVXManagerCommand(VXManagerResource* owner, int timeout);
  int ProcessSample(Sample& sample) override;
  PCFMessage* PCFCommand() const override;

 protected:
  VXManagerResource* owner_;
};

}  // namespace zvx
