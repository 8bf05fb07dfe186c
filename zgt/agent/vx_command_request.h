// CMAgentVXCommandRequest: the configuration manager's commands against a
// whole queue manager of the host (create, start, connect, stop, delete) and
// the connect to a queue manager reached through a local one. The work is
// done by the middleware's control programs, run through the request's own
// runner, and by creating connections.
#pragma once

#include "zgt/agent/vx_tasks.h"
#include "zgt/framework/system_requests.h"

namespace zgt {

class CMConnectedCfgSys;

class CMAgentVXCommandRequest : public CMAgentCommandRequest {
 public:
  enum : int {
    ConnectFailed = 501,
    NoRemoteRoute = 709,
    NotThroughDirectQmgr = 710,
    DeleteRefused = 720,
    StopRefusedPending = 725,
    StopRefusedNotDirect = 726,
  };

  CMAgentVXCommandRequest(int command, const RWCString& system, const RWCString& throughSystem,
                          const CMAttributeSet& attributes, CMAgentApplication* application);
  ~CMAgentVXCommandRequest() override = default;

  // Runs the command and completes the request. An attribute it reads as a
  // number whose first value is no number that fits 32 bits though its
  // first 19 characters pass the integer check (CMAttribute::
  // integerUnreadable) refuses the command (2, 3035) before anything runs;
  // "00000000000000000001" is 1. A command
  // that acts (1 to 9, or any through another queue manager) whose queue
  // manager or through-system name is empty or blank is refused (2, 2058)
  // before anything runs: it would act on the default queue manager, which
  // nobody named.
  void process() override;

  int performConnect(int newQueueManager);
  int performStartQmgr(int startCommandServer);
  int performStartServices();
  int performCreate();
  // MGSYS or THRUMGSYS longer than a queue-manager name (48 characters,
  // trailing blanks not counted) would reach another queue manager once cut:
  // 709 or 710 with reason 2058, and nothing is opened.
  int performRemoteConnect();
  int performDelete();
  int performStop(const char* option);

 private:
  // 0 when the stop may go on (the connection, if any, was forgotten and
  // deleted), else 725 or 726.
  int stopCheck();
  // False for a command that acts and whose name, or through-system name
  // when it has one, names no queue manager (ZDWNamesSystem).
  bool namesItsSystems() const;
  int deleteChecked();
  // A connect of a queue manager connected already (system, null when it was
  // forgotten meanwhile), by whatever route: 0 once the switches it names
  // took effect there (CONFGSEC only on a direct connection); 501 with
  // REASON 2009 without a connection.
  int reviseConnection(CMConnectedCfgSys* system);
  // The key of an attribute read as a number whose first value is
  // unreadable (CMAttribute::integerUnreadable), else 0.
  int unreadableNumber() const;
  // A flag attribute of application 1 is set when its integer value is 1.
  int flag(short key) const;
  int integer(short key) const;
  RWCString text(short key) const;

  CMVXTasks tasks_;
};

}  // namespace zgt
