// Test support: a get that waits for a message another process puts. The queue
// manager waits on its own clock, which a test runs fast, so a wait interval
// says little about real time: the get (with VXGMO_WAIT) is repeated, with the
// descriptor and options as given, until a message came, the get failed for
// another reason, or the patience (real time) has passed. A patience of zero
// makes one get. Header-only: it calls the bindings the test links.
#pragma once

#include <chrono>

#include "vx/vxc.h"

namespace vx::test {

// Real time a stand-in gets to deliver a message a test waits for.
inline constexpr std::chrono::seconds kGetPatience{30};

inline void getWithin(VXHCONN hconn, VXHOBJ hobj, VXMD* md, VXGMO* gmo, VXLONG bufferLength, void* buffer,
                      VXLONG* dataLength, VXLONG* cc, VXLONG* reason,
                      std::chrono::steady_clock::duration patience = kGetPatience) {
  const VXMD descriptor = *md;
  const VXGMO options = *gmo;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    *md = descriptor;
    *gmo = options;
    VXGET(hconn, hobj, md, gmo, bufferLength, buffer, dataLength, cc, reason);
    if (*cc != VXCC_FAILED || *reason != VXRC_NO_MSG_AVAILABLE || (options.Options & VXGMO_WAIT) == 0 ||
        std::chrono::steady_clock::now() >= deadline)
      return;
  }
}

}  // namespace vx::test
