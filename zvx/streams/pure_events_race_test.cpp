// Pushed events racing situation requests that open and close: the collection
// thread pushes rows through the framework under the dispatcher's lock while
// framework threads make and delete QMEVENTP collectors, which count their
// situations under the same lock. Built under ThreadSanitizer (tests/tsan),
// which also reports the two locks taken in opposite orders.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "clock/clock.h"
#include "zvx/streams/pure_events.h"
#include "zvx/streams/testing/event_test_support.h"
#include "zvx/streams/testing/history_test_bed.h"
#include "zvx_qmeventp.h"

namespace zvx {
namespace {

using testing::AddString;
using testing::NewEvent;
using testing::SituationRequest;

void raise(ZVX_PureEvents& events) {
  auto event = NewEvent({});
  AddString(*event, 2015, "QM1", 48);
  AddString(*event, 2016, "Q1", 48);
  events.ProcessEvent(event.get(), "QM1", "host1", 13);
}

// The collection thread raises events and releases held rows while a
// framework thread opens and closes a situation request: holding, direct
// delivery and dropping change under both threads. A standing situation
// request receives every row once delivery is direct.
TEST(PureEventsRace, PushesRaceSituationRequestsOpeningAndClosing) {
  // The 120-second wait lasts 120 ms: the states change many times in a run.
  setenv("AGF_TIME_SCALE", "0.001", 1);
  testing::HistoryTestBed bed;
  bed.config().EventLogDir = bed.dir();
  VXAGF_Initialized = 1;
  auto events = std::make_unique<ZVX_PureEvents>();
  pZVX_PureEvents = events.get();
  ASSERT_TRUE(testing::RegisterEventTable());
  setQMEventPush(zvx_qmeventp_manager::EventArrived);

  auto raiseWhile = [&](std::thread& framework, std::atomic<bool>& running, int count) {
    for (int i = 0; i < count; ++i) {
      raise(*events);
      events->PostInitSignalProcessor();
    }
    running = false;
    framework.join();
  };
  auto openAndClose = [](std::atomic<bool>& running) {
    while (running.load()) {
      SituationRequest other("OTHER_SIT");
      EXPECT_NE(other.request(), nullptr) << other.error();
    }
  };

  events->SetInitWaitTime(0);
  {
    std::atomic<bool> running{true};
    std::thread framework(openAndClose, std::ref(running));
    raiseWhile(framework, running, 300);
  }
  EXPECT_EQ(events->Instances(), 0);

  {
    SituationRequest standing("EVENT_SIT");
    ASSERT_NE(standing.request(), nullptr) << standing.error();
    BSS1_Sleep(121);
    events->PostInitSignalProcessor();
    ASSERT_EQ(events->DirectDelivery(), 1);
    const int before = standing.delivered();
    std::atomic<bool> running{true};
    std::thread framework(openAndClose, std::ref(running));
    raiseWhile(framework, running, 300);
    EXPECT_EQ(standing.delivered() - before, 300) << "direct delivery reaches every open request";
    EXPECT_EQ(events->Instances(), 1);
  }

  setQMEventPush(nullptr);
  pZVX_PureEvents = nullptr;
  events.reset();
  VXAGF_Initialized = 0;
}

}  // namespace
}  // namespace zvx
