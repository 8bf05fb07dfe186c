/*
 * Fills an object descriptor's fixed-width, blank-padded name fields before an open and, since the
 * queue manager may rewrite them during it, reads the queue's final name back afterwards.
 */
#include "zgt/agent/vx_object_descriptor.h"

#include <cstring>
#include <memory>

#include "agf/ras1.h"
#include "zgt/agent/vx_records.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/snap_hex.h"

namespace zgt {

namespace {

constexpr const char* kUnit = "ZGTCVXIF";

// "ABC" in a 48-byte field gives 3 letters and 45 blanks. A text that fills the field leaves no
// NUL, so readers must limit the length.
void setField(char* field, size_t size, const char* text) {
  std::memset(field, ' ', size);
  if (text != nullptr) std::memcpy(field, text, strnlen(text, size));
}

}  // namespace

VXObjectDescriptor::VXObjectDescriptor(VXLONG objectType, const char* objectName, const char* qmgrName,
                                       const char* dynamicName, const char* alternateUserId)
    : od_(VXOD_DEFAULT) {
  ZGT_TRACE_FUNCTION(kUnit, "VXObjectDescriptor::VXObjectDescriptor", ZDW_TRACE_MINOR);
  od_.ObjectType = objectType;
  // A field not given keeps its value from VXOD_DEFAULT.
  if (qmgrName != nullptr) setField(od_.ObjectQMgrName, sizeof od_.ObjectQMgrName, qmgrName);
  if (alternateUserId != nullptr) setField(od_.AlternateUserId, sizeof od_.AlternateUserId, alternateUserId);
  if (dynamicName != nullptr) setField(od_.DynamicQName, sizeof od_.DynamicQName, dynamicName);
  setField(od_.ObjectName, sizeof od_.ObjectName, objectName);
  if (ZGT_TRACE_FLAGS() & RAS1_DUMP) {
    SnapHex(&od_, sizeof od_, "VXOD Created", __FILE__, "VXObjectDescriptor", __LINE__);
    SnapHex(this, sizeof *this, "ObjectDesc Class", __FILE__, "VXObjectDescriptor", __LINE__);
  }
}

char* VXObjectDescriptor::ReturnQueueName(char* buffer, int size) const {
  ZGT_TRACE_FUNCTION(kUnit, "VXObjectDescriptor::ReturnQueueName", ZDW_TRACE_MINOR);
  if (ZGT_TRACE_FLAGS() & RAS1_STATE) {
    // The precision stops printing at the field's end.
    ZGT_TRACE_LINE("Object Name is %.48s", od_.ObjectName);
    ZGT_TRACE_LINE("Dynamic Queue Name is %.48s", od_.DynamicQName);
  }
  if (buffer == nullptr || size < 1) return buffer;
  const char* dynamic = od_.DynamicQName;
  // A pattern such as "APP.*" selects the object name, "APP.1" the dynamic one. The field may have
  // no NUL, hence the bounded search.
  bool useObjectName = dynamic[0] == ' ' || dynamic[0] == '\0' ||
                       std::memchr(dynamic, '*', strnlen(dynamic, sizeof od_.DynamicQName)) != nullptr;
  const char* name = useObjectName ? od_.ObjectName : dynamic;
  return CopyString(buffer, name, size, VX_Q_NAME_LENGTH);
}

}  // namespace zgt
