// Test support: bodies of the publish/subscribe statistics publications of
// one execution group.
#pragma once

#include <string>

namespace zbn::testing {

inline std::string reportBody(const std::string& label, const std::string& report) {
  return "<Broker><ExecutionGroup label=\"" + label + "\"><DynamicSubscriptionEngine><ReportResponse>" + report +
         "</ReportResponse></DynamicSubscriptionEngine></ExecutionGroup></Broker>";
}

// A "Statistics" body: the client block counts msgsSent, every other counter 0.
inline std::string statisticsBody(const std::string& label, const std::string& stamp, unsigned msgsSent,
                                  const std::string& neighbour = "") {
  return reportBody(label, "<ExecutionGroupWideStatistics clientCount=\"2\" neighbourCount=\"1\" "
                           "subscriptionCount=\"7\" timeStamp=\"" +
                               stamp + "\"/><ClientStatistics msgsSent=\"" + std::to_string(msgsSent) +
                               "\"/><NeighbourStatistics " + neighbour + "/>");
}

inline std::string multicastBody(const std::string& label, const std::string& stamp, const std::string& inner) {
  return reportBody(label, "<MulticastStatistics timestamp=\"" + stamp + "\">" + inner + "</MulticastStatistics>");
}

}  // namespace zbn::testing
