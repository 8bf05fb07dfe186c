// A descriptor awaited with a deadline and a stop check: a thread that waits
// on another process (a pipe to a child that stopped answering) never waits
// past its bound, nor long once its program stops.
#pragma once

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

namespace agf {

// The longest stretch of a wait between two looks at the stop check.
inline constexpr int kStopLookMilliseconds = 100;

// Waits until fd is ready for events (POLLIN or POLLOUT): 0 when it is (an end
// of file or an error on it counts, the next read or write reports it),
// ETIMEDOUT at the deadline (real time), ECANCELED when stopping() answers true
// after a look found it not ready, or the system error number. A ready
// descriptor is reported even when stopping, so a peer that answers still moves.
template <typename StopCheck>
int awaitReady(int fd, short events, std::chrono::steady_clock::time_point deadline, StopCheck&& stopping) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd ready{fd, events, 0};
    const int polled =
        ::poll(&ready, 1, static_cast<int>(std::clamp<int64_t>(left, 0, kStopLookMilliseconds)));
    if (polled > 0) return 0;
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) return errno;
    if (std::chrono::steady_clock::now() >= deadline) return ETIMEDOUT;
    if (stopping()) return ECANCELED;
  }
}

}  // namespace agf
