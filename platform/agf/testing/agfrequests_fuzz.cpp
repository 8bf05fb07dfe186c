// Fuzzing harness of the framework socket's request frames as the framework
// in the agent's process reads them: the bytes a requester sends, read and
// served by serveConnection, as zhpmain serves a connection (list, sample,
// watch with or without an interval and a situation's action, take-action,
// history, info), on the test tables, with a take-action prefix "ZT" and a
// subnode registered. The requester's end then reads every frame of the
// answer: the framework only ever sends whole frames.
// Input: the bytes the requester sends, all of them before it stops sending.
// A shutdown request is only decoded: served, it would end the framework
// for every later input.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "agf/agf.h"
#include "agf/serve_connection.h"
#include "agf/subnode.h"
#include "agf/test_tables.h"
#include "agf/wire.h"
#include "fuzz/testing/private_root.h"

namespace {

// The bytes one input may send: what the connection takes without waiting.
constexpr size_t kMaxRequest = 64 * 1024;

// Answers with the command's text and the row it was run for.
long commandCallback(QnagfAutomationCapsule* capsule) {
  capsule->SetResults(capsule->DataRowNum());
  capsule->SetMessage(capsule->Command());
  capsule->Request()->FinishedAutomationCommand(capsule);
  return 0;
}

bool isShutdown(const uint8_t* data, size_t size) { return size >= 6 && data[5] == agf::wire::kShutdown; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::PrivateRoot();
  AGF_SetProduct("ZT", "01.00.00");
  AGF_SetAffinity("%ZT.FUZZ");
  ztsqueue_init();
  ztsevent_init();
  ztsstats_init();
  AGF_RegisterCommandCallback("ZT", commandCallback);
  AGF_Subnode_Register_nAff("QM1:ZT", "ZT", "01.00.00", 0);
  AGF_Subnode_SendRequest();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxRequest) return 0;
  if (isShutdown(data, size)) {
    std::string error;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)agf::wire::decodeRequest(bytes.substr(4), error);
    return 0;
  }
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
  const int requester = ends[0], framework = ends[1];
  size_t sent = 0;
  while (sent < size) {
    const ssize_t n = ::send(requester, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) break;  // past what the connection holds: the requester sent no more
    sent += static_cast<size_t>(n);
  }
  ::shutdown(requester, SHUT_WR);
  agf::serveConnection(framework, geteuid());
  ::close(framework);
  std::string payload;
  agf::wire::ReadStatus status;
  while ((status = agf::wire::readFrame(requester, payload)) == agf::wire::ReadStatus::kFrame) {
  }
  if (status != agf::wire::ReadStatus::kClosed) std::abort();
  ::close(requester);
  return 0;
}
