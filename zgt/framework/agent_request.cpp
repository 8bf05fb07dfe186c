/*
 * Carries a request from open to done and lets other threads wait for that. A completion stores
 * the codes, sets done_ and posts the event in one hold of the request's lock; the first one wins
 * and later ones change nothing. Waiters either block on the event or poll, and both take the lock
 * before they return, so the completer has left the request by then. A request for a configured
 * system also looks that system up when it is made.
 */
#include "zgt/framework/agent_request.h"

#include "clock/clock.h"
#include "zgt/framework/agent_application.h"
#include "zgt/framework/configured_system.h"
#include "zgt/framework/function_trace.h"

namespace zgt {

namespace {
constexpr const char* kRequestUnit = "ZDWCAGAR";
constexpr const char* kCfgSysUnit = "ZDWCAGSR";
// How often a bounded wait looks at the request, its deadline and the stop.
constexpr std::chrono::milliseconds kCompletionPoll{10};
}  // namespace

CMAgentRequest::CMAgentRequest() : type_(UnknownRequest), application_(nullptr) {
  ZGT_TRACE_FUNCTION(kRequestUnit, "CMAgentRequest constructor", ZDW_TRACE_PUBLIC);
}

CMAgentRequest::CMAgentRequest(_RequestType type, CMAgentApplication* application)
    : type_(type), application_(application) {
  ZGT_TRACE_FUNCTION(kRequestUnit, "CMAgentRequest constructor 2", ZDW_TRACE_PUBLIC);
}

// The event is not copied. A copy of a done request still never blocks, because the waits test
// done_ first.
CMAgentRequest::CMAgentRequest(const CMAgentRequest& other)
    : CMSerializedObject(other),
      type_(other.type_),
      done_(other.done_.load()),
      returnCode_(other.returnCode_.load()),
      reasonCode_(other.reasonCode_.load()),
      application_(other.application_) {}

CMAgentRequest::~CMAgentRequest() {
  ZGT_TRACE_FUNCTION(kRequestUnit, "CMAgentRequest destructor", ZDW_TRACE_PUBLIC);
}

void CMAgentRequest::process() { ZGT_TRACE_FUNCTION(kRequestUnit, "CMAgentRequest::process", ZDW_TRACE_PUBLIC); }

void CMAgentRequest::waitForRequestToFinish() {
  ZGT_TRACE_FUNCTION(kRequestUnit, "CMAgentRequest::waitForRequestToFinish", ZDW_TRACE_PUBLIC);
  // The flag is tested and set under the lock, and the event keeps a post that
  // found no waiter, so a completion between release and wait is not lost.
  lock(LockExclusive, LockWait);
  while (done_ == 0) {
    // Released before the wait, since completeOnce needs this lock to set done_ and post; a waiter
    // that kept it would wait forever.
    release(LockExclusive);
    completion_.wait();
    lock(LockExclusive, LockWait);
  }
  release(LockExclusive);
}

bool CMAgentRequest::waitForRequestUntil(std::chrono::steady_clock::time_point deadline,
                                         const std::function<bool()>& stopping) {
  // A completion is noticed up to one pause (10 ms) late. With a deadline already past, the loop
  // never pauses.
  while (done_.load() == 0 && std::chrono::steady_clock::now() < deadline && !stopping())
    agf::pollPause(kCompletionPoll);
  // Read again after the loop, so a request completed just at the deadline still counts as done.
  // After false it may yet complete.
  if (done_.load() == 0) return false;
  // Marked done under the lock, which the completer holds until it is out of
  // the request: taking it once waits for that.
  CMSerializedObjectHold hold(*this, LockExclusive);
  return true;
}

bool CMAgentRequest::completeWith(int returnCode, int reasonCode) {
  const Codes codes{returnCode, reasonCode};
  return completeOnce(&codes);
}

// Null codes leave those set earlier. After completeWith(4, 7), a completeWith(0, 0) returns false
// and 4 and 7 stay.
bool CMAgentRequest::completeOnce(const Codes* codes) {
  ZGT_TRACE_FUNCTION(kRequestUnit, "CMAgentRequest::completeOnce", ZDW_TRACE_PUBLIC);
  CMSerializedObjectHold hold(*this, LockExclusive);
  if (done_ != 0) return false;
  if (codes != nullptr) {
    returnCode_ = codes->returnCode;
    reasonCode_ = codes->reasonCode;
  }
  // Set after the codes, so a thread that sees done_ without the lock finds the final ones.
  done_ = 1;
  completion_.post();
  return true;
}

// Ignored once the request is done, so a late call cannot change a result that a waiter may be
// reading.
void CMAgentRequest::setReturnCode(int code) {
  CMSerializedObjectHold hold(*this, LockExclusive);
  if (done_ == 0) returnCode_ = code;
}

void CMAgentRequest::setReasonCode(int code) {
  CMSerializedObjectHold hold(*this, LockExclusive);
  if (done_ == 0) reasonCode_ = code;
}

// Takes no lock, so no other thread may be waiting or completing. The old codes stay until they
// are set again.
void CMAgentRequest::reopen() {
  done_ = 0;
  completion_.reset();
}

CMAgentCfgSysRequest::CMAgentCfgSysRequest(_RequestType type, const RWCString& systemName,
                                           CMAgentApplication* application)
    : CMAgentRequest(type, application), systemName_(CMConnectedCfgSys::systemName(systemName)) {
  ZGT_TRACE_FUNCTION(kCfgSysUnit, "CMAgentCfgSysRequest constructor", ZDW_TRACE_PUBLIC);
  // Searches with the converted name, not the argument. useConnectionOf is the way to keep the
  // system whole during a use.
  if (application != nullptr) system_ = application->findConnection(systemName_);
}

CMAgentCfgSysRequest::~CMAgentCfgSysRequest() {
  ZGT_TRACE_FUNCTION(kCfgSysUnit, "CMAgentCfgSysRequest::~CMAgentCfgSysRequest", ZDW_TRACE_PUBLIC);
}

}  // namespace zgt
