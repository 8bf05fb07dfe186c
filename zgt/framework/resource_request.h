// The resources of a unit of work: CMAgentResourceResult (one resource found,
// with its attributes) and CMAgentResourceRequest (one resource to read,
// change or act on, owned by its set). The agent's request classes derive
// from the request, deliver results through newResult and complete it
// (setRequestComplete or completeWith), which also tells the owning set once.
#pragma once

#include <cstdint>
#include <list>

#include "rw/cstring.h"
#include "zgt/framework/agent_request.h"
#include "zgt/framework/attribute_key.h"
#include "zgt/framework/attribute_set.h"

namespace zgt {

class CMAgentResourceRequestSet;

class CMAgentResourceResult : public CMCollectable {
 public:
  CMAgentResourceResult(const RWCString& resourceName, const CMResourceType& resourceType,
                        const CMAttributeSet& attributes);
  CMAgentResourceResult(const CMAgentResourceResult& other);
  CMAgentResourceResult& operator=(const CMAgentResourceResult& other);
  ~CMAgentResourceResult() override = default;

  RWClassID isA() const override { return CMAgentResourceResultID; }
  const RWCString& getResourceName() const { return resourceName_; }
  CMResourceType getResourceType() const { return resourceType_; }
  CMAttributeSet& getAttributes() { return attributes_; }
  const CMAttributeSet& getAttributes() const { return attributes_; }

 private:
  RWCString resourceName_;
  CMResourceType resourceType_;
  CMAttributeSet attributes_;
};

class CMAgentResourceRequest : public CMAgentRequest {
 public:
  enum _ResourceRequestType : int32_t {
    GetResource = 0,
    CreateResource = 1,
    ChangeResource = 2,
    DeleteResource = 3,
    ResourceAction = 4,
  };

  // The qualifier is copied only when the pointer is not null.
  CMAgentResourceRequest(const RWCString& resourceName, const CMResourceType& resourceType, int correlatorId,
                         const RWCString& userId, _ResourceRequestType kind, CMAgentResourceRequestSet* set,
                         CMAgentApplication* application, const CMAttributeSet& attributes, const char* qualifier);
  // Deletes every result still held.
  ~CMAgentResourceRequest() override;
  CMAgentResourceRequest(const CMAgentResourceRequest&) = delete;
  CMAgentResourceRequest& operator=(const CMAgentResourceRequest&) = delete;

  RWClassID isA() const override { return CMAgentResourceRequestID; }
  bool isEqual(const RWCollectable* other) const override;
  // Correlator ids and owning sets equal.
  int operator==(const CMAgentResourceRequest& other) const {
    return correlatorId_ == other.correlatorId_ && set_ == other.set_ ? 1 : 0;
  }

  // Appends the result under the request's lock; the request owns it. A
  // result that comes once the request is done (another completer was first)
  // is deleted, not kept.
  virtual void newResult(CMAgentResourceResult& result);

  int correlatorId() const { return correlatorId_; }
  _ResourceRequestType getKind() const { return kind_; }
  int hasBeenReturned() const { return returned_; }
  void returned() { returned_ = 1; }
  const RWCString& getResourceName() const { return resourceName_; }
  CMResourceType getResourceType() const { return resourceType_; }
  const CMAttributeSet& getInputAttributes() const { return inputAttributes_; }
  CMAgentResourceRequestSet* getRequestSet() const { return set_; }
  // Results not yet returned, in arrival order.
  std::list<CMAgentResourceResult*>& getResults() { return results_; }
  CMAttributeSet& getResultAttributes() { return resultAttributes_; }
  const RWCString& getUserId() const { return userId_; }
  const RWCString& getQualifier() const { return qualifier_; }

 protected:
  // Marks the request done and counts it with its set in one hold of the
  // set's lock; the request is left alone by its completer afterwards.
  bool completeOnce(const Codes* codes) override;

 private:
  int correlatorId_;
  _ResourceRequestType kind_;
  int returned_ = 0;
  RWCString resourceName_;
  CMResourceType resourceType_;
  CMAttributeSet inputAttributes_;
  CMAgentResourceRequestSet* set_;
  std::list<CMAgentResourceResult*> results_;
  CMAttributeSet resultAttributes_;
  RWCString userId_;
  RWCString qualifier_;
};

}  // namespace zgt
