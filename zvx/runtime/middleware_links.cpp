#include "zvx/runtime/middleware_links.h"

namespace zvx {
namespace {
MiddlewareLinks gLinks;
}  // namespace

// Installed once at start-up, before any thread of the agent runs.
void SetMiddlewareLinks(const MiddlewareLinks& links) { gLinks = links; }
const MiddlewareLinks& GetMiddlewareLinks() { return gLinks; }

}  // namespace zvx
