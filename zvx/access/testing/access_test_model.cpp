/*
 * Builds a monitored queue manager in memory and fills it from PCF replies. The constructor
 * installs it in the global pAGFVXManagerResource and the destructor puts the earlier pointer
 * back, so nested models must end in reverse order. Queues and channels share one template that
 * applies the reply under a chosen cycle and then lists the resource; channel instances and the
 * manager's own sample are applied at the current cycle.
 */
#include "zvx/access/testing/access_test_model.h"

#include "zvx/model/sample.h"

namespace zvx::testing {

AccessTestModel::AccessTestModel()
    : manager_(std::make_unique<AGFVXManagerResource>("QM1", "REPLY.QUEUE")), saved_(pAGFVXManagerResource) {
  // Starting at 2 leaves cycle 1 free for a resource last sampled in an earlier cycle.
  manager_->CycleCounter = 2;
  pAGFVXManagerResource = manager_.get();
}

AccessTestModel::~AccessTestModel() { pAGFVXManagerResource = saved_; }

std::unique_ptr<PCFMessage> AccessTestModel::Reply(long command) { return NewReply({.command = command}); }

template <typename Resource>
Resource* AccessTestModel::add(Resource* resource, MonitoredResourceQueue& list, std::unique_ptr<PCFMessage> reply,
                               int cycle) {
  const int current = manager_->CycleCounter;
  // Lent only while the sample is applied: with the counter at 2 and cycle 1, ApplySample runs at
  // 1 and later calls see 2 again.
  manager_->CycleCounter = cycle;
  Sample sample(reply.release());
  resource->ApplySample(sample);
  manager_->CycleCounter = current;
  list.insert(resource);
  return resource;
}

QueueResource* AccessTestModel::AddQueue(const char* name, long type, std::unique_ptr<PCFMessage> reply, int cycle,
                                         const char* cluster, const char* clusterQmgr) {
  return add(new QueueResource(name, type, 0, cluster, clusterQmgr, manager_.get(), 0), manager_->Queues,
             std::move(reply), cycle);
}

ChannelResource* AccessTestModel::AddChannel(const char* name, long type, std::unique_ptr<PCFMessage> reply,
                                             int cycle, const char* cluster, const char* clusterQmgr) {
  return add(new ChannelResource(name, type, cluster, clusterQmgr, manager_.get()), manager_->Channels,
             std::move(reply), cycle);
}

void AccessTestModel::AddInstance(ChannelResource* channel, const char* connection, long inDoubt) {
  auto reply = Reply(kChannelStatusReply);
  // Name and type come from the channel itself, so the status reply describes the channel it is
  // applied to.
  reply->NewParameter(3501, Padded(channel->GetChannelName(), 20).c_str());
  reply->NewParameter(1511, channel->ResourceSubtype());
  reply->NewParameter(3506, Padded(connection, 264).c_str());
  reply->NewParameter(1528, inDoubt);
  Sample sample(reply.release());
  channel->ApplyStatusSample(sample);
}

void AccessTestModel::SetManagerReply(std::unique_ptr<PCFMessage> reply) {
  Sample sample(reply.release());
  manager_->ApplySample(sample);
}

}  // namespace zvx::testing
