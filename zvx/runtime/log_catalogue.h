// The compiled-in message catalogue of the console log.
#pragma once

#include "zvx/runtime/log.h"

namespace zvx {

extern const char kCatalogue[kCatalogueRows][kCatalogueRowWidth];

}  // namespace zvx
