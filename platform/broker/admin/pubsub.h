// The broker's publish/subscribe state: subscribers by topic pattern ("#" any
// number of levels, "+" exactly one) and retained publications by topic.
#pragma once

#include <compare>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "broker/admin/xml.h"

namespace broker::admin {

// True when the topic matches the pattern; levels are separated by "/".
bool topicMatches(std::string_view pattern, std::string_view topic);

// A "<psc>" folder: the command with its options and topics.
struct PscCommand {
  std::string command;
  std::vector<std::string> regOpts;
  std::vector<std::string> topics;
  std::vector<std::string> pubOpts;
  bool has(const std::string& regOpt) const;
};
// Reads the "<psc>" folder among a message's folders; nullopt with *error when none
// parses.
std::optional<PscCommand> readPsc(const std::vector<std::string>& folders, std::string* error);

struct Subscriber {
  std::string topic;         // the pattern registered
  std::string replyQueue, replyQMgr;
  std::string correlId;      // 24 bytes; the identity when correlAsId
  bool correlAsId = false;
  bool local = false, persistent = false, informIfRetained = false;
  std::string user;
  std::string created;       // time stamp of the registration
  // The client identifier the broker reports.
  std::string clientId() const;
};

struct RetainedKey {
  std::string topic, subscriptionPoint;  // the default publication has an empty point
  auto operator<=>(const RetainedKey&) const = default;
};
struct RetainedPublication {
  std::string topic, subscriptionPoint;
  std::string body;
};

class PubSubState {
 public:
  // Adds or replaces the subscriber of the same identity and pattern.
  void subscribe(const Subscriber& s);
  // Removes the subscribers of that identity and pattern; their number.
  int unsubscribe(const Subscriber& s);
  // Removes the subscribers delivered to that queue of that queue manager; their number.
  size_t dropDeliveredTo(const std::string& queue, const std::string& qmgr);
  // The subscribers whose pattern matches the topic, once each by identity.
  std::vector<Subscriber> matching(std::string_view topic) const;
  const std::vector<Subscriber>& subscribers() const { return subscribers_; }

  void retain(const RetainedKey& key, const std::string& body) { retained_[key] = body; }
  // Deletes one retained publication of a topic, or all of them; their number.
  int deleteRetained(const RetainedKey& key) { return static_cast<int>(retained_.erase(key)); }
  int deleteAllRetained(const std::string& topic);
  // The retained publications whose topics match the pattern.
  std::vector<RetainedPublication> retainedMatching(std::string_view pattern) const;
  const std::map<RetainedKey, std::string>& retained() const { return retained_; }

 private:
  std::vector<Subscriber> subscribers_;
  std::map<RetainedKey, std::string> retained_;
};

// The publish/subscribe configuration kept in the broker's work directory
// ("pubsub", lines "neighbour NAME COLLECTIVE QMGR [QUEUE]",
// "acl TOPIC PRINCIPAL PUBLISH SUBSCRIBE PERSISTENT" and, for a broker that a
// configuration manager administers, "configmgr NAME QMGR"), reported by the
// administration face.
struct Neighbour {
  std::string name, collectiveId, qmgr, queue;
};
struct AclEntry {
  std::string topic, principal, publish, subscribe, persistent;
};
// The configuration manager's standing subscription to the brokers' Status.
struct ConfigMgrSubscription {
  std::string name, qmgr;
  static constexpr const char* kTopic = "$SYS/Broker/+/Status";
  std::string clientId() const { return name + ":" + qmgr + ":SYSTEM.BROKER.ADMIN.REPLY"; }
};
struct PubSubConfig {
  std::vector<Neighbour> neighbours;
  std::vector<AclEntry> acl;
  std::vector<ConfigMgrSubscription> configMgrs;
};
// Reads the text of that file; lines it cannot read are skipped.
PubSubConfig readPubSubConfig(std::string_view text);

}  // namespace broker::admin
