// Fuzzing harness of the broker's control socket as qfnbroker reads it: the
// bytes of one connection taken into a request as the server takes them (a
// line, then the body it announces), and the whole request (or, when the
// client closed early, the line and the part of the body that came) answered
// as qfnbroker answers it: a change of the deployment ("deploy", "deploy
// STAGED", "flow GROUP FLOW NAME VALUE") or a verb of the administration face
// ("publish", "switch", "burst"), on a broker whose installed deployment
// comes from the input.
// Input: a record of deployment text, then the connection's bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "broker/admin/administration.h"
#include "broker/testing/fuzz_broker.h"
#include "broker/tools/control_request.h"
#include "fuzz/testing/input_reader.h"
#include "fuzz/testing/private_root.h"

namespace {

// Where the answers go.
int answers = -1;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  broker::testing::FuzzBrokerSetUp();
  answers = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (answers < 0) {
    std::perror("brokercontrol: /dev/null");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace broker;
  const BrokerFiles& files = testing::FuzzBrokerSetUp();
  testing::FuzzBrokerClean();
  fuzz::InputReader input(data, size);
  const std::vector<uint8_t> installed = input.record();
  fuzz::WriteFile(files.deployment, installed.data(), installed.size());
  const std::vector<uint8_t> connection = input.rest();

  // Taken as the server reads it: never more at a time than the request wants.
  ControlRequest request(admin::Administration::bodyLength);
  size_t at = 0;
  while (at < connection.size() && request.wanted() > 0) {
    const size_t n = std::min(request.wanted(), connection.size() - at);
    at += request.take(reinterpret_cast<const char*>(connection.data()) + at, n);
  }
  // A request whose line did not come whole is answered "error malformed request".
  if (request.malformed() || !request.lineRead()) return 0;

  bool groupsFail = false;
  admin::Administration administration("BRK1", files, [&](std::string* error) {
    return testing::FuzzRedeploy(files, &groupsFail, error);
  });
  const std::string& line = request.line();
  std::string error;
  if (admin::Administration::isChange(line))
    administration.change(line, testing::FuzzCheckFile, &error);
  else if (line != "status" && line != "stop")
    administration.serve(answers, line, request.body());
  return 0;
}
