// zbnagent: the broker monitoring agent. argv[1] names its XML parameter file.
#include "agf/standard_streams.h"
#include "zbn/agent/agent_start.h"

int main(int argc, char** argv) {
  agf::openClosedStandardStreams();
  return zbn::ZBN_AgentMain(argc, argv);
}
