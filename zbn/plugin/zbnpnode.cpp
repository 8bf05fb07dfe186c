/*
 * Connects the broker's C node interface to ZBN_Node_Context objects. The broker calls
 * qfnGetMessageflowNodeFactory, which hands the data model its log, reads the configuration, fills
 * the function table and registers the node class with that table. After that the table's
 * callbacks cast the opaque context back to a ZBN_Node_Context and forward to it, with trace lines
 * at entry and exit. The trace switch and the activation override are process-wide and are set
 * from the configuration before the class is registered.
 */
#include "zbn/plugin/zbnpnode.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "zbn/model/zbncglbl.h"
#include "zbn/model/zbncreg.h"
#include "zbn/model/zbncrept.h"
#include "zbn/plugin/zbnpcont.h"

namespace zbn {

int32_t bZBNTracing = 0;
ZBN_ActivateNode overrideActivateNodeForAll = ZBN_AN_NO_OVERRIDE;

namespace {

constexpr const char* kUnit = "zbnpnode";
const CciChar kFactoryName[] = u"PellamMonitorNodeFactory";
const CciChar kClassName[] = u"ComPellamMonitorNode";
const CciChar logMessageSource[] = u"PellamMonitorNode";
// Indexed by the ZBN_ActivateNode values, so the order must match that enum: "EventOnly" at index
// 3 is ZBN_AN_EVENT_ONLY.
const char* const kConfigurationWords[] = {"NoOverride", "Yes", "No", "EventOnly", "InputOutputOnly",
                                           "InputOutputAndEventOnly"};

// The data model's trace lines and messages, through the broker's log.
class BrokerLog : public ZBN_PluginLog {
 public:
  void traceLine(const char* unit, int line, const char* function, const char* text) override {
    // Each logging routine here takes its return code into a local and drops it, so a failed log
    // call does not change what the caller does.
    int32_t rc = 0;
    cciLog(&rc, CCI_LOG_INFORMATION, unit, line, function, u"", 0, text, nullptr);
  }
  void message(const char* unit, int line, const char* function, int number, const char* text, const char* insert1,
               const char* insert2, const char* insert3) override {
    int32_t rc = 0;
    cciLog(&rc, CCI_LOG_INFORMATION, unit, line, function, logMessageSource, number, text, insert1, insert2, insert3,
           nullptr);
  }
};

// Has static lifetime because the data model is given its address.
BrokerLog brokerLog;

}  // namespace

int ZBN_ConfigurationActivation(ZBN_String value) {
  // The bound is the last index of kConfigurationWords and has to grow with the table. For
  // "eventonly" modes 0 to 2 match neither way, then isEquivalent matches at 3.
  for (int mode = 0; mode <= 5; ++mode) {
    if (value == kConfigurationWords[mode] || value.isEquivalent(kConfigurationWords[mode])) return mode;
  }
  return -1;
}

void ZBN_PluginTrace(const char* unit, int line, const char* function, const char* format, ...) {
  // Leaves before any formatting while tracing is off; the caller's arguments have been evaluated
  // all the same.
  if (bZBNTracing == 0) return;
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  // Longer text is cut to 1023 characters plus the terminator.
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  int32_t rc = 0;
  cciLog(&rc, CCI_LOG_INFORMATION, unit, line, function, u"", 0, text, nullptr);
}

void ZBN_PluginAllocationError(const char* unit, int line, const char* function) {
  // Logged whether or not tracing is on, unlike the trace lines.
  ZBN_String text = ZBN_Format_Message("Allocation Error in %s", function);
  int32_t rc = 0;
  cciLog(&rc, CCI_LOG_INFORMATION, unit, line, function, logMessageSource, 1, text.getcValue(), function, nullptr);
}

void ZBN_PluginCallError(const char* unit, int line, const char* function, const char* brokerFunction,
                         const char* errorText) {
  // The inserts below follow the order of the format. A code of 7 from cniCreateNodeFactory reads
  // "Function cniCreateNodeFactory failed in qfnGetMessageflowNodeFactory. 7."
  ZBN_String text = ZBN_Format_Message("Function %s failed in %s. %s.", brokerFunction, function, errorText);
  int32_t rc = 0;
  cciLog(&rc, CCI_LOG_INFORMATION, unit, line, function, logMessageSource, 2, text.getcValue(), brokerFunction,
         function, errorText, nullptr);
}

void getCommonValues() {
  char* configuration = ZBN_Environment_Registry(nullptr);
  ZBN_String trace = ZBN_FindRegistryValue(configuration, "", "ZBNNodeTrace");
  // Only the exact word "On" turns tracing on; a missing entry or another spelling turns it off.
  // The data model keeps its own switch, so it is told as well.
  bZBNTracing = trace == "On" ? 1 : 0;
  ZBN_SetNodeTrace(bZBNTracing);
  ZBN_String activation = ZBN_FindRegistryValue(configuration, "", "ZBNActivateNode");
  // An empty or unknown word leaves the override as it was, while "NoOverride" gives mode 0 and
  // does set it.
  if (activation.size() != 0) {
    int mode = ZBN_ConfigurationActivation(activation);
    if (mode >= 0) overrideActivateNodeForAll = static_cast<ZBN_ActivateNode>(mode);
  }
}

}  // namespace zbn

using namespace zbn;

extern "C" {

// Only the header is initialised here; the slots are filled when the factory is requested. The
// conditional zero stands for an extra member ahead of the slots where pointers are wider than 32
// bits.
CNI_VFT nodeFunctionTable = {0, {'N', 'V', 'F', 'T'}, CNI_VFT_VERSION_3,
#if UINTPTR_MAX > 0xFFFFFFFFu
                             0,
#endif
                             {}};

CciFactory* qfnGetMessageflowNodeFactory() {
  const char* function = "qfnGetMessageflowNodeFactory";
  // Set before getCommonValues, so the data model functions called there already have a log.
  ZBN_SetPluginLog(&brokerLog);
  ZBN_PluginTrace(kUnit, __LINE__, function, "Entry");
  getCommonValues();
  // The position in the table decides which callback the broker reaches, and the slots must be
  // filled before cniDefineNodeClass receives the table.
  nodeFunctionTable.slots[0] = reinterpret_cast<void*>(&zbnCreateNodeContext);
  nodeFunctionTable.slots[1] = reinterpret_cast<void*>(&zbnDeleteNodeContext);
  nodeFunctionTable.slots[2] = reinterpret_cast<void*>(&zbnGetAttributeName);
  nodeFunctionTable.slots[3] = reinterpret_cast<void*>(&zbnSetAttribute);
  nodeFunctionTable.slots[4] = reinterpret_cast<void*>(&zbnGetAttribute);
  nodeFunctionTable.slots[5] = reinterpret_cast<void*>(&zbnEvaluate);
  ZBN_PluginTrace(kUnit, __LINE__, function, "%s-%s", "PellamMonitorNodeFactory", "ComPellamMonitorNode");
  int32_t rc = 0;
  CciFactory* factory = cniCreateNodeFactory(&rc, kFactoryName);
  // Without a factory there is nothing to define the class on, so the failure is logged and null
  // returned. If defining the class fails, that is logged and the factory is still returned.
  if (factory == nullptr) {
    ZBN_String error = ZBN_Format_Message("%i", rc);
    ZBN_PluginCallError(kUnit, __LINE__, function, "cniCreateNodeFactory", error.getcValue());
  } else {
    cniDefineNodeClass(&rc, factory, kClassName, &nodeFunctionTable);
    if (rc != 0) {
      ZBN_String error = ZBN_Format_Message("%i", rc);
      ZBN_PluginCallError(kUnit, __LINE__, function, "cniDefineNodeClass", error.getcValue());
    }
  }
  ZBN_PluginTrace(kUnit, __LINE__, function, "Exit: 0x%llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(factory)));
  return factory;
}

CciContext* zbnCreateNodeContext(CciFactory*, const CciChar*, CciNode* node) {
  const char* function = "zbnCreateNodeContext";
  ZBN_PluginTrace(kUnit, __LINE__, function, "Entry");
  // With nothrow a failed allocation gives null, which is logged and returned as the context; the
  // other callbacks allow for a null context.
  auto* context = new (std::nothrow) ZBN_Node_Context(node);
  if (context == nullptr) ZBN_PluginAllocationError(kUnit, __LINE__, function);
  ZBN_PluginTrace(kUnit, __LINE__, function, "Exit: 0x%llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(context)));
  return reinterpret_cast<CciContext*>(context);
}

void zbnDeleteNodeContext(CciContext* context) {
  const char* function = "zbnDeleteNodeContext";
  ZBN_PluginTrace(kUnit, __LINE__, function, "Entry");
  // Deleting null does nothing, so no test is needed here.
  delete reinterpret_cast<ZBN_Node_Context*>(context);
  ZBN_PluginTrace(kUnit, __LINE__, function, "Exit");
}

int32_t zbnGetAttributeName(CciContext* context, int32_t index, CciChar* buffer, int32_t bufferSize) {
  const char* function = "zbnGetAttributeName";
  ZBN_PluginTrace(kUnit, __LINE__, function, "Entry");
  // A null context gives 1 without touching the buffer.
  int32_t result = context != nullptr
                       ? reinterpret_cast<ZBN_Node_Context*>(context)->getAttributeName(index, buffer, bufferSize)
                       : 1;
  ZBN_PluginTrace(kUnit, __LINE__, function, "Exit: 0x%X", result);
  return result;
}

int32_t zbnSetAttribute(CciContext* context, const CciChar* name, const CciChar* value) {
  const char* function = "zbnSetAttribute";
  ZBN_PluginTrace(kUnit, __LINE__, function, "Entry");
  int32_t result = context != nullptr ? reinterpret_cast<ZBN_Node_Context*>(context)->setAttributeValue(name, value) : 1;
  ZBN_PluginTrace(kUnit, __LINE__, function, "Exit: 0x%X", result);
  return result;
}

int32_t zbnGetAttribute(CciContext* context, const CciChar* name, CciChar* buffer, int32_t bufferSize) {
  const char* function = "zbnGetAttribute";
  ZBN_PluginTrace(kUnit, __LINE__, function, "Entry");
  int32_t result = context != nullptr
                       ? reinterpret_cast<ZBN_Node_Context*>(context)->getAttributeValue(name, buffer, bufferSize)
                       : 1;
  ZBN_PluginTrace(kUnit, __LINE__, function, "Exit: 0x%X", result);
  return result;
}

void zbnEvaluate(CciContext* context, CciDestinationList* destinations, CciExceptionList* exceptions,
                 CciMessage* message) {
  const char* function = "zbnEvaluate";
  ZBN_PluginTrace(kUnit, __LINE__, function, "Entry");
  // This callback has no result to return, so with a null context the message passes with nothing
  // done but the trace lines.
  if (context != nullptr) reinterpret_cast<ZBN_Node_Context*>(context)->processMessage(destinations, exceptions, message);
  ZBN_PluginTrace(kUnit, __LINE__, function, "Exit");
}

}  // extern "C"
