// zvxmain [command-file [further arguments ...]]: replaces itself with
// zvxremote when the command file's first SET MANAGER statement carries
// REMOTE(YES), else with zvxlocal, passing the argument vector on unchanged.
#include <signal.h>
#include <unistd.h>

#include "agf/ras1.h"
#include "agf/standard_streams.h"
#include "tools/zvxmain/is_remote.h"

int main(int argc, char** argv) {
  // The signals that stop the agent are held from the first line: the exec
  // resets their actions but keeps the mask and what is pending, so a stop
  // sent before the agent build takes them waits for its handlers (which
  // unblock them) instead of killing the launcher.
  sigset_t stops;
  sigemptyset(&stops);
  for (const int sig : {SIGTERM, SIGINT, SIGQUIT, SIGHUP}) sigaddset(&stops, sig);
  sigprocmask(SIG_BLOCK, &stops, nullptr);
  agf::openClosedStandardStreams();
  static RAS1_EPB RAS1__EPB_ = RAS1_POINT("ZVXMAIN", "main");
  const bool flow = (RAS1_Sync(&RAS1__EPB_) & RAS1_FLOW) != 0;
  if (flow) RAS1_Event(&RAS1__EPB_, __LINE__, RAS1_EVENT_ENTRY);
  const int remote = argc > 1 ? zvx::isRemote(argv[1]) : 0;
  const int result = execvp(remote ? "zvxremote" : "zvxlocal", argv);
  if (flow) RAS1_Event(&RAS1__EPB_, __LINE__, RAS1_EVENT_EXIT_VALUE, result);
  return result;
}
