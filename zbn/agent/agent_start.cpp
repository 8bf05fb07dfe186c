#include "zbn/agent/agent_start.h"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "agf/agf.h"
#include "agf/error_output.h"
#include "agf/nls2.h"
#include "agf/ras1.h"
#include "agf/sig1.h"
#include "zbn/broker/broker_actions.h"
#include "zbn/broker/broker_events.h"
#include "zbn/broker/pubsub_definitions.h"
#include "zbn/runtime/exception_handler.h"
#include "zbn/runtime/signal_policy.h"
#include "zbn/core/agent.h"
#include "zbn/agent/table_loader.h"
#include "zbn/runtime/logger.h"
#include "zbn/broker/flow_definitions.h"
#include "zbn/broker/flow_accounting.h"
#include "zbn/broker/flow_statistics.h"
#include "zbn/broker/pubsub_statistics.h"
#include "zbn/broker/flow_events.h"
#include "zbn/runtime/xml_reply.h"
#include "zbn/model/zbncreg.h"

namespace zbn {
namespace {

RAS1_EPB kTrace = RAS1_POINT("zbnagent", "main");

constexpr const char* kAgentAffinities[] = {
    "AFF_VXSI_AGENT", "AFF_FEAT_AGENT_TAKEACT", "AFF_FEAT_FIRSTLAST", "0000000000000000000000000000000000000008000",
    "AFF_V4",         "AFF_FEAT_AGENT_MGMT",
};

// The sub-collectors every broker collector makes, by slot.
void installSubCollectors() {
  ZBN_Broker_Collector::slotFactory(0) = ZBN_Broker_Actions::create;
  ZBN_Broker_Collector::slotFactory(1) = ZBN_Broker_Events::create;
  ZBN_Broker_Collector::slotFactory(2) = ZBN_MFlow_Definitions::create;
  ZBN_Broker_Collector::slotFactory(3) = ZBN_DSE_Definitions::create;
  ZBN_Broker_Collector::slotFactory(4) = ZBN_MFlow_Statistics::create;
  ZBN_Broker_Collector::slotFactory(5) = ZBN_MFlow_Events::create;
  ZBN_Broker_Collector::slotFactory(6) = ZBN_MFlow_Accounting::create;
  ZBN_Broker_Collector::slotFactory(7) = ZBN_PubSub_Statistics::create;
}

// SIGTERM, how a service is stopped, stops the agent as a shutdown request
// does, at any time: it is taken from the start of main, so also during the
// start-up, whose discovery may run the product's programs and profile
// scripts (a stop ends them). The handler runs on the base services' signal
// thread; the agent is not freed under it.
std::atomic<bool> stopSignalled{false};
std::mutex agentInUse;

void stopOnSigterm(int) {
  stopSignalled = true;
  // Before anything of the stop writes a line: none waits for a stream.
  agf::endOutputWaits();
  AGF_Shutdown(0);
  std::lock_guard<std::mutex> hold(agentInUse);
  if (pZBNAgent != nullptr) pZBNAgent->shutdownAgent();
}

// A shutdown request stops the agent before the framework waits for the
// requests in progress: a broker command waiting for the broker's reply is
// one of them, and the stop wakes its wait.
void stopOnShutdownRequest() {
  agf::endOutputWaits();
  std::lock_guard<std::mutex> hold(agentInUse);
  if (pZBNAgent != nullptr) pZBNAgent->shutdownAgent();
}

// An ignore inherited from the parent stays, as the framework leaves it.
void takeSigterm() {
  if (SIG1_TakeSignal(SIGTERM, stopOnSigterm) == SIG1_NOT_TAKEN && (RAS1_Sync(&kTrace) & RAS1_ERROR))
    RAS1_Printf(&kTrace, __LINE__, "SIGTERM cannot be taken, errno %d\n", errno);
}

// The agent's own use of the XML library for its whole run: a dispatcher's
// receiver can still parse a late reply (a deregistration's) after its
// collector has ended its use, and the library must not end under it.
bool xmlLibraryHeld = false;

// The end of the process, on every path: threads joined, agent freed.
int endProcess(ZBNAgent* agent, int status) {
  if (agent != nullptr) {
    agent->waitForAgentThreads();
    {
      std::lock_guard<std::mutex> hold(agentInUse);
      pZBNAgent = nullptr;
    }
    delete agent;
  }
  if (xmlLibraryHeld) ZBN_XML_ReplyMessage::termXMLParser();
  xmlLibraryHeld = false;
  if (pLogger != nullptr) pLogger->logMessage("zbnagent.002", 0, 1, 100, "");
  delete pLogger;
  pLogger = nullptr;
  if (pExcHndlr != nullptr) pExcHndlr->cleanupThreadHandlers();
  return status;
}

// The status of a stop asked for while the agent starts (SIGTERM 0, as a
// shutdown request; SIGINT and SIGQUIT 1, as in the loop), or -1 for none.
int requestedStopStatus() {
  if (stopSignalled.load()) return 0;
  if (ZBN_TerminalStopAsked()) return 1;
  return -1;
}

// A stop asked for during the start-up ends it in order, as a stop in the
// loop does: it is no failure, whatever it made the start-up steps find.
int endStopped(ZBNAgent* agent, int status) {
  if (agent != nullptr) agent->shutdownAgent();
  return endProcess(agent, status);
}

void setCodepageFromLocale() {
  int rc = 0;
  NLS2_LOCALE* locale = NLS2_GetLocale(nullptr, nullptr, 0, &rc);
  ZBN_CodepageId = ZBN_AgentCodepage(NLS2_GetLocaleCodepageId(locale));
  NLS2_ReleaseLocale(locale);
}

}  // namespace

int ZBN_AgentCodepage(int localeCodepage) { return localeCodepage == 5488 ? 1392 : localeCodepage; }

int ZBN_AgentMain(int argc, char** argv) {
  // The signal policy first: the thread that takes SIGTERM then blocks the
  // signals the policy's own thread takes, as every agent thread does.
  ZBN_InstallSignalHandlers();
  takeSigterm();
  RAS1_Printf(&kTrace, __LINE__, "Broker monitoring agent zbnagent, version 6.0.1\n");
  RAS1_Printf(&kTrace, __LINE__, "Monitors the brokers of this host for the agent framework.\n");
  ZBN_Environment_Registry(nullptr);
  pExcHndlr = ZBN_Exception_Handler::getHandler();
  if (pExcHndlr != nullptr) pExcHndlr->initThreadHandlers();
  pLogger = new (std::nothrow) ZBN_Logger();
  if (pLogger == nullptr && pExcHndlr != nullptr) pExcHndlr->terminateOnNew("ZBNAgent__ZBN_Logger");
  auto* agent = new (std::nothrow) ZBNAgent();
  if (agent == nullptr && pExcHndlr != nullptr) pExcHndlr->terminateOnNew("ZBNAgent__ZBNAgent");
  {
    std::lock_guard<std::mutex> hold(agentInUse);
    pZBNAgent = agent;
  }
  xmlLibraryHeld = pLogger != nullptr && ZBN_XML_ReplyMessage::initXMLParser() == 1;
  const uint32_t flags = RAS1_Sync(&kTrace);
  if (const int stopped = requestedStopStatus(); stopped >= 0) return endStopped(agent, stopped);
  if (pExcHndlr == nullptr || pLogger == nullptr || agent == nullptr || agent->isShutdown() != 0) {
    if (flags & RAS1_ERROR) RAS1_Printf(&kTrace, __LINE__, "Cannot instantiate basic agent classes\n");
    RAS1_Printf(&kTrace, __LINE__, "The broker monitoring agent cannot initialize.\n");
    return endProcess(agent, kExitNoBasicClasses);
  }
  if (flags & RAS1_FLOW) RAS1_Printf(&kTrace, __LINE__, "ZBNAgent and base classes constructed\n");
  setCodepageFromLocale();
  if (agent->getParms()->parse(argc, argv) == 0) {
    if (const int stopped = requestedStopStatus(); stopped >= 0) return endStopped(agent, stopped);
    pLogger->logMessage("zbnagent.004", 0, 1, 51, "");
    return endProcess(agent, kExitParametersFailed);
  }
  if (flags & RAS1_FLOW) RAS1_Printf(&kTrace, __LINE__, "ZBNAgent parameters parsed\n");
  AGF_SetProduct("BN", "06.01.01");
  for (const char* affinity : kAgentAffinities) AGF_SetAffinity(affinity);
  agent->setAgentNodeName();
  agent->setupProductEvents();
  installSubCollectors();
  agent->initAllCollectors();
  if (const int stopped = requestedStopStatus(); stopped >= 0) return endStopped(agent, stopped);
  if (agent->isShutdown() != 0) {
    pLogger->logMessage("zbnagent.003", 0, 1, 50, "");
    return endProcess(agent, kExitCollectorsFailed);
  }
  if (flags & RAS1_FLOW) RAS1_Printf(&kTrace, __LINE__, "ZBNAgent collector initialization done\n");
  AGF_SetCurrency(2, 10);
  AGF_RegisterAgentLoader(LoadAgentsForFramework);
  AGF_RegisterCommandCallback("BN", ZBNAgent::ZBN_CommandCallback);
  AGF_RegisterShutdownCallback(stopOnShutdownRequest);
  agent->setAgentInitialized();
  // A stop taken between the check above and here shut the agent down
  // without ending the framework's loop, which it ends only once initialized.
  if (agent->isShutdown() != 0) AGF_Shutdown(1);
  pLogger->logMessage("zbnagent.001", 0, 1, 0, "s", agent->getAgentOriginnode());
  if (flags & RAS1_FLOW) RAS1_Printf(&kTrace, __LINE__, "Control being given to AGF framework zhpmain()\n");
  const int status = zhpmain(argc, argv);
  if (flags & RAS1_FLOW) RAS1_Printf(&kTrace, __LINE__, "zhpmain() return code:%d\n", status);
  // The collectors and dispatchers end only when the agent shuts down.
  if (agent->isShutdown() == 0) agent->shutdownAgent();
  return endProcess(agent, status);
}

}  // namespace zbn
