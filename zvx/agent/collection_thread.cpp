// The collection thread: connects to the monitored queue manager, opens the
// command and reply queues, probes the command server, samples every sample
// interval, serves queued requests between samples, and initiates again
// after the connection is lost.
//
// Event queues (every 10 seconds), accounting and statistics queues (every
// sample interval), statistics histories, the manager summary, the origin node,
// the message-manipulation server and the pushed-event dispatcher belong to
// other subsystems; each is connected where a comment names it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "agf/agf.h"
#include "clock/clock.h"
#include "zvx/access/free_data.h"
#include "zvx/access/get_manager.h"
#include "zvx/access/origin_node.h"
#include "zvx/collectors/zvx_rnodests_agent.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/model/channel_resource.h"
#include "zvx/model/display_commands.h"
#include "zvx/model/queue_resource.h"
#include "zvx/model/request_server.h"
#include "zvx/model/resource_mask.h"
#include "zvx/model/sample.h"
#include "zvx/model/system_command.h"
#include "zvx/requests/message_man_server.h"
#include "zvx/model/test_command_server.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/signals.h"
#include "zvx/runtime/string_helpers.h"
#include "zvx/runtime/vx_connection.h"
#include "zvx/streams/accounting_cycle.h"
#include "zvx/streams/statistics_cycle.h"
#include "zvx/streams/current_events.h"
#include "zvx/streams/event_queues.h"
#include "zvx/streams/manager_streams.h"
#include "zvx/streams/pure_events.h"

namespace zvx {

namespace {

constexpr const char* kCommandQueue = "SYSTEM.ADMIN.COMMAND.QUEUE";
constexpr long kRetryWaitMs = 60000;
constexpr long kSliceMs = 1000;
constexpr int kProbeTimeout = 60;
constexpr int kProbeRetrySeconds = 70;
constexpr int kFirstSampleMinimumTimeout = 120;
constexpr long kReasonNoSuchObject = 2085;
constexpr int kCompletionFailed = 2;
constexpr int kQueueTypeLocal = 1;
constexpr int kQueueTypeAlias = 3;
constexpr long kEventIntervalSeconds = 10;
constexpr long kEventOpenRemove = VXOO_INPUT_EXCLUSIVE | VXOO_SAVE_ALL_CONTEXT;  // 132
constexpr long kEventOpenBrowse = VXOO_BROWSE;                                    // 8

// The first sample of the process is timed once, to raise a sample interval
// that is too short for it.
std::atomic<int> bCheckCollectTime{1};

MAGFExceptionHandler& errors() { return *MAGFExceptionHandler::Get(); }

bool nameUnknown(const char* name) { return name[0] == '\0' || name[0] == ' '; }

// A pending error's operation code and reason; 0 when it is no middleware error.
int pendingOperation() {
  auto* error = dynamic_cast<VXException*>(errors().GetCurExp());
  return error != nullptr ? error->GetType() : 0;
}
long pendingReason() {
  MAGFException* error = errors().GetCurExp();
  return error != nullptr ? error->GetRC() : 0;
}

// The event-queue set and the current-event processor go under the resource
// lock, so that no reader holding the lock meets a deleted processor; the
// statistics reader follows under its own lock alone.
void deleteConnectionStreams(AGFVXManagerResource& resource) {
  if (resource.Streams == nullptr) return;
  resource.ResourceLock.get(LockExclusive, WaitForLock);
  resource.Streams->DeleteConnectionMembers();
  resource.ResourceLock.release(LockExclusive);
  resource.Streams->DeleteStatisticsReader();
}

}  // namespace

void TreatPendingError() {
  switch (errors().GetExpType()) {
    case ExpNone:
      return;
    case ExpGeneric:
    case ExpQueue:
    case ExpVX:
    case ExpPCFOverflow:
    case ExpTranslation:
    case ExpShutdown:
      errors().HandleAndRemove(0);
      return;
    default:  // out of memory, a quiesce signal, anything else
      // A stop asked for is ended in order by the signal thread, which logs it.
      if (StopUnderWay()) return;
      errors().Terminate();
  }
}

int StatDaemon(void*) {
  std::new_handler previous = std::set_new_handler(VXNewHandler);
  SetSignalHandlers();
  errors().RegisterExit(NotifyShutdown);
  errors().RegisterPost(EventPostHandler);
  AGFVXManagerResource* resource = pAGFVXManagerResource;
  while (!errors().IsShutdown()) {
    TreatPendingError();
    if (errors().IsShutdown()) break;
    resource->Initiate();
    if (resource->ReInitiate.load() == 1) continue;
    resource->CycleTimer();
  }
  // A stop asked for before the first initiation ends the loop before it
  // posts: the start-up that waits for it must not wait for a thread that is gone.
  resource->InitiationEvent.post();
  // No submitter may wait for a thread that is gone.
  resource->CloseRequestServer();
  if (MessageManServer* messages = resource->GetMessageManServer()) {
    messages->Close();
    messages->CloseBrowses();
  }
  delete resource->CommandServer;
  resource->CommandServer = nullptr;
  deleteConnectionStreams(*resource);
  pMainInterface = nullptr;
  delete resource->Connection;
  resource->Connection = nullptr;
  std::set_new_handler(previous);
  return 0;
}

void NotifyShutdown() {
  if (pAGFVXManagerResource != nullptr) pAGFVXManagerResource->WakeUp.post();
  // The last heartbeat row, marked offline, goes out before the framework ends
  // its requests; once, also when several exits end the process.
  static std::atomic<bool> offlineSent{false};
  if (!offlineSent.exchange(true)) zvx_rnodests_agent::SetOffline();
  AGF_Shutdown(0);
}

void EventPostHandler() {
  if (pAGFVXManagerResource != nullptr) pAGFVXManagerResource->WakeUp.post();
}

void AGFVXManagerResource::SetStatus(int32_t status) {
  ResourceLock.get(LockExclusive, WaitForLock);
  status_.store(status);
  ZVX_ManagerSummary().status = status;
  ZVX_PublishManager();
  ResourceLock.release(LockExclusive);
}

// The summary's per-cycle counts, under the resource lock.
static void resetSummaryCounts(AGFVXManagerResource& resource) {
  resource.ResourceLock.get(LockExclusive, WaitForLock);
  ZVX_ManagerSummary().Reset();
  resource.ResourceLock.release(LockExclusive);
}

void AGFVXManagerResource::initNames() {
  ResourceLock.get(LockExclusive, WaitForLock);
  ZVX_GetManager_Data& summary = ZVX_ManagerSummary();
  summary.InitNames(SystemName, ManagerName, MSGACCESS);
  ZVX_PublishManager();
  ResourceLock.release(LockExclusive);
  auto* origin = new ZVX_Originnode_Data(summary.GetQMgrName(), summary.GetHostName(), summary.GetPlatform(), 1,
                                         MainConnectionCCSID());
  if (origin == nullptr) {
    errors().TerminateOnNew("ZVX_Originnode_Data");
    return;
  }
  ZVX_SetOriginNode(origin);
}

int AGFVXManagerResource::WaitInitiation() {
  InitiationEvent.wait();
  return 1;
}

void AGFVXManagerResource::CloseRequestServer() {
  RequestServer* server = requestServer_.load();
  if (server != nullptr) server->Close();
}

// Answers queued requests while the queue manager cannot be reached.
static void failPendingRequests(AGFVXManagerResource& resource) {
  RequestServer* server = resource.GetRequestServer();
  if (server != nullptr && server->Pending()) server->ProcessManagerInactive();
  MessageManServer* messages = resource.GetMessageManServer();
  if (messages != nullptr && messages->Pending()) messages->ProcessManagerInactive();
}

// The wake-up event reports a post made before the wait only when the wait
// ends, so a shutdown already under way is looked at first.
static void waitUnlessShuttingDown(CMEvent& wakeUp) {
  if (!errors().IsShutdown()) wakeUp.waitWithTimeout(kRetryWaitMs);
}

// The statistics histories age while the queue manager or its command server
// cannot be reached.
static void cleanUpHistories(AGFVXManagerResource& resource) {
  ZVX_ManagerStreams* streams = resource.Streams;
  if (streams == nullptr) return;
  resource.ResourceLock.get(LockExclusive, WaitForLock);
  streams->QueueHistories.CleanUp(&resource);
  streams->ChannelHistories.CleanUp(&resource);
  resource.ResourceLock.release(LockExclusive);
}

void AGFVXManagerResource::retryWait() {
  waitUnlessShuttingDown(WakeUp);
  cleanUpHistories(*this);
  failPendingRequests(*this);
}

void AGFVXManagerResource::tearDown() {
  failPendingRequests(*this);
  if (CommandServer != nullptr) {
    delete CommandServer;
    CommandServer = nullptr;
    errors().HandleAndRemove(0);
  }
  deleteConnectionStreams(*this);
  if (MessageManServer* messages = GetMessageManServer()) messages->CloseBrowses();
  if (Connection != nullptr) {
    pMainInterface = nullptr;
    delete Connection;
    Connection = nullptr;
    errors().HandleAndRemove(0);
  }
}

void AGFVXManagerResource::Initiate() {
  if (errors().IsShutdown()) {
    InitiationEvent.post();
    return;
  }
  SetStatus(kStatusInitiating);
  resetSummaryCounts(*this);
  CommandServerAvailable = 0;
  if (FirstInitiation) {
    auto* server = new RequestServer(WakeUp);
    if (server == nullptr) {
      InitiationEvent.post();
      errors().TerminateOnNew("RequestServer");
      return;
    }
    requestServer_.store(server);
    auto* messages = new MessageManServer(this);
    if (messages == nullptr) {
      InitiationEvent.post();
      errors().TerminateOnNew("MessageManServer");
      return;
    }
    SetMessageManServer(messages, [](MessageManServer* server) { delete server; });
    if (!nameUnknown(ManagerName)) {
      initNames();
      InitiationEvent.post();
    }
  } else {
    tearDown();
    waitUnlessShuttingDown(WakeUp);
    ++CycleCounter;
    cleanUpHistories(*this);
    failPendingRequests(*this);
  }
  FirstInitiation = 0;

  if (!connect()) return;
  pMainInterface = Connection;
  InitiationEvent.post();
  if (nameUnknown(ManagerName)) {
    ZVXSafeStrCpy(ManagerName, Connection->GetVXManagerName(), sizeof ManagerName);
    initNames();
  }

  SetFunctionLevel();
  GetDLQName(DLQName, sizeof DLQName);
  if (!errors().IsOK()) {
    if (errors().GetExpType() != ExpVX) return;
    Logger->LogMessage(27);
    errors().Remove();
  }
  ResourceLock.get(LockExclusive, WaitForLock);
  ZVX_ManagerSummary().Init(StartDate, StartTime, DLQName);
  ZVX_PublishManager();
  ResourceLock.release(LockExclusive);
  if (!openCommandServer()) return;
  if (EVENTS != kEventsNo && Streams != nullptr) {
    Streams->EventQueues = new AGFEventQueueSet(Connection, EVENTS == kEventsRemove ? kEventOpenRemove : kEventOpenBrowse);
    if (Streams->EventQueues == nullptr) {
      errors().TerminateOnNew("AGFEventQueueSet");
      return;
    }
  }
  if (DLQName[0] != '\0') addDeadLetterMask(DLQName);
  QueueMasks.TestSuperceded();
  ChannelMasks.TestSuperceded();
  if (Streams != nullptr) {
    ResourceLock.get(LockExclusive, WaitForLock);
    Streams->CurEvtProcessor = new CurrentEventProcessor(Connection, &EventMessages, &Queues, &ZVX_ManagerSummary(), CommandServer);
    ResourceLock.release(LockExclusive);
    if (Streams->CurEvtProcessor == nullptr) {
      errors().TerminateOnNew("CurrentEventProcessor");
      return;
    }
  }
  Logger->LogMessage(25, SystemName, Connection->GetVXManagerName());
  SetStatus(kStatusInitiating);
  // Accounting and statistics readers (ACCOUNTINGINFO, STATISTICSINFO) are
  // made here by the accounting and statistics subsystem.
  if (Streams != nullptr) {
    MakeAccountingReader(*this, *Streams);
    MakeStatisticsReader(*this, *Streams);
  }
  ReInitiate.store(0);
}

bool AGFVXManagerResource::connect() {
  while (Connection == nullptr) {
    if (errors().IsShutdown()) {
      InitiationEvent.post();
      return false;
    }
    auto* connection = new VXInterface(nameUnknown(ManagerName) ? nullptr : ManagerName);
    if (connection == nullptr) {
      InitiationEvent.post();
      errors().TerminateOnNew("VXInterface");
      return false;
    }
    if (errors().IsOK()) {
      Connection = connection;
      break;
    }
    delete connection;
    if (errors().GetExpType() != ExpShutdown) {
      InitiationEvent.post();
      return false;
    }
    errors().HandleAndRemove(0);
    SetStatus(kStatusConnectFailed);
    Logger->LogMessage(13, ManagerName);
    Logger->LogMessage(26);
    retryWait();
  }
  return true;
}

bool AGFVXManagerResource::openCommandServer() {
  while (CommandServer == nullptr) {
    // A reply queue that keeps failing must not hold the thread at shutdown.
    if (errors().IsShutdown()) return false;
    CommandServer = new SystemCommandServer(kCommandQueue, ReplyQueueName, nullptr, Connection);
    if (CommandServer == nullptr) {
      errors().TerminateOnNew("SystemCommandServer");
      return false;
    }
    if (errors().GetExpType() == ExpQueue && pendingOperation() == kOpOpen &&
        pendingReason() == kReasonNoSuchObject) {
      errors().HandleAndRemove(0);
      delete CommandServer;
      CommandServer = nullptr;
      AGFBaseContainer* config = pAGFBaseContainer;
      if (config == nullptr || config->SetManagers.empty()) {
        // No model queue to make one from: the agent cannot receive replies.
        Logger->LogError(2, ReplyQueueName, "VXOPEN", kCompletionFailed, static_cast<int>(kReasonNoSuchObject));
        FailureExit.store(1);
        errors().Terminate("SystemCommandServer");
        return false;
      }
      char dynamicName[64];
      std::snprintf(dynamicName, sizeof dynamicName, "%s.*", ReplyQueueName);
      CommandServer = new SystemCommandServer(kCommandQueue, dynamicName, config->SetManagers.front()->RqModel,
                                              Connection);
      if (CommandServer == nullptr) {
        errors().TerminateOnNew("SystemCommandServer");
        return false;
      }
    }
    if (!errors().IsOK()) {
      if (errors().GetExpType() != ExpQueue) return false;
      errors().HandleAndRemove(0);
      Logger->LogMessage(12);
      SetStatus(kStatusReplyQueueFailed);
      delete CommandServer;
      CommandServer = nullptr;
      errors().HandleAndRemove(0);
      Logger->LogMessage(26);
      retryWait();
    }
  }
  return true;
}

void AGFVXManagerResource::addDeadLetterMask(const char* name) {
  auto* mask = new QueueMask(name, 1, 0, 0, 0);
  if (mask == nullptr) {
    errors().TerminateOnNew("QueueMask");
    return;
  }
  QueueMasks.insert(mask);
}

void AGFVXManagerResource::refreshDeadLetterQueue() {
  char name[49];
  ZVXSafeStrCpy(name, DLQName, sizeof name);
  GetDLQName(name, sizeof name);
  if (!errors().IsOK()) {
    // A failed inquiry keeps the stored name. A lost connection stays pending
    // for the cycle; any other error is reported now, so that it cannot meet
    // the sample's own errors.
    if (errors().GetExpType() == ExpVX) {
      Logger->LogMessage(27);
      errors().Remove();
    }
    return;
  }
  if (name[0] == '\0' || std::strcmp(name, DLQName) == 0) return;
  addDeadLetterMask(name);
  QueueMasks.TestSuperceded();
  ZVXSafeStrCpy(DLQName, name, sizeof DLQName);
  ZVX_ManagerSummary().setDozManagerData_dlq_name(DLQName);
}

int AGFVXManagerResource::IsVXShutdown() {
  if (errors().IsShutdown()) return 1;
  if (errors().GetExpType() != ExpShutdown) return 0;
  if (pendingOperation() == kOpTimeout) {
    // A command timed out: the command server is probed again at the next sample.
    CommandServerAvailable = 0;
    ++CycleCounter;
    resetSummaryCounts(*this);
    errors().HandleAndRemove(0);
    return 0;
  }
  ReInitiate.store(1);
  SetStatus(kStatusConnectionLost);
  errors().HandleAndRemove(0);
  return 1;
}

bool AGFVXManagerResource::recoverReplyQueue() {
  if (errors().GetExpType() != ExpQueue) return true;
  errors().Remove();
  // The commands waiting on the old reply queue are given up with it; the
  // command server is probed again before the next sample.
  ResourceLock.get(LockExclusive, WaitForLock);
  delete CommandServer;
  CommandServer = nullptr;
  CommandServerAvailable = 0;
  if (!errors().IsOK()) errors().HandleAndRemove(0);
  ResourceLock.release(LockExclusive);
  return openCommandServer();
}

bool AGFVXManagerResource::probeCommandServer(long passTime, long* nextSample) {
  auto noAnswer = std::make_shared<int32_t>(0);
  auto* probe = new TestCommandServer(noAnswer, kProbeTimeout);
  if (probe == nullptr) {
    errors().TerminateOnNew("TestCommandServer");
    ReInitiate.store(1);
    return false;
  }
  if (!errors().IsOK()) {
    delete probe;
    ReInitiate.store(1);
    return false;
  }
  if (!CommandServer->Submit(probe, 1)) delete probe;
  CommandServer->ProcessSysCommandMessages(1);
  if (!errors().IsOK()) {
    ReInitiate.store(1);
    return false;
  }
  if (*noAnswer != 0) {
    Logger->LogMessage(16);
    Logger->LogMessage(26);
    SetStatus(kStatusCommandServerSilent);
    *nextSample = passTime + kProbeRetrySeconds;
  } else {
    CommandServerAvailable = 1;
    Logger->LogMessage(97);
    SetStatus(kStatusActive);
  }
  return true;
}

void AGFVXManagerResource::CycleTimer() {
  long nextSample = static_cast<long>(agf::nowSeconds());
  long nextEvent = nextSample;
  long nextAccounting = nextSample;
  long nextStatistics = nextSample;
  for (;;) {
    const long passTime = static_cast<long>(agf::nowSeconds());
    AGFEventQueueSet* eventQueues = Streams != nullptr ? Streams->EventQueues : nullptr;
    // With event queues the wake-up deadline is also the next event collection.
    const long deadline = eventQueues != nullptr ? std::min(nextSample, nextEvent) : nextSample;
    const long waitSeconds = deadline > passTime ? deadline - passTime : 1;
    bool wokenEarly = false;
    for (long slice = 0; slice < waitSeconds; ++slice) {
      if (WakeUp.waitWithTimeout(kSliceMs) != 0) {
        wokenEarly = true;
        break;
      }
    }
    if (IsVXShutdown()) return;
    if (!recoverReplyQueue()) return;

    RequestServer* server = GetRequestServer();
    if (server != nullptr && server->Pending()) {
      ResourceLock.get(LockExclusive, WaitForLock);
      if (CommandServer != nullptr && CommandServer->TestCommandServer()) {
        server->Process();
        CommandServer->ProcessSysCommandMessages(1);
      } else {
        server->ProcessManagerInactive();
      }
      ResourceLock.release(LockExclusive);
    }
    if (IsVXShutdown()) return;
    // Message manipulation runs without the resource lock: the collectors
    // that wait for it may hold nothing the pass needs.
    MessageManServer* messages = GetMessageManServer();
    if (messages != nullptr && messages->Pending()) messages->Process();
    if (IsVXShutdown()) return;

    if (passTime >= nextSample) {
      if (wokenEarly && !sampleOverdue_) {
        // Requests go first; the due sample follows in the next pass at the latest.
        sampleOverdue_ = true;
      } else {
        sampleOverdue_ = false;
        if (CommandServerAvailable == 0) {
          cleanUpHistories(*this);
          if (!probeCommandServer(passTime, &nextSample)) return;
        }
        if (CommandServerAvailable == 1) {
          const bool timed = bCheckCollectTime.load() != 0;
          const auto started = agf::now();
          if (timed && SamplingInterval < kFirstSampleMinimumTimeout) SamplingInterval = kFirstSampleMinimumTimeout;
          ResourceLock.get(LockExclusive, WaitForLock);
          refreshDeadLetterQueue();
          CollectSample();
          ResourceLock.release(LockExclusive);
          ResourceLock.get(LockExclusive, WaitForLock);
          const bool neverParsed = ZVX_ManagerSummary().cmdlevel == 0;
          ResourceLock.release(LockExclusive);
          if (neverParsed) {
            // The reply was never parsed: parse it now, through a copy freed at once.
            ZVX_GetManager_Data* copy = nullptr;
            ZVX_GetManager(nullptr, &copy, 1);
            ZVX_FreeData(copy);
          }
          if (timed) {
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::seconds>(agf::now() - started).count();
            AGFBaseContainer* config = pAGFBaseContainer;
            if (elapsed > SampleInterval) {
              SampleInterval = static_cast<int32_t>(static_cast<double>(elapsed) * 1.5);
              Logger->LogMessage(107, SampleInterval, config != nullptr ? config->SampInt : 0);
              if (config != nullptr) config->SampInt = SampleInterval;
            }
            if (config != nullptr) SamplingInterval = config->SampInt;
            bCheckCollectTime.store(0);
          }
          nextSample = passTime + SampleInterval;
        }
      }
    }
    if (IsVXShutdown()) return;
    if (!wokenEarly && eventQueues != nullptr && passTime >= nextEvent) {
      ResourceLock.get(LockExclusive, WaitForLock);
      eventQueues->Collect();
      if (CurrentEventProcessor* processor = Streams->GetCurEvtProcessor()) processor->MaintainCurrentEvents();
      EventMessages.list.clearAndDestroy();
      ResourceLock.release(LockExclusive);
      nextEvent = passTime + kEventIntervalSeconds;
    }
    if (IsVXShutdown()) return;
    // Accounting and statistics queues (every sample interval) are read here
    // by their subsystem, without the resource lock.
    if (!wokenEarly && Streams != nullptr && Streams->AccountingReader != nullptr && passTime >= nextAccounting) {
      CollectAccounting(*Streams);
      nextAccounting = passTime + SampleInterval;
    }
    if (!wokenEarly && Streams != nullptr && Streams->StatisticsReader != nullptr && passTime >= nextStatistics) {
      CollectStatistics(*Streams);
      nextStatistics = passTime + SampleInterval;
    }
  }
}

void AGFVXManagerResource::CollectSample() {
  ResourceLock.get(LockExclusive, WaitForLock);
  ++CycleCounter;
  Reason33844 = 0;
  auto* inquiry = new DisplayVXManagerCommand(this, SamplingInterval);
  if (inquiry == nullptr) {
    errors().TerminateOnNew("DisplayVXManagerCommand");
    ResourceLock.release(LockExclusive);
    return;
  }
  if (!CommandServer->Submit(inquiry, 1)) delete inquiry;
  CommandServer->ProcessSysCommandMessages(1);
  if (errors().IsOK()) QueueMasks.Collect(Queues, this);
  if (errors().IsOK()) ChannelMasks.Collect(Channels, this);
  if (errors().IsOK()) CommandServer->ProcessSysCommandMessages(1);

  if (Reason33844 == 1) {
    SetStatus(kStatusCommandAccessError);
  } else if (Status() == kStatusCommandAccessError) {
    SetStatus(kStatusActive);
  }
  ZVX_ManagerSummary().Reset();
  MaintainQueues();
  if (Streams != nullptr) Streams->QueueHistories.CleanUp(this);
  MaintainChannels();
  if (Streams != nullptr) Streams->ChannelHistories.CleanUp(this);
  ZVX_PublishManager();
  if (pZVX_PureEvents != nullptr && pZVX_PureEvents->CheckInitWaitTime() == 1)
    pZVX_PureEvents->PostInitSignalProcessor();
  if (errors().IsOK() && Streams != nullptr && Streams->EventQueues != nullptr && Streams->GetCurEvtProcessor() != nullptr)
    Streams->GetCurEvtProcessor()->ProcessQNotFullEvents();
  DeltaList.list.clearAndDestroy();
  CompletedCycle = CycleCounter;
  ResourceLock.release(LockExclusive);
}

// Every local and alias queue still listed, and every channel, adds its
// sample of the cycle to its statistics history.
void AGFVXManagerResource::MaintainQueues() {
  ZVX_GetManager_Data& summary = ZVX_ManagerSummary();
  int32_t count = static_cast<int32_t>(Queues.entries());
  size_t i = 0;
  while (i < Queues.entries()) {
    MonitoredResource* queue = Queues(i);
    if (queue->CycleStamp() == CycleCounter) {
      summary.PopulateQueueData(queue, Queues, DLQName);
    } else {
      --count;
      // A local queue that was not reported keeps its entry and its last sample.
      if (queue->getLastSample()->QueueType() != kQueueTypeLocal) {
        delete Queues.removeAt(i);
        continue;
      }
    }
    const int type = queue->getLastSample()->QueueType();
    if (Streams != nullptr && (type == kQueueTypeLocal || type == kQueueTypeAlias))
      Streams->QueueHistories.CollectHistory(static_cast<QueueResource*>(queue), CycleCounter);
    ++i;
  }
  summary.SetNum_queue(count);
}

void AGFVXManagerResource::MaintainChannels() {
  ZVX_GetManager_Data& summary = ZVX_ManagerSummary();
  size_t i = 0;
  while (i < Channels.entries()) {
    MonitoredResource* channel = Channels(i);
    const bool updated = channel->CycleStamp() == CycleCounter;
    // The summary counts the running instances before the history consumes them.
    if (updated) summary.PopulateChannelData(static_cast<ChannelResource*>(channel));
    if (Streams != nullptr)
      Streams->ChannelHistories.CollectHistory(static_cast<ChannelResource*>(channel), channel->ResourceSubtype(),
                                               CycleCounter);
    if (!updated && channel->ResourceSubtype() == kClusterQmgrChannelType) {
      delete Channels.removeAt(i);
      continue;
    }
    ++i;
  }
}

}  // namespace zvx
