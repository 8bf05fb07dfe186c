// Reflex automation: the situation's action for every kept row, on its own thread.
#include "agf/reflex_automation.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <utility>

#include "agf/framework_internal.h"
#include "agf/take_action.h"

namespace agf {
namespace {
// Rows of samples that may wait for their commands; more are not run.
constexpr size_t kMaxWaitingRows = 10000;
}  // namespace

// The eventfd counter starts at zero and is non-blocking, so takeResults() returns at once when no
// outcome has been signalled.
ReflexAutomation::ReflexAutomation(qnagf* request, std::string command)
    : request_(request), command_(std::move(command)), eventFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  // Started in the body, once the other members exist, because run() uses the mutex and the queue
  // straight away.
  worker_ = std::thread([this] { run(); });
}

ReflexAutomation::~ReflexAutomation() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // Set under the mutex so that the worker cannot test its wait condition, miss the flag and
    // then sleep through the notification.
    stopping_ = true;
  }
  wake_.notify_all();
  // Joined before the descriptor is closed, since report() on the worker may still write to it.
  worker_.join();
  if (eventFd_ >= 0) ::close(eventFd_);
}

void ReflexAutomation::fire(std::string rows) {
  const size_t rowSize = request_->State().rowSize.load();
  if (rowSize == 0 || rows.size() < rowSize) return;
  const size_t count = rows.size() / rowSize;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // A sample is taken whole or not at all: with 9,998 rows waiting, 2 more fit and 3 do not.
    if (waitingRows_ + count <= kMaxWaitingRows) {
      waitingRows_ += count;
      samples_.push_back({std::move(rows), count});
      wake_.notify_all();
      return;
    }
  }
  wire::ReflexResult dropped;
  dropped.row = -1;
  dropped.error = "the actions of a sample of " + std::to_string(count) +
                  " rows were not run: too many rows of earlier samples wait for theirs";
  // Called with the mutex released, because report() locks it again.
  report(std::move(dropped));
}

std::vector<wire::ReflexResult> ReflexAutomation::takeResults() {
  uint64_t drained;
  // The counter is reset before the list is taken. An outcome added in between leaves the
  // descriptor readable, at worst for an empty list; the other order could lose its signal.
  [[maybe_unused]] ssize_t n = ::read(eventFd_, &drained, sizeof drained);
  std::lock_guard<std::mutex> hold(mutex_);
  return std::exchange(results_, {});
}

void ReflexAutomation::report(wire::ReflexResult result) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    results_.push_back(std::move(result));
  }
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(eventFd_, &one, sizeof one);
}

void ReflexAutomation::run() {
  for (;;) {
    Sample sample;
    {
      std::unique_lock<std::mutex> hold(mutex_);
      wake_.wait(hold, [&] { return stopping_ || !samples_.empty(); });
      // Tested before the queue, so waiting samples are abandoned.
      if (stopping_) return;
      sample = std::move(samples_.front());
      samples_.pop_front();
      waitingRows_ -= sample.count;
    }
    for (size_t row = 0; row < sample.count; ++row) {
      {
        std::lock_guard<std::mutex> hold(mutex_);
        if (stopping_) return;
      }
      wire::ReflexResult result;
      result.row = static_cast<int32_t>(row);
      // Runs without the mutex, so fire() and takeResults() are not held up by a slow command.
      auto outcome = runReflexAction(request_, command_, result.row, sample.rows.data(), sample.count, result.error);
      result.ran = outcome.has_value();
      if (outcome) result.outcome = std::move(*outcome);
      report(std::move(result));
    }
  }
}

}  // namespace agf
