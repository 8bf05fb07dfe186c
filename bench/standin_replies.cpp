/*
 * Makes a queue reply without a running queue manager: it describes a local queue, encodes its
 * attributes as PCF bytes and feeds those through a received message into the agent's PCF message
 * type.
 */
#include "standin_replies.h"

#include <vector>

#include "vx/qm/catalog.h"
#include "vx/qm/object_values.h"
#include "vx/qm/pcf.h"
#include "zvx/runtime/system_facts.h"
#include "zvx/runtime/vx_message.h"

namespace bench {

std::unique_ptr<zvx::PCFMessage> StandInQueueReply(const std::string& name) {
  vx::qm::Queue queue;
  queue.name = name;
  queue.type = VXQT_LOCAL;
  queue.description = "a benchmark queue";
  vx::pcf::Message reply;
  reply.header = vx::pcf::header(VXCFT_RESPONSE, VXCMD_INQUIRE_Q);
  // The layout of a local queue decides which attributes go in; fields not set above keep the
  // defaults of the queue type.
  for (const vx::qm::AttrSpec& attribute : vx::qm::attributesOf(vx::qm::queueLayout(VXQT_LOCAL)))
    reply.add(vx::qm::queueValue(queue, attribute));
  const std::vector<uint8_t> bytes = vx::pcf::build(reply, false);
  zvx::VXMessage received(bytes.data(), static_cast<long>(bytes.size()));
  // The encoding is stated before the message is streamed into the PCF message below.
  received.SetEncoding(zvx::kNativeEncoding);
  auto message = std::make_unique<zvx::PCFMessage>(0, zvx::kPCFSizeLimit);
  *message << received;
  return message;
}

}  // namespace bench
