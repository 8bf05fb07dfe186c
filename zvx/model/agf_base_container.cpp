/*
 * Defines the engine's globals and deletes the manager entries that a container owns.
 */
#include "zvx/model/agf_base_container.h"

namespace zvx {

AGFBaseContainer* pAGFBaseContainer = nullptr;
VXInterface* pMainInterface = nullptr;

AGFBaseContainer::~AGFBaseContainer() {
  for (AGFCISetManager* entry : SetManagers) delete entry;
}

// False without a container, without entries or with a null first entry.
bool FirstManagerIsRemote() {
  return pAGFBaseContainer != nullptr && !pAGFBaseContainer->SetManagers.empty() &&
         pAGFBaseContainer->SetManagers.front() != nullptr && pAGFBaseContainer->SetManagers.front()->Remote == 1;
}

}  // namespace zvx
