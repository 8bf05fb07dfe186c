// agfctl: lists, samples and watches an agent's tables, sends take-action
// commands, takes history samples and shuts the agent down, through its
// framework socket.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "agf/agfctl_args.h"
#include "agf/agfctl_run.h"
#include "agf/client.h"
#include "agf/socket_path.h"
#include "agf/standard_streams.h"

int main(int argc, char** argv) {
  agf::openClosedStandardStreams();
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto command = agf::parseAgfctl(args, error);
  if (!command) return agf::agfctlUsageError(std::cerr, error);
  agf::Client client(command->socket.empty() ? agf::frameworkSocketPath() : command->socket);
  return agf::runAgfctl(*command, client, std::cout, std::cerr);
}
