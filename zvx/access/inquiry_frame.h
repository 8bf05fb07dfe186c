// The frame of the on-demand cursor functions: the data handle each walk keeps
// across calls, the making of an inquiry request with its failure messages,
// the walk over the replies, and the reading of one reply's parameters.
//
// A cursor function is called with the same handle until it returns 0. The
// first call makes the inquiry and waits for its replies; later calls take the
// replies one by one. A handle owns what it holds: the walk that returns 0
// releases it, and so does the handle's destruction when a walk was abandoned.
#pragma once

#include <cstdint>
#include <functional>
#include <new>

#include "zvx/requests/demand_request.h"

namespace zvx {

class DemandCommand;
class PCFMessage;
class PCFMessageIterator;
struct ZVX_QueueDetails;
struct ZVX_ChannelDetails;

// What every handle begins with: the request whose replies are walked.
struct DemandDataHandle {
  DemandDataHandle() = default;
  ~DemandDataHandle();
  DemandDataHandle(const DemandDataHandle&) = delete;
  DemandDataHandle& operator=(const DemandDataHandle&) = delete;

  DemandRequest* request = nullptr;
};

struct qinfoDataHandle : DemandDataHandle {
  ~qinfoDataHandle();
  ZVX_QueueDetails* details = nullptr;  // the details walk's record
};
struct qstatusDataHandle : DemandDataHandle {};
struct chinfoDataHandle : DemandDataHandle {
  ~chinfoDataHandle();
  ZVX_ChannelDetails* details = nullptr;  // the details walk's record
  int32_t phase = 0;                      // 1 channel definitions, 2 cluster queue managers
};
struct chstatusDataHandle : DemandDataHandle {};
struct namelistDataHandle : DemandDataHandle {
  ~namelistDataHandle();
  PCFMessage* message = nullptr;  // the reply being split into rows
  int32_t position = 0;           // index of the next name in it
};
struct appconnDataHandle : DemandDataHandle {};
struct curstatDataHandle : DemandDataHandle {};
struct lsstatusDataHandle : DemandDataHandle {};
struct listenerDataHandle : DemandDataHandle {};

// The queue-manager name for messages: at most 48 characters, cut at its first blank.
void ManagerNameForMessages(char (&out)[49], const char* qmgrName);

// Logs an inquiry's failure message with RC0, RC1 and RC2 as its first inserts.
using InquiryFailureLog = std::function<void(int rc0, int rc1, int rc2)>;

// The request-making pattern shared by the inquiry makers: wraps the command
// (NULL when it could not be allocated) in a request and executes it. A failed
// request is logged; it is kept for its replies unless it holds none or RC1
// is 2. keepOnObjectDamaged: reason 2101 is neither logged nor discarded.
// Returns the executed request, or NULL.
DemandRequest* MakeDemandRequest(DemandCommand* command, const InquiryFailureLog& logFailure,
                                 bool keepOnObjectDamaged);

// One step of a walk over the handle's replies: takes replies off the request,
// passing over those without parameters, until accept (which parses the reply)
// returns true: 1. With no reply left the request is released: 0. Each reply
// is deleted once accept has seen it.
int WalkReplies(DemandDataHandle& handle, const std::function<bool(PCFMessage&)>& accept);

// Logs the failure of a details walk whose record could not be allocated:
// message 3 for "DemandCommand", then the failure message with reason 9005,
// the object and the queue manager.
void LogDetailsNoStorage(int failureMessage, const char* objectName, const char* qmgrName);

// One step of a details walk. walk(accept) runs one walk step over the
// handle's replies; the handle's one record (Handle::details) is made when the
// first reply comes and filled by parse(reply, record), which says whether it
// took the reply. Returns 1 with *result; 0 when the walk ended, or when the
// record could not be made: then noStorage() logs and the request is dropped.
template <class Handle, class Details, class Walk, class Parse, class NoStorage>
int DetailsStep(Handle& handle, Details** result, Walk walk, Parse parse, NoStorage noStorage) {
  bool failed = false;
  const int found = walk([&](PCFMessage& reply) {
    if (handle.details == nullptr) handle.details = new (std::nothrow) Details;
    if (handle.details == nullptr) {
      failed = true;
      return true;
    }
    return parse(reply, handle.details);
  });
  if (found != 0 && !failed) {
    handle.details->next = nullptr;
    *result = handle.details;
    return 1;
  }
  if (failed) {
    noStorage();
    delete handle.request;
    handle.request = nullptr;
  }
  delete handle.details;
  handle.details = nullptr;
  return 0;
}

// Visits the top-level parameters of a reply in order, at most as many as its
// header counts, and stops at a malformed structure.
void ForEachParameter(PCFMessage& reply, const std::function<void(PCFMessageIterator&)>& visit);

// Copies a string or byte-string parameter into a blank-filled column: its
// stored length, at most width. No terminator.
void CopyParameterText(char* column, int width, PCFMessageIterator& parameter);
// Collects a string parameter into a terminated field of capacity + 1 bytes:
// its stored length, at most capacity.
void CollectParameterText(char* field, int capacity, PCFMessageIterator& parameter);

}  // namespace zvx
