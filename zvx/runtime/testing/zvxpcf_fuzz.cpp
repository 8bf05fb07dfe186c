// Fuzzing harness of the PCF codec as the agent meets received messages: the
// take-over of a reply (PCFMessage << VXMessage), the walk of its parameters,
// and the walk of the headers in front of a message's user data.
// The first byte chooses how the message is labelled: bit 0 big-endian
// encoding, bits 1-2 the character set (0, 500, 1208, 819), bits 3-5 the format
// the header walk starts from; the rest is the message.
#include <cstddef>
#include <cstdint>

#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/testing/fuzz_environment.h"
#include "zvx/runtime/testing/pcf_walk.h"
#include "zvx/runtime/vx_message.h"
#include "zvx/runtime/vx_open_queue.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zvx::testing::FuzzSetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zvx;
  if (size < 1) return 0;
  const uint8_t label = data[0];
  const long length = static_cast<long>(size - 1);
  const long encoding = (label & 1) ? 273 : 546;
  static const long ccsids[] = {0, 500, 1208, 819};
  const long ccsid = ccsids[(label >> 1) & 3];
  static const char* const formats[] = {VXFMT_MD_EXTENSION, VXFMT_DEAD_LETTER_HEADER, VXFMT_XMIT_Q_HEADER,
                                        VXFMT_DIST_HEADER,  VXFMT_REF_MSG_HEADER,     VXFMT_ADMIN,
                                        VXFMT_EVENT,        VXFMT_STRING};
  {
    VXMessage raw(data + 1, length);
    raw.SetEncoding(encoding);
    raw.SetCodedCharSetId(ccsid);
    PCFMessage m(0, kPCFSizeLimit);
    m << raw;
    testing::WalkPCF(m);
  }
  {
    VXMessage message(data + 1, length);
    message.SetFormat(formats[(label >> 3) & 7]);
    message.SetEncoding(encoding);
    message.SetCodedCharSetId(ccsid);
    VXOpenQueue::LocateHeaders(message);
    if (unsigned char* user = message.UserData()) {
      volatile unsigned char sink = 0;
      for (long i = 0; i < message.UserDataLength(); ++i) sink = sink ^ user[i];
    }
    (void)message.MessageGroupId();
  }
  testing::FuzzInputDone();
  return 0;
}
