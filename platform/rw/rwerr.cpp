/*
 * Keeps one process-wide handler in an atomic pointer, which each report loads once, so the null
 * check and the call see the same value.
 */
#include "rw/rwerr.h"

#include <atomic>

namespace {
std::atomic<rwErrHandler> installedHandler{nullptr};
}  // namespace

rwErrHandler rwSetErrHandler(rwErrHandler handler) { return installedHandler.exchange(handler); }

namespace rw_detail {

void reportError(const RWxmsg& message) {
  if (rwErrHandler handler = installedHandler.load()) handler(message);
}

}  // namespace rw_detail
