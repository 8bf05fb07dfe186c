// ZBN_Qmgr_Receiver: the thread that reads the agent's reply queue on a
// broker's queue manager, on a connection of its own. It matches every reply
// and publication to an outstanding command or a registered subscription,
// files it there and calls the request's handler; it times the commands out,
// and when it ends it gives every outstanding command up (reason 2059) and
// drops unfinished deregistrations. Registrations outlive a pass and are
// issued again when the receiver runs next. A command handed over while no
// pass reads the reply queue is given up at once, unsent: nobody would read
// its answer.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "vx/vxc.h"
#include "zbn/runtime/mutex.h"
#include "zbn/runtime/thread.h"

namespace zbn {

class ZBN_Qmgr_Dispatcher;
class ZBN_Qmgr_OpenQueue;
class ZBN_Qmgr_Request;
class ZBN_Qmgr_Subscription;
class ZBN_Qmgr_VXSICommand;
class ZBN_VX_Message;

class ZBN_Qmgr_Receiver : public ZBN_Thread {
 public:
  // The names are the dispatcher's fields and are not copied.
  ZBN_Qmgr_Receiver(ZBN_Qmgr_Dispatcher* dispatcher, const char* qmgrName, const char* replyQName,
                    const char* modelQName);
  ~ZBN_Qmgr_Receiver() override;

  void run() override;
  // Starts the thread for a new pass. The quiesce flag is cleared here, before
  // the thread exists, so that a termReceiver racing the start is never lost.
  void startPass();

  // Registers the request and makes its put while holding receiverLock, so
  // that neither a reply nor a quiesce can take the request before its put
  // has ended; when put returns non-zero the request, still listed, is marked
  // active again (its time-out runs from the put). Returns put's result.
  // While no pass reads the reply queue (before it, or after its end) a
  // command is given up unsent (0), and a deregistration is put but not
  // listed, its registration dropped as at the end of a pass.
  int registerAndPut(ZBN_Qmgr_Request* request, const std::function<int()>& put);
  // A request that will not be sent (the dispatcher ends for good): a command
  // goes back to its handler as the end of a pass gives it up (2059); a
  // subscription is only marked inactive.
  void giveUp(ZBN_Qmgr_Request* request);
  int isReceiving();
  void termReceiver();
  int isDeregisterComplete(ZBN_VX_Message* message);
  // The name of the reply queue actually open (for a dynamic queue the name
  // the queue manager made), or the reply-queue name when none is open.
  std::string getActualReplyQName();
  int getReceiverStatus() const { return status_; }

  // A get waits up to a minute for the next message, and only a message ends
  // it early. A dispatcher that stops for good puts one of these on the reply
  // queue after termReceiver, so that the receiver ends at once; the receiver
  // takes it off the queue and drops it wherever it meets it.
  static ZBN_VX_Message* newWakeMessage();
  static bool isWakeMessage(ZBN_VX_Message* message);

  // The wait of a get series, in seconds: the command time-out interval, at
  // most 60 seconds.
  static int baseWait(int commandTimeoutInterval);
  // The current wait lowered to a command's remaining time, never below 0.
  static int lowerWait(int currentWait, int remainingTime);
  // The get wait interval in milliseconds; a wait of 0 seconds gets 1000.
  static int32_t waitMillis(int currentWait);

 private:
  friend class ZBN_Qmgr_ReceiverTestAccess;

  // Files the message with the request it answers and calls its handler, or
  // deletes it (message 40) when nothing matches.
  void matchMessage(ZBN_VX_Message* message);
  // Visits the outstanding commands for time-outs; returns the next wait.
  int scanTimeouts(int baseWait);
  void quiesceProcessing(ZBN_VX_Message* message);
  // The requests a drop took off the list: each still held by the link
  // until the caller lets go of it, after any handler call.
  using Unlisted = std::vector<ZBN_Qmgr_Request*>;
  Unlisted dropDeregistration(ZBN_Qmgr_Subscription* deregistration);
  static void letGo(const Unlisted& unlisted);
  // receiverLock held: the command's handler learns it was given up (2059);
  // it is no longer listed, and the link lets go of it.
  void giveUpCommand(ZBN_Qmgr_VXSICommand* command);
  // receiverLock held. A registration goes to the end, a deregistration to
  // the front (it shares its registration's correlation identifier and must
  // be found first); a subscription already listed stays as it is.
  void addCommand(ZBN_Qmgr_VXSICommand* command);
  void addSubscription(ZBN_Qmgr_Subscription* subscription);
  bool listed(ZBN_Qmgr_Request* request) const;
  void setActualReplyQName(const char* name);

  const char* qmgrName_;
  const char* replyQName_;
  const char* modelQName_;
  char actualReplyQName_[VX_Q_NAME_LENGTH + 1] = {};  // under receiverLock
  int status_ = 0;
  std::atomic<int> receiving_{0};
  std::atomic<int> quiesce_{0};
  ZBN_Qmgr_Dispatcher* dispatcher_;
  ZBN_Qmgr_OpenQueue* replyQueue_ = nullptr;
  ZBN_Mutex receiverLock_;
  std::vector<ZBN_Qmgr_VXSICommand*> commands_;
  std::deque<ZBN_Qmgr_Subscription*> subscriptions_;
  // The time from which a steady stream of messages no longer postpones the
  // time-out scan: the nearest command deadline (or the base wait) of the last scan.
  time_t nextScan_ = 0;
};

}  // namespace zbn
