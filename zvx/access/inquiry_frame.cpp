/*
 * Makes on-demand inquiry requests, steps through their replies and copies reply parameters into
 * fields. A request that fails is logged through the caller's function and is kept only when it
 * may still hold usable replies. The walk takes one reply at a time from the handle's request and
 * drops the request when none is left. A walk that is given up early is cleaned up by the handle's
 * destructor.
 */
#include "zvx/access/inquiry_frame.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "zvx/runtime/log.h"
#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"

namespace zvx {

namespace {

constexpr int kNoStorageMessage = 3;
constexpr int kNoStorage = 9005;
constexpr int kCompCodeFailed = 2;
constexpr int kReasonObjectDamaged = 2101;

void logNoStorage(const char* what) {
  if (Logger != nullptr) Logger->LogMessage(kNoStorageMessage, what);
}

}  // namespace

DemandDataHandle::~DemandDataHandle() { delete request; }

// The base destructor runs after this one and releases the request.
namelistDataHandle::~namelistDataHandle() { delete message; }

void ManagerNameForMessages(char (&out)[49], const char* qmgrName) {
  // Zeroing the whole array provides the terminator for a name of any length up to 48; a null name
  // gives an empty string.
  std::memset(out, 0, sizeof out);
  if (qmgrName == nullptr) return;
  size_t n = 0;
  while (n < sizeof out - 1 && qmgrName[n] != '\0' && qmgrName[n] != ' ') ++n;
  std::memcpy(out, qmgrName, n);
}

void LogDetailsNoStorage(int failureMessage, const char* objectName, const char* qmgrName) {
  char qmgr[49];
  ManagerNameForMessages(qmgr, qmgrName);
  logNoStorage("DemandCommand");
  if (Logger != nullptr) Logger->LogMessage(failureMessage, kNoStorage, 0, 0, objectName, qmgr);
}

DemandRequest* MakeDemandRequest(DemandCommand* command, const InquiryFailureLog& logFailure,
                                 bool keepOnObjectDamaged) {
  if (command == nullptr) {
    logNoStorage("DemandCommand");
    logFailure(kNoStorage, 0, 0);
    return nullptr;
  }
  auto* request = new DemandRequest(command);
  if (request == nullptr) {
    logNoStorage("DemandRequest");
    logFailure(kNoStorage, 0, 0);
    delete command;
    return nullptr;
  }
  const int executed = request->Execute();
  // Checked before anything else, because after this answer the request no longer belongs to the
  // caller and even its return codes must not be read.
  if (executed == Request::kGivenUp) {
    // The request server frees it; the answer is the stop's.
    logFailure(Request::kStopRC0, Request::kStopRC1, Request::kStopRC2);
    return nullptr;
  }
  // Execute returns nonzero for success, so the lines below handle a failed request.
  if (executed != 0) return request;
  if (keepOnObjectDamaged && request->RC2() == kReasonObjectDamaged) return request;
  logFailure(request->RC0(), request->RC1(), request->RC2());
  // A failure with replies and an RC1 other than 2 is logged but still returned, so the walk can
  // deliver what did arrive.
  if (request->ResponseCount() == 0 || request->RC1() == kCompCodeFailed) {
    delete request;
    return nullptr;
  }
  return request;
}

int WalkReplies(DemandDataHandle& handle, const std::function<bool(PCFMessage&)>& accept) {
  // The handle must hold a request. Each reply taken off it is owned here, so it is freed when it
  // is skipped, refused or accepted alike.
  while (PCFMessage* taken = handle.request->NextResponseMessage()) {
    std::unique_ptr<PCFMessage> reply(taken);
    if (reply->NumberParameters() <= 0) continue;
    if (accept(*reply)) return 1;
  }
  delete handle.request;
  // Cleared so that the handle's destructor does not delete the request a second time.
  handle.request = nullptr;
  return 0;
}

void ForEachParameter(PCFMessage& reply, const std::function<void(PCFMessageIterator&)>& visit) {
  const int count = reply.NumberParameters();
  PCFMessageIterator parameter(&reply);
  // The count limits the walk and a length of 0 or less ends it early, so a wrong header cannot
  // keep it going.
  for (int i = 0; i < count && parameter.Length() > 0; ++i) {
    visit(parameter);
    ++parameter;
  }
}

void CopyParameterText(char* column, int width, PCFMessageIterator& parameter) {
  std::memset(column, ' ', static_cast<size_t>(width));
  const char* text = parameter.Strings();
  if (text == nullptr) return;
  // The stored length decides, not a terminator: a negative length copies nothing, and one beyond
  // the column is cut to width.
  const int length = std::clamp(parameter.StringLength(), 0, width);
  std::memcpy(column, text, static_cast<size_t>(length));
}

void CollectParameterText(char* field, int capacity, PCFMessageIterator& parameter) {
  field[0] = '\0';
  const char* text = parameter.Strings();
  if (text == nullptr) return;
  const int length = std::clamp(parameter.StringLength(), 0, capacity);
  std::memcpy(field, text, static_cast<size_t>(length));
  // With length equal to capacity this writes index capacity, which is why the field needs one
  // byte more.
  field[length] = '\0';
}

}  // namespace zvx
