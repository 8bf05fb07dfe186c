// The administration face's logic without the middleware: a command or control
// message in, the messages to put out. The face (face.h) does the gets and puts;
// tests and the fuzz target drive the core directly.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "broker/admin/commands.h"
#include "broker/admin/pubsub.h"
#include "vx/vxc.h"

namespace broker::admin {

inline constexpr const char* kAdminQueue = "SYSTEM.BROKER.ADMIN.QUEUE";
inline constexpr const char* kControlQueue = "SYSTEM.BROKER.CONTROL.QUEUE";
inline constexpr const char* kXmlFormat = "xml     ";

// Reason numbers of refused registrations.
inline constexpr int kReasonBadRegistration = 3001;
inline constexpr int kReasonDeregistrationRefused = 3002;

// One message to put: to a queue (and queue manager) with a descriptor and data.
struct Outgoing {
  std::string queue, qmgr;
  VXMD md;
  std::string data;
  bool publication = false;  // to a subscriber
};

// The fault switches a person or a test sets through the control socket.
struct FaultSwitches {
  bool noReply = false;         // commands are not answered
  std::string result;           // the result text; empty for the true result
  bool noResult = false;        // the completion code has no result
  bool malformed = false;       // replies that do not parse
  double delaySeconds = 0;      // before each reply (platform clock)
  bool unknownReply = false;    // each command also gets a reply no request has
  bool deregFailure = false;    // deregistrations are answered with a failure
  VXLONG encoding = VXENC_NORMAL;  // of the header integers of responses and publications
};
// Sets one switch by name ("noreply", "result", "noresult", "malformed", "delay",
// "unknownreply", "deregfailure", "encoding"); false with *error when name or value
// is not valid.
bool setFaultSwitch(FaultSwitches& switches, const std::string& name, const std::string& value, std::string* error);

// What the broker's publish/subscribe did since it started: publications it took
// and the messages it delivered to subscribers, in total and for the first
// kMaxCountedTopics topics delivered.
inline constexpr size_t kMaxCountedTopics = 64;
struct DeliveryCounts {
  uint64_t msgsReceived = 0, bytesReceived = 0, msgsSent = 0, bytesSent = 0;
  struct Topic {
    uint64_t msgsSent = 0, bytesSent = 0;
  };
  std::map<std::string, Topic> topics;
};

class AdminCore {
 public:
  // Carries out the flow changes of a control command; false with *error when it
  // could not.
  using FlowChanger = std::function<bool(const FlowChange&, std::string* error)>;
  // The deployment as the broker runs it.
  using DeploymentReader = std::function<Deployment()>;

  AdminCore(std::string broker, std::string qmgr, std::string uuid, DeploymentReader read, FlowChanger change);
  // The broker's trace level as its registry holds it, read for each
  // broker-control report; "none" without a reader.
  using TraceLevelReader = std::function<std::string()>;
  void setTraceLevelReader(TraceLevelReader reader) { readTraceLevel_ = std::move(reader); }

  // A message got from the administration queue.
  std::vector<Outgoing> onCommand(const VXMD& md, std::string_view data);
  // A message got from the control queue.
  std::vector<Outgoing> onControl(const VXMD& md, std::string_view data);
  // A publication to every matching subscriber; retained ones are kept.
  std::vector<Outgoing> publish(const std::string& topic, const std::string& body, bool retained,
                                const std::string& subscriptionPoint = "");
  // The broker's own publications: bodies whose root "Broker" holds the event.
  // The broker's Status publication (retained).
  std::vector<Outgoing> brokerStatus(bool started);
  // Configuration publications for the flows two deployments create, change or
  // delete, and Status publications for the flows whose state they change.
  std::vector<Outgoing> deploymentChanged(const Deployment& before, const Deployment& after);
  // Status publications of flows that changed state.
  std::vector<Outgoing> flowStatus(const FlowChange& change);

  bool setSwitch(const std::string& name, const std::string& value, std::string* error);
  FaultSwitches switches() const;
  void setPubSubConfig(PubSubConfig config);
  double replyDelaySeconds() const;
  // Drops every subscription delivered to that queue (qmgr empty: the broker's own);
  // their number.
  size_t dropSubscriptionsTo(const std::string& queue, const std::string& qmgr);
  // The number of subscriptions held.
  size_t subscriptionCount() const;
  // The distinct subscribers (by identity) and the neighbours of the configuration.
  size_t clientCount() const;
  size_t neighbourCount() const;
  DeliveryCounts deliveryCounts() const;

 private:
  std::vector<Outgoing> publishLocked(const std::string& topic, const std::string& body, bool retained,
                                      const std::string& subscriptionPoint);
  Outgoing publication(const Subscriber& s, const std::string& topic, const std::string& body, bool retained) const;
  Outgoing response(const VXMD& request, const std::string& completion, int reason, const std::string& correlId) const;
  std::string topicRoot() const { return "$SYS/Broker/" + broker_; }

  const std::string broker_, qmgr_, uuid_;
  DeploymentReader read_;
  FlowChanger change_;
  mutable std::mutex mutex_;
  PubSubState pubsub_;
  PubSubConfig config_;
  FaultSwitches switches_;
  unsigned unknownCount_ = 0;
  DeliveryCounts delivered_;
  TraceLevelReader readTraceLevel_;
};

}  // namespace broker::admin
