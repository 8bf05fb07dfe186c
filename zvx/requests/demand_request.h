// On-demand inquiries: a framework thread has one PCF inquiry sent to the
// monitored queue manager's command server by the collection thread and
// receives every reply. DemandRequest is what the framework thread hands over
// and waits on; DemandCommand is the base of the inquiry commands, whose reply
// count decides when the answer is complete.
#pragma once

#include <cstdint>

#include "rw/tpslist.h"
#include "zvx/model/request.h"
#include "zvx/model/system_command.h"

namespace zvx {

class DemandCommand;
class PCFMessage;

class DemandRequest : public Request {
 public:
  // A synchronous request for the command (NULL fails the request). The
  // request owns the command until the command server has registered it.
  explicit DemandRequest(DemandCommand* command);
  // Deletes every reply still held, and the command when it was never registered.
  ~DemandRequest() override;

  // Framework thread, holding no lock: hands the request to the collection
  // thread and waits until it is completed; 1 when RC0, RC1 and RC2 are all 0;
  // kGivenUp when given up at the agent's stop (the request is the server's).
  int Execute();

  // Takes the first reply still held (the caller deletes it); NULL when none is left.
  PCFMessage* NextResponseMessage();
  int ResponseCount() const { return static_cast<int>(replies_.entries()); }

  int RC0() const { return rc0_; }
  int RC1() const { return rc1_; }
  int RC2() const { return rc2_; }
  // Each stores the value only while the code is still 0.
  DemandRequest& SetRC0(long value);
  DemandRequest& SetRC1(long value);
  DemandRequest& SetRC2(long value);

  // Appends a reply; the request owns it.
  void NewResponse(PCFMessage* reply);

  // Collection thread.
  void ProcessRequest() override;
  void LogCompletion() override;
  void ProcessManagerInactive() override;

  // Collection thread: completes the request through its request server.
  void Complete();
  // Collection thread: the registered command is being deleted before it
  // completed the request; the request is answered as queue manager inactive.
  void CommandWithdrawn();

 private:
  void setCodes(long rc0, long rc1, long rc2);

  int32_t rc0_ = 0;
  int32_t rc1_ = 0;
  int32_t rc2_ = 0;
  DemandCommand* command_;
  // Whether the command is still this request's to delete (not registered).
  bool ownsCommand_ = true;
  RWTPtrSlist<PCFMessage> replies_;
};

// Reads a command server's reply into a new PCF message. Null when it cannot
// be read, with *errorClass the error's class: no memory stays registered in
// the error state, a translation error is removed from it.
PCFMessage* ReadCommandReply(VXMessage& message, int* errorClass);

class DemandCommand : public SystemCommand {
 public:
  // timeout in seconds (0 means 60).
  explicit DemandCommand(int timeout);
  // A request still attached was never completed (the command server was torn
  // down while it waited): it is answered as queue manager inactive, so its
  // submitter does not wait for ever.
  ~DemandCommand() override;

  DemandCommand& SetRequest(DemandRequest* request);
  DemandRequest* AttachedRequest() const { return request_; }

  // One accepted reply; 1 when the answer is complete (or the reply failed).
  int Process(VXMessage& message) override;
  void TimeoutProcessing() override;
  int ProcessSample(Sample& sample) override;
  // A new text (array new) naming the command as a script command.
  virtual char* GetCommandDescription() const = 0;

 private:
  // Completes the attached request and detaches it.
  void completeRequest();

  DemandRequest* request_ = nullptr;
};

}  // namespace zvx
