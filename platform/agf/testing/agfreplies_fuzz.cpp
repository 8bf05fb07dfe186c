// Fuzzing harness of the agent's answers as agfctl reads them: the bytes the
// agent sends on the framework socket (frames with their length prefixes),
// read by the client for the verb of an agfctl command line and printed by
// its printers (plain, --json, --columns, watch and --count, action, history,
// info, shutdown), all in process through runAgfctl, as agfctl runs them.
// Input: a byte choosing the command line, then the bytes of the answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "agf/agfctl_args.h"
#include "agf/agfctl_run.h"
#include "agf/client.h"
#include "agf/testing/answering_peer.h"
#include "agf/wire.h"
#include "fuzz/testing/private_root.h"

namespace {

const std::vector<std::string> kCommandLines[] = {
    {"list"},
    {"list", "T"},
    {"--json", "list"},
    {"sample", "T"},
    {"--json", "sample", "T"},
    {"sample", "T", "--columns", "text,n"},
    {"--json", "sample", "T", "--columns", "N"},
    {"watch", "T"},
    {"--json", "watch", "T"},
    {"watch", "T", "--count", "2"},
    {"--json", "watch", "T", "--interval", "2", "--count", "3"},
    {"--json", "watch", "T", "--situation", "S", "--action", "ZT ROW", "--count", "2"},
    {"watch", "T", "--situation", "S", "--action", "ZT ROW"},
    {"action", "ZT", "ROW"},
    {"--json", "action", "--node", "N1", "ZT", "ROW"},
    {"history", "T"},
    {"--json", "history", "T"},
    {"info"},
    {"--json", "info"},
    {"shutdown"},
    {"--json", "shutdown", "--code", "4"},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::PrivateRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::vector<std::string>& line = kCommandLines[data[0] % std::size(kCommandLines)];
  std::string error;
  const auto command = agf::parseAgfctl(line, error);
  if (!command) std::abort();  // the harness's own command lines all parse

  agf::testing::AnsweringPeer agent({reinterpret_cast<const char*>(data + 1), size - 1});
  agf::Client client(agent.connector());
  std::ostringstream out, err;
  const int status = agf::runAgfctl(*command, client, out, err);
  // agfctl's statuses are 0 to 3; a failure says why on standard error.
  if (status < 0 || status > 3 || (status != 0 && err.str().empty())) std::abort();
  // What the client asked is a request the framework reads back as sent.
  const std::string request = agent.request();
  if (request.size() < 4 || !agf::wire::decodeRequest(std::string_view(request).substr(4), error)) std::abort();
  return 0;
}
