// The queue managers the configuration agent configures. CMConnectedQmgr is
// what the requests ask of any connected queue manager (PCF or command text,
// dynamic queues, codes, capability level). CMDirectConnectedQmgr is a queue
// manager on this host: it owns the middleware connection (carried by a proxy
// process), a dynamic reply queue, the command queue, a work list and one
// connection thread, the only thread that makes middleware calls for it. The
// thread puts the queued commands, reads the replies and hands each to the
// application's reply matching.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "rw/slistcol.h"
#include "rw/cstring.h"
#include "zgt/agent/authority_files.h"
#include "zgt/agent/vx_tasks.h"
#include "zgt/framework/configured_system.h"
#include "zgt/framework/event.h"

namespace zgt {

class CMAgentRequest;
class CMAgentVXApplication;
class CMAgentVXResourceRequest;
class CMAttribute;
class CMVXAuthorizationAttribute;
class CMAgentVXSubmitRequest;
class CMVXReplyHandler;
class CMAttributeSet;
class CMRecoverableThread;
class CMThread;
class VXInterface;
class VXMessage;
class VXOpenQueue;

inline constexpr RWClassID CMDirectConnectedQmgrID = 36863;

class CMConnectedQmgr {
 public:
  // The attributes are not read here (see saveConnectAttributes).
  explicit CMConnectedQmgr(const CMAttributeSet& connectAttributes);
  virtual ~CMConnectedQmgr() = default;

  // Queues the command for the connection thread; the message is the work
  // item's from now on.
  virtual void submitRequest(VXMessage* message, CMAgentVXResourceRequest* request) = 0;
  // Dynamic queues are processed when SUPDYNQ (3808) is 1.
  virtual void saveConnectAttributes(const CMAttributeSet& attributes);
  // A connect of the queue manager connected already: the switches it names
  // (here SUPDYNQ) take effect; those it leaves out stay as they are.
  virtual void reviseConnectAttributes(const CMAttributeSet& attributes);
  // The key of a connect switch (CONFGSEC 3807, SUPDYNQ 3808) whose first
  // value is unreadable (CMAttribute::integerUnreadable), else 0: read as
  // no number, "0000000000000000000x" or "4294967297" would switch it off
  // although its caller may have meant it on.
  static int connectSwitchUnreadable(const CMAttributeSet& attributes);
  // 0: authorities are processed only on a direct connection with CONFGSEC;
  // an update that carries them over any other connection is refused (726).
  virtual int supportsAuthorizationAttribute() const { return 0; }
  virtual int getVersionNumber() const { return 0; }

  int isPCFSupported() const { return pcfSupported_; }
  int processDynamicQueues() const { return dynamicQueues_; }
  int getReturnCode() const { return returnCode_; }
  int getReasonCode() const { return reasonCode_; }
  // The capability mask of a platform, command level and sublevel.
  static int getVersionLevel(long platform, long level, long sublevel);

 protected:
  int32_t pcfSupported_ = 1;
  std::atomic<int32_t> returnCode_{0};
  std::atomic<int32_t> reasonCode_{0};
  // Stored on a framework thread while the connection thread reads it.
  std::atomic<int32_t> dynamicQueues_{0};
};

class CMDirectConnectedQmgr : public CMDirectConnectedCfgSys, public CMConnectedQmgr {
 public:
  static constexpr int kIdleReadCycle = 15;

  // Connects nothing yet: initialize starts the connection thread. The
  // replies go to `replies` (the owning application); without one the
  // system's reply model is used and the replies are read and dropped.
  CMDirectConnectedQmgr(const RWCString& name, int versionNumber, const CMAttributeSet& connectAttributes,
                        int newQueueManager, CMVXReplyHandler* replies = nullptr);
  // Stops and joins the connection thread (which disconnects as it ends),
  // then answers the work items still listed. Never called on that thread.
  ~CMDirectConnectedQmgr() override;
  CMDirectConnectedQmgr(const CMDirectConnectedQmgr&) = delete;
  CMDirectConnectedQmgr& operator=(const CMDirectConnectedQmgr&) = delete;

  RWClassID isA() const override { return CMDirectConnectedQmgrID; }
  bool isEqual(const RWCollectable* other) const override;
  // The capability level (set when still 0 after connecting).
  int getVersionNumber() const override { return capability_; }

  void initialize();
  // Asks the connection thread to stop and wakes it from its pause; does not wait.
  void requestThreadEnd();
  // Asks the connection thread to stop and waits until it has ended (its last
  // drain answers what is listed); at once when it has ended already. Never
  // called on that thread, nor under a lock that thread takes (the
  // application lock above all): it would wait for ever. Two callers at once
  // both return once the thread has ended.
  void endConnectionThread();
  void waitForInitializationToFinish();
  void setInitializationComplete();

  void saveConnectAttributes(const CMAttributeSet& attributes) override;
  // The base's, and CONFGSEC when it is named.
  void reviseConnectAttributes(const CMAttributeSet& attributes) override;
  int supportsAuthorizationAttribute() const override { return supportsAuthorization_; }
  void submitRequest(VXMessage* message, CMAgentVXResourceRequest* request) override;
  // Lists an open (open 1) or close of the queue; the item shares the request
  // (may be null), so that it stays for the thread's answer also when its
  // waiter gave up on it.
  void submitOpenRequest(VXOpenQueue* queue, const RWCString& queueName, const RWCString& qmgrName,
                         std::shared_ptr<CMAgentRequest> request, int open);
  // Lists the item for the connection thread; once that thread has ended the
  // item is answered at once (its request gets the reason that ended it).
  // Never waits for a drain: the list has a lock of its own.
  void addRequest(CMAgentVXSubmitRequest* item);
  // Takes the open or close item of `request` off the list while the thread
  // has not taken it yet, and destroys it: true then; false when the thread
  // has it (its answer then comes from the thread) or it was answered.
  bool withdrawOpenRequest(const CMAgentRequest* request);
  // Has the connection thread close the queue and delete the object; nothing
  // is waited for.
  void submitCloseAndDelete(VXOpenQueue* queue);

  void getReplyQueueName(char* buffer, int length) const;
  long getQueueManagerCmdLevel();
  long getQueueManagerSubLevel(long level);
  void determineVersionLevel();
  void checkCommandServerStatus();
  // Reads the next reply (0) or gives the reason. A message too large for the
  // agent to read is taken off the queue (truncated, dropped) and logged, so
  // that the replies behind it are read.
  int getVXSeriesReply(VXMessage& reply);
  void processNewRequests();
  void setQuiesceDetected();
  int performConnect();
  void performDisconnect();
  // Runs the version program; 1 when it printed a "Version:" line.
  int getExtendedVersion(char* buffer, int length);
  RWCString getVersionEx() const { return versionText_; }
  RWCString getLevelEx() const { return levelText_; }
  RWCString getBuildEx() const { return buildText_; }
  // Reads the version program's lines ("Version:", "CMVC level:",
  // "BuildType:", each value after the first colon and its blanks) into the
  // three texts; the version also into the buffer (at most length bytes,
  // terminated when room is left). 1 when a "Version:" line was seen.
  static int readVersionLines(const RWSlistCollectables& lines, char* buffer, int length, RWCString& version,
                              RWCString& level, RWCString& build);
  // Up to 10 replies to the application's polling dispatch; the connection
  // thread does not use it.
  void processVXSeriesReplies();

  int isQuiescing() const { return quiescing_.load(); }
  int isThreadShutdownRequested() const { return shutdownRequested_.load(); }
  void resetVxGetCnt() { getCount_ = 0; }
  void addVxGetCnt() { ++getCount_; }
  int getVxGetCnt() const { return getCount_; }

  static int QmgrConnectionThread(void* connection, CMThread* thread);
  // The connection whose thread is the calling one, or null.
  static CMDirectConnectedQmgr* runningHere();

  // Authorities of the queue manager's objects (the application argument is
  // carried, not used). Each returns 0 or a result code.
  // The object-type word of the authority programs, or null.
  const char* getAuthResourceType(const CMResourceType& type) const;
  // Principal attributes are not supported: always 754.
  int getPrincipleAttribute(CMAttribute& attribute, const CMResourceType& type) const;
  // The object's authorities as attribute 2813 (AUTH) of application 1; a
  // channel below capability 0x1000 gives 0 and leaves `out` as it was.
  int getAuthorizationAttribute(CMAttribute& out, const char* objectName, const CMResourceType& type,
                                CMAgentVXApplication* application);
  // From the object's authority files.
  int getAuthorization(CMVXAuthorizationAttribute& attribute, const char* objectName, const CMResourceType& type,
                       CMAgentVXApplication* application);
  // From the authority dump program.
  int getAuthAttributeFromAvxoamd(CMVXAuthorizationAttribute& attribute, const char* objectName,
                                  const CMResourceType& type, CMAgentVXApplication* application);
  int supportsAvxoamdCommand() const { return (getVersionNumber() & 0x100) != 0 ? 1 : 0; }
  int getNamesOfSecurityFiles(RWCollection& out, const CMResourceType& type, const char* objectName);
  int getNameOfAuthFile(RWCString& out, const CMResourceType& type, const char* objectName);
  CMCachedAuthorityTable& getAuthorityCache() { return authorityCache_; }

 private:
  // Answers an item that can no longer be carried out (the connection ended
  // with `reason`); the caller deletes it.
  void failItem(CMAgentVXSubmitRequest* item, int reason);
  void deleteUnservedQueues();
  void putItem(CMAgentVXSubmitRequest* item, const char* replyQueueName);
  void closeWorkList();
  void openCloseItem(CMAgentVXSubmitRequest* item);
  // Takes a message too large to read off the reply queue: the reason of
  // that get (2079 when it was removed).
  int dropOversizedReply(VXMessage& reply);
  // The first listed item, taken off the list; null when it is empty.
  CMAgentVXSubmitRequest* nextItem();
  // Reasons that mean the queue manager is ending or the connection is gone.
  static bool endsConnection(int reason);
  // The reason an item that can no longer be carried out is answered with:
  // the one that ended the connection, else 2009.
  int endedWith() const;
  // The connection thread's pause between two cycles: one clock second, or
  // less when the thread is asked to end.
  void pauseOneCycle();

  CMVXReplyHandler* replies_;
  int getCount_ = 0;
  CMRecoverableThread* thread_ = nullptr;
  // Held while the thread is ended and joined, so that two enders do not
  // delete it twice; the connection thread never takes it.
  std::mutex endMutex_;
  // Wakes the thread's pause when it is asked to end.
  std::mutex pauseMutex_;
  std::condition_variable pauseCondition_;
  CMEvent initialized_;
  int32_t initializationComplete_ = 0;
  std::atomic<int32_t> shutdownRequested_{0};
  VXOpenQueue* commandQueue_ = nullptr;
  VXOpenQueue* replyQueue_ = nullptr;
  VXInterface* interface_ = nullptr;
  CMVXTasks tasks_;
  CMCachedAuthorityTable authorityCache_;
  RWCString replyQueuePrefix_;
  RWCString versionText_, levelText_, buildText_;
  std::atomic<int32_t> supportsAuthorization_{0};
  int32_t newQueueManager_;
  std::atomic<int32_t> quiescing_{0};
  std::atomic<int32_t> endReason_{0};  // the reason that ended the connection
  std::atomic<int32_t> capability_;
  // The work list and whether the thread serves it no more, under their own
  // mutex: a submit never waits for a drain (which holds the connection lock
  // while its middleware calls take the application lock to trace).
  std::mutex listMutex_;
  int32_t workListClosed_ = 0;
  // Queues of close requests answered without being carried out: deleted
  // only once the disconnect has closed what the interface still lists, which
  // may include them (guarded by listMutex_).
  std::vector<VXOpenQueue*> unservedQueues_;
  std::list<CMAgentVXSubmitRequest*> workList_;
};

}  // namespace zgt
