// Take-action commands on the collection thread: AutomationRequest carries one
// script command (and the middleware user to run it under) from a framework
// thread to the collection thread, which sends it to the command server as a
// PCF escape command (AutomationCommand), gathers the replies, writes the
// completion messages and, for a reflex command, its action-log row.
#pragma once

#include <cstdint>

#include "rw/cstring.h"
#include "rw/tpslist.h"
#include "zvx/model/request.h"
#include "zvx/model/system_command.h"

namespace zvx {

class AutomationCommand;
class PCFMessage;

class AutomationRequest : public Request {
 public:
  // Copies both texts; synchronous 1: the submitter waits for the outcome.
  AutomationRequest(const char* commandText, int synchronous, const char* userId);
  // Deletes every reply still held.
  ~AutomationRequest() override;

  // Submitting thread, holding no lock. Refuses a command that carries a user
  // id with RC2 9010 while commands are disabled (COMMAND(NO)); one under the
  // agent's own identity (no user id) still runs. Otherwise hands the request
  // over; a synchronous one returns once completed, 1 when all three codes
  // are 0. An asynchronous request returns 1 once handed over and belongs to
  // the request server from then on. 0 for a request that was not handed
  // over: its creator still owns it. kGivenUp for a synchronous one given up
  // at the agent's stop: it belongs to the request server, and its answer is
  // the stop's.
  int Execute();

  long RC0() const { return rc0_; }
  long RC1() const { return rc1_; }
  long RC2() const { return rc2_; }
  // Each stores its value only while the code is still 0.
  void SetRC0(long value);
  void SetRC1(long value);
  void SetRC2(long value);

  // Appends a reply; the request owns it from then on.
  void NewResponse(PCFMessage* reply);
  int ResponseCount() const { return static_cast<int>(replies_.entries()); }
  const RWCString& CommandText() const { return commandText_; }
  const RWCString& UserId() const { return userId_; }

  // Collection thread.
  void ProcessRequest() override;
  void LogCompletion() override;
  void ProcessManagerInactive() override;
  // Completes the request through its request server.
  void Complete();
  // The command is being deleted before it completed the request: the
  // request is answered as queue manager inactive.
  void CommandWithdrawn();

 private:
  void setCodes(long rc0, long rc1, long rc2);

  int32_t rc0_ = 0;
  int32_t rc1_ = 0;
  int32_t rc2_ = 0;
  RWCString commandText_;
  RWCString userId_;
  RWTPtrSlist<PCFMessage> replies_;
};

// A PCF escape command: runs one script command on the queue manager.
class EscapeCommand : public SystemCommand {
 public:
  // commandText is not copied: it must stay valid until the command is submitted.
  EscapeCommand(const char* commandText, int timeout);

  // Command 38 with escape type 1 (script command) and the text; the caller
  // owns it. The agent stops when it cannot be allocated; NULL when building
  // it left an error registered.
  PCFMessage* PCFCommand() const override;

 private:
  const char* commandText_;
};

// The escape command of a take-action request: its replies go to the request.
class AutomationCommand : public EscapeCommand {
 public:
  AutomationCommand(const char* commandText, AutomationRequest* request, int timeout);
  // A request still attached was never completed: it is withdrawn, so that
  // its submitter does not wait for ever.
  ~AutomationCommand() override;

  int MessageHandled(const VXMessage& message) override;
  // One reply; 1 when the request is complete (last reply or a failure).
  int Process(VXMessage& message) override;
  // 1 (request completed with RC0 9009) once the deadline has come; no
  // time-out error is registered.
  int TestTimeout() override;
  int ProcessSample(Sample& sample) override;

  // The request no longer listens to this command.
  void Detach() { request_ = nullptr; }

 private:
  void completeRequest();

  AutomationRequest* request_;
};

}  // namespace zvx
