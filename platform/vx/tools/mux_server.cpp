/*
 * Answers the agent's requests in a loop: servePair reads an op code and that request's fields
 * from one pipe, makes the middleware call through the Calls table, and writes the results to the
 * other pipe. Pair does the transfers in raw bytes, and also the test switches' broken answers.
 * Nothing marks where a request begins, so the order and size of the fields are the protocol
 * itself. A malformed request or a failed transfer therefore ends the pair, since the next op code
 * could no longer be found.
 */
#include "vx/tools/mux_server.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace vx::mux {

// At most one switch comes out set, as the text is one word: "split:5" gives splitOp 5, and null
// or unknown text leaves all of them off. Zero serves as off because op codes start at 1 and op 0
// gets no answer.
TestSwitches parseTestSwitches(const char* text) {
  TestSwitches t;
  if (text == nullptr) return t;
  std::string s = text;
  auto opAfter = [&](const std::string& prefix) -> int32_t {
    if (s.rfind(prefix, 0) != 0) return 0;
    return static_cast<int32_t>(std::strtol(s.c_str() + prefix.size(), nullptr, 10));
  };
  t.splitOp = opAfter("split:");
  t.dieOp = opAfter("die:");
  t.hugeLength = s == "hugelength";
  return t;
}

namespace {

// Largest piece one call moves: the pipe's atomic size.
long pieceSize(int fd) {
  // fpathconf returns -1 both on an error and where there is no limit; 4096 stands in for either.
  long size = fpathconf(fd, _PC_PIPE_BUF);
  return size > 0 ? size : 4096;
}

// Does not own the descriptors: they are still open when the pair ends, and closing them is the
// caller's part.
class Pair {
 public:
  Pair(int input, int output, const TestSwitches& test)
      : in_(input), out_(output), readPiece_(pieceSize(input)), writePiece_(pieceSize(output)), test_(test) {}

  // Exactly n bytes; false on end of file or error (eof tells which came first).
  bool read(void* buffer, size_t n) {
    char* p = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < n) {
      size_t piece = std::min(n - done, static_cast<size_t>(readPiece_));
      ssize_t got = ::read(in_, p + done, piece);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        // Only an end before the first byte of an item counts as end of file. Two of an op code's
        // four bytes and then the end leave eof_ false, so servePair reports kFailed.
        eof_ = got == 0 && done == 0;
        return false;
      }
      done += static_cast<size_t>(got);
    }
    return true;
  }
  template <typename T>
  bool read(T& value) {
    return read(&value, sizeof value);
  }

  // One answer block in pieces of at most the pipe's atomic size, one call each.
  bool write(const void* buffer, size_t n) {
    const char* p = static_cast<const char*>(buffer);
    // Rounded up, so even a block of one byte sends something; one of 4 bytes sends 2.
    if (op_ == test_.dieOp && n > 0) {
      ::write(out_, p, (n + 1) / 2);  // half a block, then the process is gone
      _exit(3);
    }
    // Only the first block of an answer is split, and a single byte cannot be: 5 bytes go out as
    // 2, then 3.
    if (op_ == test_.splitOp && firstBlock_ && n > 1) {
      firstBlock_ = false;
      size_t half = n / 2;
      if (!writePieces(p, half)) return false;
      waitUntilRead();
      return writePieces(p + half, n - half);
    }
    firstBlock_ = false;
    return writePieces(p, n);
  }
  template <typename T>
  bool write(const T& value) {
    return write(&value, sizeof value);
  }

  void beginAnswer(int32_t op) {
    op_ = op;
    firstBlock_ = true;
  }
  bool eof() const { return eof_; }

 private:
  // A write may take fewer bytes than asked, so the loop goes on from what was taken. A reader
  // that has gone shows as false only while SIGPIPE is ignored; by default the signal ends the
  // process.
  bool writePieces(const char* p, size_t n) {
    size_t done = 0;
    while (done < n) {
      size_t piece = std::min(n - done, static_cast<size_t>(writePiece_));
      ssize_t put = ::write(out_, p + done, piece);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += static_cast<size_t>(put);
    }
    return true;
  }

  // For the split test: the first half must have been read before the rest is sent,
  // so that the agent sees a short read. Bounded so a stuck reader cannot hold us.
  void waitUntilRead() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int pending = 0;
    while (ioctl(out_, FIONREAD, &pending) == 0 && pending > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The reader has taken the bytes; give its read call time to return before the rest.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  int in_, out_;
  long readPiece_, writePiece_;
  TestSwitches test_;
  int32_t op_ = 0;
  bool firstBlock_ = false;
  bool eof_ = false;
};

// Checked while still signed: a negative length cast to size_t would become an enormous one.
bool validDataLength(int32_t n) { return n >= 0 && n <= kMaxDataLength; }
bool validSelectorBytes(int32_t n) { return n >= 0 && n <= kMaxSelectorBytes && n % 4 == 0; }

}  // namespace

// hconn lives across requests: connect fills it and the later calls use it, so the order of the
// agent's requests matters.
PairEnd servePair(int input, int output, const Calls& calls, const TestSwitches& test) {
  Pair pair(input, output, test);
  VXHCONN hconn = 0;
  std::vector<char> buffer(4096);  // kept from get to get, grown to the largest message
  std::vector<char> data;
  auto failed = [&] { return pair.eof() ? PairEnd::kEndOfFile : PairEnd::kFailed; };
  for (;;) {
    int32_t op = 0;
    if (!pair.read(op)) return failed();
    pair.beginAnswer(op);
    // Preset to failed, so a call that left cc alone would not be reported as a success.
    VXLONG cc = VXCC_FAILED, rc = VXRC_NONE;
    bool ok = true;
    switch (op) {
      case kConnect: {
        char name[VX_Q_MGR_NAME_LENGTH];
        if (!pair.read(name, sizeof name)) return PairEnd::kFailed;
        calls.conn(name, &hconn, &cc, &rc);
        ok = pair.write(hconn) && pair.write(cc) && pair.write(rc);
        break;
      }
      case kDisconnect:
        calls.disc(&hconn, &cc, &rc);
        ok = pair.write(hconn) && pair.write(cc) && pair.write(rc);
        break;
      case kOpen: {
        VXOD od;
        VXLONG options = 0;
        if (!pair.read(od) || !pair.read(options)) return PairEnd::kFailed;
        VXHOBJ hobj = 0;
        calls.open(hconn, &od, options, &hobj, &cc, &rc);
        ok = pair.write(od) && pair.write(hobj) && pair.write(cc) && pair.write(rc);
        break;
      }
      case kClose: {
        VXHOBJ hobj = 0;
        VXLONG options = 0;
        if (!pair.read(hobj) || !pair.read(options)) return PairEnd::kFailed;
        calls.close(hconn, &hobj, options, &cc, &rc);
        ok = pair.write(hobj) && pair.write(cc) && pair.write(rc);
        break;
      }
      case kGet: {
        VXHOBJ hobj = 0;
        VXMD md;
        VXGMO gmo;
        if (!pair.read(hobj) || !pair.read(md) || !pair.read(gmo)) return PairEnd::kFailed;
        // The get receives both records by pointer and may change them, so a second get must start
        // again from what the agent sent.
        const VXMD sentMd = md;
        const VXGMO sentGmo = gmo;
        VXLONG total = 0;
        calls.get(hconn, hobj, &md, &gmo, static_cast<VXLONG>(buffer.size()), buffer.data(), &total, &cc, &rc);
        // A message larger than the buffer: grow to it and get it again.
        if (rc == VXRC_TRUNCATED_MSG_FAILED && total > static_cast<VXLONG>(buffer.size()) &&
            total <= kMaxDataLength) {
          // With the first buffer of 4096 bytes, a message of 9000 fails as truncated, the buffer
          // grows to 9000 and the get is repeated once. Should the second get also come back
          // truncated, the agent receives no data but does learn the new total.
          buffer.resize(static_cast<size_t>(total));
          md = sentMd;
          gmo = sentGmo;
          calls.get(hconn, hobj, &md, &gmo, static_cast<VXLONG>(buffer.size()), buffer.data(), &total, &cc, &rc);
        }
        // No data when the get failed or left the message on the queue.
        int32_t n = cc == VXCC_FAILED || rc == VXRC_TRUNCATED_MSG_FAILED
                        ? 0
                        : std::clamp<VXLONG>(total, 0, static_cast<VXLONG>(buffer.size()));
        if (test.hugeLength) {
          // Far beyond the message: what a corrupted stream would claim.
          int32_t huge = 0x7FFFFF00;
          // The answer stops after the length: no data, total or codes follow.
          ok = pair.write(md) && pair.write(gmo) && pair.write(huge);
          break;
        }
        // n counts the data bytes that follow, while total is the message length the middleware
        // reported; they differ when the message stayed on the queue. With n 0 there is no data
        // block at all.
        ok = pair.write(md) && pair.write(gmo) && pair.write(n) && (n == 0 || pair.write(buffer.data(), n)) &&
             pair.write(total) && pair.write(cc) && pair.write(rc);
        break;
      }
      case kPut:
      case kPut1: {
        VXHOBJ hobj = 0;
        VXOD od;
        VXMD md;
        VXPMO pmo;
        int32_t n = 0;
        // The two requests differ only in their first field: an object handle for put, an object
        // descriptor for put1. The descriptor is not sent back.
        if ((op == kPut ? !pair.read(hobj) : !pair.read(od)) || !pair.read(md) || !pair.read(pmo) || !pair.read(n))
          return PairEnd::kFailed;
        // Must come before the resize, so that a false length allocates nothing.
        if (!validDataLength(n)) return PairEnd::kFailed;
        data.resize(static_cast<size_t>(n));
        if (n > 0 && !pair.read(data.data(), data.size())) return PairEnd::kFailed;
        if (op == kPut) calls.put(hconn, hobj, &md, &pmo, n, data.data(), &cc, &rc);
        else calls.put1(hconn, &od, &md, &pmo, n, data.data(), &cc, &rc);
        ok = pair.write(md) && pair.write(pmo) && pair.write(cc) && pair.write(rc);
        break;
      }
      case kInquire: {
        VXHOBJ hobj = 0;
        int32_t s = 0, a = 0, c = 0;
        // s and a count bytes, not elements: s = 4 and a = 8 mean one selector and two integers,
        // hence the divisions by 4 for the call. Each length is checked before its vector is made.
        if (!pair.read(hobj) || !pair.read(s) || !validSelectorBytes(s)) return PairEnd::kFailed;
        std::vector<VXLONG> selectors(static_cast<size_t>(s) / 4);
        if (s > 0 && !pair.read(selectors.data(), static_cast<size_t>(s))) return PairEnd::kFailed;
        if (!pair.read(a) || !validSelectorBytes(a)) return PairEnd::kFailed;
        std::vector<VXLONG> ints(static_cast<size_t>(a) / 4);
        if (a > 0 && !pair.read(ints.data(), static_cast<size_t>(a))) return PairEnd::kFailed;
        if (!pair.read(c) || c < 0 || c > kMaxCharAttrLength) return PairEnd::kFailed;
        std::vector<char> chars(static_cast<size_t>(c));
        if (c > 0 && !pair.read(chars.data(), chars.size())) return PairEnd::kFailed;
        calls.inq(hconn, hobj, s / 4, selectors.data(), a / 4, ints.data(), c, chars.data(), &cc, &rc);
        ok = pair.write(a) && (a == 0 || pair.write(ints.data(), static_cast<size_t>(a))) && pair.write(c) &&
             (c == 0 || pair.write(chars.data(), chars.size())) && pair.write(cc) && pair.write(rc);
        break;
      }
      case kCommit:
      case kBackout:
        (op == kCommit ? calls.cmit : calls.back)(hconn, &cc, &rc);
        ok = pair.write(cc) && pair.write(rc);
        break;
      case kShutdown:
        // The result of this disconnect is dropped: the agent is told VXCC_OK whatever happened,
        // and the pair ends even if that write fails.
        if (hconn != 0) calls.disc(&hconn, &cc, &rc);
        cc = VXCC_OK;
        pair.write(cc);
        return PairEnd::kShutdown;
      // Nothing is written, so the agent must not wait for an answer.
      case kNoop:
        break;
      default:
        return PairEnd::kFailed;  // not a request of the protocol: the stream is lost
    }
    if (!ok) return PairEnd::kFailed;
  }
}

}  // namespace vx::mux
