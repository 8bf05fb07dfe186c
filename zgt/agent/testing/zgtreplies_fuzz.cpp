// Fuzzing harness of the replies the agent translates: each reply goes, as the
// connection's thread hands it on, through the application's reply entry
// (found by its correlation id) to a get, action or update request waiting on
// a queue-manager connection that speaks PCF or command text; the request
// reads it as PCF (the PCF-to-attribute translation) or as command-text
// messages (header, error and object texts read by the display-text
// translator). Each reply is also translated directly as a PCF message.
// Input: a byte of choices (bits 0-1: get, action, update, get; bit 2: the
// connection speaks PCF; bit 3: the replies are in the other byte order;
// bit 4: the replies' CCSID is 500), a byte for the resource type, a byte for
// the action or update kind, then up to eight replies as records
// (fuzz::InputReader).
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/testing/input_reader.h"
#include "vx/vxc.h"
#include "zgt/agent/agent_vx_log.h"
#include "zgt/agent/pcf_message.h"
#include "zgt/agent/testing/recording_qmgr.h"
#include "zgt/agent/vx_application.h"
#include "zgt/agent/vx_resource_request.h"
#include "zgt/agent/vx_translate.h"
#include "zgt/framework/attribute_set.h"
#include "zgt/framework/pending_requests.h"
#include "zgt/framework/testing/fuzz_environment.h"

namespace {

using namespace zgt;

constexpr int kMaximumReplies = 8;
const int kActions[] = {1, 2, 3, 5};

CMAgentVXApplication* application = nullptr;
testing_support::RecordingQmgr* connections[2] = {};  // command text, PCF
std::string auditPath;
int nextCorrelator = 0;

CMAgentResourceRequest* makeRequest(int kind, CMAgentResourceRequestSet* set, short type, uint8_t variant) {
  const CMResourceType resourceType(1, type);
  CMAttributeSet input;
  switch (kind) {
    case 1:
      return application->createResourceActionRequest(set, "TO.HUB", resourceType, 1, "", input,
                                                      kActions[variant % 4], nullptr);
    case 2: {
      auto* description = new CMAttribute(2013, 1);
      description->setValue("fuzzed");
      input.insert(description);
      const auto update = static_cast<CMAgentResourceRequest::_ResourceRequestType>(1 + variant % 3);
      return application->createUpdateResourceRequest(set, "APP.QUEUE", resourceType, 1, "", input, update, nullptr);
    }
    default:
      return application->createGetResourceRequest(set, variant % 2 ? "APP.*" : "APP.QUEUE", resourceType, 1, "",
                                                   nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  auditPath = zgt::testing::FuzzSetUp() + "/RZGTVXLG";
  setenv("ZGT_VX_LOG_NAME", auditPath.c_str(), 1);
  Logger = new CMAgentVXLog;
  application = new CMAgentVXApplication;
  connections[0] = new testing_support::RecordingQmgr("QMTEXT", 0);
  connections[1] = new testing_support::RecordingQmgr("QMPCF", 1);
  for (auto* connection : connections) application->defineNewConnection(*connection);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const uint8_t choices = input.byte();
  const short type = static_cast<short>(input.byte() % 25);
  const uint8_t variant = input.byte();
  const int kind = choices & 3;
  const bool pcf = (choices & 4) != 0;
  const VXLONG encoding = (choices & 8) ? VXENC_NORMAL : VXENC_NATIVE;
  const VXLONG ccsid = (choices & 16) ? 500 : 0;
  testing_support::RecordingQmgr& connection = *connections[pcf ? 1 : 0];

  // Actions go in update sets, as the action table makes them.
  const auto setType = kind == 0 || kind == 3 ? CMAgentRequest::GetResourceRequestSet
                                              : CMAgentRequest::UpdateResourceRequestSet;
  auto* set = new CMAgentResourceRequestSet(++nextCorrelator, setType, connection.getName(), application);
  application->definePendingRequest(*set);
  CMAgentResourceRequest* made = makeRequest(kind, set, type, variant);
  auto* request = dynamic_cast<CMAgentVXResourceRequest*>(made);
  set->processResourceRequest(*made);
  unsigned char id[CMAgentVXResourceRequest::kMessageIdLength];
  std::memset(id, 'F', sizeof id);
  if (request != nullptr) request->setMessageId(id);

  CMVXTranslate translator;
  for (int i = 0; i < kMaximumReplies && !input.done(); ++i) {
    const std::vector<uint8_t> bytes = input.record();
    VXMessage reply(bytes.data(), static_cast<int32_t>(bytes.size()));
    reply.SetEncoding(encoding);
    reply.SetCodedCharSetId(ccsid);
    reply.SetCorrelId(id);
    // The translator alone, on a copy: the request converts its reply in place.
    if (bytes.size() > 35) {
      VXMessage copy(reply);
      PCFMessage message(16, 0);
      message << copy;
      CMAttributeSet row;
      translator.PCFToCMAttributeSet(CMResourceType(1, type), row, &message);
    }
    application->processVXReplyNew(reply, connection, 0, 0);
  }

  delete application->removePendingRequest(*set);
  connection.sent.clear();
  // The update audit file would grow with every input.
  if (truncate(auditPath.c_str(), 0) != 0 && errno != ENOENT) std::abort();
  zgt::testing::FuzzInputDone();
  return 0;
}
