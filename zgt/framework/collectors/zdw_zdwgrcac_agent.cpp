// ZGTGRCAC: reads resources of a managed system in two phases. A submit
// (REQTYPE 1) starts one get request per resource element of ATTRBLOB in the
// unit of work's set and echoes the request, or starts none when a name,
// the text or an element's numbers are refused; a collect (REQTYPE 3) returns the
// results that are ready, in 512-character pieces, within the row budget.
#include "zdw_zdwgrcac_agent.h"

#include <cstddef>
#include <cstring>
#include <vector>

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
constexpr const char* kUnit = "ZDW08AGT";
// A resource element: application type 0, key 80.
constexpr short kResourceElementKey = 80;
}  // namespace

zdw_zdwgrcac_agent::zdw_zdwgrcac_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager,
                                     zgt::CMAgentApplication* application)
    : zdw_zdwgrcac_base(detail, context, manager), application_(application) {
  TakeSampleConstructor();
}

zdw_zdwgrcac_agent::~zdw_zdwgrcac_agent() { TakeSampleDestructor(); }

void zdw_zdwgrcac_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(kUnit, "zdw_zdwgrcac_agent::TakeSampleConstructor");
  if (RAS1_Sync(&point) & RAS1_FLOW) RAS1_Event(&point, __LINE__, RAS1_EVENT_ENTRY);
}

void zdw_zdwgrcac_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(kUnit, "zdw_zdwgrcac_agent::TakeSampleDestructor");
  if (RAS1_Sync(&point) & RAS1_FLOW) RAS1_Event(&point, __LINE__, RAS1_EVENT_ENTRY);
}

void zdw_zdwgrcac_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(kUnit, "zdw_zdwgrcac_agent::TakeSample");
  const int internationalized = AGF_IsInternationalizedHSV();
  if (RAS1_Sync(&point) & RAS1_COLLECTOR) {
    RAS1_Printf(&point, __LINE__, "The IsInternationalizedHSV is %d", internationalized);
  }
  zgt::ZDWResourceFilters request;
  RWCString resources;
  const _ZDWFilterTableDef filters[] = {
      {&request.originNode, "ORIGINNODE"},    {&request.system, "MGSYS"},
      {&request.throughSystem, "THRUMGSYS"},  {&request.application, "CAPPL"},
      {&request.requestType, "REQTYPE"},      {&request.unitOfWork, "LUWID"},
      {&resources, "ATTRBLOB"},               {&request.userId, "USERID"},
  };
  ZDWRequestCollector frame(application_, "ZDWGRCAC", point, &row_, sizeof row_, row_.rc, row_.reason,
                            [this] { return AddData(&row_, 1); },
                            {{offsetof(zdw_zdwgrcac_data_t, attrblob), sizeof row_.attrblob}});
  frame.extract(*this, filters, 8);
  request.echo(frame, row_);
  request.setRequester(RequestUser());
  ZDWRequestCollector::echo(row_.attrblob, sizeof row_.attrblob, resources);

  frame.run("zdw_zdwgrcac_agent::TakeSample", [&] {
    zgt::CMAgentApplication* app = application_;
    const RWCString& system = request.system;
    const RWCString& userId = request.userId;
    const int32_t luwid = row_.luwid;
    if (row_.reqtype == 1) {
      if (zgt::ZDWRefuseUnauthorized(frame, userId, RequestUser())) return;
      if (request.refuseUnusableNames(frame, row_)) return;
      if (zgt::ZDWRefuseMalformedText(frame, resources)) return;
      // Every resource element, read before any starts: a type or correlator
      // id that is no number would read as 0 (type 0 is the queue manager).
      struct Element {
        RWCString name, qualifier;
        int type = 0, correlatorId = 0;
      };
      std::vector<Element> wanted;
      zgt::CMAttributeSet elements(resources.data(), 1);
      zgt::CMAttributeSetIterator next(elements, zgt::LockShared);
      while (zgt::CMAttribute* element = next.getNext()) {
        if (element->getAttrApplType() != 0 || element->getApplAttrKey() != kResourceElementKey) continue;
        Element one;
        // Name, type, correlator id and an optional qualifier; values past
        // the fourth are not read.
        if (!element->getInteger(one.type, 1) || !element->getInteger(one.correlatorId, 2)) {
          frame.refuse(zgt::kZDWValueError, zgt::kZDWValueErrorReason,
                       "a resource element's type or correlator id is missing or no decimal integer");
          return;
        }
        element->getValue(one.name, 0);
        if (element->getCount() > 3) element->getValue(one.qualifier, 3);
        wanted.push_back(one);
      }
      zgt::ZDWPendingSetUse use(app, luwid, request, zgt::CMAgentRequest::GetResourceRequestSet);
      const zgt::ZDWSetMaker makeSet = [&] { return app->createGetResourceRequestSet(system, luwid); };
      if (!zgt::ZDWFindOrMakeSet(frame, use, app, system, makeSet)) return;
      for (const Element& one : wanted) {
        const bool started = zgt::ZDWStartRequest(frame, use, makeSet, [&](zgt::CMAgentResourceRequestSet* set) {
          return app->createGetResourceRequest(set, one.name, zgt::CMResourceType(one.type), one.correlatorId,
                                               userId, one.qualifier.data());
        });
        if (!started) return;
      }
      frame.addRow();
    } else if (row_.reqtype == 3) {
      const zgt::ZDWCollectColumns columns{row_.attrblob, sizeof row_.attrblob, &row_.rc,
                                           &row_.reason,  &row_.corrid,         &row_.last,
                                           &row_.restype, row_.udesc_val,       sizeof row_.udesc_val};
      // The resource's description, in UTF-8, on the last piece of its result.
      const auto describe = [&](zgt::CMAttributeSet& attributes) {
        if (internationalized == 0) return;
        std::memset(row_.udesc_val, ' ', sizeof row_.udesc_val);
        zgt::CMAttribute* description = zgt::findDescAttr(&attributes, 0);
        if (description == nullptr) return;
        RWCString systemName = system;
        if (zgt::translateAttrValue(description, 1, zgt::findCodedCharSetId(&systemName), 0) != 0) {
          zgt::createUTF8Desc(*description, row_.udesc_val, sizeof row_.udesc_val);
        }
      };
      if (request.refuseUnusableNames(frame, row_)) return;
      zgt::ZDWCollectUnitOfWork(frame, app, luwid, request, zgt::CMAgentRequest::GetResourceRequestSet,
                                zgt::ZDWCollectSource::Results, columns, describe);
    }
  });
}
