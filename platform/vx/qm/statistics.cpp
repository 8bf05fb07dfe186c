/*
 * Turns the counters gathered over an interval into PCF messages: one for calls, one with a group
 * per queue and one with a group per channel. Each builder lets begin() write the header and the
 * common parameters, then appends its own in a fixed order. noteDepth is the only function here
 * that changes an Interval, and the depth ranges it collects are what queueMessage later reports.
 * The builders neither reset counters nor take a lock, so the caller must keep the data from
 * changing while a message is built and start the next interval itself.
 */
#include "vx/qm/statistics.h"

#include <algorithm>

namespace vx::qm::statistics {

namespace {

using pcf::Parameter;

// Copies the first n values. The pointer carries no length, so n must not exceed the array it
// points into.
std::vector<VXLONG> list(const int32_t* values, int n) { return std::vector<VXLONG>(values, values + n); }

// Taking a reference to an array of exactly two makes any other size a compile error, which list()
// cannot do.
Parameter list64(VXLONG id, const int64_t (&values)[2]) {
  Parameter p;
  p.type = VXCFT_INTEGER64_LIST;
  p.id = id;
  p.values64 = {values[0], values[1]};
  return p;
}

// Limits a 64-bit value to what a 32-bit parameter can carry: 3000000000 becomes 2147483647 and -5
// becomes 0, where a bare cast could yield a misleading number.
VXLONG clamp32(int64_t value) { return static_cast<VXLONG>(std::clamp<int64_t>(value, 0, INT32_MAX)); }

// The parameters every statistics message begins with.
pcf::Message begin(VXLONG command, const Interval& interval, const Ending& end) {
  pcf::Message m;
  // All three messages share the accounting type in the header; the command is what tells them
  // apart.
  m.header = pcf::header(VXCFT_ACCOUNTING, command);
  m.add(Parameter::integer(31, end.commandLevel));
  m.add(Parameter::string(2015, end.qmgrName, 48));
  m.add(Parameter::string(2711, interval.startDate));
  m.add(Parameter::string(2712, interval.startTime));
  // The end time comes from Ending and not from the interval, so messages built with the same
  // Ending carry the same closing time.
  m.add(Parameter::string(2707, end.endDate));
  m.add(Parameter::string(2708, end.endTime));
  return m;
}

}  // namespace

// Keeps the lowest and highest depth seen for a queue. Depths 5, 2 and 9 in turn give (5, 5), (2,
// 5) and (2, 9).
void noteDepth(Interval& interval, const std::string& queue, int32_t depth) {
  // The first depth serves as both ends of the range, so a queue that never drops to 0 does not
  // report 0 as its lowest. For a known queue try_emplace leaves the stored pair alone.
  auto [it, added] = interval.depths.try_emplace(queue, depth, depth);
  if (added) return;
  it->second.first = std::min(it->second.first, depth);
  it->second.second = std::max(it->second.second, depth);
}

pcf::Message vxiMessage(const Interval& interval, const Ending& end) {
  const accounting::Counts& c = interval.calls;
  // Length of the per-object-type arrays below; the put, get and browse arrays have two elements
  // instead.
  const int n = accounting::kObjectTypes;
  pcf::Message m = begin(VXCMD_STATISTICS_VXI, interval, end);
  m.add(Parameter::integer(712, interval.connects));
  m.add(Parameter::integer(749, interval.connectFails));
  m.add(Parameter::integer(713, interval.highestConnections));
  m.add(Parameter::integerList(714, list(interval.disconnects, 3)));
  m.add(Parameter::integerList(733, list(c.opens, n)));
  m.add(Parameter::integerList(751, list(c.openFails, n)));
  m.add(Parameter::integerList(709, list(c.closes, n)));
  m.add(Parameter::integerList(757, list(c.closeFails, n)));
  m.add(Parameter::integerList(727, list(c.inquires, n)));
  m.add(Parameter::integerList(752, list(c.inquireFails, n)));
  m.add(Parameter::integerList(744, list(c.sets, n)));
  m.add(Parameter::integerList(753, list(c.setFails, n)));
  m.add(Parameter::integerList(735, list(c.puts, 2)));
  m.add(Parameter::integerList(734, list(c.put1s, 2)));
  m.add(Parameter::integerList(722, list(c.gets, 2)));
  m.add(Parameter::integerList(705, list(c.browses, 2)));
  m.add(Parameter::integer(754, c.putFails));
  m.add(Parameter::integer(755, c.put1Fails));
  m.add(Parameter::integer(725, c.getFails));
  m.add(Parameter::integer(708, c.browseFails));
  // Byte totals go out as 64-bit pairs, since a 32-bit value would overflow at 2 GiB.
  m.add(list64(748, c.putBytes));
  m.add(list64(747, c.getBytes));
  m.add(list64(745, c.browseBytes));
  m.add(Parameter::integer(710, c.commits));
  m.add(Parameter::integer(711, c.commitFails));
  m.add(Parameter::integer(704, c.backouts));
  // No counter stands behind this parameter or the next; both are sent as a constant 0.
  m.add(Parameter::integer(758, 0));
  m.add(Parameter::integer(760, 0));
  return m;
}

pcf::Message queueMessage(const Interval& interval, const Ending& end,
                          const std::map<std::string, accounting::QueueUse>& uses) {
  pcf::Message m = begin(VXCMD_STATISTICS_Q, interval, end);
  // The number of groups comes before the groups themselves. They follow in the map's name order,
  // and a queue with a noted depth but no entry in uses gets none.
  m.add(Parameter::integer(732, static_cast<VXLONG>(uses.size())));
  for (const auto& [name, q] : uses) {
    int32_t average[2];
    // Worked out separately for each of the two indexes, with the fraction dropped: a sum of 1000
    // over 3 gets gives 333. Without gets the average is 0, which also avoids dividing by zero.
    for (int i = 0; i < 2; ++i) average[i] = clamp32(q.gets[i] > 0 ? q.onQueueSum[i] / q.gets[i] : 0);
    auto depth = interval.depths.find(name);
    // A queue used without any depth noted in the interval reports 0 for both. Below, 740 takes
    // the lowest and 739 the highest, so the ids run against their order in the pair.
    const auto [lowest, highest] = depth != interval.depths.end() ? depth->second : std::pair<int32_t, int32_t>{0, 0};
    m.add(Parameter::group(8011, {Parameter::string(2016, name, 48),
                                  Parameter::string(2004, q.createDate),
                                  Parameter::string(2005, q.createTime),
                                  Parameter::integer(20, q.queueType),
                                  Parameter::integer(7, q.definitionType),
                                  Parameter::integer(740, lowest),
                                  Parameter::integer(739, highest),
                                  Parameter::integerList(703, list(average, 2)),
                                  Parameter::integerList(735, list(q.puts, 2)),
                                  Parameter::integer(754, q.putFails),
                                  Parameter::integerList(734, list(q.put1s, 2)),
                                  Parameter::integer(755, q.put1Fails),
                                  list64(748, q.putBytes),
                                  Parameter::integerList(722, list(q.gets, 2)),
                                  Parameter::integer(725, q.getFails),
                                  list64(747, q.getBytes),
                                  Parameter::integerList(705, list(q.browses, 2)),
                                  Parameter::integer(708, q.browseFails),
                                  list64(745, q.browseBytes),
                                  Parameter::integer(758, 0),
                                  Parameter::integer(759, 0),
                                  Parameter::integer(760, 0)}));
  }
  return m;
}

pcf::Message channelMessage(const Interval& interval, const Ending& end, const std::vector<ChannelGroup>& groups) {
  pcf::Message m = begin(VXCMD_STATISTICS_CHANNEL, interval, end);
  // With no groups the message is still built, with a count of 0.
  m.add(Parameter::integer(732, static_cast<VXLONG>(groups.size())));
  for (const ChannelGroup& g : groups) {
    // Kept at 64 bits so that the average is taken from the full figures and clamped only
    // afterwards. With 6000000000 messages in 2000000 batches the average is 3000, although the
    // message count itself is sent as 2147483647.
    const int64_t batches = g.since.batches;
    m.add(Parameter::group(8012, {Parameter::string(3501, g.name, 20),
                                  Parameter::integer(1511, g.channelType),
                                  Parameter::string(2017, g.remoteQMgr, 48),
                                  Parameter::string(3506, g.connectionName, 264),
                                  Parameter::integer(728, clamp32(g.since.messages)),
                                  Parameter::integer64(746, g.since.bytes),
                                  Parameter::integer(720, clamp32(batches)),
                                  Parameter::integer(726, 0),
                                  Parameter::integer(702, clamp32(batches > 0 ? g.since.messages / batches : 0)),
                                  Parameter::integer(731, 0),
                                  Parameter::integer(729, 0),
                                  Parameter::integer(730, 0),
                                  Parameter::integer(719, 0),
                                  Parameter::integer(717, 0),
                                  Parameter::integer(718, 0),
                                  Parameter::integer(738, 0)}));
  }
  return m;
}

}  // namespace vx::qm::statistics
