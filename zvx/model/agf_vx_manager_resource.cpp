#include "zvx/model/agf_vx_manager_resource.h"

namespace zvx {

AGFVXManagerResource* pAGFVXManagerResource = nullptr;

AGFVXManagerResource::~AGFVXManagerResource() = default;

}  // namespace zvx
