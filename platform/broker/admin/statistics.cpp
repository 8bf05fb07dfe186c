/*
 * Turns counts that were already collected into the topics and XML bodies of the broker's
 * statistics, and reads from the deployment which statistics are wanted and how often. The
 * functions keep no state: each works from the figures passed in, whose group pointer, and for
 * accounting also the flow pointer, must be set. Accounting gives one body per flow, kind and
 * interval, with thread and node detail chosen by the flow's data levels. Publish/subscribe
 * figures give four bodies that share one time stamp and one set of delivery counts. Accounting
 * numbers are written in full, while publish/subscribe counters are cut to 32 bits.
 */
#include "broker/admin/statistics.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "broker/admin/xml.h"

namespace broker::admin {
namespace {

double interval(const DeployGroup& group, const char* name, double fallback) {
  const std::string text = group.value(name);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Takes 0 or a number from 1 to the maximum, with nothing after it: "0" and "86400" pass, "0.5",
  // "20s" and "86401" give the fallback. Empty text needs its own test because strtod then stops
  // at the terminating zero, just as after a good number. NaN fails both comparisons and falls
  // back too.
  if (text.empty() || *end != '\0' || !(v == 0 || v >= 1) || v > kMaxStatisticsInterval) return fallback;
  return v;
}

std::tm utc(std::chrono::system_clock::time_point time) {
  const std::time_t t = std::chrono::system_clock::to_time_t(time);
  std::tm out{};
  // The _r form fills the caller's struct; plain gmtime uses a shared one that another thread
  // could overwrite.
  gmtime_r(&t, &out);
  return out;
}

std::string date(std::chrono::system_clock::time_point time) {
  const std::tm t = utc(time);
  char out[40];
  // tm_year counts from 1900 and tm_mon from 0.
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return out;
}

// HH:MM:SS.uuuuuu
std::string timeOfDay(std::chrono::system_clock::time_point time) {
  const std::tm t = utc(time);
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count() % 1000000;
  char out[64];
  // The remainder is negative for times before 1970, so a million is added: -250000 becomes 750000
  // and the field keeps six digits without a sign.
  std::snprintf(out, sizeof out, "%02d:%02d:%02d.%06lld", t.tm_hour, t.tm_min, t.tm_sec,
                static_cast<long long>(micros < 0 ? micros + 1000000 : micros));
  return out;
}

std::string n(uint64_t v) { return std::to_string(v); }
// The agent reads publish/subscribe counters as 32 bits: they wrap as real ones do.
std::string n32(uint64_t v) { return std::to_string(static_cast<uint32_t>(v)); }

std::string level(const DeployFlow& flow, AccountingKind kind, const char* what) {
  // Kind and part make up the attribute name, for example StatsSnapNodeDataLevel or
  // StatsArchiveThreadDataLevel. A flow without the attribute counts as "none".
  const std::string name =
      std::string("Stats") + (kind == AccountingKind::kSnapshot ? "Snap" : "Archive") + what + "DataLevel";
  return flow.value(name, "none");
}

// Leaves its four elements open, so whatever the caller opens next nests inside ReportResponse.
// The callers do not close them either but leave that to finish().
XmlWriter& reportStart(XmlWriter& w, const PubSubFigures& f) {
  w.open("Broker").attr("uuid", f.brokerUuid).attr("label", f.broker);
  w.open("ExecutionGroup").attr("uuid", f.group->uuid).attr("label", f.group->label);
  return w.open("DynamicSubscriptionEngine").open("ReportResponse");
}

// Writes to the element opened last, so it must be called before a child element is opened there.
void counters(XmlWriter& w, uint64_t msgsSent, uint64_t bytesSent) {
  w.attr("msgsSent", n32(msgsSent)).attr("bytesSent", n32(bytesSent)).attr("queueDepth", "0").attr("bytesResent", "0");
}

constexpr const char* kMulticastGroup = "ALL";
// The Groups and the Topics bodies both give this address, which ties each topic to the one group.
constexpr const char* kMulticastAddress = "239.255.0.1";

}  // namespace

StatisticsIntervals statisticsIntervals(const DeployGroup& group) {
  StatisticsIntervals i;
  // The struct's own initial values serve as the fallbacks, so the defaults stand in one place.
  i.snapshot = interval(group, "statsSnapInterval", i.snapshot);
  i.archive = interval(group, "statsArchiveInterval", i.archive);
  i.pubsub = interval(group, "pubsubStatsInterval", i.pubsub);
  return i;
}

bool accountingOn(const DeployFlow& flow, AccountingKind kind) {
  // Snapshot and archive are switched separately, and any value other than exactly "active" means
  // off.
  return flow.value(kind == AccountingKind::kSnapshot ? "StatsSnapPublicationOn" : "StatsArchivalOn", "inactive") ==
         "active";
}

std::string statisticsTimeStamp(std::chrono::system_clock::time_point time) {
  // The first 8 characters drop the fraction: "12:34:56.000789" becomes "12:34:56".
  return date(time) + " " + timeOfDay(time).substr(0, 8);
}

std::string accountingTopic(const AccountingInterval& a) {
  return "$SYS/Broker/" + a.broker + "/StatisticsAccounting/" +
         (a.kind == AccountingKind::kSnapshot ? "Snapshot" : "Archive") + "/" + a.group->label + "/" + a.flow->label;
}

std::string accountingBody(const AccountingInterval& a, const FlowCount& c) {
  const bool snapshot = a.kind == AccountingKind::kSnapshot;
  XmlWriter w;
  // The root stays open to the end, so MessageFlow, Threads and Nodes become its children.
  w.open("StatisticsAccounting")
      .attr("RecordType", snapshot ? "SnapShot" : "Archive")
      .attr("RecordCode", snapshot ? "Snapshot" : "MajorInterval");
  w.open("MessageFlow")
      .attr("BrokerLabel", a.broker)
      .attr("BrokerUUID", a.brokerUuid)
      .attr("ExecutionGroupName", a.group->label)
      .attr("ExecutionGroupUUID", a.group->uuid)
      .attr("MessageFlowName", a.flow->label)
      .attr("StartDate", date(a.start))
      .attr("StartTime", timeOfDay(a.start))
      .attr("EndDate", date(a.end))
      .attr("EndTime", timeOfDay(a.end))
      .attr("TotalElapsedTime", n(c.elapsed.total))
      .attr("MaximumElapsedTime", n(c.elapsed.max))
      .attr("MinimumElapsedTime", n(c.elapsed.min))
      .attr("TotalCPUTime", n(c.cpu.total))
      .attr("MaximumCPUTime", n(c.cpu.max))
      .attr("MinimumCPUTime", n(c.cpu.min))
      .attr("CPUTimeWaitingForInputMessage", n(c.waitCpu))
      .attr("ElapsedTimeWaitingForInputMessage", n(c.waitElapsed))
      .attr("TotalInputMessages", n(c.messages))
      .attr("TotalSizeOfInputMessages", n(c.size.total))
      .attr("MaximumSizeOfInputMessages", n(c.size.max))
      .attr("MinimumSizeOfInputMessages", n(c.size.min))
      .attr("NumberOfThreadsInPool", n(c.threadsInPool))
      .attr("TimesMaximumNumberOfThreadsReached", "0")
      .attr("TotalNumberOfVXErrors", "0")
      .attr("TotalNumberOfMessagesWithErrors", n(c.errors))
      .attr("TotalNumberOfErrorsProcessingMessages", n(c.errors))
      .attr("TotalNumberOfTimeOutsWaitingForRepliesToAggregateMessages", "0")
      .attr("TotalNumberOfCommits", n(c.commits))
      .attr("TotalNumberOfBackouts", n(c.backouts))
      .attr("AccountingOrigin", "Anonymous")
      .close();
  // At level "none" the element is still written, with Number 0 and no children, so that Number
  // agrees with the entries that follow.
  const bool threads = level(*a.flow, a.kind, "Thread") != "none";
  w.open("Threads").attr("Number", threads ? n(c.threads.size()) : "0");
  if (threads)
    for (const ThreadCount& t : c.threads)
      w.open("ThreadStatistics")
          .attr("Number", n(t.number))
          .attr("TotalNumberOfInputMessages", n(t.messages))
          .attr("TotalElapsedTime", n(t.elapsed))
          .attr("TotalCPUTime", n(t.cpu))
          .attr("CPUTimeWaitingForInputMessage", n(t.waitCpu))
          .attr("ElapsedTimeWaitingForInputMessage", n(t.waitElapsed))
          .attr("TotalSizeOfInputMessages", n(t.size.total))
          .attr("MaximumSizeOfInputMessages", n(t.size.max))
          .attr("MinimumSizeOfInputMessages", n(t.size.min))
          .close();
  w.close();
  // Three outcomes: "none" lists no nodes, "advanced" lists nodes with their terminals, and any
  // other value lists nodes alone.
  const std::string nodes = level(*a.flow, a.kind, "Node");
  w.open("Nodes").attr("Number", nodes != "none" ? n(c.nodes.size()) : "0");
  if (nodes != "none")
    for (const NodeCount& node : c.nodes) {
      // Not closed with its attributes, because the terminals have to nest inside it; the close
      // after the terminal loop ends it.
      w.open("NodeStatistics")
          .attr("Label", node.label)
          .attr("Type", node.type)
          .attr("TotalElapsedTime", n(node.elapsed.total))
          .attr("MaximumElapsedTime", n(node.elapsed.max))
          .attr("MinimumElapsedTime", n(node.elapsed.min))
          .attr("TotalCPUTime", n(node.cpu.total))
          .attr("MaximumCPUTime", n(node.cpu.max))
          .attr("MinimumCPUTime", n(node.cpu.min))
          .attr("CountOfInvocations", n(node.elapsed.count))
          .attr("NumberOfInputTerminals", n(node.inputTerminals))
          .attr("NumberOfOutputTerminals", n(node.outputTerminals));
      // Terminals at the advanced level only.
      if (nodes == "advanced")
        for (const TerminalCount& t : node.terminals)
          w.open("TerminalStatistics")
              .attr("Label", t.label)
              .attr("Type", t.type)
              .attr("CountOfInvocations", n(t.invocations))
              .close();
      w.close();
    }
  w.close();
  return w.finish();
}

std::vector<std::pair<std::string, std::string>> pubsubPublications(const PubSubFigures& f) {
  const std::string topic = "$SYS/Broker/" + f.broker + "/ExecutionGroup/" + f.group->label + "/Statistics";
  // Made once, so that all four bodies carry the same time.
  const std::string stamp = statisticsTimeStamp(f.time);
  const DeliveryCounts& d = f.delivered;
  std::vector<std::pair<std::string, std::string>> out;

  XmlWriter w;
  reportStart(w, f);
  w.open("ExecutionGroupWideStatistics")
      .attr("clientCount", n32(f.clients))
      .attr("neighbourCount", n32(f.neighbours))
      .attr("subscriptionCount", n32(f.subscriptions))
      .attr("timeStamp", stamp)
      .close();
  w.open("ClientStatistics")
      .attr("bytesQueued", "0")
      .attr("msgsSent", n32(d.msgsSent))
      .attr("bytesSent", n32(d.bytesSent))
      .attr("bytesCutThru", "0")
      .attr("msgsReceived", n32(d.msgsReceived))
      .attr("bytesReceived", n32(d.bytesReceived))
      .attr("msgsDropped", "0")
      .attr("bytesDropped", "0")
      .attr("disconnectMsgsDropped", "0")
      .attr("disconnectBytesDropped", "0")
      .close();
  // The neighbour traffic is written as zeros, although the neighbour count above is a real
  // figure.
  w.open("NeighbourStatistics");
  for (const char* name : {"bytesQueued", "msgsSent", "bytesSent", "bytesCutThru", "msgsReceived", "bytesReceived",
                           "msgsDropped", "bytesDropped", "disconnectMsgsDropped", "disconnectBytesDropped"})
    w.attr(name, "0");
  w.close();
  out.emplace_back(topic, w.finish());

  XmlWriter summary;
  // Topic is left open here to take the counters. The multicast bodies name the attribute
  // timestamp, the first body timeStamp; XML names are case-sensitive, so the two are not
  // interchangeable.
  reportStart(summary, f).open("MulticastStatistics").attr("timestamp", stamp).open("Topic");
  counters(summary, d.msgsSent, d.bytesSent);
  out.emplace_back(topic + "/Multicast/Summary", summary.finish());

  XmlWriter groups;
  reportStart(groups, f).open("MulticastStatistics").attr("timestamp", stamp);
  groups.open("Group").attr("name", kMulticastGroup).attr("address", kMulticastAddress);
  // The single group carries all deliveries, so these totals equal those of the summary.
  counters(groups, d.msgsSent, d.bytesSent);
  out.emplace_back(topic + "/Multicast/Groups", groups.finish());

  XmlWriter topics;
  reportStart(topics, f).open("MulticastStatistics").attr("timestamp", stamp);
  for (const auto& [name, t] : d.topics) {
    topics.open("Topic").attr("name", name);
    // Must come before Group is opened, or the topic's counts would land on the group.
    counters(topics, t.msgsSent, t.bytesSent);
    // The first close ends Group, the second Topic, so the next topic becomes a sibling and not a
    // child.
    topics.open("Group").attr("address", kMulticastAddress).close().close();
  }
  out.emplace_back(topic + "/Multicast/Topics", topics.finish());
  return out;
}

}  // namespace broker::admin
