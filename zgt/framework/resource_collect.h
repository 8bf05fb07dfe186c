// The two phases of the get, update and action tables, written once. Submit:
// the unit of work's set is found (and held) or made when a connection is
// known under MGSYS, and each request is handed to it; a set made for
// another MGSYS or THRUMGSYS refuses the row. Every refusal goes through
// ZDWRequestCollector::refuse. Collect: the set's
// requests are walked in order under the set's lock, each under its own lock;
// what is ready becomes rows of pieces of the piece column, within the row
// budget, and the sample ends with the trailer 222 or 224, or the budget row
// 223. The sample that answers 224 retires the set; the last sample holding
// it deletes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "rw/cstring.h"
#include "zgt/framework/agent_request.h"
#include "zgt/framework/request_collector.h"

namespace zgt {

class CMAgentApplication;
class CMAgentResourceRequest;
class CMAgentResourceRequestSet;
class CMAttributeKey;
class CMAttributeSet;
struct ZDWResourceFilters;

// A sample's hold of a unit of work's set, found by its LUWID for the MGSYS,
// THRUMGSYS and requesting user the sample names; ended (and a retired set
// deleted by its last user) when the object goes.
class ZDWPendingSetUse {
 public:
  ZDWPendingSetUse(CMAgentApplication* application, int unitOfWorkId, const ZDWResourceFilters& request,
                   CMAgentRequest::_RequestType type);
  ~ZDWPendingSetUse();
  ZDWPendingSetUse(const ZDWPendingSetUse&) = delete;
  ZDWPendingSetUse& operator=(const ZDWPendingSetUse&) = delete;

  CMAgentResourceRequestSet* get() const { return set_; }
  // A set is held, and it was made for another MGSYS or THRUMGSYS.
  bool ofOtherSystem() const;
  // A set is held, and another user submitted it.
  bool ofOtherUser() const;
  // Registers the new set (made for this sample's MGSYS, and its user's) and
  // holds it instead of the set held so far; when a set of the LUWID was
  // registered meanwhile, that one is held and the new one deleted.
  void adopt(CMAgentResourceRequestSet* set);

 private:
  CMAgentApplication* application_;
  RWCString throughSystemName_;
  RWCString systemName_;
  RWCString requester_;
  CMAgentResourceRequestSet* set_;
};

using ZDWSetMaker = std::function<CMAgentResourceRequestSet*()>;
using ZDWRequestMaker = std::function<CMAgentResourceRequest*(CMAgentResourceRequestSet*)>;

// Return code of a row whose LUWID is the unit of work of another queue
// manager (or of another route to it), or of another user: nothing runs.
inline constexpr int32_t kZDWOtherSystem = 447;
// Its reason code when the unit of work is another user's: not authorized.
inline constexpr int32_t kZDWOtherUserReason = 2035;

// A row whose LUWID is the held set's, and the set another queue manager's
// (447, REASON 0) or another user's (447, REASON 2035), is refused: true then.
bool ZDWRefuseOthersUnitOfWork(ZDWRequestCollector& frame, const ZDWPendingSetUse& use);
// Return code of a submit for which there is neither a unit of work nor a
// connection to MGSYS.
inline constexpr int32_t kZDWNoConnection = 444;

// The held set, or a new one from makeSet when there is none and a connection
// is known under the system: true. Else the submit is refused (444 without
// either, 447 when the set is another queue manager's or user's) and false.
// An empty or blank system (ZDWNamesSystem) has no connection: a lookup
// never takes it for the default queue manager.
bool ZDWFindOrMakeSet(ZDWRequestCollector& frame, ZDWPendingSetUse& use, CMAgentApplication* application,
                      const RWCString& systemName, const ZDWSetMaker& makeSet);
// Makes the request for the held set and starts it there; when that set was
// retired meanwhile, the request goes to a new set of the same unit of work.
// False, the row refused with 447 and nothing started, when the set held
// then is another queue manager's or user's.
bool ZDWStartRequest(ZDWRequestCollector& frame, ZDWPendingSetUse& use, const ZDWSetMaker& makeSet,
                     const ZDWRequestMaker& makeRequest);

// The resource qualifier (key 83 of application type 0) taken out of the
// set and deleted: its first value, or empty when the set has none.
RWCString ZDWTakeResourceQualifier(CMAttributeSet& attributes);

// The USERID of a submit names the user whose authority the agent's commands
// run with: it must be empty or the user the framework authenticated.
bool ZDWUserMayAct(const RWCString& userId, const char* authenticatedUser);
// Return and reason code of a refused USERID.
inline constexpr int32_t kZDWNotAuthorized = 2;
inline constexpr int32_t kZDWNotAuthorizedReason = 2035;

// A submit by a user who may not act is refused: RC and REASON say so; true then.
bool ZDWRefuseUnauthorized(ZDWRequestCollector& frame, const RWCString& userId, const char* authenticatedUser);

// Return code of a submit whose attribute text does not read whole as
// attribute-set text (ZDWRefuseMalformedText); nothing was started.
inline constexpr int32_t kZDWMalformedText = 446;
// Return and reason code of a queue-manager name longer than its column.
inline constexpr int32_t kZDWNameError = 2;
inline constexpr int32_t kZDWNameErrorReason = 2058;
// Return and reason code of a resource name longer than its column.
inline constexpr int32_t kZDWResourceNameError = 2;
inline constexpr int32_t kZDWResourceNameErrorReason = 3011;
// Return and reason code of a partial update request refused by a bound on
// what the partial requests hold.
inline constexpr int32_t kZDWPartialBound = 2;
inline constexpr int32_t kZDWPartialBoundReason = 2071;

// True when the name, trailing blanks not counted, fits a field of width
// characters and holds no NUL; cut to the field, or read up to its NUL, a
// longer one would name another object.
bool ZDWNameFits(const RWCString& name, size_t width);
// True when the name names a queue manager: up to its first NUL (where the
// middleware's reading of a name field ends) it holds more than blanks. An
// empty or blank name selects the default queue manager, which nobody named.
bool ZDWNamesSystem(const RWCString& name);

// A submit whose attribute text does not read whole (CMAttributeSet::
// isWellFormedText) is refused: RC 446, REASON 0; true then. The reader
// would take what it could and drop the rest in silence. An attribute the
// text names twice is taken as the reader takes it: both stay in the set,
// and a lookup finds the first.
bool ZDWRefuseMalformedText(ZDWRequestCollector& frame, const RWCString& text);

// A request whose MGSYS or THRUMGSYS is longer than its column is refused:
// RC 2, REASON 2058; true then.
bool ZDWRefuseOverlongNames(ZDWRequestCollector& frame, const RWCString& system, size_t systemWidth,
                            const RWCString& throughSystem, size_t throughWidth);
// A system command whose THRUMGSYS is given but names no queue manager (blank)
// is refused as an over-long one is: RC 2, REASON 2058; true then. Taken as
// no route, it would run the command on a local queue manager of that name.
bool ZDWRefuseUnnamedRoute(ZDWRequestCollector& frame, const RWCString& throughSystem);
// A submit whose RESNAME is longer than its column is refused: RC 2, REASON
// 3011; true then.
bool ZDWRefuseOverlongResourceName(ZDWRequestCollector& frame, const RWCString& name, size_t width);

// The filter columns the get, update and action tables share.
struct ZDWResourceFilters {
  RWCString originNode, system, throughSystem, application, requestType, unitOfWork, userId;
  // Not a column: the user the framework authenticated for the sample
  // (qnagf::RequestUser), whose unit of work a submit makes.
  RWCString requester;

  void setRequester(const char* user) { requester = user != nullptr ? user : ""; }

  // MGSYS or THRUMGSYS longer than its column, or holding a NUL: refused;
  // true then. An empty or blank MGSYS passes: no connection is known under
  // it, so a submit answers 444 and a collect finds no unit of work.
  template <class Row>
  bool refuseUnusableNames(ZDWRequestCollector& frame, const Row& row) const {
    return ZDWRefuseOverlongNames(frame, system, sizeof row.mgsys, throughSystem, sizeof row.thrumgsys);
  }

  // Echoes them into the row's columns; request type and unit of work as
  // numbers, read as atoi reads them (ZDWRequestCollector::number: one past
  // 32 bits refuses the request).
  template <class Row>
  void echo(ZDWRequestCollector& frame, Row& row) const {
    ZDWRequestCollector::echo(row.originnode, sizeof row.originnode, originNode);
    ZDWRequestCollector::echo(row.mgsys, sizeof row.mgsys, system);
    ZDWRequestCollector::echo(row.thrumgsys, sizeof row.thrumgsys, throughSystem);
    ZDWRequestCollector::echo(row.cappl, sizeof row.cappl, application);
    ZDWRequestCollector::echo(row.userid, sizeof row.userid, userId);
    row.reqtype = frame.number("REQTYPE", requestType);
    row.luwid = frame.number("LUWID", unitOfWork);
  }
};

// Return code of what a bound dropped: of the one row a collect gets for a
// unit of work that a bound on units nobody collects dropped (ZDW_UOW_MAX_AGE,
// ZDW_UOW_MAX_RESULTS; its rows not yet collected are gone, its LUWID is free
// again), and of each further row of an update's resource after a row of it
// was refused before its last or its gathered text was dropped
// (ZDW_PARTIAL_MAX_AGE), up to its last row.
inline constexpr int32_t kZDWDropped = 225;

// The row columns a collect writes.
struct ZDWCollectColumns {
  char* piece;        // ATTRBLOB or OUTATTR
  size_t pieceWidth;  // 512 or 256
  int32_t* rc;
  int32_t* reason;
  int32_t* correlatorId;
  int32_t* last;
  int32_t* resourceType;  // null: the table has none to write
  char* description;      // UDESC_VAL; null: never written
  size_t descriptionWidth;
};

// What a collect returns of each request.
enum class ZDWCollectSource {
  // The results as they arrive (get, action); a failed request gives one
  // error row. onLastPiece, when set, runs before a result's last piece.
  Results,
  // The result attributes of a done request, once (update); the description
  // column is blanked on every piece.
  ResultAttributes,
};

// One collect sample of the unit of work, its rows added through the frame;
// a collect that names another MGSYS or THRUMGSYS than the unit of work's, or
// of another user than its submitter, is refused with 447 and returns
// nothing of it. One row with RC 225 for the first collect of its own after a
// bound dropped it (also while another caller's unit of the LUWID runs);
// else, without a set, no row.
void ZDWCollectUnitOfWork(ZDWRequestCollector& frame, CMAgentApplication* application, int unitOfWorkId,
                          const ZDWResourceFilters& request, CMAgentRequest::_RequestType type,
                          ZDWCollectSource source, const ZDWCollectColumns& columns,
                          const std::function<void(CMAttributeSet&)>& onLastPiece);

}  // namespace zgt
