/*
 * Runs one thread that alternates between publishing the statistics that are due and sleeping
 * until the next are. Each round takes the installed deployment afresh, works out the wanted
 * streams, lets the schedule say which are due, and hands topics and bodies to the administration.
 * The mutex guards the stop flag alone and is not held while publishing.
 */
#include "broker/admin/statistics_publisher.h"

#include "broker/admin/statistics.h"
#include "clock/clock.h"

namespace broker::admin {
namespace {

constexpr auto kLookAgain = std::chrono::seconds(5);

}  // namespace

StatisticsPublisher::StatisticsPublisher(Administration& admin, std::string broker, std::string brokerUuid,
                                         Collect collect)
    : admin_(admin), broker_(std::move(broker)), brokerUuid_(std::move(brokerUuid)), collect_(std::move(collect)) {}

// A std::thread destroyed while joinable ends the program, so the thread is joined here.
StatisticsPublisher::~StatisticsPublisher() { stop(); }

void StatisticsPublisher::start() { thread_ = std::thread([this] { run(); }); }

void StatisticsPublisher::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex so that the change cannot fall between the waiting thread's test and its
    // sleep. The lock is released before the join, because run() needs it to finish.
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void StatisticsPublisher::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    // A stream due in 12 seconds still gives a wake-up after 5; one due in 3 gives 3.
    const auto next = std::min(publishDue(), agf::now() + kLookAgain);
    lock.lock();
    // Measured again after publishing, which takes time itself; if the moment has passed, the next
    // round starts at once.
    const auto wait = next - agf::now();
    if (wait > std::chrono::nanoseconds::zero())
      wake_.wait_until(lock, agf::deadlineAfter(std::chrono::duration_cast<std::chrono::nanoseconds>(wait)),
                       [this] { return stopping_; });
  }
}

StatisticsSchedule::Clock::time_point StatisticsPublisher::publishDue() {
  // A local copy, so the group and flow pointers below stay valid through the round.
  const Deployment deployment = admin_.installed();
  std::map<StreamKey, double> wanted;
  for (const DeployGroup& g : deployment.groups) {
    const StatisticsIntervals intervals = statisticsIntervals(g);
    // Publish/subscribe streams belong to a group as a whole, hence the empty flow name in the
    // key.
    if (intervals.pubsub > 0) wanted[{g.label, "", StreamKind::kPubSub}] = intervals.pubsub;
    for (const DeployFlow& f : g.flows) {
      if (intervals.snapshot > 0 && accountingOn(f, AccountingKind::kSnapshot))
        wanted[{g.label, f.label, StreamKind::kSnapshot}] = intervals.snapshot;
      if (intervals.archive > 0 && accountingOn(f, AccountingKind::kArchive))
        wanted[{g.label, f.label, StreamKind::kArchive}] = intervals.archive;
    }
  }
  for (const StatisticsSchedule::Due& due : schedule_.due(wanted, agf::now())) {
    // Relies on due() returning streams of wanted alone, since group and flow are used without a
    // null test.
    const DeployGroup* group = deployment.findGroup(due.key.group);
    if (due.key.kind == StreamKind::kPubSub) {
      AdminCore& core = admin_.core();
      // The counts are the whole broker's; groups differ in label, uuid and end time.
      PubSubFigures figures{broker_,           brokerUuid_,          group,
                            core.clientCount(), core.neighbourCount(), core.subscriptionCount(),
                            core.deliveryCounts(), due.end};
      for (const auto& [topic, body] : pubsubPublications(figures)) admin_.publish(topic, body);
      continue;
    }
    const auto kind = due.key.kind == StreamKind::kSnapshot ? AccountingKind::kSnapshot : AccountingKind::kArchive;
    std::optional<FlowCount> count = collect_(due.key.group, due.key.flow, kind);
    // A group that gives no counts (ended, starting, or not counting yet) publishes
    // nothing for this interval; its counts stay with it for the next.
    if (!count) continue;
    AccountingInterval interval{broker_, brokerUuid_, group, group->findFlow(due.key.flow), kind, due.start, due.end};
    admin_.publish(accountingTopic(interval), accountingBody(interval, *count));
  }
  return schedule_.next();
}

}  // namespace broker::admin
