// Test bed of the event-queue and copy-queue tests: one stand-in queue
// manager under a private root for the test program, with a few local queues,
// and the agent's singletons a reader needs (log, configuration, monitored
// object with its streams holder, pushed-event dispatcher).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vx/testing/vx_test_fixture.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/vx_connection.h"
#include "zvx/streams/manager_streams.h"
#include "zvx/streams/pure_events.h"
#include "zvx/streams/testing/history_test_bed.h"

namespace zvx::testing {

inline constexpr const char* kBedQM = "ZVXEVQM";
inline constexpr const char* kPerfQueue = "SYSTEM.ADMIN.PERFM.EVENT";
inline constexpr const char* kQmgrQueue = "SYSTEM.ADMIN.QMGR.EVENT";
inline constexpr const char* kChannelQueue = "SYSTEM.ADMIN.CHANNEL.EVENT";
inline constexpr const char* kLoggerQueue = "SYSTEM.ADMIN.LOGGER.EVENT";
// Local queues defined for the tests.
inline constexpr const char* kInQueue = "ZVX.TEST.IN";
inline constexpr const char* kCopyQueue = "ZVX.TEST.COPY";

// The queue manager, started once per test program, ended with it.
vx::test::Installation& SharedInstallation();

class EventQueueBed {
 public:
  EventQueueBed();
  ~EventQueueBed();
  EventQueueBed(const EventQueueBed&) = delete;
  EventQueueBed& operator=(const EventQueueBed&) = delete;

  VXInterface& connection() { return *connection_; }
  AGFVXManagerResource& resource() { return *resource_; }
  HistoryTestBed& history() { return history_; }
  // Runs vxtestsw against the queue manager; its exit status.
  int testSwitch(const std::vector<std::string>& args);
  // Puts the message on the queue (as it is, with its descriptor's format and context).
  void put(const char* queue, PCFMessage& message);
  // The messages on the queue, browsed.
  std::vector<std::unique_ptr<VXMessage>> browse(const char* queue);
  // Empties the queue.
  void purge(const char* queue);

 private:
  HistoryTestBed history_;
  std::unique_ptr<VXInterface> connection_;
  std::unique_ptr<AGFVXManagerResource> resource_;
  std::unique_ptr<ZVX_ManagerStreams> streams_;
  std::unique_ptr<ZVX_PureEvents> events_;
};

}  // namespace zvx::testing
