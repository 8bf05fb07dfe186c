/*
 * Wraps an XML command text in a message and a request, and works out how long its reply may still
 * take. buildCommand makes the message first and then hands it to the command, so a failure on the
 * way deletes what was made and returns null. The time left is computed afresh at each call from
 * the activation time.
 */
#include "zbn/runtime/broker_command.h"

#include <cstring>
#include <new>

#include "agf/ras1.h"
#include "clock/clock.h"
#include "zbn/runtime/exception_handler.h"
#include "zbn/runtime/logger.h"
#include "zbn/runtime/dispatcher_interface.h"

namespace zbn {

namespace {

RAS1_EPB kTrace = RAS1_POINT("zbnaqcmd", "ZBN_Qmgr_VXSICommand::buildCommand");

// An allocation that yielded nothing: end the agent, or drop the recorded exception.
void allocationFailed(int endAgent, const char* tag) {
  if (pExcHndlr == nullptr) return;
  if (endAgent != 0) pExcHndlr->terminateOnNew(tag);
  else if (pExcHndlr->getExcType() == kNewExceptionType) pExcHndlr->handleAndRemove(tag);
}

}  // namespace

ZBN_Qmgr_VXSICommand::ZBN_Qmgr_VXSICommand(ZBN_VX_Message* message, ZBN_Qmgr_DispatcherInterface* dispatcher,
                                           ZBN_Qmgr_ReplyHandler* handler, int replyTimeout)
    : ZBN_Qmgr_Request(message, dispatcher, handler), replyTimeout_(replyTimeout) {}

ZBN_Qmgr_VXSICommand* ZBN_Qmgr_VXSICommand::buildCommand(char* xmlText, ZBN_Qmgr_DispatcherInterface* dispatcher,
                                                         ZBN_Qmgr_ReplyHandler* handler, int replyTimeout,
                                                         int endAgent) {
  auto* message = new (std::nothrow) ZBN_VX_Message;
  if (message == nullptr) {
    allocationFailed(endAgent, "ZBN_Qmgr_VXSICommand__ZBN_VX_Message");
    return nullptr;
  }
  if (xmlText == nullptr || !message->write(std::strlen(xmlText), xmlText)) {
    if (pLogger != nullptr) pLogger->logMessage("zbnaqcmd.002", 0, 0, 97, "");
    delete message;
    return nullptr;
  }
  // The title needs the dispatcher's name, so without a dispatcher the dump is skipped.
  if ((RAS1_Sync(&kTrace) & RAS1_DETAIL) && dispatcher != nullptr) {
    char title[128];
    std::snprintf(title, sizeof title, "Command dispatched by %s\n", dispatcher->getQmgrName());
    RAS1_Dump(&kTrace, __LINE__, message->bufferPointer(), static_cast<int>(message->messageLength()), title);
  }
  auto* command = new (std::nothrow) ZBN_Qmgr_VXSICommand(message, dispatcher, handler, replyTimeout);
  if (command == nullptr) {
    allocationFailed(endAgent, "ZBN_Qmgr_VXSICommand__ZBN_Qmgr_VXSICommand");
    // No command took the message over, so it is deleted here.
    delete message;
    return nullptr;
  }
  return command;
}

// With a time-out of 30 and activation at second 1000, second 1012 gives 18 and second 1031 gives
// -1.
int ZBN_Qmgr_VXSICommand::getRemainingTime() {
  long long elapsed = static_cast<long long>(agf::nowSeconds()) - static_cast<long long>(getActivationTime());
  return static_cast<int>(replyTimeout_ - elapsed);
}

// A remaining 0 is still in time: after 30 of 30 seconds this gives 0, after 31 it gives 1.
int ZBN_Qmgr_VXSICommand::timeoutExceeded() { return getRemainingTime() < 0 ? 1 : 0; }

void ZBN_Qmgr_VXSICommand::setAlternateUserId(char* userId) {
  if (userId == nullptr || userId[0] == '\0' || getRequest() == nullptr) return;
  getRequest()->setUserId(userId);
  // Set together with the request's user id, so an ignored id leaves the flag as it was.
  alternateUser_ = 1;
}

}  // namespace zbn
