// vxsput QUEUE [QMGR]: puts each line of standard input as one message on the queue.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "vx/messages.h"
#include "vx/names.h"
#include "vx/vxc.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::puts("usage: vxsput QueueName [QMgrName]");
    return 36;
  }
  std::puts(vx::msg::text(vx::msg::kSampleStart, {"vxsput"}).c_str());
  char qmgr[48];
  vx::setField(qmgr, argc == 3 ? argv[2] : "");
  VXHCONN hconn = 0;
  VXLONG cc = 0, rc = 0;
  VXCONN(qmgr, &hconn, &cc, &rc);
  if (cc == VXCC_FAILED) {
    std::puts(vx::msg::text(vx::msg::kSampleCallFailed, {"VXCONN", std::to_string(rc)}).c_str());
    return static_cast<int>(rc);
  }
  VXOD od = VXOD_DEFAULT;
  vx::setField(od.ObjectName, argv[1]);
  VXHOBJ hobj = 0;
  VXOPEN(hconn, &od, VXOO_OUTPUT | VXOO_FAIL_IF_QUIESCING, &hobj, &cc, &rc);
  if (cc == VXCC_FAILED) {
    std::puts(vx::msg::text(vx::msg::kSampleCallFailed, {"VXOPEN", std::to_string(rc)}).c_str());
    VXDISC(&hconn, &cc, &rc);
    return 1;
  }
  std::puts(vx::msg::text(vx::msg::kSampleTarget, {argv[1]}).c_str());
  std::string line;
  int status = 0;
  while (std::getline(std::cin, line)) {
    VXMD md = VXMD_DEFAULT;
    std::memcpy(md.Format, VXFMT_STRING, 8);
    VXPMO pmo = VXPMO_DEFAULT;
    pmo.Options = VXPMO_NO_SYNCPOINT | VXPMO_FAIL_IF_QUIESCING;
    VXPUT(hconn, hobj, &md, &pmo, static_cast<VXLONG>(line.size()), line.data(), &cc, &rc);
    if (cc != VXCC_OK) {
      std::puts(vx::msg::text(vx::msg::kSampleCallFailed, {"VXPUT", std::to_string(rc)}).c_str());
      status = 1;
      break;
    }
  }
  VXCLOSE(hconn, &hobj, VXCO_NONE, &cc, &rc);
  VXDISC(&hconn, &cc, &rc);
  std::puts(vx::msg::text(vx::msg::kSampleEnd, {"vxsput"}).c_str());
  return status;
}
