// The one monitored queue manager of the agent and the root of its model: the
// command-server model's root plus the monitoring settings of the first
// SET MANAGER entry, the state of the collection thread, the request server,
// and the lock and events through which other threads meet the collection thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "zvx/model/vx_manager_resource.h"
#include "zvx/runtime/agf_ci_qaccess.h"
#include "zvx/runtime/agf_ci_sets.h"
#include "zvx/runtime/event.h"
#include "zvx/runtime/lock.h"
#include "zvx/runtime/pcf_message_queue.h"

namespace zvx {

class MessageManServer;
class RequestServer;
class ZVX_ManagerStreams;

// Status of the monitored queue manager as the collection thread sets it.
enum ManagerStatus : int32_t {
  kStatusConnectionLost = 0,
  kStatusActive = 1,
  kStatusInitiating = 3,
  kStatusConnectFailed = 4,
  kStatusCommandServerSilent = 5,
  kStatusReplyQueueFailed = 6,
  kStatusCommandAccessError = 7,
};

class AGFVXManagerResource : public VXManagerResource {
 public:
  // A blank or empty queue-manager name: the first connection fills it in.
  AGFVXManagerResource(const char* managerName, const char* replyQueueName);
  ~AGFVXManagerResource() override;

  void SetInQMgrEventQueue(const char* name);
  void SetInChannelEventQueue(const char* name);
  void SetInPerfEventQueue(const char* name);
  void SetInLoggerEventQueue(const char* name);
  void SetOutQMgrEventQueue(const char* name);
  void SetOutChannelEventQueue(const char* name);
  void SetOutPerfEventQueue(const char* name);
  void SetOutLoggerEventQueue(const char* name);
  const char* GetInQMgrEventQueue() const { return inQMgrEventQueue_; }
  const char* GetInChannelEventQueue() const { return inChannelEventQueue_; }
  const char* GetInPerfEventQueue() const { return inPerfEventQueue_; }
  const char* GetInLoggerEventQueue() const { return inLoggerEventQueue_; }
  const char* GetOutQMgrEventQueue() const { return outQMgrEventQueue_; }
  const char* GetOutChannelEventQueue() const { return outChannelEventQueue_; }
  const char* GetOutPerfEventQueue() const { return outPerfEventQueue_; }
  const char* GetOutLoggerEventQueue() const { return outLoggerEventQueue_; }

  // Copies the settings of manager entry index (and group entry index) of the
  // configuration; called once, before the collection thread starts.
  void populate_AGFVXMgrRes(int index);
  void populate_CopyQueueMaskList(AGFCIQueueQueue* list);
  void populate_CopyChannelMaskList(AGFCIChannelQueue* list);

  // End-of-sample bookkeeping of the queue and channel resources.
  void MaintainQueues();
  void MaintainChannels();

  // The collection thread's work (collection_thread.cpp).
  void Initiate();
  void CycleTimer();
  void CollectSample();
  int IsVXShutdown();
  int WaitInitiation();
  // At the collection thread's end: answers queued requests, refuses new ones.
  void CloseRequestServer();

  // Null before the first initiation.
  RequestServer* GetRequestServer() const { return requestServer_.load(); }
  // The message-manipulation server: made by the collection thread at the
  // first initiation; the object deletes it with the deleter given, as the
  // model does not know its type.
  using MessageManServerDeleter = void (*)(MessageManServer*);
  MessageManServer* GetMessageManServer() const { return messageManServer_.load(); }
  void SetMessageManServer(MessageManServer* server, MessageManServerDeleter deleter);
  // The status as last set; the manager summary carries it to the tables.
  int32_t Status() const { return status_.load(); }
  // Sets the summary's status under the resource lock and publishes it.
  void SetStatus(int32_t status);

  // Settings of the first SET MANAGER entry; written before the collection
  // thread starts, read without the lock afterwards.
  int32_t SampleInterval = 60;
  int32_t AGGRHIST = 15;
  int32_t EVENTS = 3;
  int32_t MSGACCESS = 3;
  int32_t RETAINHIST = 120;
  int32_t COMMAND = 1;
  char ACTIONAUTHUSERS[256] = {};
  char ACTIONACCOUNT[20] = {};
  int32_t ACCOUNTINGINFO = 0;
  int32_t STATISTICSINFO = 0;
  int32_t RECENTACCOUNTINGSAMPLES = 5;
  int32_t RECENTSTATISTICSSAMPLES = 5;
  AGFCIQAccessQueue ManagerAccessList;
  AGFCIQAccessQueue GroupAccessList;

  // State of the collection thread.
  int32_t FirstInitiation = 1;
  // 1 while the object must be (re)initiated; read by framework threads.
  std::atomic<int32_t> ReInitiate{1};
  // 1 once the command server has answered a probe; collection thread only.
  int32_t CommandServerAvailable = 0;
  // Non-zero when the collection thread ended the agent for a failure of its
  // own: the process's exit status.
  std::atomic<int32_t> FailureExit{0};
  // Set by the command server when a reply carries reason 33844; collection thread only.
  int32_t Reason33844 = 0;
  char DLQName[49] = {};

  // Serialises the model between the collection thread and framework threads.
  CMLock ResourceLock;
  // Posted to make the collection thread look for work or notice shutdown.
  CMEvent WakeUp;
  // Posted when an initiation has connected or given up; start-up waits on it.
  CMEvent InitiationEvent;
  // The event messages of one event collection.
  PCFMessageQueue EventMessages;
  // Events, error log, accounting and statistics of this queue manager (not
  // owned: main makes and deletes it with the object).
  ZVX_ManagerStreams* Streams = nullptr;

 private:
  // One connect attempt after another until connected or shut down; false
  // when the initiation must end (shutdown, or an error left pending).
  bool connect();
  // Opens the command and reply queues; false when the initiation must end.
  bool openCommandServer();
  // Deletes the command server and the connection, handling what their
  // deletion registers.
  void tearDown();
  // Waits up to a minute on the wake-up event, then answers queued requests.
  void retryWait();
  // The summary's names and the origin node, once the name is known.
  void initNames();
  // A queue error the reply queue's get left pending (logged when it
  // happened): cleared, and the command and reply queues opened afresh, so
  // that the next command finds them usable. False when the cycle must end.
  bool recoverReplyQueue();
  // One probe of the command server; false when an error ends the cycle.
  bool probeCommandServer(long passTime, long* nextSample);
  // Refreshes the dead-letter queue name and its mask.
  void refreshDeadLetterQueue();
  void addDeadLetterMask(const char* name);

  char inQMgrEventQueue_[49] = "SYSTEM.ADMIN.QMGR.EVENT";
  char inChannelEventQueue_[49] = "SYSTEM.ADMIN.CHANNEL.EVENT";
  char inPerfEventQueue_[49] = "SYSTEM.ADMIN.PERFM.EVENT";
  char outQMgrEventQueue_[49] = {};
  char outChannelEventQueue_[49] = {};
  char outPerfEventQueue_[49] = {};
  char inLoggerEventQueue_[49] = "SYSTEM.ADMIN.LOGGER.EVENT";
  char outLoggerEventQueue_[49] = {};

  std::atomic<RequestServer*> requestServer_{nullptr};
  std::atomic<MessageManServer*> messageManServer_{nullptr};
  MessageManServerDeleter messageManServerDeleter_ = nullptr;
  std::atomic<int32_t> status_{kStatusInitiating};
  // A due sample was skipped because requests woke the pass: the next pass
  // takes it even when woken again, so requests cannot starve sampling.
  bool sampleOverdue_ = false;
};

// Set by main before the collection thread starts; deleted by main after it ended.
extern AGFVXManagerResource* pAGFVXManagerResource;

// Entry of the collection thread; returns 0 when the thread ends.
int StatDaemon(void* argument);
// Treats the error an initiation or a cycle left pending, before the next
// initiation (a collection thread's step).
void TreatPendingError();
// Registered with the error state: exit function and post function.
void NotifyShutdown();
void EventPostHandler();

}  // namespace zvx
