// The queue-manager agent's collection thread in a test or benchmark process:
// the agent's log and settings, the monitored queue manager's resource
// (message access up to delete) and the thread, running until the bed is
// destroyed.
#pragma once

#include <chrono>
#include <thread>

#include "zvx/access/origin_node.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/log.h"

namespace zvx::testing {

class CollectionThreadBed {
 public:
  // Starts the thread on the queue manager and waits until it samples it;
  // it samples again every sampleInterval seconds.
  explicit CollectionThreadBed(const char* qmgr, int sampleInterval = 100000) {
    using namespace zvx;
    Logger = &log_;
    pAGFBaseContainer = &config_;
    config_.SampInt = sampleInterval;
    resource_ = new AGFVXManagerResource(qmgr, "SYSTEM.DEFAULT.LOCAL.QUEUE");
    resource_->MSGACCESS = kMsgAccessDelete;
    pAGFVXManagerResource = resource_;
    thread_ = std::thread([] { StatDaemon(nullptr); });
    resource_->WaitInitiation();
    while (resource_->Status() != kStatusActive) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    origin_ = ZVX_FindOriginNode(nullptr);
  }
  ~CollectionThreadBed() {
    using namespace zvx;
    MAGFExceptionHandler::Get()->SetShutdown();
    resource_->WakeUp.post();
    thread_.join();
    pAGFVXManagerResource = nullptr;
    delete resource_;
    ZVX_ReleaseOriginNode();
    pAGFBaseContainer = nullptr;
    Logger = nullptr;
  }
  zvx::ZVX_Originnode_Data* origin() const { return origin_; }
  zvx::AGFVXManagerResource& resource() const { return *resource_; }

 private:
  zvx::Log log_;  // the agent's messages (the collection thread logs its start)
  zvx::AGFBaseContainer config_;
  zvx::AGFVXManagerResource* resource_ = nullptr;
  zvx::ZVX_Originnode_Data* origin_ = nullptr;
  std::thread thread_;
};

}  // namespace zvx::testing
