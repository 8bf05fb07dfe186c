// zbnagent: the broker monitoring agent. argv[1] names its XML parameter file.
#include "zbn/agent/agent_start.h"

int main(int argc, char** argv) { return zbn::ZBN_AgentMain(argc, argv); }
