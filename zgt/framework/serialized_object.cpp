/*
 * Forwards both calls to the object's own CMLock after a minor-level trace entry; callers must
 * pair them, which CMSerializedObjectHold does for a scope.
 */
#include "zgt/framework/serialized_object.h"

#include "zgt/framework/function_trace.h"

namespace zgt {

namespace {
constexpr const char* kUnit = "ZDWCAGSO";
}

void CMSerializedObject::lock(_LockRequestType type, _WaitRequestType wait) {
  ZGT_TRACE_FUNCTION(kUnit, "CMSerializedObject::lock", ZDW_TRACE_MINOR);
  lock_.get(type, wait);
}

void CMSerializedObject::release(_LockRequestType type) {
  ZGT_TRACE_FUNCTION(kUnit, "CMSerializedObject::release", ZDW_TRACE_MINOR);
  lock_.release(type);
}

}  // namespace zgt
