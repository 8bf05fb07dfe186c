// Fuzzing harness of the middleware proxy zgtcvxu1: its server loop reads the
// request stream the agent writes into its pipe (op codes, records, lengths,
// data) and answers each request with what the middleware call gave. Here the
// stream comes from a memory file and the replies go to /dev/null; the
// middleware calls are stand-ins whose outputs (handles, codes, the resolved
// names of an open, the descriptor and data of a get, the integers and text
// of an inquiry, the data length of a get, also past the buffer) are taken
// from the input too, as a queue manager would answer.
// Input: the calls' outputs as one record (fuzz::InputReader), then the
// request stream.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/testing/input_reader.h"
#include "zgt/agent/vx_unix_connection.h"
#include "zgt/framework/testing/fuzz_environment.h"

namespace {

// The outputs of the middleware calls of one input, taken in the order the
// calls come; past their end every output is 0.
fuzz::InputReader* outputs = nullptr;
int devNull = -1;

VXLONG nextLong() {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(outputs->byte()) << (8 * i);
  return static_cast<VXLONG>(value);
}

void fill(void* target, size_t size) {
  const std::vector<uint8_t> bytes = outputs->record();
  if (!bytes.empty()) std::memcpy(target, bytes.data(), std::min(size, bytes.size()));
}

void codes(VXLONG* compCode, VXLONG* reason) {
  *compCode = outputs->byte() % 4;
  *reason = *compCode == 0 ? 0 : nextLong();
}

void callConn(const char*, VXHCONN* h, VXLONG* cc, VXLONG* rc) {
  *h = nextLong();
  codes(cc, rc);
}
void callDisc(VXHCONN* h, VXLONG* cc, VXLONG* rc) {
  *h = 0;
  codes(cc, rc);
}
void callOpen(VXHCONN, VXOD* od, VXLONG, VXHOBJ* o, VXLONG* cc, VXLONG* rc) {
  fill(od->ResolvedQName, sizeof od->ResolvedQName);
  fill(od->ResolvedQMgrName, sizeof od->ResolvedQMgrName);
  *o = nextLong();
  codes(cc, rc);
}
void callClose(VXHCONN, VXHOBJ* o, VXLONG, VXLONG* cc, VXLONG* rc) {
  *o = 0;
  codes(cc, rc);
}
void callGet(VXHCONN, VXHOBJ, VXMD* md, VXGMO* gmo, VXLONG length, void* buffer, VXLONG* dataLength, VXLONG* cc,
         VXLONG* rc) {
  fill(md, sizeof *md);
  fill(gmo, sizeof *gmo);
  if (length > 0) fill(buffer, static_cast<size_t>(length));
  *dataLength = nextLong();
  codes(cc, rc);
}
void callPut(VXHCONN, VXHOBJ, VXMD* md, VXPMO* pmo, VXLONG length, const void* buffer, VXLONG* cc, VXLONG* rc) {
  // The data is read whole, as the queue manager would.
  volatile uint8_t sum = 0;
  for (VXLONG i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + static_cast<const uint8_t*>(buffer)[i]);
  fill(md->MsgId, sizeof md->MsgId);
  fill(pmo, sizeof *pmo);
  codes(cc, rc);
}
void callInq(VXHCONN, VXHOBJ, VXLONG selectorCount, const VXLONG* selectors, VXLONG intCount, VXLONG* ints,
         VXLONG charLength, char* chars, VXLONG* cc, VXLONG* rc) {
  volatile uint32_t sum = 0;
  for (VXLONG i = 0; i < selectorCount; ++i) sum = sum + static_cast<uint32_t>(selectors[i]);
  for (VXLONG i = 0; i < intCount; ++i) ints[i] = nextLong();
  if (charLength > 0) fill(chars, static_cast<size_t>(charLength));
  codes(cc, rc);
}
void callCommit(VXHCONN, VXLONG* cc, VXLONG* rc) { codes(cc, rc); }

const zgt::VXProxyCalls kCalls{callConn, callDisc,   callOpen,   callClose, callGet,
                               callPut,  callInq,    callCommit, callCommit};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zgt::testing::FuzzSetUp();
  devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (devNull < 0) {
    std::perror("zgtproxy: /dev/null");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const std::vector<uint8_t> script = input.record();
  const std::vector<uint8_t> stream = input.rest();
  fuzz::InputReader callOutputs(script.data(), script.size());
  outputs = &callOutputs;

  const int requests = memfd_create("requests", MFD_CLOEXEC);
  if (requests < 0) std::abort();
  if (!stream.empty() && write(requests, stream.data(), stream.size()) != static_cast<ssize_t>(stream.size()))
    std::abort();
  if (lseek(requests, 0, SEEK_SET) != 0) std::abort();
  {
    zgt::CMVXUnixConnection proxy;
    proxy.setInputOutput(requests, dup(devNull));
    proxy.ProcessCommands(kCalls);
  }  // the proxy closes both descriptors
  outputs = nullptr;
  zgt::testing::FuzzInputDone();
  return 0;
}
