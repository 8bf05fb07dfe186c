// A fixture for the update and action request tests: the agent's log, an
// application with a connection (plain or direct) that records what is
// submitted to it, and the request set the requests go into (addressed to
// "NONE" when no connection was made).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "agf/ras1.h"
#include "zgt/agent/agent_vx_log.h"
#include "zgt/agent/testing/recording_qmgr.h"
#include "zgt/agent/vx_application.h"
#include "zgt/framework/pending_requests.h"

namespace zgt::testing_support {

class RequestSetTest : public ::testing::Test {
 protected:
  void SetUp() override { Logger = &log_; }
  void TearDown() override {
    application_.reset();
    Logger = nullptr;
  }
  // A connection of the given kind and a set addressed to it.
  RecordingQmgr& connect(int pcf) {
    auto* qmgr = new RecordingQmgr("QM1", pcf);
    application_->defineNewConnection(*qmgr);
    set_ = new CMAgentResourceRequestSet(9, CMAgentRequest::UpdateResourceRequestSet, "QM1", application_.get());
    application_->definePendingRequest(*set_);
    return *qmgr;
  }
  // A direct connection with the connect attributes and a set addressed to it.
  RecordingDirectQmgr& connectDirect(const CMAttributeSet& connectAttributes) {
    auto* qmgr = new RecordingDirectQmgr("QM1", connectAttributes);
    application_->defineNewConnection(*qmgr);
    set_ = new CMAgentResourceRequestSet(9, CMAgentRequest::UpdateResourceRequestSet, "QM1", application_.get());
    application_->definePendingRequest(*set_);
    return *qmgr;
  }
  CMAgentResourceRequestSet* requestSet() {
    if (set_ == nullptr) {
      set_ = new CMAgentResourceRequestSet(9, CMAgentRequest::UpdateResourceRequestSet, "NONE", application_.get());
      application_->definePendingRequest(*set_);
    }
    return set_;
  }

  agf::TraceCapture capture_;
  CMAgentVXLog log_;
  std::unique_ptr<CMAgentVXApplication> application_ = std::make_unique<CMAgentVXApplication>();
  CMAgentResourceRequestSet* set_ = nullptr;
  int correlator_ = 0;
};

}  // namespace zgt::testing_support
