/*
 * Turns commands, registrations, publications and deployment changes into lists of messages, which
 * the caller puts front to back. One mutex guards the publish/subscribe state, its configuration,
 * the fault switches and the delivery counts. It is not recursive: publishLocked(), publication()
 * and response() expect it held, while publish() and what builds on it, such as flowStatus() and
 * deploymentChanged(), must be called without it. The deployment reader and the flow changer run
 * outside the lock.
 */
#include "broker/admin/core.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "broker/admin/rfh2.h"
#include "vx/names.h"

namespace broker::admin {
namespace {

std::string field(const char* data, size_t n) { return vx::fieldText(data, n); }

VXMD replyDescriptor(const char* format, VXLONG encoding) {
  VXMD md = VXMD_DEFAULT;
  md.MsgType = VXMT_REPLY;
  md.Encoding = encoding;
  md.CodedCharSetId = 1208;
  md.Persistence = VXPER_NOT_PERSISTENT;
  std::memcpy(md.Format, format, VX_FORMAT_LENGTH);
  return md;
}

std::string timeStamp() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  gmtime_r(&now, &t);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S", &t);
  return out;
}

// Leaves out untouched when the value is not one of the six words, so a rejected setting keeps the
// old one.
bool parseBool(const std::string& value, bool& out) {
  if (value == "1" || value == "on" || value == "yes") out = true;
  else if (value == "0" || value == "off" || value == "no") out = false;
  else return false;
  return true;
}

// Ignores the state attribute, so a flow that was merely started or stopped counts as unchanged;
// deploymentChanged() reports that through flowStatus() instead.
bool sameFlow(const DeployFlow& a, const DeployFlow& b) {
  auto withoutState = [](DeployFlow f) {
    std::erase_if(f.attributes, [](const auto& a) { return a.first == "state"; });
    return f;
  };
  return withoutState(a) == withoutState(b);
}

}  // namespace

bool setFaultSwitch(FaultSwitches& s, const std::string& name, const std::string& value, std::string* error) {
  auto bad = [&](const char* why) {
    if (error != nullptr) *error = name + ": " + why;
    return false;
  };
  if (name == "noreply") return parseBool(value, s.noReply) || bad("on or off");
  if (name == "noresult") return parseBool(value, s.noResult) || bad("on or off");
  if (name == "malformed") return parseBool(value, s.malformed) || bad("on or off");
  if (name == "unknownreply") return parseBool(value, s.unknownReply) || bad("on or off");
  if (name == "deregfailure") return parseBool(value, s.deregFailure) || bad("on or off");
  if (name == "result") {
    if (value.size() > 64) return bad("at most 64 characters");
    // Empty means no override in onCommand(): after "success" a refused command still answers
    // failure, while "warning" would replace the true result.
    s.result = value == "success" ? "" : value;
    return true;
  }
  if (name == "delay") {
    char* end = nullptr;
    double d = std::strtod(value.c_str(), &end);
    // An empty value would pass as 0, hence its own test. Writing !(d >= 0) also refuses NaN,
    // which d < 0 would let through; "inf" fails the upper limit and "5s" the check for leftover
    // characters.
    if (value.empty() || *end != '\0' || !(d >= 0) || d > 3600) return bad("seconds from 0 to 3600");
    s.delaySeconds = d;
    return true;
  }
  if (name == "encoding") {
    if (value == "273") s.encoding = VXENC_NORMAL;
    else if (value == "546") s.encoding = VXENC_REVERSED;
    else return bad("273 or 546");
    return true;
  }
  return bad("no such switch");
}

// The deployment reader must be callable, since onCommand() calls it unchecked. An empty flow
// changer is allowed; flow changes then count as carried out.
AdminCore::AdminCore(std::string broker, std::string qmgr, std::string uuid, DeploymentReader read, FlowChanger change)
    : broker_(std::move(broker)), qmgr_(std::move(qmgr)), uuid_(std::move(uuid)), read_(std::move(read)),
      change_(std::move(change)) {}

bool AdminCore::setSwitch(const std::string& name, const std::string& value, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  return setFaultSwitch(switches_, name, value, error);
}

FaultSwitches AdminCore::switches() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return switches_;
}

double AdminCore::replyDelaySeconds() const { return switches().delaySeconds; }

void AdminCore::setPubSubConfig(PubSubConfig config) {
  std::lock_guard<std::mutex> lock(mutex_);
  config_ = std::move(config);
}

size_t AdminCore::subscriptionCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pubsub_.subscribers().size();
}

size_t AdminCore::clientCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> seen;
  for (const Subscriber& s : pubsub_.subscribers())
    if (std::find(seen.begin(), seen.end(), s.clientId()) == seen.end()) seen.push_back(s.clientId());
  return seen.size();
}

size_t AdminCore::neighbourCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return config_.neighbours.size();
}

DeliveryCounts AdminCore::deliveryCounts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return delivered_;
}

// The reply is built last, though it goes out first, because a flow change that fails still alters
// its result.
std::vector<Outgoing> AdminCore::onCommand(const VXMD& md, std::string_view data) {
  std::vector<Outgoing> out;
  const std::string replyQ = field(md.ReplyToQ, sizeof md.ReplyToQ);
  // Runs before the lock is taken, so a slow reader does not block other callers. The copy must
  // live until the reply is written, as the view only points to it.
  const Deployment deployment = read_();
  const std::string traceLevel = readTraceLevel_ ? readTraceLevel_() : "none";
  CommandAnswer answer;
  std::string error;
  auto root = field(md.Format, sizeof md.Format) == field(kXmlFormat, 8) ? parseXml(data, &error) : std::nullopt;
  std::unique_lock<std::mutex> lock(mutex_);
  BrokerView view{broker_, uuid_, traceLevel, &deployment, &pubsub_, &config_};
  if (root) {
    answer = answerCommand(*root, view);
  } else {
    answer.result = "failure";
    answer.reason = kReasonUnknownCommand;
  }
  for (const RetainedDelete& d : answer.retainedDeletes) {
    if (d.all) pubsub_.deleteAllRetained(d.topic);
    else pubsub_.deleteRetained({d.topic, d.subscriptionPoint});
  }
  // The copy gives the rest of the call one consistent set of switches. The lock must go before
  // flowStatus(), which takes it again through publish() and would deadlock.
  const FaultSwitches s = switches_;
  lock.unlock();
  for (const FlowChange& c : answer.flowChanges) {
    std::string why;
    // A failed change does not stop the others. It turns the reply into a failure and publishes no
    // status, while changes that succeed are still made and published.
    if (change_ && !change_(c, &why)) {
      answer.result = "failure";
      answer.reason = kReasonUnknownFlow;
      continue;
    }
    for (Outgoing& o : flowStatus(c)) out.push_back(std::move(o));
  }
  if (s.noReply || replyQ.empty()) return out;
  std::string result = s.result.empty() ? answer.result : s.result;
  Outgoing reply;
  reply.queue = replyQ;
  reply.qmgr = field(md.ReplyToQMgr, sizeof md.ReplyToQMgr);
  reply.md = replyDescriptor(kXmlFormat, VXENC_NATIVE);
  std::memcpy(reply.md.CorrelId, md.MsgId, sizeof md.MsgId);
  reply.data = replyText(answer, view, s.noResult ? nullptr : &result);
  // A reply that does not parse: the document cut in the middle of a tag.
  if (s.malformed) reply.data = reply.data.substr(0, reply.data.size() / 2) + "<";
  // Replies go before the publications the command caused.
  out.insert(out.begin(), reply);
  // The copied correlation id still names the request, so it is cleared before the mark goes in;
  // the first stray carries UNKNOWN1 followed by zero bytes. It goes right behind the real reply,
  // ahead of the publications.
  if (s.unknownReply) {
    Outgoing stray = reply;
    std::memset(stray.md.CorrelId, 0, sizeof stray.md.CorrelId);
    std::string mark = "UNKNOWN" + std::to_string(++unknownCount_);
    std::memcpy(stray.md.CorrelId, mark.data(), std::min(mark.size(), sizeof stray.md.CorrelId));
    out.insert(out.begin() + 1, stray);
  }
  return out;
}

// Needs the mutex held, as it reads the switches. Descriptor and header get the same encoding, so
// a reader going by the descriptor decodes the integers correctly. Unlike a command's reply, it
// carries the correlation id it is given, which onControl() takes from the request.
Outgoing AdminCore::response(const VXMD& request, const std::string& completion, int reason,
                             const std::string& correlId) const {
  Outgoing o;
  o.queue = field(request.ReplyToQ, sizeof request.ReplyToQ);
  o.qmgr = field(request.ReplyToQMgr, sizeof request.ReplyToQMgr);
  o.md = replyDescriptor(VXFMT_RF_HEADER_2, switches_.encoding);
  std::memcpy(o.md.CorrelId, correlId.data(), std::min(correlId.size(), sizeof o.md.CorrelId));
  std::string folder = "<pscr><Completion>" + xmlEscape(completion) + "</Completion><Response><Reason>" +
                       std::to_string(reason) + "</Reason></Response></pscr>";
  o.data = buildRfh2({folder}, "", switches_.encoding);
  return o;
}

// publication() leaves the queue manager empty when it is the broker's own, but subscriptions
// store its name, so an empty one is filled in before the search.
size_t AdminCore::dropSubscriptionsTo(const std::string& queue, const std::string& qmgr) {
  std::lock_guard<std::mutex> lock(mutex_);
  return pubsub_.dropDeliveredTo(queue, qmgr.empty() ? qmgr_ : qmgr);
}

// A wrong format, an unreadable header, another command or a missing topic all end in the same
// refusal, before any subscription is touched. Without a reply queue the message still takes
// effect but gets no response.
std::vector<Outgoing> AdminCore::onControl(const VXMD& md, std::string_view data) {
  std::vector<Outgoing> out;
  std::string correl(reinterpret_cast<const char*>(md.CorrelId), sizeof md.CorrelId);
  std::string error;
  std::optional<PscCommand> psc;
  if (field(md.Format, sizeof md.Format) == field(VXFMT_RF_HEADER_2, 8)) {
    auto rfh = parseRfh2(data, md.Encoding, &error);
    if (rfh) psc = readPsc(rfh->folders, &error);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  const bool answer = !field(md.ReplyToQ, sizeof md.ReplyToQ).empty();
  if (!psc || (psc->command != "RegSub" && psc->command != "DeregSub") || psc->topics.empty()) {
    if (answer) out.push_back(response(md, "failure", kReasonBadRegistration, correl));
    return out;
  }
  // Registration and deregistration fill the subscriber the same way, so unsubscribe() gets the
  // same identity that subscribe() was given.
  Subscriber s;
  s.replyQueue = field(md.ReplyToQ, sizeof md.ReplyToQ);
  s.replyQMgr = field(md.ReplyToQMgr, sizeof md.ReplyToQMgr);
  if (s.replyQMgr.empty()) s.replyQMgr = qmgr_;
  s.correlAsId = psc->has("CorrelAsId");
  if (s.correlAsId) s.correlId = correl;
  s.local = psc->has("Local");
  s.persistent = !psc->has("NonPers");
  s.informIfRetained = psc->has("InformIfRet");
  s.user = field(md.UserIdentifier, sizeof md.UserIdentifier);
  s.created = timeStamp();
  if (psc->command == "DeregSub") {
    if (switches_.deregFailure) {
      if (answer) out.push_back(response(md, "failure", kReasonDeregistrationRefused, correl));
      return out;
    }
    for (const std::string& t : psc->topics) {
      s.topic = t;
      pubsub_.unsubscribe(s);
    }
    if (answer) out.push_back(response(md, "ok", 0, correl));
    return out;
  }
  for (const std::string& t : psc->topics) {
    s.topic = t;
    pubsub_.subscribe(s);
  }
  if (answer) out.push_back(response(md, "ok", 0, correl));
  // Retained publications follow the response, so the subscriber learns of its registration first.
  // They are not added to the delivery counts.
  if (s.informIfRetained && !s.replyQueue.empty())
    for (const std::string& t : psc->topics)
      for (const RetainedPublication& r : pubsub_.retainedMatching(t)) out.push_back(publication(s, r.topic, r.body, true));
  return out;
}

Outgoing AdminCore::publication(const Subscriber& s, const std::string& topic, const std::string& body,
                                bool retained) const {
  Outgoing o;
  o.publication = true;
  o.queue = s.replyQueue;
  o.qmgr = s.replyQMgr == qmgr_ ? "" : s.replyQMgr;
  o.md = VXMD_DEFAULT;
  o.md.MsgType = VXMT_DATAGRAM;
  o.md.Encoding = switches_.encoding;
  o.md.CodedCharSetId = 1208;
  o.md.Persistence = VXPER_NOT_PERSISTENT;
  std::memcpy(o.md.Format, VXFMT_RF_HEADER_2, VX_FORMAT_LENGTH);
  if (s.correlAsId) std::memcpy(o.md.CorrelId, s.correlId.data(), std::min(s.correlId.size(), sizeof o.md.CorrelId));
  std::string folder = "<psc><Command>Publish</Command><Topic>" + xmlEscape(topic) + "</Topic>";
  if (retained) folder += "<PubOpt>IsRetainedPub</PubOpt>";
  folder += "</psc>";
  o.data = buildRfh2({folder}, body, switches_.encoding);
  return o;
}

// Counts what it builds, not what is later put. A 100-byte body for three subscribers with a queue
// adds 1 message and 100 bytes received, 3 messages and 300 bytes sent; headers are left out.
std::vector<Outgoing> AdminCore::publishLocked(const std::string& topic, const std::string& body, bool retained,
                                               const std::string& subscriptionPoint) {
  if (retained) pubsub_.retain({topic, subscriptionPoint}, body);
  ++delivered_.msgsReceived;
  delivered_.bytesReceived += body.size();
  std::vector<Outgoing> out;
  for (const Subscriber& s : pubsub_.matching(topic))
    if (!s.replyQueue.empty()) out.push_back(publication(s, topic, body, false));
  if (!out.empty()) {
    delivered_.msgsSent += out.size();
    delivered_.bytesSent += out.size() * body.size();
    // A topic gets an entry at its first delivery while fewer than kMaxCountedTopics exist. Later
    // topics count in the totals alone, so the per-topic figures can add up to less.
    auto it = delivered_.topics.find(topic);
    if (it == delivered_.topics.end() && delivered_.topics.size() < kMaxCountedTopics)
      it = delivered_.topics.emplace(topic, DeliveryCounts::Topic{}).first;
    if (it != delivered_.topics.end()) {
      it->second.msgsSent += out.size();
      it->second.bytesSent += out.size() * body.size();
    }
  }
  return out;
}

std::vector<Outgoing> AdminCore::publish(const std::string& topic, const std::string& body, bool retained,
                                         const std::string& subscriptionPoint) {
  std::lock_guard<std::mutex> lock(mutex_);
  return publishLocked(topic, body, retained, subscriptionPoint);
}

// Retained, so a client that registers later with InformIfRet still learns the state. For a broker
// named B1 the topic is $SYS/Broker/B1/Status.
std::vector<Outgoing> AdminCore::brokerStatus(bool started) {
  XmlWriter w;
  w.open("Broker").attr("uuid", uuid_).attr("label", broker_);
  w.open("StatusChange").attr("new", started ? "Started" : "Stopped");
  return publish(topicRoot() + "/Status", w.finish(), true);
}

// Labels and uuids run in parallel, so flowUuids needs an entry for each flow. An empty list
// stands for the whole group and gives one AllMessageFlows element.
std::vector<Outgoing> AdminCore::flowStatus(const FlowChange& c) {
  XmlWriter w;
  w.open("Broker").attr("uuid", uuid_).attr("label", broker_);
  w.open("ExecutionGroup").attr("uuid", c.groupUuid).attr("label", c.group).open(c.start ? "Start" : "Stop");
  if (c.flows.empty()) w.open("AllMessageFlows").close();
  for (size_t i = 0; i < c.flows.size(); ++i)
    w.open("MessageFlow").attr("uuid", c.flowUuids[i]).attr("label", c.flows[i]).close();
  return publish(topicRoot() + "/Status/ExecutionGroup/" + c.group, w.finish(), false);
}

// Groups and flows are matched by label. Say a group held A (started) and B, and now holds A
// (stopped, otherwise the same) and C: first a Stop status for A goes out, then one configuration
// publication with Create for C and Delete for B. A is not in it, as sameFlow() ignores its state.
std::vector<Outgoing> AdminCore::deploymentChanged(const Deployment& before, const Deployment& after) {
  std::vector<Outgoing> out;
  auto report = [&](const DeployGroup& g, const std::vector<std::pair<const DeployFlow*, const char*>>& changes) {
    if (changes.empty()) return;
    XmlWriter w;
    w.open("Broker").attr("uuid", uuid_).attr("label", broker_);
    w.open("ExecutionGroup").attr("uuid", g.uuid).attr("label", g.label);
    for (const auto& [f, what] : changes)
      w.open("MessageFlow").attr("uuid", f->uuid).attr("label", f->label).open(what).close().close();
    for (Outgoing& o : publish(topicRoot() + "/Configuration/ExecutionGroup/" + g.label, w.finish(), false))
      out.push_back(std::move(o));
  };
  for (const DeployGroup& g : after.groups) {
    const DeployGroup* old = before.findGroup(g.label);
    // Flows whose state the new deployment changes start or stop.
    for (bool start : {true, false}) {
      FlowChange change{g.label, g.uuid, {}, {}, start};
      for (const DeployFlow& f : g.flows) {
        const DeployFlow* was = old != nullptr ? old->findFlow(f.label) : nullptr;
        if (was != nullptr && was->started() != f.started() && f.started() == start) {
          change.flows.push_back(f.label);
          change.flowUuids.push_back(f.uuid);
        }
      }
      if (!change.flows.empty())
        for (Outgoing& o : flowStatus(change)) out.push_back(std::move(o));
    }
    std::vector<std::pair<const DeployFlow*, const char*>> changes;
    for (const DeployFlow& f : g.flows) {
      const DeployFlow* was = old != nullptr ? old->findFlow(f.label) : nullptr;
      if (was == nullptr) changes.emplace_back(&f, "Create");
      else if (!sameFlow(*was, f)) changes.emplace_back(&f, "Change");
    }
    if (old != nullptr)
      for (const DeployFlow& f : old->flows)
        if (g.findFlow(f.label) == nullptr) changes.emplace_back(&f, "Delete");
    report(g, changes);
  }
  // The loop above never sees groups that are gone, so their flows are reported as deleted here,
  // without a Stop status.
  for (const DeployGroup& g : before.groups) {
    if (after.findGroup(g.label) != nullptr) continue;
    std::vector<std::pair<const DeployFlow*, const char*>> changes;
    for (const DeployFlow& f : g.flows) changes.emplace_back(&f, "Delete");
    report(g, changes);
  }
  return out;
}

}  // namespace broker::admin
