// ZGTSRCA: runs one system command (create, start, connect, stop or delete a
// managed system) and answers one row that echoes the request with its codes.
#include "zdw_zdwsrca_agent.h"

#include <cstddef>
#include <memory>

#include "agf/ras1.h"
#include "zgt/framework/agent_application.h"
#include "zgt/framework/attribute_set.h"
#include "zgt/framework/request_collector.h"
#include "zgt/framework/resource_collect.h"
#include "zgt/framework/system_requests.h"

using zgt::ZDWRequestCollector;

namespace {
constexpr const char* kUnit = "ZDW03AGT";
}

zdw_zdwsrca_agent::zdw_zdwsrca_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager,
                                     zgt::CMAgentApplication* application)
    : zdw_zdwsrca_base(detail, context, manager), application_(application) {
  TakeSampleConstructor();
}

zdw_zdwsrca_agent::~zdw_zdwsrca_agent() { TakeSampleDestructor(); }

void zdw_zdwsrca_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(kUnit, "zdw_zdwsrca_agent::TakeSampleConstructor");
  if (RAS1_Sync(&point) & RAS1_FLOW) RAS1_Event(&point, __LINE__, RAS1_EVENT_ENTRY);
}

void zdw_zdwsrca_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(kUnit, "zdw_zdwsrca_agent::TakeSampleDestructor");
  if (RAS1_Sync(&point) & RAS1_FLOW) RAS1_Event(&point, __LINE__, RAS1_EVENT_ENTRY);
}

void zdw_zdwsrca_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(kUnit, "zdw_zdwsrca_agent::TakeSample");
  RWCString originNode, system, throughSystem, application, commandType, attributes;
  const _ZDWFilterTableDef filters[] = {
      {&originNode, "ORIGINNODE"}, {&system, "MGSYS"},        {&throughSystem, "THRUMGSYS"},
      {&application, "CAPPL"},     {&commandType, "CMDTYPE"}, {&attributes, "ATTRBLOB"},
  };
  ZDWRequestCollector frame(application_, "ZDWSRCA", point, &row_, sizeof row_, row_.rc, row_.reason,
                            [this] { return AddData(&row_, 1); },
                            {{offsetof(zdw_zdwsrca_data_t, attrblob), sizeof row_.attrblob},
                             {offsetof(zdw_zdwsrca_data_t, outblob), sizeof row_.outblob}});
  // The 6 has to match the number of entries in filters, so a new filter column means changing
  // both.
  frame.extract(*this, filters, 6, {"MGSYS", "THRUMGSYS", "CMDTYPE", "ATTRBLOB"});
  ZDWRequestCollector::echo(row_.originnode, sizeof row_.originnode, originNode);
  ZDWRequestCollector::echo(row_.mgsys, sizeof row_.mgsys, system);
  ZDWRequestCollector::echo(row_.thrumgsys, sizeof row_.thrumgsys, throughSystem);
  ZDWRequestCollector::echo(row_.cappl, sizeof row_.cappl, application);
  // The column is only the echo. The command further down is built from the attributes string
  // itself, so the fixed size of attrblob does not decide what is parsed.
  ZDWRequestCollector::echo(row_.attrblob, sizeof row_.attrblob, attributes);
  row_.cmdtype = frame.number("CMDTYPE", commandType);

  frame.run("zdw_zdwsrca_agent::TakeSample", [&] {
    // The received strings are tested against the column sizes, not the echoed columns, since a
    // fixed-size column cannot show that a longer name came in. The route check runs only when the
    // length check has not refused. A refusal leaves before a command exists, and no row is added
    // in this lambda.
    if (zgt::ZDWRefuseOverlongNames(frame, system, sizeof row_.mgsys, throughSystem, sizeof row_.thrumgsys) ||
        zgt::ZDWRefuseUnnamedRoute(frame, throughSystem))
      return;
    // This has to come before the next statement, which parses the same text into the attribute
    // set handed to the command.
    if (zgt::ZDWRefuseMalformedText(frame, attributes)) return;
    const zgt::CMAttributeSet set(attributes.data(), 1);
    // The set is declared before the request and so is destroyed after it, which keeps it valid
    // for the request's whole life.
    std::unique_ptr<zgt::CMAgentCommandRequest> request(
        application_->createSystemCommandRequest(system, throughSystem, row_.cmdtype, set));
    request->process();
    // The codes are read only after the wait has returned, as before that the command may still be
    // running.
    request->waitForRequestToFinish();
    row_.rc = request->getReturnCode();
    row_.reason = request->getReasonCode();
    // The row is added whatever the return code is, so a command that ended with an error still
    // answers with its echo and codes.
    frame.addRow();
  });
}
