// main of the queue-manager agent (zvxlocal, zvxremote):
//   zvxlocal                      monitor the default queue manager
//   zvxlocal COMMAND-FILE         monitor as the command file says
//   zvxlocal -n [QMGR]            monitor QMGR, or the default queue manager
// Builds the singletons, creates the monitored queue manager, starts the
// collection thread, waits for its first initiation, registers with the
// framework and runs its main loop; then stops the threads and frees what it made.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "agf/agf.h"
#include "agf/error_output.h"
#include "agf/standard_streams.h"
#include "clock/clock.h"
#include "zvx/access/command_handler.h"
#include "zvx/access/message_statistics_collector.h"
#include "zvx/access/origin_node.h"
#include "zvx/agent/start_check.h"
#include "zvx/agent/table_loader.h"
#include "zvx/config/command_file.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/requests/action_log.h"
#include "zvx/requests/name_masks.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/memory_manager.h"
#include "zvx/runtime/signals.h"
#include "zvx/runtime/string_helpers.h"
#include "zvx/runtime/thread.h"
#include "zvx/runtime/vx_tasks.h"
#include "zvx/streams/errlog_collector.h"
#include "zvx/streams/manager_streams.h"
#include "zvx/streams/errlog_receiver.h"
#include "zvx/streams/pure_events.h"
#include "zvx_qmerrlog_agent.h"
#include "zvx_qmeventp.h"

using namespace zvx;

namespace {

constexpr int kMaxThreads = 20;
// The longest command-file path the agent takes.
constexpr std::size_t kMaxCommandFilePath = 271;
constexpr const char* kReplyQueue = "ZVX.AGF.AGENT.QUEUE";
// How long the end waits for the agent's threads (clock seconds; at least the
// clock's real floor for process waits).
constexpr double kThreadEndSeconds = 10;

// Sample interval, history flag and row limit when no command file is read.
void useDefaultSettings() {
  pAGFBaseContainer->SampInt = 300;
  pAGFBaseContainer->History = 0;
  pAGFBaseContainer->RowLim = 0;
}

// The framework begins to shut down (a shutdown request, SIGTERM) while it
// serves requests: the agent stops now, so that the requests in progress end
// (a long browse stops between two messages) instead of running to their end
// before the framework's loop can return. SIGTERM comes here from the start
// (InstallStopHandler): one while the agent starts only sets the shutdown,
// and the framework's loop is then never entered.
void stopForFramework() {
  if (pclExpHndlr->IsShutdown()) return;
  pclExpHndlr->SetShutdown();
  pclExpHndlr->CallExits();
  if (pAGFVXManagerResource != nullptr) pAGFVXManagerResource->WakeUp.post();
}

// Start-up refuses a queue manager that nobody could have named: it says so
// and ends without monitoring one, never the default one in its place.
int monitorNone(const char* subject, const char* detail) {
  agf::printErrorOutput("%s names no queue manager that can be monitored (%s); no queue manager is monitored.\n",
                        subject, detail);
  delete Logger;
  Logger = nullptr;
  return -1;
}

void banner() {
  agf::writeStandardOutput("VX Monitoring Agent\nLicensed Materials - all rights reserved.\n\n");
}

}  // namespace

int main(int argc, char** argv) {
  agf::openClosedStandardStreams();
  char managerName[49] = " ";
  int defaultKnown = 1;
  char replyQueue[49];
  ZVXSafeStrCpy(replyQueue, kReplyQueue, sizeof replyQueue);
  int rc = 0;

  pclExpHndlr = MAGFExceptionHandler::Get();
  pclExpHndlr->InitSignals();
  SetSignalHandlers();
  InstallStopHandler(stopForFramework);
  std::new_handler previousHandler = std::set_new_handler(VXNewHandler);

  pclCMVXTasks = new CMVXTasks();
  const char* defaultManager = pclCMVXTasks != nullptr ? pclCMVXTasks->getDefaultQueueManager() : nullptr;
  if (defaultManager == nullptr || std::strlen(defaultManager) > 48) {
    defaultKnown = 0;
  } else {
    ZVXSafeStrCpy(managerName, defaultManager, sizeof managerName);
  }

  Logger = new Log();
  pAGFBaseContainer = new AGFBaseContainer();
  pZVX_PureEvents = new ZVX_PureEvents();
  pZVX_MessageStatisticsCollector = new ZVX_MessageStatisticsCollector();
  if (pZVX_MessageStatisticsCollector == nullptr) Logger->LogError(3, "ZVX_MessageStatisticsCollector");

  const bool nameForm = argc > 1 && ZVXstricmp(argv[1], "-n") == 0;
  bool haveManager = false;
  bool fromFile = false;
  if (argc <= 1) {
    haveManager = defaultKnown != 0;
    if (haveManager) useDefaultSettings();
  } else if (nameForm && std::strlen(argv[1]) > 2) {
    // "-nQM2" agrees with "-n" but carries a name: taken as -n alone it would
    // monitor the default queue manager in place of the one it names.
    return monitorNone(argv[1], "a queue-manager name follows -n as an argument of its own");
  } else if (nameForm && argc > 2) {
    const std::string quoted = std::string("\"") + argv[2] + "\"";
    // Queue-manager names are blank-padded to their field: trailing blanks are
    // no part of the name ("QM2 " is QM2), as in the command file.
    std::string name = argv[2];
    name.erase(name.find_last_not_of(' ') + 1);
    if (name.size() >= sizeof managerName) {
      // Cut short, the name would name another queue manager.
      const std::string detail = quoted + " is " + std::to_string(name.size()) + " characters long; at most " +
                                 std::to_string(sizeof managerName - 1) + " are accepted";
      return monitorNone("-n", detail.c_str());
    }
    if (!IsQueueManagerName(name.c_str())) {
      // Empty, all blanks, a leading or inner blank or a character no name
      // has: the middleware could take it for the default queue manager.
      return monitorNone("-n", (quoted + ": no queue manager can have this name").c_str());
    }
    ZVXSafeStrCpy(managerName, name.c_str(), sizeof managerName);
    haveManager = true;
    useDefaultSettings();
  } else if (nameForm) {
    haveManager = defaultKnown != 0;
    if (haveManager) {
      Logger->LogMessage(68);
      useDefaultSettings();
    }
  } else {
    // Whatever the reader reports, start-up goes on with what it read. A path
    // longer than the agent takes is a file that cannot be opened: cut, it
    // would name another file.
    if (std::strlen(argv[1]) > kMaxCommandFilePath) {
      agf::printErrorOutput("Command file path is %zu characters long; at most %zu are accepted: %s\n",
                            std::strlen(argv[1]), kMaxCommandFilePath, argv[1]);
      Logger->LogMessage(42, argv[1]);
    } else {
      parse_file(argv[1]);
    }
    fromFile = true;
    if (!pAGFBaseContainer->SetManagers.empty() && pAGFBaseContainer->SetManagers.front()->NameRefused) {
      // The first SET MANAGER statement names a queue manager whose name no
      // queue manager can have, or was refused whole.
      const std::string subject = std::string("The first SET MANAGER statement of ") + argv[1];
      return monitorNone(subject.c_str(), "see the message above");
    }
    if (!pAGFBaseContainer->SetManagers.empty()) {
      const AGFCISetManager& first = *pAGFBaseContainer->SetManagers.front();
      if (first.Name[0] != '\0' && std::strcmp(first.Name, "*") != 0) {
        ZVXSafeStrCpy(managerName, first.Name, sizeof managerName);
        haveManager = true;
      } else {
        haveManager = defaultKnown != 0;
      }
      if (first.Settings.Hlq[0] != '\0') std::snprintf(replyQueue, sizeof replyQueue, "%s%s", first.Settings.Hlq, kReplyQueue);
    } else if (defaultKnown) {
      Logger->LogMessage(66);
      haveManager = true;
    }
  }
  if (!haveManager) {
    Logger->LogMessage(128);
    delete Logger;
    Logger = nullptr;
    return -1;
  }
  pAGFVXManagerResource = new AGFVXManagerResource(managerName, replyQueue);
  pAGFVXManagerResource->Streams = new ZVX_ManagerStreams();
  if (fromFile) pAGFVXManagerResource->populate_AGFVXMgrRes(0);
  // The SET QACCESS entries apply from now on.
  AGFCIQAccessQueue::SetAuthCheckItem(ZVX_MsgManipulateAuthCheckItem);

  if (pclCMVXTasks != nullptr) pclCMVXTasks->SetVXMLogDir(managerName);

  CMThreadManager* threads = nullptr;
  CMThread* collection = nullptr;
  CMThread* errorLog = nullptr;
  bool enterFramework = true;
  if (pAGFBaseContainer->SampInt < 1) {
    Logger->LogMessage(67);
    // Without the collection thread nothing else would end the framework's
    // loop on Ctrl-C or a quiesce signal.
    pclExpHndlr->RegisterExit(NotifyShutdown);
  } else {
    threads = new CMThreadManager(Logger, kMaxThreads);
    collection = new CMThread(StatDaemon, nullptr, 0);
    banner();
    threads->executeNewThread(*collection);
    // The error-log monitor, once; its argument block holds the address of the name.
    char* errorLogName = managerName;
    errorLog = new CMThread(ErrLogDaemon, &errorLogName, sizeof errorLogName);
    threads->executeNewThread(*errorLog);
    switch (CheckStartedThreads(*pclExpHndlr)) {
      case StartCheck::kWaitForInitiation:
        pAGFVXManagerResource->WaitInitiation();
        break;
      case StartCheck::kStopAsked:
        // A stop asked for while starting: the signal thread ends it in order.
        enterFramework = false;
        break;
      case StartCheck::kFailed:
        rc = -1;
        pclExpHndlr->Remove();
        pclExpHndlr->Terminate();
        enterFramework = false;
        break;
    }
  }

  if (enterFramework) {
    AGF_RegisterAgentLoader([] { LoadAgents(); });
    // Pushed events and new error-log entries reach the open requests of
    // QMEVENTP and QMERRLOG through their tables.
    setQMEventPush(zvx_qmeventp_manager::EventArrived);
    setErrorLogReceiver(zvx_qmerrlog_agent::emitEvent);
    AGF_RegisterCommandCallback("VX", ZVX_CommandHandler);
    AGF_RegisterShutdownCallback(stopForFramework);
    if (!pclExpHndlr->IsShutdown()) rc = zhpmain(argc, argv);
    // The framework has ended: the agent threads push nowhere while they end.
    setQMEventPush(nullptr);
    setErrorLogReceiver(nullptr);
  }

  if (!pclExpHndlr->IsShutdown()) {
    pclExpHndlr->SetShutdown();
    pAGFVXManagerResource->WakeUp.post();
  }
  const bool threadsEnded =
      threads == nullptr || threads->waitForAllThreads(agf::processDeadlineAfterSeconds(kThreadEndSeconds));
  if (pAGFVXManagerResource->FailureExit.load() != 0) rc = pAGFVXManagerResource->FailureExit.load();
  // A fatal error ended the agent: its exit status says so (a stop asked for
  // ends with the framework loop's code).
  if (rc == 0 && pclExpHndlr->EndedFatally()) rc = 1;
  if (!threadsEnded) {
    // A thread held in a call to a queue manager that does not answer (one
    // stopped) ends only when the middleware gives the call up, minutes
    // later: the agent ends without it, and frees nothing that thread uses.
    agf::printErrorOutput("An agent thread is still in a call to queue manager %s; the agent ends without it.\n",
                          managerName);
    std::fflush(nullptr);
    std::_Exit(rc);
  }
  delete threads;
  ZVX_ManagerStreams* streams = pAGFVXManagerResource->Streams;
  delete pAGFVXManagerResource;
  pAGFVXManagerResource = nullptr;
  delete streams;
  delete pZVX_PureEvents;
  pZVX_PureEvents = nullptr;
  delete pZVX_MessageStatisticsCollector;
  pZVX_MessageStatisticsCollector = nullptr;
  ZVX_ReleaseOriginNode();
  ActiontLogCollector::destroy();
  delete Logger;
  Logger = nullptr;
  std::set_new_handler(previousHandler);
  CMMemoryManager::displayMemoryUse();
  return rc;
}
