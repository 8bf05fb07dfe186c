/*
 * Builds PCF event messages and decides when the queue manager puts them on its event queues.
 * Depth changes go through depthEventsLocked, which reads switches among the queue's attributes
 * and hands a due event to raisePerformanceEvent; channel changes show up as differences between
 * two runningChannelsLocked snapshots. Both routes start from newEvent and end in putEventLocked,
 * which wraps the event with eventMessage and appends it. parseScenario makes an event from words
 * but leaves putting it to the caller. Raising a performance event changes the queue's switches
 * and statistics, so the next decision depends on the last one.
 */
#include "vx/qm/events.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>

#include "vx/names.h"
#include "vx/put_stamp.h"
#include "vx/qm/queue_manager.h"

namespace vx::qm {

namespace events {

namespace {

// Attributes the events read.
enum : VXLONG {
  kMaxDepth = 15,
  // Both limits are percentages of the queue's maximum depth; 80 and 20 apply when a queue has no
  // such attribute.
  kDepthHighLimit = 40,
  kDepthLowLimit = 41,
  // These three are switches kept with each queue: 1 arms the event, and raising it disarms it.
  kFullEvent = 42,
  kHighEvent = 43,
  kLowEvent = 44,
  kPerformanceEvents = 53,
  kChannelEvents = 73,
  kQMgrName = 2015,
  kQueueName = 2016,
  kChannelName = 3501,
  kConnectionName = 3506,
};

// The putting application type of the queue manager's own messages.
constexpr VXLONG kPutApplQMgr = 7;

// The whole text must be a decimal number within low and high. strtoll clamps an overflowing
// number to the ends of long long, so the range check refuses it too; value is untouched on
// failure.
bool number(const std::string& text, long long low, long long high, VXLONG& value) {
  char* end = nullptr;
  const long long n = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || n < low || n > high) return false;
  value = static_cast<VXLONG>(n);
  return true;
}

// Hexadecimal digits in pairs into bytes.
bool hexBytes(const std::string& hex, std::string& bytes) {
  if (hex.size() % 2 != 0) return false;
  bytes.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    char* end = nullptr;
    const std::string pair = hex.substr(i, 2);
    const long value = std::strtol(pair.c_str(), &end, 16);
    // strtol would also take a sign or a blank before one digit, such as "+5", so the first
    // character is checked by itself. The end pointer catches a bad second one.
    if (*end != '\0' || !std::isxdigit(static_cast<unsigned char>(pair[0]))) return false;
    bytes.push_back(static_cast<char>(value));
  }
  return true;
}

// The category an event queue's events carry in their header.
VXLONG category(const std::string& queue) {
  if (queue == kPerformanceEventQueue) return VXCMD_PERFM_EVENT;
  if (queue == kChannelEventQueue) return VXCMD_CHANNEL_EVENT;
  if (queue == "SYSTEM.ADMIN.LOGGER.EVENT") return VXCMD_LOGGER_EVENT;
  return VXCMD_Q_MGR_EVENT;
}

}  // namespace

pcf::Message newEvent(const std::string& queue, VXLONG reason, const std::string& qmgrName, bool bare) {
  pcf::Message event;
  event.header = pcf::header(VXCFT_EVENT, category(queue));
  event.header.Reason = reason;
  // Any reason but 0 makes the event a warning; a scenario may give 0, which leaves the completion
  // code at OK.
  event.header.CompCode = reason != 0 ? VXCC_WARNING : VXCC_OK;
  if (!bare) event.add(pcf::Parameter::string(kQMgrName, qmgrName, 48));
  return event;
}

// MsgId stays at its default here; putEventLocked fills it in before the message is queued.
Message eventMessage(const pcf::Message& event, bool otherByteOrder, VXLONG ccsid) {
  Message m;
  m.md = VXMD_DEFAULT;
  m.md.Version = VXMD_VERSION_2;
  m.md.MsgType = VXMT_DATAGRAM;
  m.md.Encoding = otherByteOrder ? VXENC_NORMAL : VXENC_NATIVE;
  m.md.CodedCharSetId = ccsid;
  m.md.Persistence = VXPER_NOT_PERSISTENT;
  m.md.Priority = 0;
  std::memcpy(m.md.Format, VXFMT_EVENT, 8);
  m.md.PutApplType = kPutApplQMgr;
  setField(m.md.PutApplName, "avxzxma0");
  stampPutDateTime(m.md);
  m.data = pcf::build(event, otherByteOrder);
  return m;
}

// The outputs are written as the words are read, so after a refusal they may hold part of an event
// and must not be used.
VXLONG parseScenario(const std::vector<std::string>& w, const std::string& qmgrName, std::string& queue,
                     pcf::Message& event, bool& otherByteOrder) {
  // w[0] is "event".
  VXLONG reason = 0;
  if (w.size() < 3 || !number(w[2], 0, 999999999, reason)) return VXRC_OPTIONS_ERROR;
  queue = w[1];
  otherByteOrder = false;
  bool bare = false;
  // Looked for ahead of the other items, because the name parameter has to come first and newEvent
  // adds it or leaves it out.
  for (size_t i = 3; i < w.size(); ++i) bare = bare || w[i] == "bare";
  // The header gets its defaults first, so that seq= and type= can override them below.
  event = newEvent(queue, reason, qmgrName, bare);
  for (size_t i = 3; i < w.size(); ++i) {
    const std::string& item = w[i];
    VXLONG value = 0;
    if (item == "bare") continue;
    if (item == "swap") {
      otherByteOrder = true;
      continue;
    }
    // A bad number does not stop here: "seq=" falls through to the KIND:ID=VALUE check and is
    // refused there for want of a colon.
    if (item.rfind("seq=", 0) == 0 && number(item.substr(4), INT32_MIN, INT32_MAX, value)) {
      event.header.MsgSeqNumber = value;
      continue;
    }
    if (item.rfind("type=", 0) == 0 && number(item.substr(5), INT32_MIN, INT32_MAX, value)) {
      event.header.Type = value;
      continue;
    }
    // KIND:ID=VALUE
    const size_t colon = item.find(':'), equals = item.find('=');
    // The kind is one character, so the colon is at 1 and the equals sign at 3 or later, which
    // leaves room for an ID. In "i:1020=5" the equals sign is at 6 and the ID is the 4 characters
    // from 2.
    if (colon != 1 || equals == std::string::npos || equals < 3) return VXRC_OPTIONS_ERROR;
    VXLONG id = 0;
    if (!number(item.substr(2, equals - 2), 0, INT32_MAX, id)) return VXRC_OPTIONS_ERROR;
    const std::string rest = item.substr(equals + 1);
    switch (item[0]) {
      case 'i':
        if (!number(rest, INT32_MIN, INT32_MAX, value)) return VXRC_OPTIONS_ERROR;
        event.add(pcf::Parameter::integer(id, value));
        break;
      case 'l': {
        std::vector<VXLONG> values;
        // The bound includes rest.size() so that an empty last element is still read and refused:
        // "1," fails on the empty text after the comma, and so does an empty list.
        for (size_t at = 0; at <= rest.size();) {
          size_t end = rest.find(',', at);
          if (end == std::string::npos) end = rest.size();
          if (!number(rest.substr(at, end - at), INT32_MIN, INT32_MAX, value)) return VXRC_OPTIONS_ERROR;
          values.push_back(value);
          at = end + 1;
        }
        event.add(pcf::Parameter::integerList(id, values));
        break;
      }
      case 's': {
        std::string text = rest;
        // A plus sign stands for a blank, so "A+B" becomes "A B". Text with a real plus sign needs
        // the x kind, as byte 2B.
        std::replace(text.begin(), text.end(), '+', ' ');
        event.add(pcf::Parameter::string(id, text));
        break;
      }
      case 'x': {
        const size_t at = rest.find('@');
        std::string bytes;
        if (!hexBytes(rest.substr(0, at), bytes)) return VXRC_OPTIONS_ERROR;
        // The bytes are set after construction and go in as given; a number after "@" sets the
        // character set of this one parameter, so C3A9@1208 is two bytes marked 1208.
        pcf::Parameter string = pcf::Parameter::string(id, "");
        string.text = bytes;
        if (at != std::string::npos && !number(rest.substr(at + 1), 0, 65535, string.ccsid)) return VXRC_OPTIONS_ERROR;
        event.add(string);
        break;
      }
      default:
        return VXRC_OPTIONS_ERROR;
    }
  }
  return VXRC_NONE;
}

// An attribute of another type counts as missing and gives the default.
VXLONG intAttribute(const AttrMap& attributes, VXLONG id, VXLONG defaultValue) {
  auto found = attributes.find(id);
  return found != attributes.end() && found->second.type == VXCFT_INTEGER ? found->second.value : defaultValue;
}

void setIntAttribute(AttrMap& attributes, VXLONG id, VXLONG value) {
  attributes[id] = pcf::Parameter::integer(id, value);
}

}  // namespace events

using namespace events;

// Appends straight to the queue without calling depthEventsLocked, so putting an event raises no
// further event. If the queue is missing or not local, the event is dropped silently.
void QueueManager::putEventLocked(const std::string& queue, const pcf::Message& event, bool otherByteOrder) {
  auto found = queues_.find(queue);
  if (found == queues_.end() || !found->second.isLocal()) return;
  Queue& q = found->second;
  // An event that finds its queue full is lost, as on the real thing.
  if (static_cast<VXLONG>(q.messages.size()) >= q.maxDepth) return;
  Message m = eventMessage(event, otherByteOrder, attributes_.ccsid);
  generateId(m.md.MsgId);
  m.sequence = nextSequence_++;
  // Priority 0 messages come last in either delivery order: appending keeps the order.
  q.messages.push_back(std::move(m));
  ++q.enqueued;
  q.highDepth = std::max(q.highDepth, static_cast<int>(q.messages.size()));
}

// Reports the statistics gathered since the last reset and then restarts them. The parameters must
// be added before the reset, or they would report the new interval; the reset takes place even if
// putEventLocked drops the event.
void QueueManager::raisePerformanceEvent(Queue& q, VXLONG reason) {
  pcf::Message event = newEvent(kPerformanceEventQueue, reason, attributes_.name);
  event.add(pcf::Parameter::string(kQueueName, q.name, 48));
  // Whole seconds since the last reset: 2500 ms gives 2.
  event.add(pcf::Parameter::integer(35, static_cast<VXLONG>((clockMs() - q.statisticsResetMs) / 1000)));
  event.add(pcf::Parameter::integer(36, q.highDepth));
  event.add(pcf::Parameter::integer(37, static_cast<VXLONG>(q.enqueued)));
  event.add(pcf::Parameter::integer(38, static_cast<VXLONG>(q.dequeued)));
  // The statistics start again, as a reset of the queue's statistics does.
  q.highDepth = static_cast<int>(q.messages.size());
  q.enqueued = q.dequeued = 0;
  q.statisticsResetMs = clockMs();
  putEventLocked(kPerformanceEventQueue, event, false);
}

// Call it after the change, with what happened to the queue. Each event disarms itself and arms
// its counterpart, so high and low alternate instead of repeating with every message around a
// limit.
void QueueManager::depthEventsLocked(Queue& q, DepthChange change) {
  if (!q.isLocal() || intAttribute(attributes_.extra, kPerformanceEvents, 0) != 1) return;
  if (q.name == kPerformanceEventQueue) return;  // its own events would feed themselves
  AttrMap& a = q.extra;
  // Messages with a nonzero gotUnitOf are still in the list but do not count towards the depth.
  const long long depth = static_cast<long long>(
      std::count_if(q.messages.begin(), q.messages.end(), [](const Message& m) { return m.gotUnitOf == 0; }));
  const long long limit = q.maxDepth;
  if (change == DepthChange::Refused) {
    // Armed by default, unlike high and low. No branch here arms it again, so it stays off until
    // the attribute is set from elsewhere.
    if (intAttribute(a, kFullEvent, 1) != 1) return;
    setIntAttribute(a, kFullEvent, 0);
    setIntAttribute(a, kLowEvent, 1);
    raisePerformanceEvent(q, kQueueFull);
  } else if (change == DepthChange::Put) {
    // Multiplying both sides avoids rounding a percentage. With a maximum of 3 and a limit of 60,
    // depth 2 gives 200 against 180 and raises the event, while depth 1 gives 100 and does not.
    if (intAttribute(a, kHighEvent, 0) != 1 || depth * 100 < intAttribute(a, kDepthHighLimit, 80) * limit) return;
    setIntAttribute(a, kHighEvent, 0);
    setIntAttribute(a, kLowEvent, 1);
    raisePerformanceEvent(q, kQueueDepthHigh);
  } else {
    // At a limit of 40 and a maximum of 3 the bound is 120, so depth 1 raises the event and depth
    // 2 does not.
    if (intAttribute(a, kLowEvent, 0) != 1 || depth * 100 > intAttribute(a, kDepthLowLimit, 20) * limit) return;
    setIntAttribute(a, kLowEvent, 0);
    setIntAttribute(a, kHighEvent, 1);
    raisePerformanceEvent(q, kQueueDepthLow);
  }
}

// Take this before changing channel states and pass it to channelEventsLocked afterwards.
QueueManager::RunningChannels QueueManager::runningChannelsLocked() const {
  RunningChannels running;
  for (const auto& [channel, instances] : runtime_.channels) {
    for (const auto& [connection, instance] : instances) {
      if (instance.status == VXCHS_RUNNING) running.insert({channel, connection});
    }
  }
  return running;
}

// An instance that is gone from runtime_ is missing from the second snapshot just like one whose
// status changed, so both count as stopped. Changes between two other states raise nothing.
void QueueManager::channelEventsLocked(const RunningChannels& before) {
  if (intAttribute(attributes_.extra, kChannelEvents, 0) != 1) return;
  const RunningChannels after = runningChannelsLocked();
  auto raise = [&](const std::pair<std::string, std::string>& instance, VXLONG reason) {
    pcf::Message event = newEvent(kChannelEventQueue, reason, attributes_.name);
    event.add(pcf::Parameter::string(kChannelName, instance.first, 20));
    std::string connection = instance.second;
    // An instance without a connection of its own reports the one in the channel's definition; if
    // that has none either, the parameter is left out.
    if (connection.empty()) {
      const auto& channels = definitions_.objects[ObjectKind::Channel];
      auto definition = channels.find(instance.first);
      if (definition != channels.end()) {
        auto name = definition->second.attributes.find(kConnectionName);
        if (name != definition->second.attributes.end()) connection = name->second.trimmed();
      }
    }
    if (!connection.empty()) event.add(pcf::Parameter::string(kConnectionName, connection, 264));
    putEventLocked(kChannelEventQueue, event, false);
  };
  // All stops are put before any start.
  for (const auto& instance : before)
    if (after.count(instance) == 0) raise(instance, kChannelStopped);
  for (const auto& instance : after)
    if (before.count(instance) == 0) raise(instance, kChannelStarted);
}

}  // namespace vx::qm
