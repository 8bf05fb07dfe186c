// A monitored queue manager for the data-access tests: the model's lists
// filled from replies built with the PCF builders, as the collection thread
// would have applied them.
#pragma once

#include <memory>
#include <string>

#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/model/channel_resource.h"
#include "zvx/model/queue_resource.h"
#include "zvx/model/testing/model_test_support.h"
#include "zvx/runtime/pcf_message.h"

namespace zvx::testing {

inline constexpr long kInquireQueueReply = 13;
inline constexpr long kInquireChannelReply = 25;
inline constexpr long kChannelStatusReply = 42;
inline constexpr long kInquireManagerReply = 2;

class AccessTestModel {
 public:
  AccessTestModel();
  ~AccessTestModel();

  // A reply of the given command with the object's name parameter.
  static std::unique_ptr<PCFMessage> Reply(long command);
  // Adds a queue whose last sample is reply, applied in the given cycle.
  QueueResource* AddQueue(const char* name, long type, std::unique_ptr<PCFMessage> reply, int cycle,
                          const char* cluster = "", const char* clusterQmgr = "");
  ChannelResource* AddChannel(const char* name, long type, std::unique_ptr<PCFMessage> reply, int cycle,
                              const char* cluster = "", const char* clusterQmgr = "");
  // A running instance of the channel (a status reply) in the current cycle.
  void AddInstance(ChannelResource* channel, const char* connection, long inDoubt = 0);
  // The queue manager's own last sample.
  void SetManagerReply(std::unique_ptr<PCFMessage> reply);

  AGFVXManagerResource& manager() { return *manager_; }

 private:
  // Applies reply as the resource's last sample in the given cycle and lists it.
  template <typename Resource>
  Resource* add(Resource* resource, MonitoredResourceQueue& list, std::unique_ptr<PCFMessage> reply, int cycle);

  ModelTestEnvironment environment_;
  std::unique_ptr<AGFVXManagerResource> manager_;
  AGFVXManagerResource* saved_;
};

}  // namespace zvx::testing
