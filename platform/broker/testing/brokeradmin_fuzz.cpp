// Fuzzing harness of the broker's administration face as qfnbroker runs it:
// the messages it gets from its administration queue (XML commands) and its
// control queue (RFH2 registrations), the publications it delivers, and the
// fault switches, into a fresh core each time. The core answers from a
// deployment and a publish/subscribe file read from the input as the broker
// reads its own; the flow changes that control commands ask for are applied to
// that deployment, as the broker applies them to its file.
// Input: a record of deployment text, a record of publish/subscribe text, then
// up to 32 steps, each a byte for what it is (its value modulo 4: a command,
// a control message, a publication, a switch), a byte of flags and records.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "broker/admin/core.h"
#include "fuzz/testing/input_reader.h"
#include "vx/names.h"

namespace {

std::string text(fuzz::InputReader& input) {
  const std::vector<uint8_t> bytes = input.record();
  return std::string(bytes.begin(), bytes.end());
}

// The descriptor of a got message: a reply-to queue or none (bit 1), the
// format the face expects or another (bit 2), and the header integers in
// either byte order (bit 0).
VXMD descriptor(uint8_t flags, const char* format) {
  VXMD md = VXMD_DEFAULT;
  if ((flags & 2) == 0) vx::setField(md.ReplyToQ, "REPLY.Q");
  std::memcpy(md.Format, (flags & 4) == 0 ? format : VXFMT_STRING, VX_FORMAT_LENGTH);
  md.Encoding = (flags & 1) != 0 ? VXENC_REVERSED : VXENC_NORMAL;
  std::memcpy(md.MsgId, "fuzz-message-id-12345678", sizeof md.MsgId);
  return md;
}

// A flow change as the broker makes it in its deployment: the flows' state.
void apply(broker::Deployment& deployment, const broker::admin::FlowChange& change) {
  for (broker::DeployGroup& g : deployment.groups) {
    if (g.label != change.group) continue;
    for (broker::DeployFlow& f : g.flows) {
      bool wanted = change.flows.empty();
      for (const std::string& name : change.flows) wanted = wanted || name == f.label;
      if (wanted) f.attributes.emplace_back("state", change.start ? "started" : "stopped");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace broker::admin;
  fuzz::InputReader input(data, size);
  std::string error;
  broker::Deployment deployment = broker::readDeployment(text(input), &error).value_or(broker::Deployment{});
  const broker::Deployment installed = deployment;
  AdminCore core(
      "BRK1", "QM1", "b0000000-0000-4000-8000-000000000001", [&] { return deployment; },
      [&](const FlowChange& change, std::string*) {
        apply(deployment, change);
        return true;
      });
  core.setPubSubConfig(readPubSubConfig(text(input)));
  core.setTraceLevelReader([] { return std::string("debug"); });
  core.brokerStatus(true);
  for (int step = 0; step < 32 && !input.done(); ++step) {
    const int what = input.byte() % 4;
    const uint8_t flags = input.byte();
    switch (what) {
      case 0: {
        const std::string command = text(input);
        core.onCommand(descriptor(flags, kXmlFormat), command);
        break;
      }
      case 1: {
        const std::string message = text(input);
        core.onControl(descriptor(flags, VXFMT_RF_HEADER_2), message);
        break;
      }
      case 2: {
        const std::string topic = text(input);
        const std::string body = text(input);
        core.publish(topic, body, (flags & 1) != 0, (flags & 2) != 0 ? "point" : "");
        break;
      }
      default: {
        const std::string name = text(input);
        const std::string value = text(input);
        core.setSwitch(name, value, &error);
        break;
      }
    }
  }
  core.deploymentChanged(installed, deployment);
  core.dropSubscriptionsTo("REPLY.Q", "");
  core.brokerStatus(false);
  return 0;
}
