// vxsirpm: the package list of the simulated installation, installed as
// /bin/rpm below the root prefix by "vxsiinst package". "-qa" prints the
// lines of /var/vxsi/packages; anything else fails with status 1.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "agf/host_path.h"
#include "agf/standard_streams.h"
#include "broker/paths.h"

int main(int argc, char** argv) {
  agf::openClosedStandardStreams();
  if (argc != 2 || std::strcmp(argv[1], "-qa") != 0) {
    std::fputs("rpm: only -qa is known here\n", stderr);
    return 1;
  }
  std::ifstream in(AGF_HostPath(broker::kVxsiDir) + "/packages");
  for (std::string line; std::getline(in, line);) std::cout << line << '\n';
  return 0;
}
