// The broker's statistics publications (admin/statistics.h) on a thread of
// qfnbroker: it reads the deployment, publishes what is due on the platform clock,
// and looks again at the deployment at least every 5 clock seconds, so that a
// flow's statistics switched on with vxsichangeflowstats starts its first interval
// then.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "broker/admin/administration.h"
#include "broker/admin/statistics_schedule.h"
#include "broker/flow/accounting.h"

namespace broker::admin {

class StatisticsPublisher {
 public:
  // The counts of a kind that a group's flow processed since they were last taken;
  // nullopt when the group did not give them (it is not running or does not answer).
  using Collect = std::function<std::optional<FlowCount>(const std::string& group, const std::string& flow,
                                                         AccountingKind kind)>;

  StatisticsPublisher(Administration& admin, std::string broker, std::string brokerUuid, Collect collect);
  ~StatisticsPublisher();
  void start();
  void stop();

 private:
  void run();
  // Publishes what is due now; the time of the next wake-up.
  StatisticsSchedule::Clock::time_point publishDue();

  Administration& admin_;
  const std::string broker_, brokerUuid_;
  Collect collect_;
  StatisticsSchedule schedule_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace broker::admin
