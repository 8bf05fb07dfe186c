/*
 * Builds the two accounting messages for a connection from counters it is handed: one with the
 * connection's calls by object type, one with a group of figures for each queue. Both start from
 * begin(), which writes the header and the parameters that tell the queue manager, the interval
 * and the connection; the rest is appended in a fixed order. element() and addSize() serve the
 * counting: the first finds the array element of an object type, the second keeps the smallest and
 * largest size. Building a message leaves the counters as they were.
 */
#include "vx/qm/accounting.h"

#include <algorithm>
#include <vector>

namespace vx::qm::accounting {

namespace {

using pcf::Parameter;

// The caller answers for n, which has to be the true length of the array: kObjectTypes for the
// counts by object type, 2 for the pairs.
std::vector<VXLONG> list(const int32_t* values, int n) { return std::vector<VXLONG>(values, values + n); }

// Byte totals travel as 64-bit values, and the array reference lets the compiler refuse anything
// but two of them.
Parameter list64(VXLONG id, const int64_t (&values)[2]) {
  Parameter p;
  p.type = VXCFT_INTEGER64_LIST;
  p.id = id;
  p.values64 = {values[0], values[1]};
  return p;
}

// The parameters both messages begin with.
pcf::Message begin(VXLONG command, const ConnectionUse& use, const Ending& end) {
  pcf::Message m;
  m.header = pcf::header(VXCFT_ACCOUNTING, command);
  m.add(Parameter::integer(31, end.commandLevel));
  m.add(Parameter::string(2015, end.qmgrName, 48));
  m.add(Parameter::string(2711, use.intervalDate));
  m.add(Parameter::string(2712, use.intervalTime));
  m.add(Parameter::string(2707, end.endDate));
  m.add(Parameter::string(2708, end.endTime));
  // The length is given because the id is binary and may hold zero bytes.
  m.add(Parameter::bytes(7006, std::string(reinterpret_cast<const char*>(use.id), sizeof use.id)));
  m.add(Parameter::integer(1079, use.sequence));
  m.add(Parameter::string(3024, use.application, 28));
  m.add(Parameter::integer(1024, use.pid));
  m.add(Parameter::integer(1025, use.tid));
  m.add(Parameter::string(3025, use.user, 12));
  return m;
}

}  // namespace

// Object types count from 1 and the arrays from 0: type 1 gives 0, type kObjectTypes gives
// kObjectTypes - 1. Anything outside gives -1, which a caller must test before it indexes.
int element(VXLONG objectType) { return objectType >= 1 && objectType <= kObjectTypes ? objectType - 1 : -1; }

// before is the number of sizes already taken in. The first size sets both ends, as a starting
// zero would otherwise stay the smallest: 300 and then 100 give 300/300 and then 100/300.
void addSize(int32_t& smallest, int32_t& largest, int32_t before, int32_t size) {
  smallest = before == 0 ? size : std::min(smallest, size);
  largest = before == 0 ? size : std::max(largest, size);
}

pcf::Message vxiMessage(const ConnectionUse& use, const Ending& end) {
  const Counts& c = use.counts;
  pcf::Message m = begin(VXCMD_ACCOUNTING_VXI, use, end);
  m.add(Parameter::string(2703, use.connectDate));
  m.add(Parameter::string(2704, use.connectTime));
  m.add(Parameter::string(3506, "", 264));
  m.add(Parameter::string(3501, "", 20));
  // A message for a connection that goes on leaves these three out; for a finished one the end of
  // the interval is also the time of the disconnection.
  if (end.disconnected) {
    m.add(Parameter::string(2705, end.endDate));
    m.add(Parameter::string(2706, end.endTime));
    m.add(Parameter::integer(716, end.normal ? 0 : 1));
  }
  m.add(Parameter::integerList(733, list(c.opens, kObjectTypes)));
  m.add(Parameter::integerList(751, list(c.openFails, kObjectTypes)));
  m.add(Parameter::integerList(709, list(c.closes, kObjectTypes)));
  m.add(Parameter::integerList(757, list(c.closeFails, kObjectTypes)));
  m.add(Parameter::integerList(735, list(c.puts, 2)));
  m.add(Parameter::integer(754, c.putFails));
  m.add(Parameter::integerList(734, list(c.put1s, 2)));
  m.add(Parameter::integer(755, c.put1Fails));
  m.add(list64(748, c.putBytes));
  m.add(Parameter::integerList(722, list(c.gets, 2)));
  m.add(Parameter::integer(725, c.getFails));
  m.add(list64(747, c.getBytes));
  m.add(Parameter::integerList(705, list(c.browses, 2)));
  m.add(Parameter::integer(708, c.browseFails));
  m.add(list64(745, c.browseBytes));
  m.add(Parameter::integer(710, c.commits));
  m.add(Parameter::integer(711, c.commitFails));
  m.add(Parameter::integer(704, c.backouts));
  m.add(Parameter::integerList(727, list(c.inquires, kObjectTypes)));
  m.add(Parameter::integerList(752, list(c.inquireFails, kObjectTypes)));
  m.add(Parameter::integerList(744, list(c.sets, kObjectTypes)));
  m.add(Parameter::integerList(753, list(c.setFails, kObjectTypes)));
  return m;
}

pcf::Message queueMessage(const ConnectionUse& use, const Ending& end, const std::map<std::string, QueueUse>& queues) {
  pcf::Message m = begin(VXCMD_ACCOUNTING_Q, use, end);
  // Counts the groups that follow, one for each entry of the map, which come in the order of the
  // queue names.
  m.add(Parameter::integer(732, static_cast<VXLONG>(queues.size())));
  for (const auto& [name, q] : queues) {
    int32_t average[2];
    for (int i = 0; i < 2; ++i) {
      // Whole division, so a sum of 1001 over 2 gets gives 500; without gets the average is 0 and
      // nothing is divided. The cap below keeps a result above INT32_MAX from wrapping when it is
      // narrowed.
      const int64_t avg = q.gets[i] > 0 ? q.onQueueSum[i] / q.gets[i] : 0;
      average[i] = static_cast<int32_t>(std::min<int64_t>(avg, INT32_MAX));
    }
    m.add(Parameter::group(
        8010, {Parameter::string(2016, name, 48),
               Parameter::string(2004, q.createDate),
               Parameter::string(2005, q.createTime),
               Parameter::integer(20, q.queueType),
               Parameter::integer(7, q.definitionType),
               Parameter::integer(733, q.opens),
               Parameter::string(2709, q.openDate),
               Parameter::string(2710, q.openTime),
               Parameter::integer(709, q.closes),
               Parameter::string(2701, q.closeDate),
               Parameter::string(2702, q.closeTime),
               Parameter::integerList(735, list(q.puts, 2)),
               Parameter::integer(754, q.putFails),
               Parameter::integerList(734, list(q.put1s, 2)),
               Parameter::integer(755, q.put1Fails),
               list64(748, q.putBytes),
               Parameter::integerList(737, list(q.putMin, 2)),
               Parameter::integerList(736, list(q.putMax, 2)),
               Parameter::integerList(722, list(q.gets, 2)),
               Parameter::integer(725, q.getFails),
               list64(747, q.getBytes),
               Parameter::integerList(724, list(q.getMin, 2)),
               Parameter::integerList(723, list(q.getMax, 2)),
               Parameter::integerList(705, list(q.browses, 2)),
               Parameter::integer(708, q.browseFails),
               list64(745, q.browseBytes),
               Parameter::integerList(707, list(q.browseMin, 2)),
               Parameter::integerList(706, list(q.browseMax, 2)),
               Parameter::integer(721, 0),
               Parameter::integerList(743, list(q.onQueueMin, 2)),
               Parameter::integerList(741, list(average, 2)),
               Parameter::integerList(742, list(q.onQueueMax, 2))}));
  }
  return m;
}

}  // namespace vx::qm::accounting
