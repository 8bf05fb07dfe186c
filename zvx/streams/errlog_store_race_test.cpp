// A push racing a sample request: the monitor thread inserts samples while
// framework threads report the kept ones.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "zvx/streams/errlog_sample_store.h"

namespace zvx {
namespace {

// Atomic because the receiver adds to it on the monitor thread; at namespace scope the captureless
// receiver can reach it.
std::atomic<int> pushes{0};

class Counting : public ErrorLogRequest {
 public:
  void reportEvent(const ErrorLogSample* sample) override { ids.push_back(std::atoi(sample->msgId)); }
  std::vector<int> ids;
};

// Ids 1 to 5000 go in while two threads each take 200 reports. A report must hold at most 50 ids
// without a gap, whatever moment it falls on.
TEST(ErrLogSampleStore, PushRacesReportAll) {
  setErrorLogReceiver([](const ErrorLogSample*) { pushes.fetch_add(1); });
  ErrLogSampleStore store;
  store.setLimit(50);
  constexpr int kSamples = 5000;
  std::thread monitor([&] {
    for (int i = 1; i <= kSamples; ++i) {
      auto* sample = new ErrorLogSample();
      char id[12];
      std::snprintf(id, sizeof id, "%d", i);
      sample->setMsgId(id);
      store.insert(sample);
    }
  });
  std::vector<std::thread> requests;
  for (int t = 0; t < 2; ++t)
    requests.emplace_back([&] {
      for (int round = 0; round < 200; ++round) {
        Counting request;
        store.reportAll(&request);
        // A failing ASSERT returns from this lambda only, so the thread ends and can still be
        // joined.
        ASSERT_LE(request.ids.size(), 50u);
        for (size_t i = 1; i < request.ids.size(); ++i) ASSERT_EQ(request.ids[i], request.ids[i - 1] + 1);
      }
    });
  monitor.join();
  for (std::thread& t : requests) t.join();
  EXPECT_EQ(pushes.load(), kSamples);
  Counting last;
  store.reportAll(&last);
  ASSERT_EQ(last.ids.size(), 50u);
  // The last 50 of 5000 samples are 4951 to 5000.
  EXPECT_EQ(last.ids.front(), kSamples - 49);
  // The receiver is global and would otherwise go on counting for later tests.
  setErrorLogReceiver(nullptr);
}

}  // namespace
}  // namespace zvx
