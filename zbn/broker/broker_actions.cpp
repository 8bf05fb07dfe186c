/*
 * Carries out Take Action commands for a broker. processCommand parses the text; statistics verbs
 * run at once on the collector, while flow and publication verbs become an XML message that
 * sendCommand issues to the broker. Replies come back through processReply, which only queues
 * them; processCycle later takes each request off the queue, reports its outcome and wakes the
 * caller if one waits. actLock_ guards the queue, the list of waiters and the ending flag, and
 * whoever takes a waiter off the list under it decides how that command is reported.
 */
#include "zbn/broker/broker_actions.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "agf/qnagf.h"
#include "rw/factory.h"
#include "zbn/runtime/local_text.h"
#include "zbn/runtime/xml_escape.h"
#include "zbn/runtime/logger.h"
#include "zbn/runtime/broker_command.h"
#include "zbn/link/dispatcher.h"
#include "zbn/model/zbncread.h"
#include "zbn/runtime/column_utilities.h"
#include "zbn/runtime/xml_reply.h"

namespace zbn {

RWDEFINE_COLLECTABLE(TakeActionObj, 0x7FF8)

namespace {

struct VerbName {
  const char* name;
  int code;
};
constexpr VerbName kVerbs[] = {
    {"mflowstart", ZBN_Broker_Actions::kFlowStart},
    {"mflowstop", ZBN_Broker_Actions::kFlowStop},
    {"retainedpubdelete", ZBN_Broker_Actions::kRetainedPubDelete},
    {"allretainedpubdelete", ZBN_Broker_Actions::kAllRetainedPubDelete},
    {"createUserStatistics", ZBN_Broker_Actions::kCreateUserStatistics},
    {"sampleUserStatistics", ZBN_Broker_Actions::kSampleUserStatistics},
    {"destroyUserStatistics", ZBN_Broker_Actions::kDestroyUserStatistics},
    {"resetStatistics", ZBN_Broker_Actions::kResetStatistics},
};

// parseCommand and processCommand tell the two kinds of verb apart with one comparison, so the
// codes of the statistics verbs must lie at or above this one and those of the flow and
// publication verbs below it.
constexpr int kLowestStatisticsVerb = ZBN_Broker_Actions::kCreateUserStatistics;
// Added to a nonzero code of the collector to form the reported result: 12 becomes 9012.
constexpr int kStatisticsBase = 9000;

// Compares ignoring the case of the letters a to z only.
bool sameVerb(const char* word, size_t length, const char* verb) {
  // The word is a stretch of the command without a terminator, so its length has to be compared
  // first; this also keeps a mere prefix of a verb from matching.
  if (std::strlen(verb) != length) return false;
  for (size_t i = 0; i < length; ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(word[i]) != lower(verb[i])) return false;
  }
  return true;
}

// The command arrives in UTF-8; its messages show it in the local code page.
void logCommand(const char* key, int number, const char* command) {
  if (pLogger != nullptr) pLogger->logMessage(key, 0, 0, number, "s", ZBN_LocalText(command).c_str());
}

// A message with one parameter of the command as its insert.
void logParameter(const char* key, int number, const char* parameter) {
  if (pLogger != nullptr) pLogger->logMessage(key, 0, 0, number, "s", ZBN_LocalText(parameter).c_str());
}

// One piece of the command between runs of single quotes.
struct Piece {
  // Offsets into the command, end exclusive. They mean something only when present is set.
  size_t begin = 0, end = 0;
  bool present = false;
};

// The piece that starts behind the run of quotes at `at`.
Piece pieceAfter(const std::string& r, size_t at) {
  // A run of quotes counts as one separator, so a present piece holds at least one character.
  // Without a closing quote the piece reaches to the end of the text.
  Piece piece;
  while (at < r.size() && r[at] == '\'') ++at;
  if (at >= r.size()) return piece;
  piece.begin = at;
  piece.end = r.find('\'', at);
  if (piece.end == std::string::npos) piece.end = r.size();
  piece.present = true;
  return piece;
}

// out must have room for kCommandBufferSize bytes. processCommand refuses longer commands
// beforehand, so the limit cuts nothing on that path.
void copyPiece(const std::string& r, const Piece& piece, char* out) {
  const size_t length = std::min(piece.end - piece.begin, static_cast<size_t>(ZBN_Broker_Actions::kCommandBufferSize - 1));
  std::memcpy(out, r.data() + piece.begin, length);
  out[length] = '\0';
}

// The most minutes of inactivity a user's statistics may be given: their
// seconds still fit the 32 bits the expiry is counted in.
constexpr int64_t kMaxInactivityMinutes = UINT32_MAX / 60;

// The first snprintf only measures. The string gets one byte more for the terminator, which the
// resize then drops. A format with a single %s ignores the second argument.
std::string fill(const char* format, const std::string& first, const std::string& second = "") {
  const int length = std::snprintf(nullptr, 0, format, first.c_str(), second.c_str());
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, first.c_str(), second.c_str());
  text.resize(static_cast<size_t>(length));
  return text;
}

// The bodies close a Broker element they do not open: processCommand puts the collector's element
// in front. Inserts must be XML-escaped before they are filled in.
constexpr char kFlowStartBody[] =
    "<ExecutionGroup uuid=\"%s\"><Start><MessageFlow uuid=\"%s\"/></Start></ExecutionGroup></Broker>   ";
constexpr char kFlowStopBody[] =
    "<ExecutionGroup uuid=\"%s\">   <Stop><MessageFlow uuid=\"%s\"/></Stop></ExecutionGroup></Broker>";
constexpr char kGroupStartBody[] =
    "<ExecutionGroup uuid=\"%s\"><Start><AllMessageFlows/></Start></ExecutionGroup></Broker>";
constexpr char kGroupStopBody[] = "<ExecutionGroup uuid=\"%s\"><Stop><AllMessageFlows/></Stop></ExecutionGroup></Broker>";
constexpr char kDeleteRetainPubBody[] =
    "<ControlGroup><DynamicSubscriptionEngine><Topic name=\"%s\"><Delete><RetainedPublication "
    "subscriptionPoint=\"%s\"/></Delete></Topic></DynamicSubscriptionEngine></ControlGroup></Broker>";
constexpr char kDeleteDefaultPubBody[] =
    "<ControlGroup><DynamicSubscriptionEngine><Topic name=\"%s\"><Delete><RetainedPublication/></Delete></Topic>"
    "</DynamicSubscriptionEngine></ControlGroup></Broker>";
constexpr char kDeleteAllPubBody[] =
    "<ControlGroup><DynamicSubscriptionEngine><Topic name=\"%s\"><Delete><AllRetainedPublications/></Delete>"
    "</Topic></DynamicSubscriptionEngine></ControlGroup></Broker>";

}  // namespace

// Returns null, and throws nothing, when the memory for the object cannot be had.
ZBN_Broker_Sub_Collector* ZBN_Broker_Actions::create(ZBN_Broker_Collector* collector) {
  return new (std::nothrow) ZBN_Broker_Actions(collector);
}

ZBN_Broker_Actions::ZBN_Broker_Actions(ZBN_Broker_Collector* collector) : ZBN_Broker_Sub_Collector(collector) {
  if (actLock_.getStatus() != 0) {
    status_ = 301;
    if (pLogger != nullptr)
      pLogger->logMessage("zbnabact.001", 0, 0, 15, "ssis", "actLock", "ZBN_Mutex", actLock_.getStatus(),
                          "ZBN_Broker_Actions");
  }
}

// Requests still queued here were not seen by processCycle, so nobody else would free them.
ZBN_Broker_Actions::~ZBN_Broker_Actions() {
  for (ZBN_Qmgr_Request* request : pendingReplies_) delete request;
  for (TakeActionObj* waiter : waiters_) delete waiter;
}

ZBN_Qmgr_DispatcherInterface* ZBN_Broker_Actions::getDispatcher() { return getCollector()->getQmgrDispatcher(); }

// A result of 0 does not promise a UUID: without a tree, or with a group that has none, groupUuid
// stays empty and buildBody turns that into 9089. 9088 means an unknown group, 9087 an unknown
// flow.
int ZBN_Broker_Actions::lookupFlowUUIDs(const char* groupLabel, const char* flowLabel, std::string* groupUuid,
                                        std::string* flowUuid) {
  // The tree is written by the collector thread under the data lock held
  // exclusive; the command runs on a framework thread, so the walk holds it
  // shared and copies the UUIDs out before releasing it.
  ZBN_Broker_Collector* collector = getCollector();
  if (collector->getDataAccessLock() != 0) return 9089;
  int result = 0;
  ZBN_Defined_Broker* broker = collector->getDefinedBroker();
  ZBN_Defined_Object* group = broker != nullptr ? broker->findChildLabel(groupLabel) : nullptr;
  if (broker == nullptr) {
    // No tree: no UUID for the group (9089).
  } else if (group == nullptr) {
    result = 9088;
  } else {
    if (group->uuid != nullptr) *groupUuid = group->uuid;
    // An empty flow label means the command is for the whole group, so no flow is looked up.
    if (flowLabel != nullptr && *flowLabel != '\0') {
      ZBN_Defined_Object* flow = group->findChildLabel(flowLabel);
      if (flow == nullptr) {
        result = 9087;
      } else if (flow->uuid != nullptr) {
        *flowUuid = flow->uuid;
      }
    }
  }
  collector->releaseDataAccessLock();
  return result;
}

// Only for verbs from kLowestStatisticsVerb up: every code without a case of its own ends in a
// reset. The count matters to the create verb alone.
int ZBN_Broker_Actions::runStatisticsCommand(int verb, char* userId, int count) {
  ZBN_Broker_Collector* collector = getCollector();
  switch (verb) {
    case kCreateUserStatistics: return collector->createUserStatistics(userId, count);
    case kSampleUserStatistics: return collector->sampleUserStatistics(userId);
    case kDestroyUserStatistics: return collector->destroyUserStatistics(userId);
    default: return collector->resetStatistics();
  }
}

// Splits the text at single quotes after dropping its first three characters. If "mflowstart 'EG'
// 'F1'" is left, the verb ends at the first quote, parameter1 is "EG", the blank between the
// quotes is skipped and parameter2 is "F1". Both parameter buffers must hold kCommandBufferSize
// bytes; a parameter not given is left empty.
int ZBN_Broker_Actions::parseCommand(const char* command, int* verb, char* parameter1, char* parameter2) {
  *verb = kNoVerb;
  parameter1[0] = parameter2[0] = '\0';
  const size_t length = std::strlen(command);
  const std::string r = length < 3 ? std::string() : std::string(command + 3);
  int result = 0;

  // Pass 1: the verb, the first word before the first quote.
  size_t verbBegin = 0;
  while (verbBegin < r.size() && r[verbBegin] == '\'') ++verbBegin;
  size_t verbEnd = r.find('\'', verbBegin);
  if (verbEnd == std::string::npos) verbEnd = r.size();
  if (verbBegin < r.size()) {
    size_t wordBegin = r.find_first_not_of(' ', verbBegin);
    if (wordBegin == std::string::npos || wordBegin >= verbEnd) {
      logCommand("zbnabact.008", 80, command);
      return 9080;
    }
    // When no blank follows the word, find gives npos, the largest size_t, and the minimum falls
    // back to the end of the verb part.
    size_t wordEnd = std::min(r.find(' ', wordBegin), verbEnd);
    for (const VerbName& name : kVerbs) {
      if (sameVerb(r.data() + wordBegin, wordEnd - wordBegin, name.name)) *verb = name.code;
    }
    if (*verb == kNoVerb) {
      logCommand("zbnabact.008", 80, command);
      return 9080;
    }
    // Only blanks may stand between the verb and the first quote: "mflowstart now 'EG'" is refused
    // with 9080.
    const size_t second = wordEnd < verbEnd ? r.find_first_not_of(' ', wordEnd) : std::string::npos;
    if (second != std::string::npos && second < verbEnd) {
      logCommand("zbnabact.009", 80, command);
      return 9080;
    }
  }

  // Pass 2: the parameters between the quotes.
  const Piece first = pieceAfter(r, verbEnd);
  // Flow and publication verbs need something to act on, so a missing first parameter is 9078.
  // Statistics verbs may stand alone, as resetStatistics does.
  if (!first.present) {
    if (*verb < kLowestStatisticsVerb) {
      logParameter("zbnabact.012", 78, parameter1);
      return 9078;
    }
    return 0;
  }
  copyPiece(r, first, parameter1);
  const Piece between = pieceAfter(r, first.end);
  if (!between.present) return 0;
  // Text other than blanks between the parameters makes the result 9080 but does not end the
  // parse: parameter2 is still filled, and the 9082 below does not replace the code.
  for (size_t i = between.begin; i < between.end; ++i) {
    if (r[i] == ' ') continue;
    logCommand("zbnabact.010", 80, command);
    result = 9080;
  }
  const Piece second = pieceAfter(r, between.end);
  if (!second.present) return result;
  copyPiece(r, second, parameter2);
  size_t after = second.end;
  while (after < r.size() && r[after] == '\'') ++after;
  if (after < r.size()) {
    // One blank followed by nothing but quotes is accepted as a tail. After 'EG' 'F1' a further
    // blank and quote pass, while a blank and an x give 9082.
    const bool blankThenQuotes =
        r[after] == ' ' && r.find_first_not_of('\'', after + 1) == std::string::npos;
    if (!blankThenQuotes) {
      if (pLogger != nullptr) pLogger->logMessage("zbnabact.011", 0, 0, 82, "si", ZBN_LocalText(command).c_str(), 1);
      if (result == 0) result = 9082;
    }
  }
  return result;
}

// An empty string comes with each error, so the caller has to look at result before it sends
// anything. Statistics verbs have no body and end in the default.
std::string ZBN_Broker_Actions::buildBody(int verb, const char* parameter1, const char* parameter2, int* result) {
  *result = 0;
  switch (verb) {
    case kFlowStart:
    case kFlowStop: {
      std::string groupUuid, flowUuid;
      *result = lookupFlowUUIDs(parameter1, parameter2, &groupUuid, &flowUuid);
      if (*result == 9088) {
        logParameter("zbnabact.005", 88, parameter1);
        return "";
      }
      if (*result == 9087) {
        logParameter("zbnabact.004", 87, parameter2);
        return "";
      }
      // A failed data lock, a missing tree and a group without a UUID are all reported as 9089.
      if (*result != 0 || groupUuid.empty()) {
        *result = 9089;
        logParameter("zbnabact.006", 89, parameter1);
        return "";
      }
      // The body is put together as plain text, so a character such as & or < in a value would
      // break the XML if it were not escaped.
      const std::string group = ZBN_EscapeXML(groupUuid.c_str());
      if (*parameter2 != '\0')
        return fill(verb == kFlowStart ? kFlowStartBody : kFlowStopBody, group, ZBN_EscapeXML(flowUuid.c_str()));
      return fill(verb == kFlowStart ? kGroupStartBody : kGroupStopBody, group);
    }
    case kRetainedPubDelete:
      // Without a second parameter the message leaves the subscriptionPoint attribute out
      // altogether; it does not send an empty one.
      if (*parameter2 == '\0') return fill(kDeleteDefaultPubBody, ZBN_EscapeXML(parameter1));
      return fill(kDeleteRetainPubBody, ZBN_EscapeXML(parameter1), ZBN_EscapeXML(parameter2));
    case kAllRetainedPubDelete:
      return fill(kDeleteAllPubBody, ZBN_EscapeXML(parameter1));
    default:
      return "";
  }
}

// Runs one command from parsing to report. A null capsule or a null text is treated as an empty
// command.
void ZBN_Broker_Actions::processCommand(QnagfAutomationCapsule* capsule, int synchronous, char* userId) {
  const char* text = capsule != nullptr ? capsule->Command() : nullptr;
  if (text == nullptr) text = "";
  char command[kCommandBufferSize];
  int result = 0;
  int verb = kNoVerb;
  char parameter1[kCommandBufferSize];
  char parameter2[kCommandBufferSize];
  // The comparison includes equality because the terminator needs a byte of the buffer as well.
  if (std::strlen(text) >= sizeof command) {
    // Nothing is cut silently: a command longer than its buffer is refused.
    const std::string shown(text, ZBN_UTF8CutLength(text, std::strlen(text), sizeof command - 1));
    logCommand("zbnabact.015", 80, shown.c_str());
    result = 9080;
  } else {
    std::snprintf(command, sizeof command, "%s", text);
    command[ZBN_UTF8TrimLen(command)] = '\0';
    result = parseCommand(command, &verb, parameter1, parameter2);
  }

  // Set once the outcome has been reported elsewhere, which keeps the failure report at the end
  // from following it. An asynchronous command that was issued leaves it false with result 0, and
  // processCycle reports it later.
  bool reported = false;
  if (result == 0 && verb >= kLowestStatisticsVerb) {
    // The minutes are the number at the start of parameter 1, as "%d" reads
    // it ("15x" is 15). A count whose seconds do not fit the 32 bits the
    // expiry is counted in (a negative one as such is past them too) would
    // wrap: it is refused as a count that is no number.
    int64_t count = 0;
    // The highest count accepted is 71582788 minutes, or 4294967280 seconds; one minute more would
    // pass 32 bits. A missing parameter leaves the count at 0. The limit also makes the cast to
    // int below lossless.
    if (verb == kCreateUserStatistics && *parameter1 != '\0' &&
        (!ZBN_ReadLeadingDecimal(parameter1, &count) || count < 0 || count > kMaxInactivityMinutes)) {
      logCommand("zbnabact.014", 80, command);
      result = 9080;
    }
    if (result == 0) {
      const int code = runStatisticsCommand(verb, userId, static_cast<int>(count));
      if (code == 0) {
        if (pLogger != nullptr) pLogger->logTakeActionMessage(capsule, "Success", 0);
        reported = true;
      } else {
        result = kStatisticsBase + code;
      }
    }
  } else if (result == 0) {
    const char* element = getCollector()->getBrokerXMLElement();
    if (element == nullptr) {
      result = 9081;
      if (pLogger != nullptr) pLogger->logMessage("zbnabact.002", 0, 0, 81, "");
    } else {
      const std::string body = buildBody(verb, parameter1, parameter2, &result);
      if (result == 0) result = sendCommand(element + body, capsule, synchronous, &reported);
    }
  }
  if (result != 0 && !reported && pLogger != nullptr) pLogger->logTakeActionMessage(capsule, "Failure", result);
}

// Returns 0 when the command was issued without a waiter or when its waiter has had a report. An
// issued request passes to the reply path and must not be deleted here; one that was not issued is
// still owned by this method.
int ZBN_Broker_Actions::sendCommand(const std::string& text, QnagfAutomationCapsule* capsule, int synchronous,
                                    bool* reported) {
  std::string buffer = text;
  ZBN_Qmgr_VXSICommand* request =
      ZBN_Qmgr_VXSICommand::buildCommand(buffer.data(), getDispatcher(), this, kReplyTimeout, 0);
  // Only a synchronous command gets a waiter. If none can be allocated, the command still goes out
  // and is handled like an asynchronous one.
  TakeActionObj* waiter =
      request != nullptr && synchronous != 0 ? new (std::nothrow) TakeActionObj(request, capsule) : nullptr;
  // Issued under actLock_, as stopWaiting sets ending_: a command that comes
  // once the collector ends is not issued, since the dispatcher would still
  // send it while its caller was answered at once. A waiter is listed before
  // any reply can be handed on.
  actLock_.get();
  const bool ending = ending_;
  const int issued = request != nullptr && !ending ? request->issueRequest() : 0;
  if (issued != 0 && waiter != nullptr) waiters_.push_back(waiter);
  actLock_.release();
  if (issued == 0) {
    int result = kGivenUpReason;
    // A collector that is ending is no failure to send, so the caller gets kGivenUpReason and no
    // message is logged.
    if (!ending) {
      result = request == nullptr ? 9011 : 9090;
      if (pLogger != nullptr) pLogger->logMessage("zbnabact.007", 0, 0, 90, "");
    }
    delete waiter;
    delete request;
    return result;
  }
  if (waiter == nullptr) return 0;
  waiter->getCondition().waitWithTimeout(kWaitSeconds, 0);
  // Under actLock: a waiter still listed has had no report (its wait ran
  // out, or the clean-up woke it), so the wait reports 9600; one taken out by
  // processCycle has had its report.
  const bool stillWaiting = removeWaiter(waiter);
  *reported = !stillWaiting;
  delete waiter;
  return stillWaiting ? 9600 : 0;
}

int ZBN_Broker_Actions::cleanup() {
  stopWaiting();
  return 0;
}

// The waiters stay on the list, so each woken sendCommand finds its own there and returns 9600.
// Posting under the lock keeps them alive, because sendCommand frees a waiter only after
// removeWaiter has had the lock.
void ZBN_Broker_Actions::stopWaiting() {
  actLock_.get();
  ending_ = true;
  for (TakeActionObj* waiter : waiters_) waiter->getCondition().post();
  actLock_.release();
}

// The answer tells whether processCycle was faster. As both remove under actLock_, only one of
// them can find the waiter.
bool ZBN_Broker_Actions::removeWaiter(TakeActionObj* waiter) {
  actLock_.get();
  auto at = std::find(waiters_.begin(), waiters_.end(), waiter);
  const bool found = at != waiters_.end();
  if (found) waiters_.erase(at);
  actLock_.release();
  return found;
}

// Only queues the request and notifies the collector. The replies are parsed in processCycle, not
// on the thread that delivers them.
void ZBN_Broker_Actions::processReply(ZBN_Qmgr_Request* request) {
  actLock_.get();
  pendingReplies_.push_back(request);
  getCollector()->notify();
  actLock_.release();
}

// A put that worked means the reply is merely late: this is logged and 1 is returned without
// queuing the request. After a failed put the request is queued without a reply, and reportReplies
// turns it into kGivenUpReason.
int ZBN_Broker_Actions::processTimeout(ZBN_Qmgr_Request* request) {
  if (request->getLastPutRC() == 0) {
    if (pLogger != nullptr)
      pLogger->logMessage("zbnabact.013", 1, 1, 107, "si", getCollector()->getBrokerNameNative(), 9518);
    return 1;
  }
  processReply(request);
  return 0;
}

int ZBN_Broker_Actions::processCycle() {
  reported_.destroyReleased();
  // The lock is taken anew for each request, which lets processReply and sendCommand in between
  // two reports.
  for (;;) {
    actLock_.get();
    if (pendingReplies_.empty()) {
      actLock_.release();
      return 0;
    }
    ZBN_Qmgr_Request* request = pendingReplies_.front();
    pendingReplies_.pop_front();
    TakeActionObj* waiter = nullptr;
    // A waiter is matched by the address of its request. Asynchronous commands and waits that have
    // already run out have none, and are then reported without a capsule.
    auto at = std::find_if(waiters_.begin(), waiters_.end(),
                           [request](TakeActionObj* w) { return w->getCommand() == request; });
    if (at != waiters_.end()) {
      waiter = *at;
      waiters_.erase(at);
    }
    // Called with actLock_ held: a waiter whose time runs out now blocks in removeWaiter, so
    // neither it nor its capsule goes away during the report.
    reportReplies(request, waiter);
    // The receiver may still be on its way out of the hand-over.
    reported_.add(request);
    actLock_.release();
  }
}

// Each reply that can be parsed is reported with the broker's own result and reason, so a request
// with two such replies gives two reports.
void ZBN_Broker_Actions::reportReplies(ZBN_Qmgr_Request* request, TakeActionObj* waiter) {
  QnagfAutomationCapsule* capsule = waiter != nullptr ? waiter->getCapsule() : nullptr;
  // The report is logged before the post, so it is out by the time the waiting caller goes on.
  auto report = [&](const char* result, int code) {
    if (pLogger != nullptr) pLogger->logTakeActionMessage(capsule, result, code);
    if (waiter != nullptr) waiter->getCondition().post();
  };
  bool anyReply = false;
  bool understood = false;
  int failure = 0;
  while (ZBN_VX_Message* reply = request->getNextReply()) {
    anyReply = true;
    {
      // The inner block ends the parsed message before the reply it was built from is deleted. The
      // result text comes from the parsed message and must be used inside the block.
      ZBN_XML_ReplyMessage parsed(reply, XMLCommandReply);
      if (parsed.getStatus() != 0) {
        failure = 9086;
        if (pLogger != nullptr) pLogger->logMessage("zbnabact.003", 0, 0, 86, "i", parsed.getStatus());
      } else {
        const char* result = parsed.getOverallCompletionResult();
        report(result != nullptr ? result : "", parsed.getOverallCompletionReason());
        understood = true;
      }
    }
    delete reply;
  }
  // Without a reply the put decides: a failed one gives kGivenUpReason, a good one 9600. Replies
  // that could not be parsed count as 9086 only if no other reply was understood.
  if (!anyReply) report("Failure", request->getLastPutRC() != 0 ? kGivenUpReason : 9600);
  else if (!understood && failure != 0) report("Failure", failure);
}

}  // namespace zbn
