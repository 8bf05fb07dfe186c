// The plug-in node library: the entry point the broker looks up, the node
// function table, the process-wide settings from zbnpnode.cfg and the
// broker-log conventions that every unit of the library follows.
#pragma once

#include <cstdint>

#include "broker/cni.h"
#include "zbn/model/zbncstr.h"

namespace zbn {

enum ZBN_ActivateNode : int32_t {
  ZBN_AN_NO_OVERRIDE = 0,
  ZBN_AN_YES = 1,
  ZBN_AN_NO = 2,
  ZBN_AN_EVENT_ONLY = 3,
  ZBN_AN_INPUT_OUTPUT_ONLY = 4,
  ZBN_AN_INPUT_OUTPUT_AND_EVENT_ONLY = 5,
};

extern int32_t bZBNTracing;
extern ZBN_ActivateNode overrideActivateNodeForAll;

// Reads ZBNNodeTrace and ZBNActivateNode from the configuration file.
void getCommonValues();
// The mode of a configuration word ("NoOverride" ... "InputOutputAndEventOnly"),
// matched exactly and then without regard to case, in table order; -1 for none.
int ZBN_ConfigurationActivation(ZBN_String value);

// A trace line (only while tracing is on): log type 2, no message source.
void ZBN_PluginTrace(const char* unit, int line, const char* function, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Message 1, "Allocation Error in %s".
void ZBN_PluginAllocationError(const char* unit, int line, const char* function);
// Message 2, "Function %s failed in %s. %s.".
void ZBN_PluginCallError(const char* unit, int line, const char* function, const char* brokerFunction,
                         const char* errorText);

}  // namespace zbn

extern "C" {
CciFactory* qfnGetMessageflowNodeFactory();
CciContext* zbnCreateNodeContext(CciFactory* factory, const CciChar* nodeName, CciNode* node);
void zbnDeleteNodeContext(CciContext* context);
int32_t zbnGetAttributeName(CciContext* context, int32_t index, CciChar* buffer, int32_t bufferSize);
int32_t zbnSetAttribute(CciContext* context, const CciChar* name, const CciChar* value);
int32_t zbnGetAttribute(CciContext* context, const CciChar* name, CciChar* buffer, int32_t bufferSize);
void zbnEvaluate(CciContext* context, CciDestinationList* destinations, CciExceptionList* exceptions,
                 CciMessage* message);
extern CNI_VFT nodeFunctionTable;
}
