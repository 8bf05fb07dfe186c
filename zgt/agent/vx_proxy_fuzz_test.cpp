// Random request streams through the proxy's server loop, against a test
// double of the middleware calls: the loop must end cleanly on every stream
// (nothing crashes, overruns or hangs under the sanitizers).
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "zgt/agent/vx_unix_connection.h"

namespace zgt {
namespace {

// The double fills every output the real calls fill.
void fakeConn(const char*, VXHCONN* h, VXLONG* cc, VXLONG* rc) { *h = 7, *cc = 0, *rc = 0; }
void fakeDisc(VXHCONN* h, VXLONG* cc, VXLONG* rc) { *h = 0, *cc = 0, *rc = 0; }
// Fills the resolved name to its full width with no blank or NUL, so a reader that looks for a
// terminator instead of counting would overrun the field.
void fakeOpen(VXHCONN, VXOD* od, VXLONG, VXHOBJ* o, VXLONG* cc, VXLONG* rc) {
  std::memset(od->ResolvedQName, 'R', sizeof od->ResolvedQName);
  *o = 3, *cc = 0, *rc = 0;
}
void fakeClose(VXHCONN, VXHOBJ* o, VXLONG, VXLONG* cc, VXLONG* rc) { *o = 0, *cc = 0, *rc = 0; }
// Writes as many bytes as it is told the buffer holds, so a length larger than the real buffer
// shows up under the sanitizers. A length of 0 or less writes nothing and is still reported back
// as the data length.
void fakeGet(VXHCONN, VXHOBJ, VXMD*, VXGMO*, VXLONG length, void* buffer, VXLONG* dataLength, VXLONG* cc,
             VXLONG* rc) {
  if (length > 0) std::memset(buffer, 'g', static_cast<size_t>(length));
  *dataLength = length, *cc = 0, *rc = 0;
}
void fakePut(VXHCONN, VXHOBJ, VXMD*, VXPMO*, VXLONG length, const void* buffer, VXLONG* cc, VXLONG* rc) {
  // Reading each byte makes the sanitizers check the whole range; volatile keeps the compiler from
  // dropping a sum that is not used.
  volatile uint8_t sum = 0;
  for (VXLONG i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + static_cast<const uint8_t*>(buffer)[i]);
  *cc = 0, *rc = 0;
}
void fakeInq(VXHCONN, VXHOBJ, VXLONG selectorCount, const VXLONG* selectors, VXLONG intCount, VXLONG* ints,
             VXLONG charLength, char* chars, VXLONG* cc, VXLONG* rc) {
  volatile uint32_t sum = 0;
  for (VXLONG i = 0; i < selectorCount; ++i) sum = sum + static_cast<uint32_t>(selectors[i]);
  for (VXLONG i = 0; i < intCount; ++i) ints[i] = i;
  if (charLength > 0) std::memset(chars, 'c', static_cast<size_t>(charLength));
  *cc = 0, *rc = 0;
}
void fakeCodes(VXHCONN, VXLONG* cc, VXLONG* rc) { *cc = 0, *rc = 0; }

// The entries go by position, so their order has to follow the members of VXProxyCalls.
const VXProxyCalls kFakeCalls{fakeConn, fakeDisc, fakeOpen, fakeClose, fakeGet, fakePut, fakeInq, fakeCodes, fakeCodes};

class StreamBuilder {
 public:
  explicit StreamBuilder(std::mt19937& random) : random_(random) {}
  void value(VXLONG v) { bytes(&v, sizeof v); }
  void bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    stream_.insert(stream_.end(), p, p + size);
  }
  void filler(size_t size) {
    for (size_t i = 0; i < size; ++i) stream_.push_back(static_cast<uint8_t>(random_()));
  }
  // A length: mostly sensible, sometimes at or past the limits.
  VXLONG length(VXLONG typical) {
    // Three draws in eight reach the default; length(64) then gives 0 to 64. Case 1 gives -1 to
    // -5, and case 4 a multiple of four up to 4 * 299 = 1196.
    switch (random_() % 8) {
      case 0: return 0;
      case 1: return -static_cast<VXLONG>(random_() % 5) - 1;
      case 2: return kVXPipeMaxDataLength + 1;
      case 3: return static_cast<VXLONG>(random_());
      case 4: return 4 * static_cast<VXLONG>(random_() % 300);
      default: return static_cast<VXLONG>(random_() % static_cast<uint32_t>(typical + 1));
    }
  }
  const std::vector<uint8_t>& stream() const { return stream_; }

 private:
  std::mt19937& random_;
  std::vector<uint8_t> stream_;
};

std::vector<uint8_t> randomRequests(std::mt19937& random) {
  StreamBuilder b(random);
  int requests = static_cast<int>(random() % 12);
  for (int i = 0; i < requests; ++i) {
    VXLONG op = random() % 10 == 0 ? static_cast<VXLONG>(random()) : static_cast<VXLONG>(random() % 13);
    // Three in four draws of END_PROCESS become op 9, which keeps it rare among the requests.
    if (op == static_cast<VXLONG>(CMVXPipeOpCode::END_PROCESS) && random() % 4 != 0) op = 9;
    b.value(op);
    switch (op) {
      case 1: b.filler(48); break;
      case 3: b.value(1), b.value(0); break;
      case 4: b.filler(sizeof(VXOD)), b.value(0); break;
      case 5: b.value(1), b.filler(sizeof(VXMD) + sizeof(VXGMO)), b.value(b.length(70000)); break;
      case 6: {
        VXLONG length = b.length(70000);
        b.value(1), b.filler(sizeof(VXMD) + sizeof(VXPMO)), b.value(length);
        // A length out of range goes out with no data behind it, so a huge random value cannot
        // swell the stream.
        if (length > 0 && length <= kVXPipeMaxDataLength) b.filler(static_cast<size_t>(length));
        break;
      }
      case 8:
        b.value(1);
        for (int part = 0; part < 3; ++part) {
          VXLONG length = b.length(64);
          b.value(length);
          if (length > 0 && length <= kVXPipeMaxDataLength) b.filler(static_cast<size_t>(length));
        }
        break;
      default: break;
    }
    // Up to eight stray bytes, not always a multiple of four, so the next op may be read from the
    // middle of a value.
    if (random() % 6 == 0) b.filler(random() % 9);  // out of step
  }
  return b.stream();
}

TEST(VXProxyFuzz, RandomRequestStreamsEndTheLoopCleanly) {
  // The fixed seed gives the same streams on each run, so a failing round can be repeated.
  std::mt19937 random(20261213);
  int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(sink, 0);
  for (int round = 0; round < 150; ++round) {
    std::vector<uint8_t> stream = randomRequests(random);
    int input = memfd_create("requests", MFD_CLOEXEC);
    ASSERT_GE(input, 0);
    ASSERT_EQ(write(input, stream.data(), stream.size()), static_cast<ssize_t>(stream.size()));
    // The write leaves the offset at the end; without the rewind the loop would see no input.
    ASSERT_EQ(lseek(input, 0, SEEK_SET), 0);
    {
      CMVXUnixConnection proxy;
      // The proxy closes what it is given, so it gets a duplicate and the sink stays open for the
      // next round.
      proxy.setInputOutput(input, dup(sink));
      EXPECT_EQ(proxy.ProcessCommands(kFakeCalls), 0) << "round " << round;
    }  // the proxy object closes both descriptors
  }
  close(sink);
}

}  // namespace
}  // namespace zgt
