// ZGTPRCA: the agent's properties, one row per attribute set the properties
// request returns, each carrying the set's text.
#include "zdw_zdwprca_agent.h"

#include <cstddef>
#include <memory>
#include <vector>

#include "agf/ras1.h"
#include "zgt/framework/agent_application.h"
#include "zgt/framework/attribute_set.h"
#include "zgt/framework/request_collector.h"
#include "zgt/framework/system_requests.h"

using zgt::ZDWRequestCollector;

namespace {
constexpr const char* kUnit = "zdw07AGT";
}

// The application is kept as a plain pointer that this class does not delete, so it must outlive
// the collector.
zdw_zdwprca_agent::zdw_zdwprca_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager,
                                     zgt::CMAgentApplication* application)
    : zdw_zdwprca_base(detail, context, manager), application_(application) {
  TakeSampleConstructor();
}

zdw_zdwprca_agent::~zdw_zdwprca_agent() { TakeSampleDestructor(); }

void zdw_zdwprca_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(kUnit, "zdw_zdwprca_agent::TakeSampleConstructor");
  if (RAS1_Sync(&point) & RAS1_FLOW) RAS1_Event(&point, __LINE__, RAS1_EVENT_ENTRY);
}

void zdw_zdwprca_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(kUnit, "zdw_zdwprca_agent::TakeSampleDestructor");
  if (RAS1_Sync(&point) & RAS1_FLOW) RAS1_Event(&point, __LINE__, RAS1_EVENT_ENTRY);
}

void zdw_zdwprca_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(kUnit, "zdw_zdwprca_agent::TakeSample");
  RWCString originNode, requestType;
  const _ZDWFilterTableDef filters[] = {{&originNode, "ORIGINNODE"}, {&requestType, "REQTYPE"}};
  // The frame gets the address of row_, and the callback passes that same row_ to AddData, so a
  // column has to be filled before addRow is called.
  ZDWRequestCollector frame(application_, "ZDWPRCA", point, &row_, sizeof row_, row_.rc, row_.reason,
                            [this] { return AddData(&row_, 1); },
                            {{offsetof(zdw_zdwprca_data_t, attrblob), sizeof row_.attrblob}});
  frame.extract(*this, filters, 2);
  ZDWRequestCollector::echo(row_.originnode, sizeof row_.originnode, originNode);
  row_.reqtype = frame.number("REQTYPE", requestType);

  frame.run("zdw_zdwprca_agent::TakeSample", [&] {
    // The unique_ptr deletes the request when the lambda is left, also by an exception. The
    // attribute sets are therefore read inside the lambda, while the request is still alive.
    std::unique_ptr<zgt::CMAgentPropertiesRequest> request(application_->createPropertiesRequest(row_.reqtype));
    request->process();
    request->waitForRequestToFinish();
    // The codes are set once before the loop, so the rows of all sets carry the same pair. With no
    // sets the loop adds no row.
    row_.rc = request->getReturnCode();
    row_.reason = request->getReasonCode();
    for (const zgt::CMAttributeSet* set : request->getAttributeSets()) {
      // One byte more than the reported size, zero-filled, because the RWCString below is built
      // from a bare pointer and needs a terminator. A reported size of 5 gives 6 bytes.
      std::vector<char> text(static_cast<size_t>(set->getCharAttributeSize()) + 1, '\0');
      set->getCharAttribute(text.data(), static_cast<int>(text.size()));
      ZDWRequestCollector::echo(row_.attrblob, sizeof row_.attrblob, RWCString(text.data()));
      frame.addRow();
    }
  });
}
