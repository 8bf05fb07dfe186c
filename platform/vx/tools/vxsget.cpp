// vxsget [-b] [-w SECONDS] QUEUE [QMGR]: gets (with -b browses) the messages on the
// queue and prints each as a line; waits up to SECONDS for further messages.
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "agf/standard_streams.h"
#include "vx/messages.h"
#include "vx/names.h"
#include "vx/vxc.h"

namespace {

// The wait read whole as decimal digits ("5x", " 5", "" are no wait); -1,
// which the range check refuses, for anything else.
long seconds(const char* text) {
  // The six-digit cap keeps strtol far from overflow; it counts leading zeros too, so "0000005" is
  // refused.
  if (*text == '\0' || std::strspn(text, "0123456789") != std::strlen(text) || std::strlen(text) > 6) return -1;
  return std::strtol(text, nullptr, 10);
}

}  // namespace

int main(int argc, char** argv) {
  agf::openClosedStandardStreams();
  bool browse = false;
  long waitSeconds = 0;
  bool waitGiven = false;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-b") == 0) browse = true;
    else if (std::strcmp(argv[i], "-w") == 0 && i + 1 < argc) {
      // A second -w would replace the first: refused like an unreadable one.
      const long read = seconds(argv[++i]);
      // The -1 from a repeated -w lands in the same range check as an unreadable value, so both
      // end in the usage text.
      waitSeconds = waitGiven ? -1 : read;
      waitGiven = true;
    } else {
      names.push_back(argv[i]);
    }
  }
  // The upper bound also keeps the later conversion to milliseconds small: 86400 becomes 86400000,
  // which fits in 32 bits.
  if (names.empty() || names.size() > 2 || waitSeconds < 0 || waitSeconds > 86400) {
    std::puts("usage: vxsget [-b] [-w Seconds] QueueName [QMgrName]");
    return 36;
  }
  std::puts(vx::msg::text(vx::msg::kSampleStart, {"vxsget"}).c_str());
  char qmgr[48];
  vx::setField(qmgr, names.size() == 2 ? names[1] : "");
  VXHCONN hconn = 0;
  VXLONG cc = 0, rc = 0;
  VXCONN(qmgr, &hconn, &cc, &rc);
  if (cc == VXCC_FAILED) {
    std::puts(vx::msg::text(vx::msg::kSampleCallFailed, {"VXCONN", std::to_string(rc)}).c_str());
    return static_cast<int>(rc);
  }
  VXOD od = VXOD_DEFAULT;
  vx::setField(od.ObjectName, names[0]);
  VXHOBJ hobj = 0;
  VXOPEN(hconn, &od, (browse ? VXOO_BROWSE : VXOO_INPUT_AS_Q_DEF) | VXOO_FAIL_IF_QUIESCING, &hobj, &cc, &rc);
  if (cc == VXCC_FAILED) {
    // Printed before disconnecting, because VXDISC writes to the same cc and rc.
    std::puts(vx::msg::text(vx::msg::kSampleCallFailed, {"VXOPEN", std::to_string(rc)}).c_str());
    VXDISC(&hconn, &cc, &rc);
    return 1;
  }
  std::vector<char> buffer(65536);
  VXLONG next = browse ? VXGMO_BROWSE_FIRST : 0;
  int status = 0;
  for (;;) {
    // Fresh defaults on each pass, so nothing one get leaves in these structures carries over into
    // the next.
    VXMD md = VXMD_DEFAULT;
    VXGMO gmo = VXGMO_DEFAULT;
    // Accepting truncation lets a message larger than the buffer be printed in part instead of
    // ending the loop as a failure.
    gmo.Options = next | VXGMO_NO_SYNCPOINT | VXGMO_ACCEPT_TRUNCATED_MSG | VXGMO_FAIL_IF_QUIESCING |
                  (waitSeconds > 0 ? VXGMO_WAIT : 0);
    // The wait applies to each get, not to the whole run: with -w 5 every pass may wait another
    // 5000 ms.
    gmo.WaitInterval = static_cast<VXLONG>(waitSeconds * 1000);
    VXLONG length = 0;
    VXGET(hconn, hobj, &md, &gmo, static_cast<VXLONG>(buffer.size()), buffer.data(), &length, &cc, &rc);
    // The loop's one way out. An empty queue is the normal end and leaves status 0; another reason
    // sets 1.
    if (cc == VXCC_FAILED) {
      if (rc == VXRC_NO_MSG_AVAILABLE) std::puts(vx::msg::text(vx::msg::kSampleNoMore).c_str());
      else std::puts(vx::msg::text(vx::msg::kSampleCallFailed, {"VXGET", std::to_string(rc)}).c_str()), status = 1;
      break;
    }
    // Without this step a browse would return the first message forever.
    if (browse) next = VXGMO_BROWSE_NEXT;
    // The length may exceed what the buffer holds: for 70000 only 65536 bytes are shown, so the
    // view never reads past the end.
    int shown = static_cast<int>(std::min<VXLONG>(length, static_cast<VXLONG>(buffer.size())));
    std::puts(vx::msg::text(vx::msg::kSampleMessage, {std::string_view(buffer.data(), static_cast<size_t>(shown))}).c_str());
  }
  VXCLOSE(hconn, &hobj, VXCO_NONE, &cc, &rc);
  VXDISC(&hconn, &cc, &rc);
  std::puts(vx::msg::text(vx::msg::kSampleEnd, {"vxsget"}).c_str());
  return status;
}
