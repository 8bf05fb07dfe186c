// ZGTACT: acts on resources of a managed system in two phases. A submit
// (REQTYPE 1) starts one action request for the row's resource with the input
// attributes of INATTR; a collect (REQTYPE 3) returns the output that is
// ready, in 256-character pieces of OUTATTR, within the row budget.
#include "zdw_zdwact_agent.h"

#include <cstddef>

#include "agf/ras1.h"
#include "zgt/framework/agent_application.h"
#include "zgt/framework/attribute_set.h"
#include "zgt/framework/pending_requests.h"
#include "zgt/framework/request_collector.h"
#include "zgt/framework/resource_collect.h"

using zgt::ZDWRequestCollector;

namespace {
constexpr const char* kUnit = "zdw10AGT";
// The lookup of a collect; sets are found by LUWID alone.
constexpr auto kCollectLookup = static_cast<zgt::CMAgentRequest::_RequestType>(7);
}  // namespace

zdw_zdwact_agent::zdw_zdwact_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager,
                                     zgt::CMAgentApplication* application)
    : zdw_zdwact_base(detail, context, manager), application_(application) {
  TakeSampleConstructor();
}

// The application is used through a plain pointer and is not deleted here, so it has to outlive
// the collector.
zdw_zdwact_agent::~zdw_zdwact_agent() { TakeSampleDestructor(); }

void zdw_zdwact_agent::TakeSampleConstructor() {
  // Static, so that all calls share one trace point; the entry event is written only while the
  // flow flag is on.
  static RAS1_EPB point = RAS1_POINT(kUnit, "zdw_zdwact_agent::TakeSampleConstructor");
  if (RAS1_Sync(&point) & RAS1_FLOW) RAS1_Event(&point, __LINE__, RAS1_EVENT_ENTRY);
}

void zdw_zdwact_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(kUnit, "zdw_zdwact_agent::TakeSampleDestructor");
  if (RAS1_Sync(&point) & RAS1_FLOW) RAS1_Event(&point, __LINE__, RAS1_EVENT_ENTRY);
}

// Turns the request's filters into row columns first, then runs the submit or the collect inside
// the frame. Both phases work on the one member row, which the frame also holds by address.
void zdw_zdwact_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(kUnit, "zdw_zdwact_agent::TakeSample");
  zgt::ZDWResourceFilters request;
  RWCString resourceName, resourceType, actionType, input, correlatorId, last;
  // Pairs each filter column with the string that receives its text. The strings must be declared
  // before the table and stay alive through the extraction.
  const _ZDWFilterTableDef filters[] = {
      {&request.originNode, "ORIGINNODE"},    {&request.system, "MGSYS"},
      {&request.throughSystem, "THRUMGSYS"},  {&request.application, "CAPPL"},
      {&resourceName, "RESNAME"},             {&resourceType, "RESTYPE"},
      {&actionType, "ACTTYPE"},               {&request.requestType, "REQTYPE"},
      {&request.unitOfWork, "LUWID"},         {&input, "INATTR"},
      {&request.userId, "USERID"},            {&correlatorId, "CORRID"},
      {&last, "LAST"},
  };
  // The frame receives the addresses of the row and of its two result columns, so codes written
  // through it land in the row that AddData sends. The two offset and width pairs locate INATTR
  // and OUTATTR inside that row.
  ZDWRequestCollector frame(application_, "ZDWACT", point, &row_, sizeof row_, row_.rc, row_.reason,
                            [this] { return AddData(&row_, 1); },
                            {{offsetof(zdw_zdwact_data_t, inattr), sizeof row_.inattr},
                             {offsetof(zdw_zdwact_data_t, outattr), sizeof row_.outattr}});
  // The 13 is the number of entries in the filter table and must change with it.
  frame.extract(*this, filters, 13,
                {"MGSYS", "THRUMGSYS", "RESNAME", "RESTYPE", "ACTTYPE", "REQTYPE", "LUWID", "INATTR"});
  request.echo(frame, row_);
  // The framework's request user is kept apart from the USERID filter; the submit branch hands
  // both to the authorization check.
  request.setRequester(RequestUser());
  // The echoes and number conversions come before the run, so a row added there already carries
  // the request's own values.
  ZDWRequestCollector::echo(row_.resname, sizeof row_.resname, resourceName);
  ZDWRequestCollector::echo(row_.inattr, sizeof row_.inattr, input);
  row_.restype = frame.number("RESTYPE", resourceType);
  row_.acttype = frame.number("ACTTYPE", actionType);
  row_.corrid = frame.number("CORRID", correlatorId);
  row_.last = frame.number("LAST", last);

  frame.run("zdw_zdwact_agent::TakeSample", [&] {
    zgt::CMAgentApplication* app = application_;
    const RWCString& system = request.system;
    const RWCString& userId = request.userId;
    // Read from the row, so this depends on the echo above having filled the column.
    const int32_t luwid = row_.luwid;
    // Any request type other than 1 or 3 falls through both branches, and this body adds no row
    // for it.
    if (row_.reqtype == 1) {
      // Each check returns true when it has refused the request, which ends the body. All of them
      // precede the pending set, so a refused submit neither looks up nor creates one.
      if (zgt::ZDWRefuseUnauthorized(frame, userId, RequestUser())) return;
      if (request.refuseUnusableNames(frame, row_)) return;
      if (zgt::ZDWRefuseOverlongResourceName(frame, resourceName, sizeof row_.resname)) return;
      if (zgt::ZDWRefuseMalformedText(frame, input)) return;
      zgt::ZDWPendingSetUse use(app, luwid, request, zgt::CMAgentRequest::UpdateResourceRequestSet);
      // Handed both to the lookup and to the start. It captures by reference, so it is valid only
      // within this run.
      const zgt::ZDWSetMaker makeSet = [&] { return app->createResourceActionRequestSet(system, luwid); };
      if (!zgt::ZDWFindOrMakeSet(frame, use, app, system, makeSet)) return;
      zgt::CMAttributeSet attributes(input.data(), 1);
      // Taken before the attributes go into the request, and passed on as a separate argument. The
      // string must stay in scope until the start returns, because the lambda passes a pointer
      // into it.
      const RWCString qualifier = zgt::ZDWTakeResourceQualifier(attributes);
      const int32_t correlator = row_.corrid, action = row_.acttype;
      const zgt::CMResourceType type(row_.restype);
      // The lambda builds the request on the set it is given, so it must not hold on to one found
      // earlier.
      const bool started = zgt::ZDWStartRequest(frame, use, makeSet, [&](zgt::CMAgentResourceRequestSet* set) {
        return app->createResourceActionRequest(set, resourceName, type, correlator, userId, attributes, action,
                                                qualifier.data());
      });
      // A successful submit adds a single row here; when the start reports false, this branch adds
      // none.
      if (started) frame.addRow();
    } else if (row_.reqtype == 3) {
      // These are addresses inside the row, so the collect writes its output, codes, correlator,
      // last mark and resource type straight into the columns to be sent.
      const zgt::ZDWCollectColumns columns{row_.outattr, sizeof row_.outattr, &row_.rc,       &row_.reason,
                                           &row_.corrid, &row_.last,          &row_.restype, nullptr,
                                           0};
      if (request.refuseUnusableNames(frame, row_)) return;
      zgt::ZDWCollectUnitOfWork(frame, app, luwid, request, kCollectLookup, zgt::ZDWCollectSource::Results, columns,
                                {});
    }
  });
}
