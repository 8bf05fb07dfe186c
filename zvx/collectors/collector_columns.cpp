/*
 * Fills columns common to the rows of several collectors and wraps the resource lock that guards
 * their walks. Text is converted into a cleared column, so bytes the conversion leaves unwritten
 * stay zero.
 */
#include "zvx/collectors/collector_columns.h"

#include <cstring>

#include "zvx/access/origin_node.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/runtime/utf8_conversion.h"

namespace zvx {

void FillOriginColumns(const ZVX_Originnode_Data& origin, char* originnode, char* qmname, char* host_name) {
  // The sizes come from the origin record, so each destination must be at least as wide as its
  // source field.
  std::memcpy(originnode, origin.originnode, sizeof origin.originnode);
  std::memcpy(qmname, origin.qmname, sizeof origin.qmname);
  std::memcpy(host_name, origin.host_name, sizeof origin.host_name);
}

void FillUtf8Column(char* column, int width, const char* text, int length, int32_t ccsid,
                    const CollectorTrace& trace) {
  if (trace.detail()) RAS1_Printf(&trace.point(), __LINE__, "CCSID=%d", static_cast<int>(ccsid));
  std::memset(column, 0, static_cast<size_t>(width));
  ConvertStringToUTF8(0, column, width, text, length, ccsid);
}

bool LockResources() {
  // Any result other than LockGranted counts as refused.
  return pAGFVXManagerResource->ResourceLock.get(LockExclusive, WaitUnlessStopping) == LockGranted;
}

void UnlockResources() { pAGFVXManagerResource->ResourceLock.release(LockExclusive); }

}  // namespace zvx
