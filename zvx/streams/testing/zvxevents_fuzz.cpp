// Fuzzing harness of the event readers: messages as they come off the event
// queues, each read into the pushed-event row and event-log record, applied to
// the queue statistics of the monitored queue manager, and read as an event
// record; then all of them, in order, through a fresh list of open events.
// Input: up to sixteen messages, each a record (fuzz::InputReader).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/testing/input_reader.h"
#include "zvx/access/get_manager.h"
#include "zvx/access/manager_summary.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/model/queue_resource.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/pcf_message_queue.h"
#include "zvx/runtime/testing/fuzz_environment.h"
#include "zvx/runtime/vx_tasks.h"
#include "zvx/streams/current_events.h"
#include "zvx/streams/event_data.h"
#include "zvx/streams/event_queues.h"
#include "zvx/streams/pure_events.h"

namespace {

zvx::ZVX_PureEvents* events = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace zvx;
  testing::FuzzSetUp();
  pAGFBaseContainer = new AGFBaseContainer;
  pclCMVXTasks = new CMVXTasks;
  unsetenv("QNAGF_HIST_DIR");
  unsetenv("CLOSE_HIST_FILE");
  events = new ZVX_PureEvents;
  ZVX_GetManager_Data& summary = ZVX_ManagerSummary();
  std::memset(summary.qmname, ' ', sizeof summary.qmname);
  std::memcpy(summary.qmname, "QMF", 3);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zvx;
  fuzz::InputReader input(data, size);
  // A fresh queue manager each time: the statistics the events change start at 0.
  AGFVXManagerResource resource("QMF", "ZVX.TEST.REPLY");
  resource.Queues.insert(new QueueResource("FUZZ.Q", 1, 1, "", "", &resource, 1));
  PCFMessageQueue messages;
  for (int i = 0; i < 16 && !input.done(); ++i) {
    const std::vector<uint8_t> bytes = input.record();
    auto* message = new PCFMessage(static_cast<long>(bytes.size()) + 64, kPCFSizeLimit);
    if (!bytes.empty()) std::memcpy(message->Address(), bytes.data(), bytes.size());
    message->SetDataLength(static_cast<long>(bytes.size()));
    zvx_qmeventp_data_t row;
    zvx_qmeventh_data_t record;
    std::memset(&row, ' ', sizeof row);
    std::memset(&record, 0, sizeof record);
    events->ParsePCF(message, &row, &record);
    ApplyEventStatistics(resource, message);
    AGFEventData event(message);
    (void)std::strlen(event.GetResourceName());
    (void)std::strlen(event.GetQManagerName());
    (void)std::strlen(event.GetApplicationName());
    (void)std::strlen(event.GetSubRname());
    messages.list.append(message);
  }
  CurrentEventProcessor open(nullptr, &messages, nullptr, &ZVX_ManagerSummary(), nullptr);
  open.MaintainCurrentEvents();
  for (int i = 0; i < open.GetCurEventCount(); ++i) (void)std::strlen(open.GetCurEvent(i)->GetID());
  messages.list.clearAndDestroy();
  testing::FuzzInputDone();
  return 0;
}
