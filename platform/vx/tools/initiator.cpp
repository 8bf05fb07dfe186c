// runvxtrm -m QMgrName [-q InitiationQueue] and runvxchi -m QMgrName [-q InitiationQueue]:
// the trigger monitor and the channel initiator, one program whose name decides which.
// Each connects, opens its initiation queue when one is named (for browsing, so that it
// takes nothing off it) and stays until its queue manager stops or starts quiescing. The
// stand-in builds no triggers, so neither acts on a message.
#include <libgen.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "agf/standard_streams.h"
#include "clock/clock.h"
#include "vx/names.h"
#include "vx/tools/control.h"
#include "vx/vxc.h"

namespace {

int usage(const std::string& program) {
  std::printf("usage: %s -m QMgrName [-q InitiationQueue]\n"
              "  Waits on the queue manager until it stops. Exit status 0 when it stopped, 16 when it\n"
              "  does not exist or is not running, 20 when the initiation queue cannot be opened,\n"
              "  36 for arguments not valid.\n",
              program.c_str());
  return vx::control::kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  agf::openClosedStandardStreams();
  std::string program = basename(argv[0]);
  const bool channelInitiator = program == "runvxchi";
  std::string qmgr, queue;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help") return usage(program), vx::control::kOk;
    if ((a == "-m" || a == "-q") && i + 1 < argc) (a == "-m" ? qmgr : queue) = argv[++i];
    else return usage(program);
  }
  if (!vx::isValidName(qmgr) || (!queue.empty() && !vx::isValidName(queue))) return usage(program);
  auto stanza = vx::lookupQMgr(qmgr);
  if (!stanza) {
    vx::control::say(vx::msg::kDoesNotExist);
    return vx::control::kNotAvailable;
  }
  const vx::QMgrFiles files = vx::filesFor(*stanza);
  char name[VX_Q_MGR_NAME_LENGTH];
  vx::setField(name, qmgr);
  VXHCONN hconn = 0;
  VXLONG cc = 0, rc = 0;
  VXCONN(name, &hconn, &cc, &rc);
  if (cc == VXCC_FAILED) {
    vx::control::say(vx::msg::kNotActive);
    return vx::control::kNotAvailable;
  }
  VXHOBJ hobj = 0;
  if (!queue.empty()) {
    VXOD od = VXOD_DEFAULT;
    vx::setField(od.ObjectName, queue);
    VXOPEN(hconn, &od, VXOO_BROWSE | VXOO_FAIL_IF_QUIESCING, &hobj, &cc, &rc);
    if (cc == VXCC_FAILED) {
      vx::control::say(vx::msg::kInitiationQueueMissing, {queue, std::to_string(rc)});
      VXDISC(&hconn, &cc, &rc);
      return vx::control::kFailed;
    }
  }
  vx::control::say(channelInitiator ? vx::msg::kChannelInitiatorStarted : vx::msg::kTriggerMonitorStarted, {qmgr});
  std::fflush(stdout);
  while (vx::control::phaseOf(files) == vx::control::Phase::Serving) agf::pollPause(std::chrono::seconds(1));
  if (hobj != 0) VXCLOSE(hconn, &hobj, VXCO_NONE, &cc, &rc);
  VXDISC(&hconn, &cc, &rc);
  vx::control::say(vx::msg::kInitiatorEnded, {channelInitiator ? "Channel initiator" : "Trigger monitor", qmgr});
  return vx::control::kOk;
}
