// One message-manipulation request: built on a framework thread, run by the
// collection thread (the only user of the queue-manager connection) through
// the message-manipulation server, and read back by its submitter. The
// request code selects one of ten operations on the request's queue: list,
// get one, get contents, delete, retry, purge, and a browse in three steps.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "rw/tpdlist.h"
#include "zvx/runtime/event.h"
#include "zvx/runtime/memory_manager.h"
#include "zvx/runtime/vx_options.h"

namespace zvx {

class MessageManServer;
class VXInterface;
class VXMessage;
class VXOpenQueue;

// Request codes.
enum MessageManCode : int32_t {
  kMsgManList = 1,
  kMsgManRetry = 2,
  kMsgManGet = 3,
  kMsgManDelete = 4,
  kMsgManStartBrowse = 5,
  kMsgManBrowseNext = 6,
  kMsgManEndBrowse = 7,
  kMsgManGetContents = 8,
  kMsgManPurgeLimited = 9,
  kMsgManPurge = 10,
};

// Agent reason codes of the requests.
inline constexpr int32_t kReasonRetryImpossible = 9006;
inline constexpr int32_t kReasonAccessDenied = 9008;
inline constexpr int32_t kReasonInternalError = 9100;
inline constexpr int32_t kReasonManagerInactive = 2059;
// The agent's stop ended the operation before it finished: what it did is
// done (messages purged stay purged), the rest is not.
inline constexpr int32_t kReasonAgentStopped = 9030;

// Message 120: an operation on the queue's messages ("Purge", "Browse" ...)
// that the agent's stop cut short, and how far it got.
void LogStoppedShort(const char* operation, const char* queueName, const std::string& progress);
// The progress of an operation given up by its submitter in a call to a queue
// manager that did not answer the agent's stop.
inline constexpr char kProgressNotKnown[] = "its call to the queue manager had not returned, what it did is not known";

class MessageManRequest : public CMMemoryManager {
 public:
  // Identifiers (24 bytes), tag (4 bytes) and group id (24 bytes) are copied
  // when given; the alternate user id is blank-filled to 12 characters (an
  // empty or blank-led id means none); destinations are cut to 48 characters.
  MessageManRequest(int code, const char* queueName, const unsigned char* msgId, const unsigned char* correlId,
                    const char* tag, const char* alternateUserId, short commandLevel, const unsigned char* groupId,
                    const char* destQMgr, const char* destQueue);
  ~MessageManRequest();
  MessageManRequest(const MessageManRequest&) = delete;
  MessageManRequest& operator=(const MessageManRequest&) = delete;

  // Turns a started browse into browse next or end browse.
  MessageManRequest* SetRequest(int code);
  int RequestCode() const { return requestCode_; }
  int CompletionCode() const { return completionCode_; }
  int ReasonCode() const { return reasonCode_; }
  // -1 until a get-contents operation read the converted copy; then 0 or the failure's reason.
  int getConvertStatus() const { return convertStatus_; }
  const char* QueueName() const { return queueName_; }
  const char* AlternateUserId() const { return alternateUserId_; }
  // After a delete or retry: the group id of the message acted on (all zero
  // outside a group); after a retry, the destination it was put to.
  const unsigned char* GroupId() const { return groupId_; }
  const char* DestQMgr() const { return destQMgr_; }
  const char* DestQueue() const { return destQueue_; }
  // The messages the operation left; a caller owns what it takes off.
  RWTPtrDlist<VXMessage>& Results() { return results_; }
  CMEvent& CompletionEvent() { return completion_; }
  // 1 while a browse keeps the queue open.
  int IsBrowsing() const { return openQueue_ != nullptr ? 1 : 0; }
  // The server that keeps the browse handle's close on the collection thread; set by the server.
  void SetBrowseServer(MessageManServer* server) { browseServer_.store(server); }
  // Hands the browse handle over (the request no longer holds it).
  VXOpenQueue* TakeBrowseHandle();

  // The operations, on the collection thread.
  void GetMessageList(VXInterface* connection);
  void RetryMessage(VXInterface* connection);
  void GetMessage(VXInterface* connection);
  void DeleteMessage(VXInterface* connection);
  void StartBrowse(VXInterface* connection);
  void GetNext();
  void EndBrowse();
  void GetMessageContents(VXInterface* connection);
  void PurgeMessages(VXInterface* connection);
  void ProcessManagerInactive();
  // The agent stops: the request is answered kReasonAgentStopped.
  void ProcessAgentStop();
  // After a purge: how many messages it took off, and how many the queue held when it began.
  long Purged() const { return purged_; }
  long DepthAtStart() const { return depthAtStart_; }

 private:
  // Whether the agent's stop ended the operation just run: a stopping agent's
  // calls return with neither a result nor an error. Answers kReasonAgentStopped then.
  bool stoppedShort();
  enum ReadKind { kListing, kReading };
  // Opens the request's queue; false (queue closed, error treated by the open
  // table of the read operations) when the open failed.
  bool openForReading(VXInterface* connection, long options, ReadKind kind);
  // Opens the request's queue for a destructive operation; false when the
  // open failed (queue closed, error left for finishAction).
  bool openForAction(VXInterface* connection, long options);
  // One browse step into work: true when it browsed a message whose headers
  // could be read, also when a stop came while it was under way.
  bool browsedWhole(VXMessage& work, VXGetMessageOptions& options);
  long withAlternateUser(long options) const;
  const char* alternateUserArgument() const;
  void closeQueue();
  void record();
  void setCodes(int32_t completion, int32_t reason);
  // The browse loop of get and get contents; the found message, or null with the error registered.
  VXMessage* findTagged(VXMessage* work);
  // The final error of get and get contents.
  void finishRead();
  // Commits a successful action; a clean end of a group scan is removed first.
  // An action the agent's stop cut short is backed out (result 0, kReasonAgentStopped).
  void commitAction(VXInterface* connection, int& result);
  // The final error of delete, retry and purge.
  void finishAction(VXInterface* connection, int result, bool unitStarted);
  // The destination of a retry into queue and manager (49 bytes each); false with 9006 when none.
  bool retryDestination(const VXMessage& message, char* queue, char* manager);
  // Whether a retry may put to the destination: false with 9008 when it
  // reaches a command input or a transmission queue, or with the inquiry's
  // codes when its definitions could not be read.
  bool mayLandAt(VXInterface* connection, const char* queue, const char* manager);

  VXOpenQueue* openQueue_ = nullptr;
  std::atomic<MessageManServer*> browseServer_{nullptr};
  char queueName_[49] = {};
  unsigned char msgId_[24] = {};
  unsigned char correlId_[24] = {};
  VXGetMessageOptions getOptions_{0, -1};
  char tag_[4] = {};
  int32_t requestCode_ = 0;
  int32_t completionCode_ = 0;
  int32_t reasonCode_ = 0;
  int32_t convertStatus_ = -1;
  RWTPtrDlist<VXMessage> results_;
  CMEvent completion_;
  char alternateUserId_[13] = {};
  int16_t commandLevel_ = 0;
  unsigned char groupId_[24] = {};
  char destQMgr_[49] = {};
  char destQueue_[49] = {};
  long purged_ = 0;
  long depthAtStart_ = 0;
};

}  // namespace zvx
