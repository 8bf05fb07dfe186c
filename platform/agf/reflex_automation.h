// Reflex automation: a situation's action command run for every row that a
// sample of the situation's request kept, on a framework thread of its own so
// that the samples are not held up by the commands.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agf/qnagf.h"
#include "agf/wire.h"

namespace agf {

class ReflexAutomation {
 public:
  // The request must stay open until this object is destroyed.
  ReflexAutomation(qnagf* request, std::string command);
  // Waits for the command that runs; the samples still waiting are dropped.
  ~ReflexAutomation();
  ReflexAutomation(const ReflexAutomation&) = delete;
  ReflexAutomation& operator=(const ReflexAutomation&) = delete;

  // The rows one sample kept, whole rows one after the other: the command runs
  // once for each, in order. A sample that finds too many rows still waiting
  // is not run; an outcome with row -1 says so.
  void fire(std::string rows);
  // Readable while outcomes wait to be taken.
  int eventFd() const { return eventFd_; }
  // The outcomes so far, in the order the commands ran; empties the list.
  std::vector<wire::ReflexResult> takeResults();

 private:
  void run();
  void report(wire::ReflexResult result);

  qnagf* request_;
  const std::string command_;
  const int eventFd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  struct Sample {
    std::string rows;
    size_t count;
  };
  std::deque<Sample> samples_;
  size_t waitingRows_ = 0;
  std::vector<wire::ReflexResult> results_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace agf
