/*
 * Sends PCF commands to a queue manager's command queue and collects the replies on a queue opened
 * from a model. The constructor connects and opens that queue, send names it as the place to reply
 * to, and drain reads from it until a reply is marked as the last. Replies not drained stay ahead
 * of those to the next command, so each send is to be followed by a drain.
 */
#include "vx_requester.h"

#include <cstdlib>
#include <cstring>

#include "set_up_failed.h"
#include "vx/names.h"

namespace vx::bench {

Requester::Requester(const char* qmgr, const char* model) {
  VXLONG cc, rc;
  VXCONN(qmgr, &hconn, &cc, &rc);
  VXOD od = VXOD_DEFAULT;
  vx::setField(od.ObjectName, model);
  VXOPEN(hconn, &od, VXOO_INPUT_EXCLUSIVE | VXOO_OUTPUT, &reply, &cc, &rc);
  if (cc != VXCC_OK) {
    ::bench::setUpFailed("no reply queue from the model " + std::string(model) + " at " + qmgr + " (reason " +
                         std::to_string(rc) + ")");
  }
  // Read after the open, when the descriptor holds the name of the queue made from the model
  // instead of the model's own.
  replyName = vx::fieldText(od.ObjectName);
}

Requester::~Requester() {
  VXLONG cc, rc;
  VXDISC(&hconn, &cc, &rc);
}

void Requester::send(const vx::pcf::Message& m) {
  std::vector<uint8_t> data = vx::pcf::build(m, false);
  VXOD od = VXOD_DEFAULT;
  vx::setField(od.ObjectName, "SYSTEM.ADMIN.COMMAND.QUEUE");
  VXMD md = VXMD_DEFAULT;
  md.MsgType = VXMT_REQUEST;
  std::memcpy(md.Format, VXFMT_ADMIN, 8);
  vx::setField(md.ReplyToQ, replyName);
  VXPMO pmo = VXPMO_DEFAULT;
  pmo.Options = VXPMO_NO_SYNCPOINT;
  VXLONG cc, rc;
  VXPUT1(hconn, &od, &md, &pmo, static_cast<VXLONG>(data.size()), data.data(), &cc, &rc);
}

// Adds to bytes without clearing it, so the caller sets it to zero first. Three replies of 200
// bytes, the third marked last, return 3 and add 600.
int Requester::drain(size_t& bytes) {
  int count = 0;
  for (;;) {
    VXMD md = VXMD_DEFAULT;
    VXGMO gmo = VXGMO_DEFAULT;
    gmo.Options = VXGMO_WAIT | VXGMO_NO_SYNCPOINT;
    gmo.WaitInterval = 60000;
    VXLONG length = 0, cc, rc;
    VXGET(hconn, reply, &md, &gmo, static_cast<VXLONG>(buffer.size()), buffer.data(), &length, &cc, &rc);
    // A get that fails, as after 60 seconds without a message, ends the loop with the count so
    // far; callers compare it with what they expect.
    if (cc == VXCC_FAILED) return count;
    ++count;
    bytes += static_cast<size_t>(length);
    VXLONG control;
    // The control field lies 20 bytes into the reply's header; it is copied out because the buffer
    // is plain bytes.
    std::memcpy(&control, buffer.data() + 20, 4);
    if (control == VXCFC_LAST) return count;
  }
}

vx::pcf::Message command(VXLONG code) {
  vx::pcf::Message m;
  m.header = vx::pcf::header(VXCFT_COMMAND, code);
  return m;
}

}  // namespace vx::bench
