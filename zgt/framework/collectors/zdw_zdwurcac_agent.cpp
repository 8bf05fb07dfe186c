// ZGTURCAC: creates, changes and deletes resources of a managed system in two
// phases. A submit (REQTYPE 1) names one resource; its attribute text may
// come over several rows (LAST 2 on all but the last), joined in a partial
// request until the last row starts the update. A collect (REQTYPE 3) returns
// each done request once: its codes and its result attributes in
// 512-character pieces, within the row budget.
#include "zdw_zdwurcac_agent.h"

#include <cstddef>
#include <memory>

#include "agf/agf.h"
#include "agf/ras1.h"
#include "zgt/framework/agent_application.h"
#include "zgt/framework/attribute_set.h"
#include "zgt/framework/pending_requests.h"
#include "zgt/framework/request_collector.h"
#include "zgt/framework/resource_collect.h"
#include "zgt/framework/utf8_desc.h"

using zgt::ZDWRequestCollector;

namespace {
constexpr const char* kUnit = "zdw09AGT";
// LAST of a submit row after which more rows of the same resource follow.
constexpr int32_t kMoreRows = 2;
}  // namespace

zdw_zdwurcac_agent::zdw_zdwurcac_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager,
                                     zgt::CMAgentApplication* application)
    : zdw_zdwurcac_base(detail, context, manager), application_(application) {
  TakeSampleConstructor();
}

zdw_zdwurcac_agent::~zdw_zdwurcac_agent() { TakeSampleDestructor(); }

void zdw_zdwurcac_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(kUnit, "zdw_zdwurcac_agent::TakeSampleConstructor");
  if (RAS1_Sync(&point) & RAS1_FLOW) RAS1_Event(&point, __LINE__, RAS1_EVENT_ENTRY);
}

void zdw_zdwurcac_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(kUnit, "zdw_zdwurcac_agent::TakeSampleDestructor");
  if (RAS1_Sync(&point) & RAS1_FLOW) RAS1_Event(&point, __LINE__, RAS1_EVENT_ENTRY);
}

void zdw_zdwurcac_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(kUnit, "zdw_zdwurcac_agent::TakeSample");
  const int internationalized = AGF_IsInternationalizedHSV();
  if (RAS1_Sync(&point) & RAS1_COLLECTOR) {
    RAS1_Printf(&point, __LINE__, "The IsInternationalizedHSV is %d", internationalized);
  }
  zgt::ZDWResourceFilters request;
  RWCString resourceName, resourceType, updateType, action, attributeText, correlatorId, last, description;
  const _ZDWFilterTableDef filters[] = {
      {&request.originNode, "ORIGINNODE"},    {&request.system, "MGSYS"},
      {&request.throughSystem, "THRUMGSYS"},  {&request.application, "CAPPL"},
      {&resourceName, "RESNAME"},             {&resourceType, "RESTYPE"},
      {&updateType, "UPDTYPE"},               {&request.requestType, "REQTYPE"},
      {&action, "ACTION"},                    {&request.unitOfWork, "LUWID"},
      {&attributeText, "ATTRBLOB"},           {&request.userId, "USERID"},
      {&correlatorId, "CORRID"},              {&last, "LAST"},
      {&description, "UDESC_VAL"},
  };
  ZDWRequestCollector frame(application_, "ZDWURCAC", point, &row_, sizeof row_, row_.rc, row_.reason,
                            [this] { return AddData(&row_, 1); },
                            {{offsetof(zdw_zdwurcac_data_t, attrblob), sizeof row_.attrblob}});
  frame.extract(*this, filters, internationalized != 0 ? 15 : 14,
                {"MGSYS", "THRUMGSYS", "RESNAME", "RESTYPE", "UPDTYPE", "REQTYPE", "LUWID", "ATTRBLOB", "CORRID",
                 "LAST", "UDESC_VAL"});
  request.echo(frame, row_);
  request.setRequester(RequestUser());
  ZDWRequestCollector::echo(row_.resname, sizeof row_.resname, resourceName);
  ZDWRequestCollector::echo(row_.attrblob, sizeof row_.attrblob, attributeText);
  ZDWRequestCollector::echo(row_.udesc_val, sizeof row_.udesc_val, description);
  row_.restype = frame.number("RESTYPE", resourceType);
  row_.updtype = frame.number("UPDTYPE", updateType);
  row_.action = frame.number("ACTION", action);
  row_.corrid = frame.number("CORRID", correlatorId);
  row_.last = frame.number("LAST", last);

  // What a submit row names: its resource, as the rows of one update share it.
  const zgt::CMSystemRoute route(request.system, request.throughSystem);
  const zgt::CMResourceType type(row_.restype);
  frame.run("zdw_zdwurcac_agent::TakeSample", [&] {
    zgt::CMAgentApplication* app = application_;
    const RWCString& system = request.system;
    const RWCString& userId = request.userId;
    const int32_t luwid = row_.luwid, correlator = row_.corrid;
    if (row_.reqtype == 1) {
      // Each refusal returns at once; what it means for the row's resource
      // is settled in one place, after the run.
      if (zgt::ZDWRefuseUnauthorized(frame, userId, RequestUser())) return;
      if (request.refuseUnusableNames(frame, row_)) return;
      if (zgt::ZDWRefuseOverlongResourceName(frame, resourceName, sizeof row_.resname)) return;
      // UPDTYPE 1 to 3 is create, change or delete; any other value is passed
      // on as it is, and the agent's request refuses it (never a get, 0).
      const auto kind = static_cast<zgt::CMAgentResourceRequest::_ResourceRequestType>(row_.updtype);
      // The partial request of its ids is taken only when it is this row's:
      // one of another caller (another user, queue manager, route, resource
      // or update) stays as it was, whatever becomes of this row.
      bool othersUser = false;
      const auto isOfRow = [&](const zgt::CMPartialAgentRequest& held) {
        othersUser = !(held.getSubmitter() == request.requester);
        return !othersUser && held.isOfRow(route, resourceName, type, row_.updtype) != 0;
      };
      zgt::CMPartialAgentRequest* taken = nullptr;
      const auto found = app->takePartialRow(luwid, correlator, isOfRow, row_.last != kMoreRows, taken);
      std::unique_ptr<zgt::CMPartialAgentRequest> partial(taken);
      switch (found) {
        case zgt::CMAgentApplication::BrokenOwnRow:
          frame.refuse(zgt::kZDWDropped, 0, "an earlier row of its resource was refused or dropped");
          return;
        case zgt::CMAgentApplication::PartialOfOtherRow:
          frame.refuse(zgt::kZDWOtherSystem, othersUser ? zgt::kZDWOtherUserReason : 0,
                       othersUser ? "its LUWID and CORRID are a partial request of another user"
                                  : "its LUWID and CORRID are a partial request of another MGSYS, THRUMGSYS, "
                                    "RESNAME, RESTYPE or UPDTYPE");
          return;
        case zgt::CMAgentApplication::NoPartial:
        case zgt::CMAgentApplication::PartialTaken:
          break;
      }
      zgt::ZDWPendingSetUse use(app, luwid, request, zgt::CMAgentRequest::UpdateResourceRequestSet);
      if (zgt::ZDWRefuseOthersUnitOfWork(frame, use)) return;
      if (row_.last == kMoreRows) {
        if (!partial) {
          partial = std::make_unique<zgt::CMPartialAgentRequest>(luwid, correlator, resourceName, type);
          partial->setFirstRow(route, row_.updtype, request.requester);
        }
        partial->append(attributeText);
        switch (app->savePartialAgentRequest(*partial)) {
          case zgt::CMAgentApplication::PartialSaved:
            partial.release();
            frame.addRow();
            return;
          case zgt::CMAgentApplication::PartialCountBound:
            frame.refuse(zgt::kZDWPartialBound, zgt::kZDWPartialBoundReason,
                         "the partial update requests number ZDW_PARTIAL_MAX_REQUESTS already");
            return;
          case zgt::CMAgentApplication::PartialTextBound:
            frame.refuse(zgt::kZDWPartialBound, zgt::kZDWPartialBoundReason,
                         "its text would pass ZDW_PARTIAL_MAX_TEXT bytes held by partial update requests");
            return;
          case zgt::CMAgentApplication::PartialHeld:
            // Two first rows at once: the other one's request stays whole.
            frame.refuse(zgt::kZDWOtherSystem, 0, "another row of its LUWID and CORRID began a partial request first");
            return;
        }
        return;
      }
      if (partial) partial->append(attributeText);
      // Checked whole, as the rows joined give it.
      if (zgt::ZDWRefuseMalformedText(frame, partial ? partial->getText() : attributeText)) return;
      // The description from UDESC_VAL, in the managed system's code page,
      // replaces the one of the attribute text. One that does not decode, or
      // does not convert whole, is refused: left out or cut to 64, it would
      // be a description nobody sent.
      std::unique_ptr<zgt::CMAttribute> decoded;
      if (!partial && internationalized != 0 && !description.strip(RWCString::both).isNull()) {
        decoded = std::make_unique<zgt::CMAttribute>();
        RWCString systemName = system;
        if (zgt::getUTF8Desc(description.data(), *decoded, 0, 0) == 0 ||
            zgt::translateAttrValue(decoded.get(), 0, zgt::findCodedCharSetId(&systemName), 0) == 0) {
          frame.refuse(zgt::kZDWValueError, zgt::kZDWValueErrorReason,
                       "its UDESC_VAL does not decode or convert whole");
          return;
        }
      }
      const zgt::ZDWSetMaker makeSet = [&] { return app->createUpdateResourceRequestSet(system, luwid); };
      // Without a set: the text gathered so far goes with the partial request.
      if (!zgt::ZDWFindOrMakeSet(frame, use, app, system, makeSet)) return;
      zgt::CMAttributeSet attributes;
      if (partial) {
        partial->createAttributeSet(attributes);
        partial.reset();
      } else {
        attributes = attributeText.data();
        if (decoded) {
          zgt::CMAttribute* existing = attributes.findAttrKey(decoded->getAttrKey());
          if (existing != nullptr) {
            *existing = *decoded;
          } else {
            attributes.insert(decoded.release());
          }
        }
      }
      const RWCString qualifier = zgt::ZDWTakeResourceQualifier(attributes);
      const bool started = zgt::ZDWStartRequest(frame, use, makeSet, [&](zgt::CMAgentResourceRequestSet* set) {
        return app->createUpdateResourceRequest(set, resourceName, type, correlator, userId, attributes, kind,
                                                qualifier.data());
      });
      if (started) frame.addRow();
    } else if (row_.reqtype == 3) {
      const zgt::ZDWCollectColumns columns{row_.attrblob, sizeof row_.attrblob, &row_.rc,       &row_.reason,
                                           &row_.corrid,  &row_.last,           nullptr,         row_.udesc_val,
                                           sizeof row_.udesc_val};
      if (request.refuseUnusableNames(frame, row_)) return;
      zgt::ZDWCollectUnitOfWork(frame, app, luwid, request, zgt::CMAgentRequest::UpdateResourceRequestSet,
                                zgt::ZDWCollectSource::ResultAttributes, columns, {});
    }
  });
  // A refused submit row, whatever refused it (the terms, the user, a name,
  // another caller's ids or unit of work, a bound, a value, a raise), ends
  // its caller's own resource: with more rows to follow it is broken, so its
  // later rows up to its last answer 225 and none of them runs with part of
  // the text. Another caller's partial request and unit of work stay whole.
  if (row_.reqtype == 1 && row_.rc != 0) {
    auto* resource = new zgt::CMPartialAgentRequest(row_.luwid, row_.corrid, resourceName, type);
    resource->setFirstRow(route, row_.updtype, request.requester);
    application_->refuseResourceRow(resource, row_.last == kMoreRows);
  }
}
