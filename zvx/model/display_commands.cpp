/*
 * Builds the request message of each inquiry and turns the replies into updates of the model. A
 * PCFCommand gets a message from NewCommandMessage, adds its parameters and ends with
 * FinishCommandMessage, which gives up the message if an error is registered. For queues, channels
 * and cluster queue managers, ProcessSample fills a temporary probe with the names in the reply,
 * looks it up in the shared resource list, creates and inserts a resource if none is found, and
 * applies the sample. Channel status and queue statistics update known resources and create none.
 * The error state in MAGFExceptionHandler is shared by all these steps.
 */
#include "zvx/model/display_commands.h"

#include <cstring>

#include "zvx/model/channel_resource.h"
#include "zvx/model/queue_resource.h"
#include "zvx/model/resource_mask.h"
#include "zvx/model/sample.h"
#include "zvx/model/vx_manager_resource.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/pcf_message.h"

namespace zvx {

namespace {
constexpr long kCommandBufferSize = 1024;
// NewParameterList takes a pointer to its values, so this is a long whose address can be passed as
// a list of one.
constexpr long kAllAttributes = 1009;

constexpr long kInquireQueueManager = 2, kInquireQueue = 13, kResetQueueStatistics = 17, kInquireChannel = 25,
               kInquireChannelStatus = 42, kInquireClusterQmgr = 70;
constexpr long kParamQueueName = 2016, kParamQueueType = 20, kParamClusterInfo = 1083,
               kParamQueueAttrs = 1002, kParamManagerAttrs = 1001, kParamChannelName = 3501,
               kParamChannelType = 1511, kParamChannelAttrs = 1015, kParamClusterName = 2029,
               kParamClusterQmgrName = 2031, kParamClusterQmgrAttrs = 1093, kParamChannelInstanceAttrs = 1524;
// These are parameter values, not parameter ids: 1001 here selects queue types, while
// kParamManagerAttrs, also 1001, names a parameter.
constexpr long kAllQueueTypes = 1001, kAllChannelTypes = 5, kClusterQueue = 7;
// Channel types. kServerConnection shares the value 7 with kClusterQueue, which is a queue type.
constexpr long kClientConnection = 6, kServerConnection = 7;
// The widths leave out the terminator, so buffers are declared one character larger.
constexpr int kQueueNameWidth = 48, kChannelNameWidth = 20;
constexpr int kClassNamePCFMessage = 2, kClassNameQueueResource = 1, kClassNameChannelResource = 8;

// A string parameter of the reply cut to 48 characters without trailing blanks; empty when absent.
void ReadClusterField(const Sample& sample, long id, char (&name)[kQueueNameWidth + 1]) {
  char* text = nullptr;
  int length = sample.Find(id, &text);
  // Set first, so that an absent parameter leaves an empty string. DisplayClusQmgrCommand passes
  // buffers that are not initialised and depends on this.
  name[0] = '\0';
  if (text != nullptr) CopyString(name, text, kQueueNameWidth, length);
}

// After creating a resource: an out-of-memory error is logged and cleared;
// any error means the resource is not kept.
bool CreatedCleanly(MonitoredResource* resource, int classNameIndex) {
  MAGFExceptionHandler* errors = MAGFExceptionHandler::Get();
  // IsOK looks at the shared error state, so an error that was registered before the creation also
  // causes the resource to be dropped. ChannelCreated is less strict.
  if (resource != nullptr && errors->IsOK()) return true;
  // Errors other than out-of-memory stay registered for the caller, although the resource is
  // deleted below.
  if (resource == nullptr || errors->GetExpType() == ExpNoMemory) errors->HandleAndRemove(classNameIndex);
  delete resource;
  return false;
}

// A new channel is dropped only when its creation ran out of memory (logged
// once and cleared); any other registered error stays for the caller and the
// channel is kept.
bool ChannelCreated(ChannelResource* channel) {
  MAGFExceptionHandler* errors = MAGFExceptionHandler::Get();
  // With ExpGeneric registered, for example, the channel is still accepted; ExpNoMemory or a null
  // pointer leads to the lines below.
  if (channel != nullptr && errors->GetExpType() != ExpNoMemory) return true;
  errors->HandleAndRemove(kClassNameChannelResource);
  delete channel;
  return false;
}
}  // namespace

// The command message with its header set, or NULL (the error left registered).
PCFMessage* NewCommandMessage(long command) {
  MAGFExceptionHandler* errors = MAGFExceptionHandler::Get();
  PCFMessage* message = new PCFMessage(kCommandBufferSize, kPCFSizeLimit);
  // A constructor that runs out of memory reports it through the error handler, so a pointer that
  // is not null does not prove that the message is usable.
  if (message == nullptr || errors->GetExpType() == ExpNoMemory) {
    errors->HandleAndKeep(kClassNamePCFMessage);
    delete message;
    return nullptr;
  }
  message->SetCommand(command);
  return message;
}

// The message when the error state is clean; otherwise deleted and NULL.
PCFMessage* FinishCommandMessage(PCFMessage* message) {
  // The callers do not check their NewParameter calls one by one; this single test at the end
  // covers them. The message returned belongs to the caller.
  if (MAGFExceptionHandler::Get()->IsOK()) return message;
  delete message;
  return nullptr;
}

DisplayResourceCommand::DisplayResourceCommand(ResourceMask* mask, MonitoredResourceQueue* resources,
                                               VXManagerResource* owner, int timeout)
    : SystemCommand(timeout), mask_(mask), resources_(resources), owner_(owner) {}

// ---- Queues ----

DisplayQueueCommand::DisplayQueueCommand(QueueMask* mask, MonitoredResourceQueue* queues, VXManagerResource* owner,
                                         int timeout)
    : DisplayResourceCommand(mask, queues, owner, timeout) {}

PCFMessage* DisplayQueueCommand::PCFCommand() const {
  PCFMessage* message = NewCommandMessage(kInquireQueue);
  if (message == nullptr) return nullptr;
  message->NewParameter(kParamQueueName, mask_->GetMaskName());
  message->NewParameter(kParamQueueType, kAllQueueTypes);
  // Bit 0 of the function level decides whether the cluster parameter is sent. Level 0 gives the
  // parameters 2016, 20 and 1002; level 1 or 3 puts 1083 before 1002. Without an owner it is left
  // out.
  if (owner_ != nullptr && (owner_->GetFunctionLevel() & 1)) message->NewParameter(kParamClusterInfo, 0L);
  message->NewParameterList(kParamQueueAttrs, 1, &kAllAttributes);
  return FinishCommandMessage(message);
}

int DisplayQueueCommand::ProcessSample(Sample& sample) {
  char name[kQueueNameWidth + 1];
  // Both cluster names stay empty for queues that are not of type 7, in the probe as well as in a
  // newly created queue.
  char clusterName[kQueueNameWidth + 1] = "";
  char clusterQmgrName[kQueueNameWidth + 1] = "";
  sample.ResourceName(name, kQueueNameWidth);
  long queueType = sample.QueueType();
  if (queueType == kClusterQueue) {
    ReadClusterField(sample, kParamClusterName, clusterName);
    ReadClusterField(sample, kParamClusterQmgrName, clusterQmgrName);
  }
  // The probe lives on the stack for the lookup alone; it has no owner and is not inserted.
  QueueResource probe("", 0, 0, "", "", nullptr, 0);
  probe.SetQueueName(name);
  probe.SetClusterName(clusterName);
  probe.SetClusQmgrName(clusterQmgrName);

  MonitoredResource* queue = resources_->find(&probe);
  if (queue == nullptr) {
    // Name and type are required just for creating a queue. A reply of type 0 for a queue that is
    // already known still refreshes it.
    if (name[0] == '\0' || queueType == 0) return 0;
    auto* mask = static_cast<QueueMask*>(mask_);
    auto* created = new QueueResource(name, queueType, sample.QueueDefType(), clusterName, clusterQmgrName, owner_,
                                      mask->StatisticsRequested());
    if (!CreatedCleanly(created, kClassNameQueueResource)) return 0;
    // The mask is tested against the finished resource, so the queue must be built first and
    // deleted again if refused. Known queues are not tested again.
    if (!mask->TestApply(*created)) {
      delete created;
      return 0;
    }
    // From here on the list owns the queue, as its destructor deletes its entries, so no later
    // path may delete it.
    resources_->insert(created);
    queue = created;
  }
  queue->ApplySample(sample);
  return 1;
}

ResetQueueStatisticsCommand::ResetQueueStatisticsCommand(ResourceMask* mask, MonitoredResourceQueue* queues,
                                                         VXManagerResource* owner, int timeout)
    : DisplayResourceCommand(mask, queues, owner, timeout) {}

PCFMessage* ResetQueueStatisticsCommand::PCFCommand() const {
  PCFMessage* message = NewCommandMessage(kResetQueueStatistics);
  if (message == nullptr) return nullptr;
  message->NewParameter(kParamQueueName, mask_->GetMaskName());
  return FinishCommandMessage(message);
}

int ResetQueueStatisticsCommand::ProcessSample(Sample& sample) {
  char name[kQueueNameWidth + 1];
  sample.ResourceName(name, kQueueNameWidth);
  QueueResource probe("", 0, 0, "", "", nullptr, 0);
  probe.SetQueueName(name);
  // A queue that is not in the list is passed over; the result is 1 in either case.
  if (auto* queue = static_cast<QueueResource*>(resources_->find(&probe)))
    queue->ApplyQueueStatistics(sample.GetPCFRef());
  return 1;
}

// ---- Channels ----

DisplayChannelCommand::DisplayChannelCommand(ResourceMask* mask, MonitoredResourceQueue* channels,
                                             VXManagerResource* owner, int timeout)
    : DisplayResourceCommand(mask, channels, owner, timeout) {}

PCFMessage* DisplayChannelCommand::PCFCommand() const {
  PCFMessage* message = NewCommandMessage(kInquireChannel);
  if (message == nullptr) return nullptr;
  message->NewParameter(kParamChannelName, mask_->GetMaskName());
  message->NewParameter(kParamChannelType, kAllChannelTypes);
  message->NewParameterList(kParamChannelAttrs, 1, &kAllAttributes);
  return FinishCommandMessage(message);
}

int DisplayChannelCommand::ProcessSample(Sample& sample) {
  char name[kChannelNameWidth + 1];
  sample.ResourceName(name, kChannelNameWidth);
  long channelType = sample.ChannelType();
  // The probe has type 0. On the left side of MonitoredResource's comparisons this lets the name
  // alone decide.
  ChannelResource probe("", 0, "", "", nullptr);
  probe.SetChannelName(name);

  MonitoredResource* channel = resources_->find(&probe);
  if (channel == nullptr) {
    // As with queues, a missing name or type prevents creation but not the refresh of a known
    // channel.
    if (name[0] == '\0' || channelType == 0) return 0;
    auto* created = new ChannelResource(name, channelType, "", "", owner_);
    if (!ChannelCreated(created)) return 0;
    resources_->insert(created);
    channel = created;
  }
  channel->ApplySample(sample);
  return 1;
}

DisplayClusQmgrCommand::DisplayClusQmgrCommand(ResourceMask* mask, MonitoredResourceQueue* channels,
                                               VXManagerResource* owner, int timeout)
    : DisplayResourceCommand(mask, channels, owner, timeout) {}

PCFMessage* DisplayClusQmgrCommand::PCFCommand() const {
  PCFMessage* message = NewCommandMessage(kInquireClusterQmgr);
  if (message == nullptr) return nullptr;
  // The queue manager name is left open with "*"; the mask narrows the request by channel name
  // instead.
  message->NewParameter(kParamClusterQmgrName, "*");
  message->NewParameter(kParamChannelName, mask_->GetMaskName());
  message->NewParameterList(kParamClusterQmgrAttrs, 1, &kAllAttributes);
  return FinishCommandMessage(message);
}

int DisplayClusQmgrCommand::ProcessSample(Sample& sample) {
  char name[kChannelNameWidth + 1];
  char clusterName[kQueueNameWidth + 1];
  char clusterQmgrName[kQueueNameWidth + 1];
  sample.ResourceName(name, kChannelNameWidth);
  ReadClusterField(sample, kParamClusterName, clusterName);
  ReadClusterField(sample, kParamClusterQmgrName, clusterQmgrName);
  ChannelResource probe("", 0, "", "", nullptr);
  probe.SetChannelName(name);
  probe.SetClusterName(clusterName);
  probe.SetClusQmgrName(clusterQmgrName);
  // The fixed type keeps this entry apart from an ordinary channel of the same name: TO.QMB can be
  // in the list once with type 1 and once with 254.
  probe.SetChannelType(kClusterQmgrChannelType);

  MonitoredResource* entry = resources_->find(&probe);
  if (entry == nullptr) {
    // There is no type to check here, because the type does not come from the reply.
    if (name[0] == '\0') return 0;
    auto* created = new ChannelResource(name, kClusterQmgrChannelType, clusterName, clusterQmgrName, owner_);
    if (!ChannelCreated(created)) return 0;
    resources_->insert(created);
    entry = created;
  }
  entry->ApplySample(sample);
  return 1;
}

DisplayChannelStatusCommand::DisplayChannelStatusCommand(ResourceMask* mask, MonitoredResourceQueue* channels,
                                                         VXManagerResource* owner, int timeout)
    : DisplayResourceCommand(mask, channels, owner, timeout) {}

PCFMessage* DisplayChannelStatusCommand::PCFCommand() const {
  PCFMessage* message = NewCommandMessage(kInquireChannelStatus);
  if (message == nullptr) return nullptr;
  message->NewParameter(kParamChannelName, mask_->GetMaskName());
  message->NewParameterList(kParamChannelInstanceAttrs, 1, &kAllAttributes);
  return FinishCommandMessage(message);
}

int DisplayChannelStatusCommand::ProcessSample(Sample& sample) {
  char name[kChannelNameWidth + 1];
  sample.ResourceName(name, kChannelNameWidth);
  // Find compares the full 20 characters with the stored keys, so the name is filled up with
  // blanks: "CH" becomes CH and 18 blanks. Unpadded, its terminator would meet a blank in the key
  // and the channel would not be found.
  size_t length = std::strlen(name);
  std::memset(name + length, ' ', kChannelNameWidth - length);
  name[kChannelNameWidth] = '\0';
  long channelType = sample.ChannelType();
  // Types 6 and 7 are kept because channels of both types may share a name. Any other type becomes
  // 0, which Find takes as any subtype, so type 1 for SND finds SND by name.
  if (channelType != kClientConnection && channelType != kServerConnection) channelType = 0;
  MonitoredResource* channel = resources_->Find(name, kChannelNameWidth, static_cast<int>(channelType));
  if (channel == nullptr) return 0;
  channel->ApplyStatusSample(sample);
  return 1;
}

// ---- Queue manager ----

DisplayVXManagerCommand::DisplayVXManagerCommand(VXManagerResource* owner, int timeout)
    : SystemCommand(timeout), owner_(owner) {}

PCFMessage* DisplayVXManagerCommand::PCFCommand() const {
  PCFMessage* message = NewCommandMessage(kInquireQueueManager);
  if (message == nullptr) return nullptr;
  message->NewParameterList(kParamManagerAttrs, 1, &kAllAttributes);
  return FinishCommandMessage(message);
}

int DisplayVXManagerCommand::ProcessSample(Sample& sample) {
  // No lookup is needed, since the reply describes the owner itself. Without an owner the reply is
  // dropped but still counts as processed.
  if (owner_ != nullptr) owner_->ApplySample(sample);
  return 1;
}

}  // namespace zvx
