// The broker's publish/subscribe events as vxsibrk publishes them on request:
// the topic below "$SYS/Broker/BROKER" and a body whose root "Broker" holds
// the event, as the broker's own publications have it.
#pragma once

#include <optional>
#include <string>

namespace broker::tools {

struct EventPublication {
  std::string topic, body;
};

// The publication of one event kind: "topic", "subscription", "cloned",
// "neighbour", "pubsubconfig" (with ACTION create, change or delete and a
// NAME: the topic, or the neighbour), "security" (ACTION, no NAME) and
// "warning" (no ACTION; NAME: the queue that overflowed). nullopt for another kind, a
// missing or unknown action or a missing name.
std::optional<EventPublication> brokerEvent(const std::string& broker, const std::string& kind,
                                            const std::string& action, const std::string& name);

}  // namespace broker::tools
