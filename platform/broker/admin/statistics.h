// The bodies and topics of the broker's own statistics publications:
//   $SYS/Broker/B/StatisticsAccounting/<Snapshot|Archive>/<group>/<flow>
//     what a flow processed in one interval (flow/accounting.h), with its threads
//     and nodes as the flow's data levels ask
//   $SYS/Broker/B/ExecutionGroup/<group>/Statistics and .../Statistics/Multicast/
//   <Summary|Groups|Topics>
//     the publish/subscribe counts of the broker (admin/core.h): client counts are
//     the publications taken and delivered, neighbour counts 0 (the stand-in has no
//     neighbour traffic), one multicast group carries the delivered counts and each
//     counted topic is a multicast topic of it.
// Intervals come from the group's attributes in the deployment (seconds):
//   statsSnapInterval (default 20), statsArchiveInterval (default 3600),
//   pubsubStatsInterval (default 0: none).
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "broker/admin/core.h"
#include "broker/deployment.h"
#include "broker/flow/accounting.h"

namespace broker::admin {

struct StatisticsIntervals {
  double snapshot = 20, archive = 3600, pubsub = 0;
};
// The group's intervals; a missing or malformed value takes its default.
StatisticsIntervals statisticsIntervals(const DeployGroup& group);
inline constexpr double kMaxStatisticsInterval = 86400;

// True when the flow's settings switch that accounting kind on.
bool accountingOn(const DeployFlow& flow, AccountingKind kind);

struct AccountingInterval {
  std::string broker, brokerUuid;
  const DeployGroup* group = nullptr;
  const DeployFlow* flow = nullptr;
  AccountingKind kind = AccountingKind::kSnapshot;
  std::chrono::system_clock::time_point start, end;
};
std::string accountingTopic(const AccountingInterval& interval);
std::string accountingBody(const AccountingInterval& interval, const FlowCount& count);

// What the publish/subscribe statistics of a group report.
struct PubSubFigures {
  std::string broker, brokerUuid;
  const DeployGroup* group = nullptr;
  size_t clients = 0, neighbours = 0, subscriptions = 0;
  DeliveryCounts delivered;
  std::chrono::system_clock::time_point time;
};
// The four publications of a group: topic and body each.
std::vector<std::pair<std::string, std::string>> pubsubPublications(const PubSubFigures& figures);

// "YYYY-MM-DD HH:MM:SS" of a time (UTC).
std::string statisticsTimeStamp(std::chrono::system_clock::time_point time);

}  // namespace broker::admin
