// CMAgentVXResourceRequest: what every get, update and action request of the
// agent needs to talk to a queue manager through its command queue: the
// message id of the command it put (the replies carry it back as correlation
// id), the entry through which the connection thread hands it each reply or a
// put failure, and the accounting of command-text reply sets with the header
// and error messages common to all requests.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "zgt/framework/configured_system.h"
#include "zgt/framework/resource_request.h"

namespace zgt {

class CMAttributeSet;
class CMConnectedQmgr;
class PCFMessage;
class VXMessage;

class CMAgentVXResourceRequest : public CMAgentResourceRequest {
 public:
  static constexpr int kMessageIdLength = 24;

  CMAgentVXResourceRequest(const RWCString& resourceName, const CMResourceType& resourceType, int correlatorId,
                           const RWCString& userId, _ResourceRequestType kind, CMAgentResourceRequestSet* set,
                           CMAgentApplication* application, const CMAttributeSet& attributes, const char* qualifier);
  ~CMAgentVXResourceRequest() override = default;

  // The id of the command message put last for this request.
  void setMessageId(const unsigned char* id);
  const unsigned char* messageId() const { return messageId_; }

  // A reply (returnCode 0) or a put failure (no reply, 2 and the reason). Here
  // only the failure: the request completes with its codes, unless it
  // completed already (then nothing changes).
  virtual void processVXReply(VXMessage* reply, int returnCode, int reasonCode);

  // The message in the header position of a command-text reply set: 0, or 712
  // when the header reports a failure (logged as message 10), or 2 with reason
  // 3023 (the header then ends its set) when its count reads below 1.
  int processTextHeaderMessage(const unsigned char* text, int length);
  // A command-text error message: sets return code 2 and a reason when it is
  // known, and logs it as message 10.
  void processErrorMessage(const unsigned char* text, int length);
  // Counts one reply of the current set; true when the reply set is complete.
  // When the header announced a further set, the counters start again instead.
  bool countReplyOfSet();

  // Waits for the header of a new reply set (a follow-up command was sent).
  void restartReplyAccounting() { headerReceived_ = receivedMessages_ = 0; }

  int headerReceived() const { return headerReceived_; }
  int moreSetsFollow() const { return moreSetsFollow_; }
  int expectedMessages() const { return expectedMessages_; }
  int receivedMessages() const { return receivedMessages_; }

 protected:
  // Reads one reply to the request's command, alike for every request. PCF
  // (pcf != 0): a reply too short for its header ends the request with 2 and
  // 3023; while the return code is 0, each reply's completion and reason codes
  // become the request's and the reply goes to readPCFReply. Command text: the
  // text is converted to the local code page in place and dumped (at most
  // dumpLimit bytes) with detail tracing; a message longer than 7 characters
  // is the set's header while none was seen, else goes to readTextMessage;
  // every message is counted. `accepted` tells whether `row` became a result
  // row. True when the reply is the request's last.
  bool readReply(VXMessage& reply, int pcf, CMAttributeSet& row, bool& accepted, int dumpLimit = INT_MAX);
  // A PCF reply that came while the request's return code was 0 (the codes
  // are now the reply's); true when it filled `row` with a result.
  virtual bool readPCFReply(PCFMessage& reply, CMAttributeSet& row);
  // A command-text message after the header; true when it filled `row`.
  virtual bool readTextMessage(const std::string& text, CMAttributeSet& row);
  // Reads the display text of one object into `row`; true when it read to the
  // end. A text the translator cannot read to its end (a value it cannot
  // take, a bracket or quote that does not close) or that holds a NUL byte
  // (which would end it early) is a malformed reply: return code 2 with reason
  // 3023 (while the return code is 0), and the caller keeps no row, which
  // would lack what follows and pass for the whole object.
  bool readObjectText(const CMResourceType& type, std::string_view text, CMAttributeSet& row);

  // 0 when the resource name and qualifier can be used as given, else the
  // reason to refuse the request with (return code 2) before anything is
  // sent: 3011 for a name longer than an object name (48 characters, trailing
  // blanks not counted), which cut would name another object; 3035 for a
  // QSGDISP qualifier whose first value is no number that fits 32 bits
  // though its first 19 characters pass the integer check
  // (CMAttribute::integerUnreadable), which would select a disposition
  // nobody named.
  int unusableTarget() const;
  // The resource qualifier as the QSGDISP attribute (key 3570 of application
  // type 1) in its text form; null when it is empty or another attribute.
  std::unique_ptr<CMAttribute> dispositionQualifier() const;
  // Ends the request with return code 2 and the reason.
  void endRefused(int reason);

  // Holds the set's connection (a use) while one reply is read: another
  // thread may forget and release it meanwhile (a connection reached through
  // the one whose thread reads the reply above all). Meanwhile replySystem()
  // and connectedQmgr() give it; both are null without one. The direct
  // connection whose own thread reads the reply is not held: it stays whole
  // while its thread runs, and its thread must never drop the last use of it
  // (deleting a connection waits for its thread to end).
  class ReplyConnection {
   public:
    explicit ReplyConnection(CMAgentVXResourceRequest& request);
    ~ReplyConnection();
    ReplyConnection(const ReplyConnection&) = delete;
    ReplyConnection& operator=(const ReplyConnection&) = delete;

   private:
    CMAgentVXResourceRequest& request_;
    CMConnectedCfgSys* own_ = nullptr;  // this thread's own connection
    CMConnectedCfgSysUse use_;
  };
  // The connection held for the reply being read (see ReplyConnection).
  CMConnectedCfgSys* replySystem() const { return replySystem_; }
  CMConnectedQmgr* connectedQmgr() const;
  // The set's configured system held for the scope of a submit (see
  // CMAgentApplication::useConnectionOf): it is not deleted before the use
  // ends, though it may be forgotten meanwhile. Empty without one.
  CMConnectedCfgSysUse useConnection() const;
  // The same for reading a reply, unless the set's connection is the calling
  // thread's own direct connection: then none, and `own` is that connection.
  CMConnectedCfgSysUse useReplyConnection(CMConnectedCfgSys*& own) const;
  static CMConnectedQmgr* qmgrOf(const CMConnectedCfgSysUse& use);
  // Completes a request that has no connection to submit to: 706 when its
  // set's connection was lost, else 444.
  void completeWithoutConnection();
  // The name of the queue manager the request's set addresses (kept by the
  // set, also once its connection is forgotten); empty without a set.
  RWCString queueManagerName() const;
  void logReplyText(const unsigned char* text, int length) const;

 private:
  unsigned char messageId_[kMessageIdLength] = {};
  // Touched only by the thread that reads the request's replies.
  CMConnectedCfgSys* replySystem_ = nullptr;
  int32_t headerReceived_ = 0;
  int32_t moreSetsFollow_ = 0;
  int32_t expectedMessages_ = 0;
  int32_t receivedMessages_ = 0;
};

}  // namespace zgt
