// CMVXReplyHandler: what a direct queue-manager connection needs of the
// application that owns it: the reply queue's model, whether any request is
// waiting, and the matching of each reply to its request. The application
// implements it; the connection holds it, so the connection does not depend
// on the whole application.
#pragma once

namespace zgt {

class CMConnectedCfgSys;
class VXMessage;

class CMVXReplyHandler {
 public:
  virtual ~CMVXReplyHandler() = default;

  // The configured model queue of reply queues, or null.
  virtual const char* getReplyQModel() const = 0;
  // With a system: 1 when a pending set holds that very object; with null: 1
  // when any set is pending.
  virtual int isResourceRequestPending(const CMConnectedCfgSys* system) = 0;
  // Hands the reply (returnCode 0) or its failure (returnCode non-zero: the
  // reply could not be read) to the waiting request it answers; false when
  // none waits for it. The request's set is held until the request is done
  // with the reply: a collect meanwhile does not free it.
  virtual bool processVXReplyNew(VXMessage& reply, const CMConnectedCfgSys& from, int returnCode,
                                 int reasonCode) = 0;
  // The polling form: hands the reply to the waiting request it answers.
  virtual void processVXReply(VXMessage& reply, const CMConnectedCfgSys& from) = 0;
};

}  // namespace zgt
