// ZGTCONN: with a managed-system name, whether the agent is connected to it
// and its version; without one, a row per managed system the agent discovers.
#include "zdw_zdwconn_agent.h"

#include <memory>

#include "agf/ras1.h"
#include "rw/collstr.h"
#include "zgt/framework/agent_application.h"
#include "zgt/framework/request_collector.h"
#include "zgt/framework/resource_collect.h"
#include "zgt/framework/system_requests.h"

using zgt::ZDWRequestCollector;

namespace {
constexpr const char* kUnit = "ZDW06AGT";
}

zdw_zdwconn_agent::zdw_zdwconn_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager,
                                     zgt::CMAgentApplication* application)
    : zdw_zdwconn_base(detail, context, manager), application_(application) {
  TakeSampleConstructor();
}

zdw_zdwconn_agent::~zdw_zdwconn_agent() { TakeSampleDestructor(); }

void zdw_zdwconn_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(kUnit, "zdw_zdwconn_agent::TakeSampleConstructor");
  if (RAS1_Sync(&point) & RAS1_FLOW) RAS1_Event(&point, __LINE__, RAS1_EVENT_ENTRY);
}

void zdw_zdwconn_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(kUnit, "zdw_zdwconn_agent::TakeSampleDestructor");
  if (RAS1_Sync(&point) & RAS1_FLOW) RAS1_Event(&point, __LINE__, RAS1_EVENT_ENTRY);
}

// Works in one of two modes, chosen by whether MGSYS is empty: a connection request for the named
// system, or a discovery that lists systems. Both run to completion within the call, so the sample
// blocks until the agent's request has finished.
void zdw_zdwconn_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(kUnit, "zdw_zdwconn_agent::TakeSample");
  RWCString originNode, system, throughSystem, application;
  const _ZDWFilterTableDef filters[] = {
      {&originNode, "ORIGINNODE"}, {&system, "MGSYS"}, {&throughSystem, "THRUMGSYS"}, {&application, "CAPPL"}};
  ZDWRequestCollector frame(application_, "ZDWCONN", point, &row_, sizeof row_, row_.rc, row_.reason,
                            [this] { return AddData(&row_, 1); }, {});
  // The 4 must match the number of entries in the filter table.
  frame.extract(*this, filters, 4);
  ZDWRequestCollector::echo(row_.originnode, sizeof row_.originnode, originNode);
  ZDWRequestCollector::echo(row_.mgsys, sizeof row_.mgsys, system);
  ZDWRequestCollector::echo(row_.thrumgsys, sizeof row_.thrumgsys, throughSystem);
  ZDWRequestCollector::echo(row_.cappl, sizeof row_.cappl, application);

  frame.run("zdw_zdwconn_agent::TakeSample", [&] {
    // The widths are those of the row's columns, so the limits follow the table layout.
    if (zgt::ZDWRefuseOverlongNames(frame, system, sizeof row_.mgsys, throughSystem, sizeof row_.thrumgsys)) return;
    if (!system.isNull()) {
      std::unique_ptr<zgt::CMAgentConnectRequest> request(application_->createConnectionRequest(system));
      request->process();
      // The codes and the version are read only after this wait, when the request has finished.
      request->waitForRequestToFinish();
      row_.rc = request->getReturnCode();
      row_.reason = request->getReasonCode();
      // The version is taken only on return code 0; otherwise the column keeps what it held.
      if (row_.rc == 0) row_.mgsysver = request->getVersion();
      // Added for success and failure alike, so the caller reads the outcome from the row's codes.
      frame.addRow();
      return;
    }
    std::unique_ptr<zgt::CMAgentDiscoveryRequest> request(application_->createDiscoveryRequest());
    request->process();
    request->waitForRequestToFinish();
    row_.rc = request->getReturnCode();
    row_.reason = request->getReasonCode();
    // A failed discovery yields one row with its codes and no system list.
    if (row_.rc != 0) {
      frame.addRow();
      return;
    }
    // Replaces the CAPPL value echoed from the filter, so every listed system shows the agent's
    // own product code.
    ZDWRequestCollector::echo(row_.cappl, sizeof row_.cappl, application_->getProductCode());
    RWSlistCollectablesIterator names(request->getConfiguredSystemNames());
    // The iterator returns null at the end of the list, so an empty list gives no rows.
    while (RWCollectable* name = names()) {
      // Only MGSYS changes between rows; the other columns repeat. The cast relies on the list
      // holding nothing but RWCollectableString.
      ZDWRequestCollector::echo(row_.mgsys, sizeof row_.mgsys, *static_cast<RWCollectableString*>(name));
      frame.addRow();
    }
  });
}
