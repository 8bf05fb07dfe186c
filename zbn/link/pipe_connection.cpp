/*
 * Carries blocks over a pair of pipes and keeps track of whether the stream can still be trusted
 * to be in step. writeOpCode starts an exchange by setting its deadline; writeToPipe and
 * readFromPipe then cut each block into pieces for writePiece and readPiece, which wait in
 * awaitPipe before touching the descriptor. pipeError covers the current exchange and is cleared
 * by the next op code, while broken_ lasts until createPipes makes new pipes.
 */
#include "zbn/link/pipe_connection.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "agf/ras1.h"
#include "agf/ready_wait.h"
#include "clock/clock.h"
#include "zbn/runtime/logger.h"

namespace zbn {

namespace {

RAS1_EPB kTrace = RAS1_POINT("zbnauxpc", "ZBN_Unix_PipeConnection");

// The pipe's atomic write size; only a positive answer replaces the current one.
void takePipeBuf(int fd, int& size) {
  // A negative answer means no limit or an error, and the current size then stays. The cap of 1 <<
  // 20 (1048576) is applied as a long, so the cast to int cannot overflow.
  long answer = fpathconf(fd, _PC_PIPE_BUF);
  if (answer > 0) size = static_cast<int>(std::min<long>(answer, 1 << 20));
}

// Resetting the caller's variable makes a repeated close do nothing, instead of closing a number
// the system has since given to another file.
void closeDescriptor(int& fd) {
  if (fd != ZBN_Unix_PipeConnection::kNoDescriptor) close(fd);
  fd = ZBN_Unix_PipeConnection::kNoDescriptor;
}

// The format must take the descriptor and the name, in that order. The title is cut at 159
// characters.
void dump(const char* format, int fd, const char* name, const void* bytes, size_t length) {
  if (!(RAS1_Sync(&kTrace) & RAS1_DETAIL) || length == 0) return;
  char title[160];
  std::snprintf(title, sizeof title, format, fd, name);
  RAS1_Dump(&kTrace, __LINE__, bytes, static_cast<int>(length), title);
}

void logPipe(const char* key, int number, const char* name, int fd, int error) {
  if (pLogger != nullptr) pLogger->logMessage(key, 0, 0, number, "sii", name, fd, error);
}

}  // namespace

// closeAll calls no virtual method, which matters here: the derived part is already gone when this
// runs.
ZBN_Unix_PipeConnection::~ZBN_Unix_PipeConnection() { closeAll(); }

int ZBN_Unix_PipeConnection::createPipes() {
  if (!isParent()) return 0;
  closeAll();
  // Fresh pipes hold no leftovers of an earlier exchange, so the broken mark can be lifted.
  broken_ = false;
  pipeError = 0;
  if (pipe2(parentToChildPipes, O_CLOEXEC) != 0) {
    // Saved before the logger is called, since that may change errno.
    lastErrno = errno;
    parentToChildPipes[0] = parentToChildPipes[1] = kNoDescriptor;
    if (pLogger != nullptr)
      pLogger->logMessage("zbnauxpc.001", 0, 0, 136, "ssi", getMsgName(), "parentToChildPipes", lastErrno);
    return 0;
  }
  takePipeBuf(getParentOutputPipe(), maxWritePipeBuf);
  if (pipe2(childToParentPipes, O_CLOEXEC) != 0) {
    lastErrno = errno;
    childToParentPipes[0] = childToParentPipes[1] = kNoDescriptor;
    if (pLogger != nullptr)
      pLogger->logMessage("zbnauxpc.002", 0, 0, 136, "ssi", getMsgName(), "childToParentPipes", lastErrno);
    return 0;
  }
  takePipeBuf(getParentInputPipe(), maxReadPipeBuf);
  if (RAS1_Sync(&kTrace) & RAS1_DETAIL)
    RAS1_Printf(&kTrace, __LINE__, "Parent maxReadPipeBuf = %d; maxWritePipeBuf = %d\n", maxReadPipeBuf,
                maxWritePipeBuf);
  return 1;
}

// The child reads from the first pipe and writes to the second; the two parent ends stay at
// kNoDescriptor in this process.
int ZBN_Unix_PipeConnection::setChildPipes(int input, int output) {
  if (isParent()) return 0;
  parentToChildPipes[0] = input;
  childToParentPipes[1] = output;
  takePipeBuf(input, maxReadPipeBuf);
  takePipeBuf(output, maxWritePipeBuf);
  if (RAS1_Sync(&kTrace) & RAS1_DETAIL)
    RAS1_Printf(&kTrace, __LINE__, "Child maxReadPipeBuf = %d; maxWritePipeBuf = %d\n", maxReadPipeBuf,
                maxWritePipeBuf);
  return 1;
}

// With a grace of 2 seconds, a stop first seen at 10.0 gives false at 11.5 and true at 12.0. If
// the stop is withdrawn, the count starts afresh.
bool ZBN_Unix_PipeConnection::stopGraceOver() {
  if (isStoppingForGood() == 0) {
    stopSeen_ = {};
    return false;
  }
  const auto now = std::chrono::steady_clock::now();
  if (stopSeen_ == std::chrono::steady_clock::time_point{}) stopSeen_ = now;
  return now - stopSeen_ >= kStopGrace;
}

bool ZBN_Unix_PipeConnection::awaitPipe(int fd, short events) {
  const int waited = agf::awaitReady(fd, events, deadline_, [this] { return stopGraceOver(); });
  // awaitReady hands back an error number; placing it in errno lets the callers treat a timed-out
  // wait like a failed read or write.
  if (waited != 0) errno = waited;
  return waited == 0;
}

// The reading flag is raised around both the wait and the read, so it also covers the time spent
// waiting. End of file gives 0 bytes with lastErrno 0 and is not retried.
int ZBN_Unix_PipeConnection::readPiece(int fd, char* piece, size_t length) {
  setReading(1);
  // When the wait fails, read is not called and errno still holds the wait's error.
  ssize_t got = awaitPipe(fd, POLLIN) ? read(fd, piece, length) : -1;
  setReading(0);
  if (got == static_cast<ssize_t>(length)) {
    dump("Contents of pipe %d read for %s:\n", fd, getMsgName(), piece, length);
    return 1;
  }
  pipeError = 1;
  lastErrno = got < 0 ? errno : 0;
  logPipe("zbnauxpc.003", 137, getMsgName(), fd, lastErrno);
  size_t came = got > 0 ? static_cast<size_t>(got) : 0;
  // One retry of the rest: after part of the piece, or a read interrupted before any byte.
  if ((came > 0 || lastErrno == EINTR) && !isShutdown()) {
    dump("Contents of pipe %d partially read for %s:\n", fd, getMsgName(), piece, came);
    setReading(1);
    ssize_t rest = awaitPipe(fd, POLLIN) ? read(fd, piece + came, length - came) : -1;
    setReading(0);
    if (rest == static_cast<ssize_t>(length - came)) {
      // The retry mended the piece, so later reads of this exchange may go on; lastErrno keeps the
      // value of the first attempt.
      pipeError = 0;
      dump("Contents of pipe %d read for %s:\n", fd, getMsgName(), piece + came, length - came);
      return 1;
    }
    lastErrno = rest < 0 ? errno : 0;
    logPipe("zbnauxpc.004", 137, getMsgName(), fd, lastErrno);
  }
  return 0;
}

// Mirrors readPiece without the reading flag: a short or interrupted write gets one retry for the
// remaining bytes, unless the end is shutting down.
int ZBN_Unix_PipeConnection::writePiece(int fd, const char* piece, size_t length) {
  ssize_t put = awaitPipe(fd, POLLOUT) ? write(fd, piece, length) : -1;
  if (put == static_cast<ssize_t>(length)) {
    dump("Contents of pipe %d written for %s:\n", fd, getMsgName(), piece, length);
    return 1;
  }
  pipeError = 1;
  lastErrno = put < 0 ? errno : 0;
  logPipe("zbnauxpc.005", 138, getMsgName(), fd, lastErrno);
  size_t went = put > 0 ? static_cast<size_t>(put) : 0;
  if ((went > 0 || lastErrno == EINTR) && !isShutdown()) {
    dump("Contents of pipe %d partially written for %s:\n", fd, getMsgName(), piece, went);
    ssize_t rest = awaitPipe(fd, POLLOUT) ? write(fd, piece + went, length - went) : -1;
    if (rest == static_cast<ssize_t>(length - went)) {
      pipeError = 0;
      dump("Contents of pipe %d written for %s:\n", fd, getMsgName(), piece + went, length - went);
      return 1;
    }
    lastErrno = rest < 0 ? errno : 0;
    logPipe("zbnauxpc.006", 138, getMsgName(), fd, lastErrno);
  }
  return 0;
}

int ZBN_Unix_PipeConnection::readFromPipe(size_t length, void* buffer) {
  // An error earlier in the same exchange stops further reads until the next op code clears it.
  if (pipeError != 0 || broken_) return 0;
  int fd = readDescriptor();
  if (fd == kNoDescriptor) {
    markBroken();
    return 0;
  }
  char* p = static_cast<char*>(buffer);
  for (size_t done = 0; done < length;) {
    // With 4096-byte pieces, a block of 10000 bytes is read as 4096, 4096 and 1808. A length of 0
    // succeeds without a read.
    size_t piece = std::min(length - done, static_cast<size_t>(maxReadPipeBuf));
    if (!readPiece(fd, p + done, piece)) {
      markBroken();
      return 0;
    }
    done += piece;
  }
  return 1;
}

int ZBN_Unix_PipeConnection::writeToPipe(size_t length, const void* buffer) {
  int fd = writeDescriptor();
  if (broken_ || fd == kNoDescriptor) {
    markBroken();
    return 0;
  }
  const char* p = static_cast<const char*>(buffer);
  for (size_t done = 0; done < length;) {
    size_t piece = std::min(length - done, static_cast<size_t>(maxWritePipeBuf));
    if (!writePiece(fd, p + done, piece)) {
      // Part of the block may already be in the pipe, so the peer could no longer tell where the
      // next one begins.
      markBroken();
      return 0;
    }
    done += piece;
  }
  return 1;
}

int ZBN_Unix_PipeConnection::writeOpCode(int32_t code, double boundSeconds) {
  pipeError = 0;
  // Set before the first write, because the code itself and all moves up to the next writeOpCode
  // share this one deadline.
  deadline_ = agf::processDeadlineAfterSeconds(boundSeconds);
  stopSeen_ = {};  // the grace counts the silence of this exchange
  if (broken_) {
    // Also makes a readFromPipe that follows fail at once.
    pipeError = 1;
    return 0;
  }
  // Sent as four raw bytes in the machine's own byte order, which readOpCode expects.
  return writeToPipe(sizeof code, &code);
}

// Because 0 reports a failed read, it cannot serve as an op code.
int32_t ZBN_Unix_PipeConnection::readOpCode() {
  pipeError = 0;
  int32_t code = 0;
  return readFromPipe(sizeof code, &code) ? code : 0;
}

// Dropping unwanted data keeps the stream in step for the next answer. 5000 bytes go as 2048, 2048
// and 904.
int ZBN_Unix_PipeConnection::trashPipeData(size_t length) {
  char scratch[2048];
  while (length > 0) {
    size_t piece = std::min(length, sizeof scratch);
    if (!readFromPipe(piece, scratch)) return 0;
    length -= piece;
  }
  return 1;
}

// Must follow the fork. While the agent held its copy of the child's output end, it would not see
// end of file when the child exits.
void ZBN_Unix_PipeConnection::closeChildEnds() {
  closeDescriptor(parentToChildPipes[0]);
  closeDescriptor(childToParentPipes[1]);
}

void ZBN_Unix_PipeConnection::closeAll() {
  closeDescriptor(parentToChildPipes[0]);
  closeDescriptor(parentToChildPipes[1]);
  closeDescriptor(childToParentPipes[0]);
  closeDescriptor(childToParentPipes[1]);
}

// Both flags are needed: pipeError alone would be cleared by the next op code, and the exchange
// would go on with a stream that is out of step.
void ZBN_Unix_PipeConnection::markBroken() {
  broken_ = true;
  pipeError = 1;
}

}  // namespace zbn
