/*
 * Runs servePair inside the test process over two real pipes, with fake middleware calls, and
 * checks how the pair ended and which bytes it answered. serve carries one request string through:
 * a thread feeds it, the calling thread serves it, and another thread collects the answer. One
 * test compares a table of requests with exact answers; the other sends random bytes.
 */
#include "vx/tools/mux_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>

namespace vx::mux {
namespace {

// Middleware calls that answer at once: every call "succeeds" with fixed values.
Calls fakeCalls() {
  // The members of Calls are plain function pointers, so these lambdas can capture nothing; each
  // answer depends on the arguments alone.
  Calls c;
  c.conn = [](const char*, VXHCONN* h, VXLONG* cc, VXLONG* rc) { *h = 7, *cc = 0, *rc = 0; };
  c.disc = [](VXHCONN* h, VXLONG* cc, VXLONG* rc) { *h = 0, *cc = 0, *rc = 0; };
  c.open = [](VXHCONN, VXOD*, VXLONG, VXHOBJ* h, VXLONG* cc, VXLONG* rc) { *h = 3, *cc = 0, *rc = 0; };
  c.close = [](VXHCONN, VXHOBJ* h, VXLONG, VXLONG* cc, VXLONG* rc) { *h = 0, *cc = 0, *rc = 0; };
  c.get = [](VXHCONN, VXHOBJ, VXMD*, VXGMO*, VXLONG length, void* buffer, VXLONG* total, VXLONG* cc, VXLONG* rc) {
    const char text[] = "reply";
    // Five bytes, without the terminating zero. They fit the server's first buffer, so one call
    // serves each get.
    if (length >= 5) std::memcpy(buffer, text, 5);
    *total = 5, *cc = 0, *rc = 0;
  };
  c.put = [](VXHCONN, VXHOBJ, VXMD* md, VXPMO*, VXLONG, const void*, VXLONG* cc, VXLONG* rc) {
    // Marks the descriptor, so that the put case can tell the one sent back after the call from
    // the one in the request.
    std::memset(md->MsgId, 0x11, sizeof md->MsgId);
    *cc = 0, *rc = 0;
  };
  c.put1 = [](VXHCONN, VXOD*, VXMD*, VXPMO*, VXLONG, const void*, VXLONG* cc, VXLONG* rc) { *cc = 2, *rc = 2035; };
  c.inq = [](VXHCONN, VXHOBJ, VXLONG, const VXLONG*, VXLONG count, VXLONG* ints, VXLONG, char*, VXLONG* cc,
             VXLONG* rc) {
    // Distinct values show both count and order: 8 bytes of attributes make a count of 2, answered
    // with 40 and 41.
    for (VXLONG i = 0; i < count; ++i) ints[i] = 40 + i;
    *cc = 0, *rc = 0;
  };
  c.cmit = [](VXHCONN, VXLONG* cc, VXLONG* rc) { *cc = 0, *rc = 0; };
  c.back = [](VXHCONN, VXLONG* cc, VXLONG* rc) { *cc = 0, *rc = 0; };
  return c;
}

// The bytes as they lie in memory, which is also how Pair reads and writes a value.
std::string i32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
template <typename T>
std::string record(const T& r) {
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

struct Served {
  PairEnd end;
  std::string answer;
};

// Feeds the request bytes, closes the agent's end, and collects what was answered.
Served serve(const std::string& request) {
  int toChild[2], fromChild[2];
  EXPECT_EQ(pipe(toChild), 0);
  EXPECT_EQ(pipe(fromChild), 0);
  // Feeding and collecting need their own threads: a pipe holds only so much, and a full one would
  // block the server or the feeder for good.
  std::thread feeder([&] {
    size_t at = 0;
    while (at < request.size()) {
      ssize_t w = write(toChild[1], request.data() + at, request.size() - at);
      if (w <= 0) break;
      at += static_cast<size_t>(w);
    }
    // This close is what the server sees as the end of file after the last request.
    close(toChild[1]);
  });
  std::string answer;
  std::thread collector([&] {
    char buffer[4096];
    ssize_t r;
    while ((r = read(fromChild[0], buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<size_t>(r));
  });
  PairEnd end = servePair(toChild[0], fromChild[1], fakeCalls());
  // Both closes must precede the joins. A feeder still writing to a server that has given up gets
  // an error and stops, and the collector's read returns 0 only once the write end is closed.
  close(toChild[0]);
  close(fromChild[1]);
  feeder.join();
  collector.join();
  close(fromChild[0]);
  return {end, answer};
}

TEST(MuxServer, AnswersAndRefusals) {
  // A refused request can leave the feeder writing to a closed pipe; by default that signal would
  // kill the whole test program.
  signal(SIGPIPE, SIG_IGN);
  VXMD md = VXMD_DEFAULT;
  VXGMO gmo = VXGMO_DEFAULT;
  VXPMO pmo = VXPMO_DEFAULT;
  VXMD putMd = md;
  std::memset(putMd.MsgId, 0x11, sizeof putMd.MsgId);
  struct Case {
    const char* name;
    std::string request;
    PairEnd end;
    std::string answer;
  };
  // A request that is served ends in kEndOfFile, because the next op code is looked for where the
  // string stops. Refused ones expect an empty answer, as nothing is written before the whole
  // request has been read and checked. After the shutdown the extra op 12 stays unread.
  const Case cases[] = {
      {"connect", i32(1) + std::string(48, ' '), PairEnd::kEndOfFile, i32(7) + i32(0) + i32(0)},
      {"get", i32(5) + i32(3) + record(md) + record(gmo), PairEnd::kEndOfFile,
       record(md) + record(gmo) + i32(5) + "reply" + i32(5) + i32(0) + i32(0)},
      {"put of an empty message", i32(6) + i32(3) + record(md) + record(pmo) + i32(0), PairEnd::kEndOfFile,
       record(putMd) + record(pmo) + i32(0) + i32(0)},
      {"inquire", i32(8) + i32(3) + i32(4) + i32(13) + i32(8) + i32(0) + i32(0) + i32(0), PairEnd::kEndOfFile,
       i32(8) + i32(40) + i32(41) + i32(0) + i32(0) + i32(0)},
      {"no-op answers nothing", i32(12), PairEnd::kEndOfFile, ""},
      {"shutdown answers its completion code", i32(11) + i32(12), PairEnd::kShutdown, i32(0)},
      {"a negative data length", i32(6) + i32(3) + record(md) + record(pmo) + i32(-1), PairEnd::kFailed, ""},
      {"a data length beyond the largest message", i32(7) + record(VXOD_DEFAULT) + record(md) + record(pmo) +
                                                       i32(kMaxDataLength + 1),
       PairEnd::kFailed, ""},
      {"selector bytes not a multiple of 4", i32(8) + i32(3) + i32(6), PairEnd::kFailed, ""},
      {"too many integer attributes", i32(8) + i32(3) + i32(0) + i32(4 * 257), PairEnd::kFailed, ""},
      {"a character length beyond its maximum", i32(8) + i32(3) + i32(0) + i32(0) + i32(kMaxCharAttrLength + 1),
       PairEnd::kFailed, ""},
      {"an unknown op code", i32(13), PairEnd::kFailed, ""},
      {"a request cut short", i32(3) + std::string(100, '\0'), PairEnd::kFailed, ""},
  };
  for (const Case& c : cases) {
    Served s = serve(c.request);
    EXPECT_EQ(static_cast<int>(s.end), static_cast<int>(c.end)) << c.name;
    EXPECT_TRUE(s.answer == c.answer) << c.name << ": answer of " << s.answer.size() << " bytes";
  }
}

// Arbitrary request bytes: the server ends (at the end of the input or on a
// malformed request) and never allocates what a length claims beyond its bounds.
TEST(MuxServer, ArbitraryRequestsEndCleanly) {
  signal(SIGPIPE, SIG_IGN);
  // The fixed seed gives the same requests on every run, so a failing round can be repeated.
  std::mt19937 random(37);
  for (int round = 0; round < 400; ++round) {
    std::string request(random() % 900, '\0');
    for (char& c : request) c = static_cast<char>(random());
    // Mostly valid op codes at the start, so that the requests' bodies are read.
    int32_t op = static_cast<int32_t>(1 + random() % 12);
    // About three in four of the requests long enough get a valid op code; the others keep a
    // random one, which is nearly always refused at once.
    if (request.size() >= 4 && random() % 4 != 0) std::memcpy(request.data(), &op, 4);
    Served s = serve(request);
    // Getting here is the main check: a hang or a crash in servePair would stop the test before
    // this line.
    EXPECT_NE(static_cast<int>(s.end), -1) << round;
  }
}

}  // namespace
}  // namespace vx::mux
