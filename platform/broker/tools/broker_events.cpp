/*
 * Builds the topic and XML body of one $SYS publication from plain strings. brokerEvent checks its
 * arguments in steps, so the kinds further down can count on a known action and a non-empty name.
 * The kinds that carry a body get it from engineBody; "security" and "warning" leave it empty.
 */
#include "broker/tools/broker_events.h"

#include "broker/admin/xml.h"

namespace broker::tools {
namespace {

// "Create", "Change" or "Delete"; "" for another action.
std::string actionElement(const std::string& action) {
  if (action == "create") return "Create";
  if (action == "change") return "Change";
  if (action == "delete") return "Delete";
  return "";
}

// The body: the event's element below ControlGroup/DynamicSubscriptionEngine.
std::string engineBody(const std::string& broker, const std::string& topicName, const std::string& element) {
  admin::XmlWriter w;
  w.open("Broker").attr("label", broker).open("ControlGroup").open("DynamicSubscriptionEngine");
  // An empty name leaves the Topic element out, so for "neighbour" the Create element stands
  // directly below DynamicSubscriptionEngine.
  if (!topicName.empty()) w.open("Topic").attr("name", topicName);
  w.open(element).close();
  return w.finish();
}

}  // namespace

std::optional<EventPublication> brokerEvent(const std::string& broker, const std::string& kind,
                                            const std::string& action, const std::string& name) {
  const std::string root = "$SYS/Broker/" + broker + "/";
  // Must come before the action check: a warning has no action and would be turned away there.
  if (kind == "warning")
    return name.empty() ? std::nullopt : std::optional(EventPublication{root + "warning/overflow/Queue/" + name, ""});
  const std::string element = actionElement(action);
  if (element.empty()) return std::nullopt;
  // Stands before the name check, since this kind needs no name.
  if (kind == "security") return EventPublication{root + element + "/Security", ""};
  if (name.empty()) return std::nullopt;
  if (kind == "topic") return EventPublication{root + "Topic/" + name, engineBody(broker, name, element)};
  if (kind == "subscription") return EventPublication{root + "Subscription/" + name, engineBody(broker, name, element)};
  // The topic ends in the broker's label; the name goes into the body only.
  if (kind == "cloned")
    return EventPublication{root + "ClonedSubscriptionState/" + broker, engineBody(broker, name, element)};
  if (kind == "neighbour") return EventPublication{root + "Neighbour/" + name, engineBody(broker, "", element)};
  if (kind == "pubsubconfig") return EventPublication{root + "PubSubConfig", engineBody(broker, "", element)};
  return std::nullopt;
}

}  // namespace broker::tools
