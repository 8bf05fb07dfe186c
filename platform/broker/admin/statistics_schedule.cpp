/*
 * Keeps a start and a due time per stream: due() first drops the streams no longer wanted, then
 * registers new ones and moves on those that have come due, and next() reads the earliest due time
 * left.
 */
#include "broker/admin/statistics_schedule.h"

namespace broker::admin {
namespace {

StatisticsSchedule::Clock::duration seconds(double s) {
  return std::chrono::duration_cast<StatisticsSchedule::Clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

std::vector<StatisticsSchedule::Due> StatisticsSchedule::due(const std::map<StreamKey, double>& wanted,
                                                             Clock::time_point now) {
  std::erase_if(streams_, [&](const auto& entry) { return wanted.count(entry.first) == 0; });
  std::vector<Due> out;
  for (const auto& [key, interval] : wanted) {
    auto it = streams_.find(key);
    if (it == streams_.end()) {
      streams_.emplace(key, Stream{now, now + seconds(interval)});
      continue;
    }
    Stream& s = it->second;
    if (now < s.due) continue;
    out.push_back({key, s.start, now});
    s.start = now;
    // Counted from now, not from the old due time: a 20-second stream due at 40 but polled at 85
    // is next due at 105.
    s.due = now + seconds(interval);
  }
  return out;
}

StatisticsSchedule::Clock::time_point StatisticsSchedule::next() const {
  Clock::time_point next = Clock::time_point::max();
  for (const auto& [key, s] : streams_)
    if (s.due < next) next = s.due;
  return next;
}

}  // namespace broker::admin
