/*
 * Answers two requests about the host. Discovery copies the queue manager names that a local
 * CMVXTasks has read, and the properties request fills and returns one attribute set for type 1.
 * Both finish with setRequestComplete, also when there was nothing to report.
 */
#include "zgt/agent/vx_system_requests.h"

#include "rw/slistcol.h"
#include "zgt/agent/vx_host.h"
#include "zgt/agent/vx_tasks.h"
#include "zgt/framework/agent_application.h"
#include "zgt/framework/attribute.h"
#include "zgt/framework/collectable.h"
#include "zgt/framework/configured_system.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/time.h"

namespace zgt {

namespace {

constexpr const char* kUnit = "ZGTCAGSR";
constexpr int kNodeNameBuffer = 99;

void addText(CMAttributeSet& set, short key, const char* value) {
  auto* attribute = new CMAttribute(key, 0);
  attribute->setValue(value);
  // A result of 0 means that the set did not take the attribute, so it still belongs to this
  // function and is deleted.
  if (set.insertIfUnique(attribute) == 0) delete attribute;
}

}  // namespace

void CMAgentVXDiscoveryRequest::process() {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXDiscoveryRequest::process", ZDW_TRACE_PUBLIC);
  CMVXTasks tasks;
  RWSlistCollectables* names = tasks.getQmgrNames();
  for (size_t i = 0; names != nullptr && i < names->entries(); ++i) {
    const auto* name = static_cast<const CMCollectableString*>(names->at(i));
    // The listed strings belong to tasks and are destroyed with it when this method returns, so
    // copies are appended.
    getConfiguredSystemNames().append(new CMCollectableString(*name));
  }
  setRequestComplete();
}

void CMAgentVXPropertiesRequest::process() {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXPropertiesRequest::process", ZDW_TRACE_PUBLIC);
  if (propertiesType_ == 1) {
    auto* set = new CMAttributeSet;
    addText(*set, 28, getApplication() != nullptr ? getApplication()->getVersion() : "");
    auto* now = new CMAttribute(21, 0);
    CMTime().getAttr(*now);
    if (set->insertIfUnique(now) == 0) delete now;
    auto* number = new CMAttribute(27, 0);
    number->setValue(13L);
    if (set->insertIfUnique(number) == 0) delete number;
    char node[kNodeNameBuffer] = {};
    getAltSystemName(node, kNodeNameBuffer);
    // The buffer was zeroed before the call, so a name that was not filled in reads as empty and
    // attribute 87 is left out.
    if (node[0] != '\0') addText(*set, 87, node);
    CMHost& host = myHost();
    addText(*set, 26, host.getHostName());
    addText(*set, 25, host.getHostAddr());
    returnAttributeSet(*set);
  }
  setRequestComplete();
}

int getExtendedVersion() { return 0; }

}  // namespace zgt
