// When the broker's statistics publications are due. Each publication stream (an
// accounting kind of one flow, or the publish/subscribe statistics of one group)
// has an interval; a stream seen for the first time starts its first interval
// then, and each publication covers the time since the previous one of its stream.
#pragma once

#include <chrono>
#include <compare>
#include <map>
#include <string>
#include <vector>

namespace broker::admin {

enum class StreamKind { kSnapshot = 0, kArchive = 1, kPubSub = 2 };

struct StreamKey {
  std::string group, flow;  // flow empty for kPubSub
  StreamKind kind = StreamKind::kSnapshot;
  auto operator<=>(const StreamKey&) const = default;
};

class StatisticsSchedule {
 public:
  using Clock = std::chrono::system_clock;
  struct Due {
    StreamKey key;
    Clock::time_point start, end;
  };

  // The streams due at now among the wanted ones (with their intervals in
  // seconds, above 0). A stream not wanted any more is forgotten; one wanted again
  // starts anew. Each due stream's next interval starts at now and is due one
  // interval later (intervals missed in between are not made up).
  std::vector<Due> due(const std::map<StreamKey, double>& wanted, Clock::time_point now);
  // When the next stream is due; time_point::max() when none is wanted.
  Clock::time_point next() const;

 private:
  struct Stream {
    Clock::time_point start, due;
  };
  std::map<StreamKey, Stream> streams_;
};

}  // namespace broker::admin
