// One queue opened on a queue-manager connection: get, browse and put, the walk
// over the middleware headers at the start of a received message, and the
// searches behind the message-manipulation requests.
#pragma once

#include <cstdint>

#include "vx/vxc.h"
#include "zvx/runtime/memory_manager.h"

namespace zvx {

class VXInterface;
class VXObjectDescriptor;
class VXGetMessageOptions;
class VXPutMessageOptions;
class VXMessage;

// Above this depth a limited purge is refused (reason 8888).
inline constexpr long kPurgeLimit = 300000;
inline constexpr long kPurgeRefusedReason = 8888;

// Whether a purge of this depth is refused under the limit argument.
inline bool PurgeRefused(int limit, long depth) { return limit != 0 && depth > kPurgeLimit; }

class VXOpenQueue : public CMMemoryManager {
 public:
  VXOpenQueue(VXInterface* connection, const char* queueName, long openOptions, const char* modelQueue = nullptr,
              const char* queueManagerName = nullptr, const char* alternateUser = nullptr);
  virtual ~VXOpenQueue();
  VXOpenQueue(const VXOpenQueue&) = delete;
  VXOpenQueue& operator=(const VXOpenQueue&) = delete;

  operator char const*() const { return queueName_; }
  explicit operator long() const { return handle_; }
  long VXObjectHandle() const { return handle_; }
  long VXOpenOptions() const { return openOptions_; }
  VXOD* VXOpenDescriptor();
  VXObjectDescriptor* Descriptor() const { return descriptor_; }
  VXInterface* Connection() const { return connection_; }
  long LastOpenCompletionCode() const { return openCompletionCode_; }
  long LastOpenReason() const { return openReason_; }
  const char* QueueManagerName() const { return queueManagerName_; }

  void inquire(long count, long* selectors, long intCount, long* intAttrs, long charLength, char* charAttrs);
  // Reopens when the list is NULL or holds the last open reason (zero-terminated); 1 when tried.
  virtual int RetryOpen(long* reasons);
  // The gets: true when the get took (or browsed) a message, whatever the
  // error state says since (a stop that came meanwhile); the outcome of one
  // that took none is in the error state.
  virtual bool Get(VXGetMessageOptions& options, VXMessage& message);
  virtual bool GetAny(VXGetMessageOptions& options, VXMessage& message);
  virtual bool GetSpecific(VXGetMessageOptions& options, VXMessage& message, const unsigned char* msgId,
                           const unsigned char* correlId);
  // Get, then the walk over the headers at the start of the data.
  virtual bool GetLocateHeaders(VXGetMessageOptions& options, VXMessage& message);
  // True when the message was put (see VXInterface::VXPutQueue).
  bool Put(VXMessage& message, VXPutMessageOptions& options, const unsigned char* msgId,
           const unsigned char* correlId, const char* userId);
  bool operator==(const VXOpenQueue& other) const;
  // The first message browsing forward with these identifiers and this 4-byte tag; the caller owns it.
  virtual VXMessage* findMessage(const unsigned char* msgId, const unsigned char* correlId, const char* tag);
  // Removes the message under the browse cursor, or every message of the group; action 1
  // puts each one on the target. 1 on success.
  virtual int GetMessageForAction(int action, const unsigned char* groupId, short unused, VXOpenQueue* target);
  // Removes the messages on the queue; a nonzero limit refuses depths above 300000.
  // When given, *removed is how many were taken off and *depth how many the
  // queue held when the purge began: a stop ends the purge between two messages.
  virtual int PurgeMessages(int limit, long* removed = nullptr, long* depth = nullptr);
  // Puts the message on the target, without its dead-letter header. 1 on success.
  virtual int PutRetryMessage(VXMessage& message, VXOpenQueue* target);
  virtual int IsEndLoop(int* result);
  virtual int VXOpenError() { return openCompletionCode_ != 0 ? 1 : 0; }

  // Converts one header of at most available bytes in place to this machine's
  // encoding and the agent's CCSID; 0 when it is not recognised, does not fit,
  // or its identifier cannot be converted.
  static int TranslateVXHeader(unsigned char* header, long encoding, long ccsid, long available);
  // The walk over the header chain at the start of the data: sets the message's
  // header references and its user data. Each header must fit and the walk must advance.
  static void LocateHeaders(VXMessage& message);

 private:
  friend class VXInterface;
  void open();

  VXInterface* connection_;
  char queueName_[VX_Q_NAME_LENGTH + 1] = {};
  char queueManagerName_[VX_Q_MGR_NAME_LENGTH + 1] = {};
  VXHOBJ handle_ = 0;
  int32_t openCompletionCode_ = 0;
  int32_t openReason_ = 0;
  int32_t openOptions_;
  VXObjectDescriptor* descriptor_ = nullptr;
};

}  // namespace zvx
