// PCF commands to the queue manager's command server: the server that puts
// them on the command queue and gathers their replies by correlation
// identifier, and the base of every command.
#pragma once

#include <cstdint>

#include "zvx/model/queue_message_server.h"

namespace zvx {

class PCFMessage;
class Sample;
class VXOpenQueue;

class SystemCommand : public QueueMessageProcessor {
 public:
  // timeout in seconds (0 means 60).
  explicit SystemCommand(int timeout);
  ~SystemCommand() override;

  // The reply's correlation identifier is the request's message identifier
  // and its format is "VXADMIN ".
  int OKToProcess(const VXMessage& message) const override;
  // Parses the reply, reports failed replies and hands usable ones to
  // ProcessSample; 1 when the command is finished.
  int Process(VXMessage& message) override;
  virtual int ProcessSample(Sample& sample) = 0;
  // A new PCF message holding the command (the caller owns it), or NULL.
  virtual PCFMessage* PCFCommand() const = 0;

  // The request is put under this user's authority (at most 12 characters).
  void SetAlternateUserId(const char* userId);
  const char* AlternateUserId() const { return alternateUserId_; }
  const unsigned char* RequestId() const { return requestId_; }
  void SetRequestId(const unsigned char* messageId);
  int32_t RepliesReceived() const { return repliesReceived_; }
  int32_t RepliesExpected() const { return repliesExpected_; }

 protected:
  // For commands that count their replies themselves.
  void SetRepliesExpected(int32_t count) { repliesExpected_ = count; }
  void CountReply() { ++repliesReceived_; }

 private:
  int32_t repliesReceived_ = 0;
  int32_t repliesExpected_ = 0;
  unsigned char requestId_[24] = {};
  char alternateUserId_[13];
};

class SystemCommandServer : public QueueMessageServer {
 public:
  // Opens the reply queue, then, when that worked, the command queue for
  // output. Failures stay registered in the error state.
  SystemCommandServer(const char* commandQueueName, const char* replyQueueName, const char* modelQueueName,
                      VXInterface* connection);
  ~SystemCommandServer() override;

  // Sends the command and registers it for its replies. 1: the server owns the
  // command (or it was deleted because an error other than a queue or
  // connection error stopped it); 0: not sent, still the caller's. With
  // handleQueueError a put failure is logged and removed.
  int Submit(SystemCommand* command, int handleQueueError);
  // Runs the reply loop over the registered commands.
  void ProcessSysCommandMessages(int wait);
  // 1 when something has the command queue open for input.
  int TestCommandServer();

  // Commands still waiting for replies.
  const QueueMessageProcessorQueue& Commands() const { return commandList_; }
  bool HasCommandQueue() const { return commandQueue_ != nullptr; }

 private:
  bool TryBlock1(SystemCommand* command);

  PCFMessage* pcfBeingSent_ = nullptr;
  QueueMessageProcessorQueue commandList_;
  VXOpenQueue* commandQueue_ = nullptr;
};

}  // namespace zvx
