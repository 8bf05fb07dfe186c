// ZBN_Unix_PipeConnection: the two pipes of one pipe pair between the broker
// agent and its child zbnaqmux (one each way), moving fixed-length blocks in
// pieces of at most the pipe's atomic size with one call each. Both ends share
// it; isParent decides which descriptors an end uses.
//
// A failed read or write that its one retry does not mend breaks the pair:
// every later exchange on it fails at once, so nothing stale left in a pipe is
// ever read as the next answer.
//
// Every move waits for its pipe at most until the deadline of its exchange,
// and, once the end stops for good, at most kStopGrace more in that exchange
// (counted from its first wait after the stop): a peer that stopped answering
// (stopped, or stuck in a call) fails the exchange (errno ETIMEDOUT or
// ECANCELED) and breaks the pair instead of holding the thread. The agent's
// stop alone cuts no wait: the exchanges of the stop itself (a deregistration,
// the receiver's wake-up) still come after it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace zbn {

class ZBN_Unix_PipeConnection {
 public:
  static constexpr int kDefaultPipeBuf = 4096;
  static constexpr int kNoDescriptor = -1;
  // The bound of an exchange that does not wait in the middleware, in clock
  // seconds (never less than agf::kProcessWaitFloor real time).
  static constexpr int kAnswerSeconds = 60;
  // How long (real time) a silent peer is still awaited in an exchange once
  // the end stops for good: a live peer answers the stop's own exchanges (a
  // wake-up, a close) in that time.
  static constexpr std::chrono::seconds kStopGrace{2};

  ZBN_Unix_PipeConnection() = default;
  ZBN_Unix_PipeConnection(const ZBN_Unix_PipeConnection&) = delete;
  ZBN_Unix_PipeConnection& operator=(const ZBN_Unix_PipeConnection&) = delete;

  virtual int isParent() = 0;
  virtual const char* getMsgName() = 0;
  virtual void setReading(int reading) = 0;
  virtual int isShutdown() = 0;
  // Non-zero once the end stops for good: a silent peer then has kStopGrace.
  virtual int isStoppingForGood() = 0;

  // Agent end: both pipes, close-on-exec (the child's ends are opened up in the
  // child only). 0 (message 136) when one cannot be made.
  int createPipes();
  // Child end: the descriptors from the child's arguments.
  int setChildPipes(int input, int output);
  // Exactly length bytes; 0 on failure.
  int readFromPipe(size_t length, void* buffer);
  int writeToPipe(size_t length, const void* buffer);
  // Begins an exchange of the given bound (clock seconds from now): clears
  // pipeError and writes the code; 0 at once on a broken pair.
  int writeOpCode(int32_t code, double boundSeconds = kAnswerSeconds);
  // Child end: the next op code, 0 when it could not be read. No exchange has
  // begun: it waits without a deadline, as a child waits for its agent.
  int32_t readOpCode();
  // Reads and drops length bytes through a 2048-byte scratch area.
  int trashPipeData(size_t length);

  // The agent's copies of the child's ends, closed once the child has them.
  void closeChildEnds();
  // Closes all four descriptors (the pair is then unusable until createPipes).
  void closeAll();
  // Marks the pair broken: the stream is out of step or its peer is gone.
  void markBroken();
  bool isBroken() const { return broken_; }
  bool hasPipes() const { return parentToChildPipes[1] != kNoDescriptor || parentToChildPipes[0] != kNoDescriptor; }

  int getChildInputPipe() const { return parentToChildPipes[0]; }
  int getChildOutputPipe() const { return childToParentPipes[1]; }
  int getParentInputPipe() const { return childToParentPipes[0]; }
  int getParentOutputPipe() const { return parentToChildPipes[1]; }
  int getLastErrno() const { return lastErrno; }
  int getPipeError() const { return pipeError; }
  int getMaxReadPipeBuf() const { return maxReadPipeBuf; }
  int getMaxWritePipeBuf() const { return maxWritePipeBuf; }

 protected:
  ~ZBN_Unix_PipeConnection();

 private:
  int readDescriptor() { return isParent() ? getParentInputPipe() : getChildInputPipe(); }
  int writeDescriptor() { return isParent() ? getParentOutputPipe() : getChildOutputPipe(); }
  // One piece with one call and at most one retry of its rest; 0 on failure.
  int readPiece(int fd, char* piece, size_t length);
  int writePiece(int fd, const char* piece, size_t length);
  // Waits for fd to be ready for events (POLLIN, POLLOUT): a ready pipe is
  // moved with one call that does not block (a write is at most the atomic
  // size). False, with errno ETIMEDOUT or ECANCELED, when it is not ready in time.
  bool awaitPipe(int fd, short events);
  // True once the end stops for good and kStopGrace has passed since this
  // exchange first waited after that (bytes that move meanwhile do not restart it).
  bool stopGraceOver();

  int parentToChildPipes[2] = {kNoDescriptor, kNoDescriptor};  // [0] child input, [1] parent output
  int childToParentPipes[2] = {kNoDescriptor, kNoDescriptor};  // [0] parent input, [1] child output
  int lastErrno = 0;
  int pipeError = 0;
  int maxReadPipeBuf = kDefaultPipeBuf;
  int maxWritePipeBuf = kDefaultPipeBuf;
  bool broken_ = false;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
  std::chrono::steady_clock::time_point stopSeen_{};  // when this exchange first met the stop; epoch: not yet
};

}  // namespace zbn
