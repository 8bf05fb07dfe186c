/*
 * Hands submitted requests to a unit of work's set and turns what they produce back into rows. The
 * ZDWRefuse functions return true once they have answered the row, and the caller must then stop.
 * In a submit, ZDWFindOrMakeSet has to come before ZDWStartRequest, which uses the held set
 * without a null check. A collect holds the set through ZDWPendingSetUse while CollectWalk writes
 * into the caller's row columns, one row buffer reused for every row. What has been reported is
 * removed or marked returned, so a later sample goes on where a budget stop ended this one.
 */
#include "zgt/framework/resource_collect.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "zgt/framework/agent_application.h"
#include "zgt/framework/attribute_set.h"
#include "zgt/framework/pending_requests.h"
#include "zgt/framework/resource_request.h"

namespace zgt {

ZDWPendingSetUse::ZDWPendingSetUse(CMAgentApplication* application, int unitOfWorkId,
                                   const ZDWResourceFilters& request, CMAgentRequest::_RequestType type)
    : application_(application),
      throughSystemName_(request.throughSystem),
      systemName_(request.system),
      requester_(request.requester),
      set_(application->usePendingRequest(unitOfWorkId, request.system, type)) {}

// The set may be null here, when none was found and none adopted, and is passed on unchecked.
ZDWPendingSetUse::~ZDWPendingSetUse() { application_->dropPendingRequest(set_); }

bool ZDWPendingSetUse::ofOtherSystem() const {
  return set_ != nullptr && set_->isOfSystem(systemName_, throughSystemName_) == 0;
}

bool ZDWPendingSetUse::ofOtherUser() const { return set_ != nullptr && !(set_->getSubmitter() == requester_); }

// Takes ownership of the new set. Route and submitter are written before the set is registered,
// because from then on another sample can find it and compare them. The set held afterwards may be
// one that another user or system registered first, so callers have to check it again with
// ZDWRefuseOthersUnitOfWork.
void ZDWPendingSetUse::adopt(CMAgentResourceRequestSet* set) {
  set->setThroughSystemName(throughSystemName_);
  set->setSubmitter(requester_);
  CMAgentResourceRequestSet* held = application_->holdOrDefinePendingRequest(*set);
  if (held != set) delete set;  // never registered: nobody else knows it
  application_->dropPendingRequest(set_);
  set_ = held;
}

// The system is tested first, so a unit of work that differs in both system and user answers
// REASON 0, not 2035.
bool ZDWRefuseOthersUnitOfWork(ZDWRequestCollector& frame, const ZDWPendingSetUse& use) {
  if (use.ofOtherSystem()) {
    frame.refuse(kZDWOtherSystem, 0, "its LUWID is a unit of work of another MGSYS or THRUMGSYS");
    return true;
  }
  if (use.ofOtherUser()) {
    frame.refuse(kZDWOtherSystem, kZDWOtherUserReason, "its LUWID is a unit of work of another user");
    return true;
  }
  return false;
}

bool ZDWFindOrMakeSet(ZDWRequestCollector& frame, ZDWPendingSetUse& use, CMAgentApplication* application,
                      const RWCString& systemName, const ZDWSetMaker& makeSet) {
  // The connection matters only for making a set. A submit to a unit of work that already exists
  // goes on without this lookup.
  if (use.get() == nullptr) {
    if (!ZDWNamesSystem(systemName) || application->findConnection(systemName) == nullptr) {
      frame.refuse(kZDWNoConnection, 0, "neither its unit of work nor a connection to its MGSYS exists");
      return false;
    }
    use.adopt(makeSet());
  }
  // This also runs after adopt, which may have ended up holding someone else's set.
  return !ZDWRefuseOthersUnitOfWork(frame, use);
}

bool ZDWStartRequest(ZDWRequestCollector& frame, ZDWPendingSetUse& use, const ZDWSetMaker& makeSet,
                     const ZDWRequestMaker& makeRequest) {
  // Each turn checks the owner again, since adopt at the end of the turn before may have brought
  // in a foreign set. The request is also made anew each turn, because makeRequest builds it for
  // the set held at that moment. Once processResourceRequest accepts a request, it is no longer
  // deleted here.
  for (;;) {
    if (ZDWRefuseOthersUnitOfWork(frame, use)) return false;
    CMAgentResourceRequest* request = makeRequest(use.get());
    if (use.get()->processResourceRequest(*request) != 0) return true;
    // Retired by a collect that reported it complete: this request starts a
    // new set of the same unit of work.
    delete request;
    use.adopt(makeSet());
  }
}

RWCString ZDWTakeResourceQualifier(CMAttributeSet& attributes) {
  static const CMAttributeKey ResourceQualifierKey(83, 0);
  RWCString qualifier;
  CMAttribute* found = attributes.findAttrKey(ResourceQualifierKey);
  if (found == nullptr) return qualifier;
  found->getValue(qualifier, 0);
  // Detached before it is deleted, so that the set keeps no pointer to a freed attribute.
  attributes.remove(found);
  delete found;
  return qualifier;
}

bool ZDWNameFits(const RWCString& name, size_t width) {
  // Read up to its NUL where it reaches the middleware, a name holding one
  // would act on the object its first part names while it is kept and
  // looked up whole.
  if (std::strlen(name.data()) != name.length()) return false;
  // Only trailing blanks are free: with width 4, "QM1" followed by three blanks counts 3 and fits,
  // while two blanks before "QM1" make 5 and do not.
  return name.strip(RWCString::trailing).length() <= width;
}

bool ZDWNamesSystem(const RWCString& name) {
  // The text up to its first NUL.
  const std::string text(name.data());
  return text.find_first_not_of(' ') != std::string::npos;
}

bool ZDWRefuseMalformedText(ZDWRequestCollector& frame, const RWCString& text) {
  if (CMAttributeSet::isWellFormedText(text.data())) return false;
  frame.refuse(kZDWMalformedText, 0, "its attribute text does not read whole");
  return true;
}

bool ZDWRefuseOverlongNames(ZDWRequestCollector& frame, const RWCString& system, size_t systemWidth,
                            const RWCString& throughSystem, size_t throughWidth) {
  if (ZDWNameFits(system, systemWidth) && ZDWNameFits(throughSystem, throughWidth)) return false;
  frame.refuse(kZDWNameError, kZDWNameErrorReason, "its MGSYS or THRUMGSYS is longer than its column");
  return true;
}

bool ZDWRefuseUnnamedRoute(ZDWRequestCollector& frame, const RWCString& throughSystem) {
  // An empty THRUMGSYS means that no route was given and passes. One of blanks only, or one that
  // starts with a NUL, was given but names nothing, and is refused.
  if (throughSystem.isNull() || ZDWNamesSystem(throughSystem)) return false;
  frame.refuse(kZDWNameError, kZDWNameErrorReason, "its THRUMGSYS is blank: it names no queue manager");
  return true;
}

bool ZDWRefuseOverlongResourceName(ZDWRequestCollector& frame, const RWCString& name, size_t width) {
  if (ZDWNameFits(name, width)) return false;
  frame.refuse(kZDWResourceNameError, kZDWResourceNameErrorReason, "its RESNAME is longer than its column");
  return true;
}

// An empty or blank USERID passes even without an authenticated user; any other needs one. The
// comparison is case-sensitive, so "qa" does not match "QA".
bool ZDWUserMayAct(const RWCString& userId, const char* authenticatedUser) {
  const std::string given = userId.strip(RWCString::both).data();
  if (given.empty()) return true;
  return authenticatedUser != nullptr && given == authenticatedUser;
}

bool ZDWRefuseUnauthorized(ZDWRequestCollector& frame, const RWCString& userId, const char* authenticatedUser) {
  if (ZDWUserMayAct(userId, authenticatedUser)) return false;
  frame.refuse(kZDWNotAuthorized, kZDWNotAuthorizedReason, "its USERID is not the requesting user");
  return true;
}

namespace {

// One collect walk over the set's requests.
class CollectWalk {
 public:
  CollectWalk(CMAgentApplication* application, ZDWCollectSource source, const ZDWCollectColumns& columns,
              const std::function<void(CMAttributeSet&)>& onLastPiece, const std::function<void()>& addRow)
      : budget_(application->getMaxRowsToReturn()),
        source_(source),
        columns_(columns),
        onLastPiece_(onLastPiece),
        addRow_(addRow) {}

  // False after a budget stop (the budget row is added).
  bool request(CMAgentResourceRequest& request) {
    return source_ == ZDWCollectSource::Results ? results(request) : resultAttributes(request);
  }

 private:
  static int piecesNeeded(int size, size_t width) {
    // Estimates the rows before the text is fetched: size 600 at width 256 gives 1 + 599 / 256 =
    // 3. A size below 2 counts as one row.
    return size < 2 ? 1 : 1 + static_cast<int>(static_cast<size_t>(size - 1) / width);
  }

  // A thing of that many pieces passes the budget: the budget row ends the
  // sample. The first thing of a sample is returned whole whatever its size,
  // so that no result is held back for ever.
  bool budgetStop(int pieces) {
    // The strict comparison keeps one row free for the trailer or budget row. With a budget of 10
    // and 7 rows used, two pieces make 9 and pass, while three make 10 and stop.
    if (used_ == 0 || used_ + pieces < budget_) return false;
    *columns_.rc = 223;
    addRow_();
    return true;
  }

  void blank(char* column, size_t width) {
    if (column != nullptr) std::memset(column, ' ', width);
  }

  // The set's text cut into pieces of the piece column, one row each, LAST 2
  // on all but the last and 1 on the last.
  void pieces(CMAttributeSet& attributes, int size, bool blankDescription) {
    // The caller must have set LAST to 2, as only the final 1 is written here. The extra zero byte
    // ends the text for strlen, whose length, not size, decides the number of rows.
    std::vector<char> text(static_cast<size_t>(size) + 1, '\0');
    attributes.getCharAttribute(text.data(), size);
    const size_t length = std::strlen(text.data());
    const size_t width = columns_.pieceWidth;
    const size_t count = length == 0 ? 1 : 1 + (length - 1) / width;
    for (size_t i = 0; i < count; ++i) {
      // Without blanking, a short last piece would still show the tail of the piece before it.
      blank(columns_.piece, width);
      if (blankDescription) blank(columns_.description, columns_.descriptionWidth);
      if (i + 1 == count) {
        *columns_.last = 1;
        // Called after the blanking and before the row is added, so columns it fills appear in the
        // last row only.
        if (onLastPiece_) onLastPiece_(attributes);
      }
      const size_t offset = i * width;
      // A text of 600 at width 256 copies 256, 256 and 88 bytes. The inner min keeps the unsigned
      // subtraction from wrapping below zero.
      std::memcpy(columns_.piece, text.data() + offset, std::min(width, length - std::min(length, offset)));
      addRow_();
      ++used_;
    }
  }

  bool results(CMAgentResourceRequest& request) {
    // The row still holds the previous request's values; without this reset its error codes would
    // show on this request's results.
    blank(columns_.piece, columns_.pieceWidth);
    *columns_.rc = 0;
    *columns_.reason = 0;
    *columns_.correlatorId = request.correlatorId();
    CMSerializedObjectHold hold(request, LockExclusive);
    if (request.hasBeenReturned() != 0) return true;
    if (request.getReturnCode() != 0) {
      // A code set while the request still runs may yet change (a command-text
      // reply set's header gives one before the set's error message): the
      // request's error row waits until it is done.
      if (request.isDone() == 0) return true;
      ++used_;
      if (used_ >= budget_) {
        *columns_.rc = 223;
        addRow_();
        return false;
      }
      *columns_.rc = request.getReturnCode();
      *columns_.reason = request.getReasonCode();
      addRow_();
      // Makes later samples skip this request, so its error is reported once.
      request.returned();
      return true;
    }
    std::list<CMAgentResourceResult*>& results = request.getResults();
    while (!results.empty()) {
      CMAgentResourceResult* result = results.front();
      const int size = result->getAttributes().getCharAttributeSize();
      if (budgetStop(piecesNeeded(size, columns_.pieceWidth))) return false;
      // A result without text gives no row, but is still removed below.
      if (size > 1) {
        *columns_.last = 2;
        if (columns_.resourceType != nullptr) {
          *columns_.resourceType = static_cast<int32_t>(result->getResourceType().getType());
        }
        pieces(result->getAttributes(), size, false);
      }
      // Removed only after all its rows were added. A budget stop above leaves the result at the
      // front of the list for the next sample.
      results.pop_front();
      delete result;
    }
    // A request still running stays open, because more results may arrive for it.
    if (request.isDone() != 0) request.returned();
    return true;
  }

  bool resultAttributes(CMAgentResourceRequest& request) {
    *columns_.correlatorId = request.correlatorId();
    CMSerializedObjectHold hold(request, LockExclusive);
    if (request.hasBeenReturned() != 0 || request.isDone() == 0) return true;
    CMAttributeSet& attributes = request.getResultAttributes();
    const int size = attributes.getCharAttributeSize();
    if (budgetStop(piecesNeeded(size, columns_.pieceWidth))) return false;
    *columns_.rc = request.getReturnCode();
    *columns_.reason = request.getReasonCode();
    *columns_.last = 2;
    // Unlike an empty result of the other source, a request without text still gets a row, which
    // carries its return and reason code.
    if (size < 2) {
      *columns_.last = 1;
      blank(columns_.piece, columns_.pieceWidth);
      blank(columns_.description, columns_.descriptionWidth);
      addRow_();
      ++used_;
    } else {
      pieces(attributes, size, true);
    }
    request.returned();
    return true;
  }

  const int budget_;
  const ZDWCollectSource source_;
  const ZDWCollectColumns& columns_;
  const std::function<void(CMAttributeSet&)>& onLastPiece_;
  const std::function<void()>& addRow_;
  int used_ = 0;
};

}  // namespace

void ZDWCollectUnitOfWork(ZDWRequestCollector& frame, CMAgentApplication* application, int unitOfWorkId,
                          const ZDWResourceFilters& request, CMAgentRequest::_RequestType type,
                          ZDWCollectSource source, const ZDWCollectColumns& columns,
                          const std::function<void(CMAttributeSet&)>& onLastPiece) {
  ZDWPendingSetUse use(application, unitOfWorkId, request, type);
  CMAgentResourceRequestSet* set = use.get();
  // The caller's own unit of the LUWID that a bound dropped is told, also
  // while another caller's unit of the LUWID runs.
  if ((set == nullptr || use.ofOtherSystem() || use.ofOtherUser()) &&
      application->takeDroppedUnit(unitOfWorkId, request.system, request.throughSystem, request.requester)) {
    *columns.rc = kZDWDropped;
    frame.addRow();
    return;
  }
  if (set == nullptr) return;
  if (ZDWRefuseOthersUnitOfWork(frame, use)) return;
  // A named object, because CollectWalk keeps only a reference to it; a temporary made in the
  // constructor call would be gone before the walk begins.
  const std::function<void()> addRow = [&] { frame.addRow(); };
  CollectWalk walk(application, source, columns, onLastPiece, addRow);
  bool complete = false;
  size_t walked = 0;
  {
    CMSerializedObjectHold hold(*set, LockExclusive);
    // A set another sample reported complete is gone for this one too.
    if (set->isRetired() != 0) return;
    for (CMAgentResourceRequest* pending : set->getPendingElements()) {
      // The budget row has already ended the sample, so no trailer follows and the set is not
      // retired.
      if (!walk.request(*pending)) return;
    }
    complete = set->isDone() != 0;
    walked = set->getPendingElements().size();
  }
  int32_t trailer = 222;
  if (complete) {
    // The set's lock has been released by now, so the number of requests walked goes along: the
    // set may have grown since. The hold in use keeps the set alive for this call. A negative
    // answer ends the sample without a trailer, 1 gives 224, and anything else 222.
    const int retired = application->retirePendingRequest(*set, walked);
    if (retired < 0) return;
    trailer = retired == 1 ? 224 : 222;
  }
  *columns.rc = trailer;
  // Only RC changes for the trailer; the other columns keep what the last row left in them.
  frame.addRow();
}

}  // namespace zgt
