// Connection work items: what a framework thread hands the connection thread
// of a directly connected queue manager, which alone makes the middleware
// calls. A put item sends one command message and names the request waiting
// for its replies; an open/close item opens or closes a queue object and names
// the request to complete. The connection's work list owns its items.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "rw/cstring.h"
#include "zgt/framework/collectable.h"

namespace zgt {

class CMAgentApplication;
class CMAgentRequest;
class CMAgentResourceRequestSet;
class CMAgentVXResourceRequest;
class CMConnectedQmgr;
class VXMessage;
class VXOpenQueue;

inline constexpr RWClassID CMAgentVXSubmitRequestID = 36860;

class CMAgentVXSubmitRequest : public CMCollectable {
 public:
  enum _SubmitRequestType : int32_t { PutRequest = 0, OpenCloseRequest = 1 };

  CMAgentVXSubmitRequest(_SubmitRequestType type, VXOpenQueue* queue) : type_(type), queue_(queue) {}
  CMAgentVXSubmitRequest(const CMAgentVXSubmitRequest& other) = default;
  CMAgentVXSubmitRequest& operator=(const CMAgentVXSubmitRequest& other) = default;
  ~CMAgentVXSubmitRequest() override = default;

  RWClassID isA() const override { return CMAgentVXSubmitRequestID; }
  VXOpenQueue* getQueue() const { return queue_; }
  _SubmitRequestType getRequestType() const { return type_; }

 private:
  _SubmitRequestType type_;
  VXOpenQueue* queue_;  // not owned
};

class CMAgentVXSubmitPutRequest : public CMAgentVXSubmitRequest {
 public:
  // The item owns the message from now on; target is null for a command to
  // the directly connected queue manager itself. Of a target reached through
  // another it keeps only what the put needs: the connection to it may be
  // forgotten and deleted while the item is still listed. The item holds the
  // request's set (the caller holds it too) until it is deleted: the request
  // stays even when the set is done and collected meanwhile.
  CMAgentVXSubmitPutRequest(VXMessage* message, VXOpenQueue* queue, CMAgentVXResourceRequest* request,
                            const CMConnectedQmgr* target);
  CMAgentVXSubmitPutRequest(const CMAgentVXSubmitPutRequest&) = delete;
  CMAgentVXSubmitPutRequest& operator=(const CMAgentVXSubmitPutRequest&) = delete;
  ~CMAgentVXSubmitPutRequest() override;

  VXMessage* getMessage() const { return message_; }
  CMAgentVXResourceRequest* getResourceRequest() const { return request_; }
  // For a queue manager reached through the connected one.
  bool isForRemote() const { return forRemote_; }
  // The remote target's rule: 1 when it takes PCF commands.
  int remotePCFSupported() const { return remotePCF_; }

 private:
  VXMessage* message_;
  CMAgentVXResourceRequest* request_;
  CMAgentApplication* application_ = nullptr;
  CMAgentResourceRequestSet* heldSet_ = nullptr;
  bool forRemote_;
  int32_t remotePCF_;
};

class CMAgentVXSubmitOpenCloseRequest : public CMAgentVXSubmitRequest {
 public:
  // open 1 opens the queue object on the named queue manager, 0 closes it;
  // the request (may be null) is completed with the result. The item shares
  // the request until it is deleted: its waiter may give up on it meanwhile.
  CMAgentVXSubmitOpenCloseRequest(VXOpenQueue* queue, const RWCString& queueName, const RWCString& qmgrName,
                                  std::shared_ptr<CMAgentRequest> request, int open)
      : CMAgentVXSubmitRequest(OpenCloseRequest, queue),
        queueName_(queueName),
        qmgrName_(qmgrName),
        request_(std::move(request)),
        open_(open) {}
  ~CMAgentVXSubmitOpenCloseRequest() override = default;

  RWCString getQueueName() const { return queueName_; }
  RWCString getQmgrName() const { return qmgrName_; }
  CMAgentRequest* getRequest() const { return request_.get(); }
  int isOpenRequested() const { return open_; }
  // The queue object is the item's: deleted once the item is handled or answered.
  void takeQueue() { ownsQueue_ = 1; }
  int ownsQueue() const { return ownsQueue_; }

 private:
  RWCString queueName_;
  RWCString qmgrName_;
  std::shared_ptr<CMAgentRequest> request_;
  int32_t open_;
  int32_t ownsQueue_ = 0;
};

}  // namespace zgt
