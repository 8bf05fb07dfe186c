/*
 * Answers a parsed Broker command from a read-only view of the broker. Answerer walks the
 * command's elements, writes the response for each as it goes and notes the first refusal in the
 * CommandAnswer. It carries out no change: flow starts and stops and deletions of retained
 * publications are collected in the answer for the caller. answerCommand empties those lists when
 * some part was refused, and replyText wraps the collected response into the complete reply.
 */
#include "broker/admin/commands.h"

namespace broker::admin {
namespace {

// An attribute that a report shows, and the value shown when the deployment does not set it.
struct Setting {
  const char* name;
  const char* fallback;
};

constexpr Setting kGroupTrace[] = {
    {"traceLevel", "none"}, {"userTraceLevel", "none"}, {"traceFilter", "all"}, {"userTraceFilter", "all"}};

// Reported for a flow in this order. A flow that sets only commitCount to 5 shows 5 there and the
// fallbacks for the rest.
constexpr Setting kFlowSettings[] = {
    {"traceLevel", "none"},
    {"userTraceLevel", "none"},
    {"traceFilter", "all"},
    {"userTraceFilter", "all"},
    {"commitCount", "1"},
    {"commitInterval", "0"},
    {"coordinatedTransaction", "no"},
    {"StatsArchivalOn", "inactive"},
    {"StatsArchiveThreadDataLevel", "none"},
    {"StatsArchiveNodeDataLevel", "none"},
    {"StatsSnapPublicationOn", "inactive"},
    {"StatsSnapThreadDataLevel", "none"},
    {"StatsSnapNodeDataLevel", "none"},
    {"StatsArchiveOutputFormat", "xml"},
    {"StatsSnapOutputFormat", "xml"},
    {"StatsArchiveReset", "no"},
    {"StatsArchiveAccountingOrigin", "none"},
    {"StatsSnapAccountingOrigin", "none"},
};

// The three logs of a group: the element answered, the element asked for and the
// group's attributes of size and mode.
struct Log {
  const char* reply;
  const char* asked;
  const char* size;
  const char* mode;
};
constexpr Log kLogs[] = {
    {"TraceLog", "TraceLog", "traceLogFileSize", "traceLogFileMode"},
    {"UserTraceLog", "UserTraceLog", "userTraceLogFileSize", "userTraceLogFileMode"},
    // Asked as EventLog, answered as EventTraceLog.
    {"EventTraceLog", "EventLog", "eventLogFileSize", "eventLogFileMode"},
};

// Serves one command: w_ gathers a single reply over the whole walk. The view and the answer are
// held by reference and must outlive it.
class Answerer {
 public:
  Answerer(const BrokerView& view, CommandAnswer& answer) : v_(view), a_(answer) {}

  void run(const XmlElement& root) {
    if (root.name != "Broker") return refuse(kReasonUnknownCommand);
    auto uuid = root.attribute("uuid");
    // A missing or empty uuid is accepted as meant for this broker. Refusing here, as for a wrong
    // root element, leaves the reply untouched.
    if (uuid && !uuid->empty() && *uuid != v_.uuid) return refuse(kReasonOtherBroker);
    // A refused child does not end the walk, so the reply still holds what the other children
    // asked for.
    for (const XmlElement& c : root.children) {
      if (c.name == "Report") brokerReport(c);
      else if (c.name == "ExecutionGroup") group(c);
      else if (c.name == "ControlGroup") controlGroup(c);
      else refuse(kReasonUnknownCommand);
    }
    a_.reply = w_.finish();
  }

 private:
  void refuse(int reason) {
    // The first refusal wins: an unknown flow followed by an unknown command reports the flow's
    // reason. Refusing does not stop anything by itself; callers return or go on as they need.
    if (a_.result == "success") {
      a_.result = "failure";
      a_.reason = reason;
    }
  }

  void flowAttributes(const DeployFlow& f) {
    w_.attr("uuid", f.uuid).attr("label", f.label);
    // Counts the instances beyond the first: a flow with 3 instances reports 2.
    w_.attr("additionalInstances", std::to_string(f.instances() - 1));
    for (const Setting& s : kFlowSettings) w_.attr(s.name, f.value(s.name, s.fallback));
  }

  void brokerReport(const XmlElement& report) {
    for (const XmlElement& what : report.children) {
      if (what.name == "BrokerControl") {
        w_.open("ReportResponse").open("BrokerControl").attr("traceLevel", v_.traceLevel).close().close();
      } else if (what.name == "AllExecutionGroups") {
        // Each group gets a ReportResponse of its own, so a broker without groups adds nothing to
        // the reply. The deployment is not null here, as answerCommand puts an empty one in place
        // of a missing one.
        for (const DeployGroup& g : v_.deployment->groups) {
          w_.open("ReportResponse").open("ExecutionGroup").attr("uuid", g.uuid).attr("label", g.label);
          for (const Setting& s : kGroupTrace) w_.attr(s.name, g.value(s.name, s.fallback));
          w_.close().close();
        }
      } else {
        refuse(kReasonUnknownCommand);
      }
    }
  }

  // A uuid decides alone when it is given: with a wrong uuid, a matching label does not help. The
  // label counts only without a uuid, and with neither there is no match. The pointer leads into
  // the view's deployment.
  const DeployGroup* groupOf(const XmlElement& e) {
    auto uuid = e.attribute("uuid");
    auto label = e.attribute("label");
    for (const DeployGroup& g : v_.deployment->groups)
      if ((uuid && g.uuid == *uuid) || (!uuid && label && g.label == *label)) return &g;
    return nullptr;
  }

  // Same rule as groupOf, among the flows of this group only.
  const DeployFlow* flowOf(const DeployGroup& g, const XmlElement& e) {
    auto uuid = e.attribute("uuid");
    auto label = e.attribute("label");
    for (const DeployFlow& f : g.flows)
      if ((uuid && f.uuid == *uuid) || (!uuid && label && f.label == *label)) return &f;
    return nullptr;
  }

  void group(const XmlElement& e) {
    const DeployGroup* g = groupOf(e);
    // Refused before the element is opened, so an unknown group leaves no trace in the reply
    // except the reason.
    if (g == nullptr) return refuse(kReasonUnknownGroup);
    w_.open("ExecutionGroup").attr("uuid", g->uuid).attr("label", g->label);
    for (const XmlElement& c : e.children) {
      if (c.name == "Report") groupReport(*g, c);
      else if (c.name == "Status") groupStatus(*g, c);
      else if (c.name == "Start" || c.name == "Stop") control(*g, c, c.name == "Start");
      else refuse(kReasonUnknownCommand);
    }
    w_.close();
  }

  void groupReport(const DeployGroup& g, const XmlElement& report) {
    w_.open("ReportResponse");
    for (const XmlElement& what : report.children) {
      // Needed because a continue inside the loop over the logs would go on with the next log, not
      // with the next element asked for.
      bool known = false;
      for (const Log& log : kLogs) {
        if (what.name != log.asked) continue;
        known = true;
        w_.open(log.reply).attr("fileSize", g.value(log.size, "4096")).attr("fileMode", g.value(log.mode, "safe")).close();
      }
      if (known) continue;
      if (what.name == "AllMessageFlows") {
        for (const DeployFlow& f : g.flows) {
          w_.open("MessageFlow");
          flowAttributes(f);
          w_.close();
        }
      } else if (what.name == "MessageFlow") {
        const DeployFlow* f = flowOf(g, what);
        if (f == nullptr) {
          refuse(kReasonUnknownFlow);
          // Goes on instead of returning, so that the ReportResponse opened above is still closed.
          continue;
        }
        w_.open("MessageFlow");
        flowAttributes(*f);
        // The attribute stands on the Report element and matters only for flows asked for singly;
        // AllMessageFlows leaves the nodes out.
        if (report.attribute("recursive").value_or("no") == "yes") nodes(*f);
        w_.close();
      } else {
        refuse(kReasonUnknownCommand);
      }
    }
    w_.close();
  }

  // One element per node, named by its class, with the node's own attributes.
  void nodes(const DeployFlow& f) {
    for (const DeployObject& n : f.nodes) {
      w_.open(n.value("class")).attr("uuid", n.uuid).attr("label", n.label);
      for (const auto& [name, value] : n.attributes)
        if (name != "class" && name != "uuid" && name != "label") w_.attr(name, value);
      w_.close();
    }
  }

  void groupStatus(const DeployGroup& g, const XmlElement& status) {
    w_.open("StatusResponse");
    for (const XmlElement& what : status.children) {
      if (what.name == "AllMessageFlows") {
        for (const DeployFlow& f : g.flows) flowStatus(f);
      } else if (what.name == "MessageFlow") {
        if (const DeployFlow* f = flowOf(g, what)) flowStatus(*f);
        else refuse(kReasonUnknownFlow);
      } else {
        refuse(kReasonUnknownCommand);
      }
    }
    w_.close();
  }

  // The state is the one the deployment holds for the flow, the same that a start or stop changes.
  void flowStatus(const DeployFlow& f) {
    w_.open("MessageFlow").attr("uuid", f.uuid).attr("label", f.label);
    w_.attr("status", f.started() ? "Started" : "Stopped").close();
  }

  // Only records the change and writes nothing to the reply. An unknown flow or element returns
  // before the record is made, so the element is taken as a whole or not at all.
  void control(const DeployGroup& g, const XmlElement& what, bool start) {
    FlowChange change{g.label, g.uuid, {}, {}, start};
    bool all = false;
    for (const XmlElement& c : what.children) {
      if (c.name == "AllMessageFlows") {
        all = true;
      } else if (c.name == "MessageFlow") {
        const DeployFlow* f = flowOf(g, c);
        if (f == nullptr) return refuse(kReasonUnknownFlow);
        change.flows.push_back(f->label);
        change.flowUuids.push_back(f->uuid);
      } else {
        return refuse(kReasonUnknownCommand);
      }
    }
    // Empty lists stand for all flows of the group, so AllMessageFlows overrides flows named
    // beside it. For the same reason a Start or Stop that names nothing must be refused here:
    // recorded, it would reach the whole group.
    if (all) change.flows.clear(), change.flowUuids.clear();
    else if (change.flows.empty()) return refuse(kReasonUnknownCommand);
    a_.flowChanges.push_back(change);
  }

  void controlGroup(const XmlElement& e) {
    const XmlElement* dse = e.child("DynamicSubscriptionEngine");
    if (dse == nullptr) return refuse(kReasonUnknownCommand);
    w_.open("ControlGroup").open("DynamicSubscriptionEngine");
    for (const XmlElement& c : dse->children) {
      if (c.name == "Report") dseReport(c);
      else if (c.name == "Topic") topicControl(c);
      else refuse(kReasonUnknownCommand);
    }
    w_.close().close();
  }

  void dseReport(const XmlElement& report) {
    w_.open("ReportResponse");
    for (const XmlElement& what : report.children) {
      if (what.name == "AllNeighbours") neighbours();
      else if (what.name == "AllTopics") topics();
      else if (what.name == "AllRetainedPublications") retainedPublications();
      else refuse(kReasonUnknownCommand);
    }
    w_.close();
  }

  void neighbours() {
    // Without a configuration the report is empty, which is not a refusal.
    if (v_.config == nullptr) return;
    for (const Neighbour& n : v_.config->neighbours) {
      w_.open("Neighbour").attr("name", n.name).attr("collectiveId", n.collectiveId);
      w_.open("VXBrokerConnection").attr("queueManagerName", n.qmgr);
      // Belongs to the VXBrokerConnection element, which is still open here.
      if (!n.queue.empty()) w_.attr("queueName", n.queue);
      w_.close().close();
    }
  }

  // First collects the topic names from the access list, the configuration managers and the
  // subscribers, then writes one Topic for each with all that belongs to it. With access entries
  // for A, B and A and a subscriber to B, the reply holds A with two ACLEntry elements, then B
  // with one and its Subscription.
  void topics() {
    std::vector<std::string> names;
    // Keeps the order of first appearance and drops repeats, so no topic is opened twice.
    auto add = [&](const std::string& t) {
      for (const std::string& n : names)
        if (n == t) return;
      names.push_back(t);
    };
    if (v_.config != nullptr) {
      for (const AclEntry& e : v_.config->acl) add(e.topic);
      if (!v_.config->configMgrs.empty()) add(ConfigMgrSubscription::kTopic);
    }
    if (v_.pubsub != nullptr)
      for (const Subscriber& s : v_.pubsub->subscribers()) add(s.topic);
    for (const std::string& t : names) {
      w_.open("Topic").attr("name", t);
      if (v_.config != nullptr)
        for (const AclEntry& e : v_.config->acl)
          if (e.topic == t)
            w_.open("ACLEntry").attr("principal", e.principal).attr("publish", e.publish)
                .attr("subscribe", e.subscribe).attr("persistent", e.persistent).close();
      if (v_.pubsub != nullptr)
        for (const Subscriber& s : v_.pubsub->subscribers())
          if (s.topic == t)
            w_.open("Subscription").attr("clientId", s.clientId()).attr("user", s.user).attr("subscriptionPoint", "")
                .attr("persistent", s.persistent ? "yes" : "no").attr("localOnly", s.local ? "yes" : "no")
                .attr("pubOnReqOnly", "no").attr("informIfRet", s.informIfRetained ? "yes" : "no")
                .attr("createTimeStamp", s.created).close();
      if (v_.config != nullptr && t == ConfigMgrSubscription::kTopic)
        for (const ConfigMgrSubscription& m : v_.config->configMgrs)
          w_.open("Subscription").attr("clientId", m.clientId()).attr("user", m.name).attr("subscriptionPoint", "")
              .attr("persistent", "yes").attr("localOnly", "no").attr("pubOnReqOnly", "no")
              .attr("informIfRet", "yes").close();
      w_.close();
    }
  }

  // Groups neighbouring keys of the same topic under one Topic element, which relies on retained()
  // giving them side by side. Keys (A, ""), (A, "p"), (B, "") give A with two entries, then B with
  // one. The bodies are not reported.
  void retainedPublications() {
    if (v_.pubsub == nullptr) return;
    std::string current;
    bool open = false;
    for (const auto& [key, body] : v_.pubsub->retained()) {
      // The open flag covers the first round, where current is still empty and could equal an
      // empty topic.
      if (!open || key.topic != current) {
        if (open) w_.close();
        w_.open("Topic").attr("name", key.topic);
        current = key.topic;
        open = true;
      }
      w_.open("RetainedPublication");
      if (!key.subscriptionPoint.empty()) w_.attr("subscriptionPoint", key.subscriptionPoint);
      w_.close();
    }
    if (open) w_.close();
  }

  // Adds deletions to the answer and nothing to the reply. A missing subscriptionPoint becomes the
  // empty one, which retainedPublications reports without the attribute. A Delete without children
  // asks for nothing and is not refused.
  void topicControl(const XmlElement& topic) {
    auto name = topic.attribute("name");
    const XmlElement* del = topic.child("Delete");
    if (!name || del == nullptr) return refuse(kReasonUnknownCommand);
    for (const XmlElement& c : del->children) {
      if (c.name == "RetainedPublication")
        a_.retainedDeletes.push_back({*name, c.attribute("subscriptionPoint").value_or(""), false});
      else if (c.name == "AllRetainedPublications")
        a_.retainedDeletes.push_back({*name, "", true});
      else
        refuse(kReasonUnknownCommand);
    }
  }

  const BrokerView& v_;
  CommandAnswer& a_;
  XmlWriter w_;
};

}  // namespace

// All or nothing: a command that stops a flow in one group and names an unknown second group stops
// no flow. The reply text written up to then is kept.
CommandAnswer answerCommand(const XmlElement& root, const BrokerView& view) {
  CommandAnswer answer;
  Deployment empty;
  // The copy lets a null deployment be replaced without touching the caller's view. The empty one
  // lives until the walk is over, and the answer keeps no pointer into it.
  BrokerView v = view;
  if (v.deployment == nullptr) v.deployment = &empty;
  Answerer(v, answer).run(root);
  if (answer.result != "success") {
    // A refused command changes nothing.
    answer.flowChanges.clear();
    answer.retainedDeletes.clear();
  }
  return answer;
}

std::string replyText(const CommandAnswer& answer, const BrokerView& view, const std::string* result) {
  XmlWriter w;
  w.open("Broker").attr("uuid", view.uuid).attr("label", view.name).attr("version", "1");
  // The reply is finished XML already, so it goes in raw; written as text, its markup would be
  // escaped.
  w.raw(answer.reply);
  w.open("OverallCompletionCode");
  // The caller chooses this text separately from answer.result; null leaves the attribute out. The
  // LogEntry with the reason is written in both cases.
  if (result != nullptr) w.attr("result", *result);
  w.open("LogEntry").attr("number", std::to_string(answer.reason)).close();
  return w.finish();
}

}  // namespace broker::admin
