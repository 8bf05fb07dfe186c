// The cost of keeping the open events: one event pass of 1,000 queue-depth-low
// events (each closing the queue-full and depth-high events of its queue, so
// each walks the whole list twice) while 10,000 queue-full events are open,
// through CurrentEventProcessor::MaintainCurrentEvents. Baseline: filling the
// event record (AGFEventData::Populate) from the same 1,000 messages, the part
// of the pass that does not depend on the open events. The ratio
// BM_MaintainCurrentEvents / BM_PopulateEventData is printed at the end.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "zvx/access/manager_summary.h"
#include "zvx/runtime/pcf_message_queue.h"
#include "zvx/streams/current_events.h"
#include "zvx/streams/event_data.h"
#include "zvx/streams/testing/event_test_support.h"

namespace zvx {
namespace {

constexpr int kOpen = 10000;
constexpr int kClosing = 1000;

std::unique_ptr<PCFMessage> queueEvent(long reason, int queue) {
  testing::EventHeader header;
  header.reason = static_cast<int32_t>(reason);
  auto event = testing::NewEvent(header);
  testing::AddString(*event, 2015, "QMBENCH", 48);
  testing::AddString(*event, 2016, "APP.QUEUE." + std::to_string(queue), 48);
  event->NewParameter(36, 5L);
  event->NewParameter(37, 3L);
  event->NewParameter(38, 2L);
  return event;
}

using Messages = std::vector<std::unique_ptr<PCFMessage>>;

// count events of the reason, for the queues 0, step, 2 * step, ...
Messages events(long reason, int count, int step) {
  Messages messages;
  for (int i = 0; i < count; ++i) messages.push_back(queueEvent(reason, i * step));
  return messages;
}

// Makes the messages the pass's list (which does not own them here).
void handOver(PCFMessageQueue& pass, const Messages& messages) {
  pass.list.clear();
  for (const auto& message : messages) pass.list.append(message.get());
}

void BM_MaintainCurrentEvents(benchmark::State& state) {
  ZVX_GetManager_Data summary;
  const Messages opening = events(2053, kOpen, 1);
  const Messages closing = events(2225, kClosing, kOpen / kClosing);
  PCFMessageQueue pass;
  for (auto _ : state) {
    state.PauseTiming();
    CurrentEventProcessor processor(nullptr, &pass, nullptr, &summary, nullptr);
    handOver(pass, opening);
    processor.MaintainCurrentEvents();
    handOver(pass, closing);
    state.ResumeTiming();
    processor.MaintainCurrentEvents();
    benchmark::DoNotOptimize(processor.GetCurEventCount());
    state.PauseTiming();
    pass.list.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MaintainCurrentEvents)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PopulateEventData(benchmark::State& state) {
  const Messages closing = events(2225, kClosing, kOpen / kClosing);
  AGFEventData data;
  for (auto _ : state) {
    for (const auto& message : closing) {
      data.Populate(message.get());
      benchmark::DoNotOptimize(data.GetEventType());
    }
  }
}
BENCHMARK(BM_PopulateEventData)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zvx

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {{"BM_MaintainCurrentEvents", "BM_PopulateEventData"}});
}
