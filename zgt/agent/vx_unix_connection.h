// CMVXUnixConnection: the pipe protocol between the configuration agent and
// its middleware proxy zgtcvxu1. One class plays both halves: an object that
// has started a child process is the agent half (it sends each middleware call
// as an op code and fixed records over the request pipe and reads the results
// from the reply pipe); an object without one is the proxy half, whose server
// loop makes the real calls. Integers travel as 32-bit native values and the
// records as their raw native images.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "vx/vxc.h"
#include "zgt/framework/lock.h"
#include "zgt/framework/memory_manager.h"

namespace zgt {

enum class CMVXPipeOpCode : VXLONG {
  CONNECT = 1,
  DISCONNECT = 2,
  CLOSE = 3,
  OPEN = 4,
  GET = 5,
  PUT = 6,
  INQ = 8,
  VXCMIT = 9,
  VXBACK = 10,
  END_PROCESS = 11,
};

// The middleware calls the proxy half makes: the server bindings' own calls in
// zgtcvxu1, a test double in tests.
struct VXProxyCalls {
  decltype(&::VXCONN) conn;
  decltype(&::VXDISC) disc;
  decltype(&::VXOPEN) open;
  decltype(&::VXCLOSE) close;
  decltype(&::VXGET) get;
  decltype(&::VXPUT) put;
  decltype(&::VXINQ) inq;
  decltype(&::VXCMIT) cmit;
  decltype(&::VXBACK) back;
};

// Largest message data or buffer the proxy accepts (the PCF maximum).
constexpr VXLONG kVXPipeMaxDataLength = 524288;
// Largest number of selectors or integer attributes of one inquiry.
constexpr VXLONG kVXPipeMaxInquiryCount = 256;
// How long (clock seconds, never under the platform's floor for waits on
// another process) the agent waits for the proxy to take a request, answer it
// or end; past it the proxy is killed and the call fails as a lost connection.
constexpr int kVXProxyAnswerSeconds = 60;

class CMVXUnixConnection : public CMMemoryManager {
 public:
  CMVXUnixConnection();
  CMVXUnixConnection(const CMVXUnixConnection&) = delete;
  CMVXUnixConnection& operator=(const CMVXUnixConnection&) = delete;
  // Agent half: sends END_PROCESS, closes the pipes and reaps the proxy,
  // killing it when it has not ended within kVXProxyAnswerSeconds.
  ~CMVXUnixConnection() override;

  // Agent half: each call is one request and its reply, under the lock. A call
  // fails (0) when the proxy cannot be started or a pipe item cannot be moved
  // whole, or the proxy does not answer within kVXProxyAnswerSeconds (it is
  // then killed); the connection is then broken and every later call fails at once.
  // A failed start gives completion code 2 and reason 2195.
  // Lengths and counts beyond what the proxy accepts (negative, data above
  // kVXPipeMaxDataLength, inquiry counts above kVXPipeMaxInquiryCount) fail
  // the call without sending it.
  int VX_VXCONN(const char* name, VXHCONN* hconn, VXLONG* compCode, VXLONG* reason);
  int VX_VXDISC(VXHCONN* hconn, VXLONG* compCode, VXLONG* reason);
  int VX_VXCLOSE(VXHCONN hconn, VXHOBJ* hobj, VXLONG options, VXLONG* compCode, VXLONG* reason);
  int VX_VXOPEN(VXHCONN hconn, VXOD* objDesc, VXLONG options, VXHOBJ* hobj, VXLONG* compCode, VXLONG* reason);
  int VX_VXGET(VXHCONN hconn, VXHOBJ hobj, VXMD* msgDesc, VXGMO* getMsgOpts, VXLONG bufferLength, void* buffer,
               VXLONG* dataLength, VXLONG* compCode, VXLONG* reason);
  int VX_VXPUT(VXHCONN hconn, VXHOBJ hobj, VXMD* msgDesc, VXPMO* putMsgOpts, VXLONG dataLength, const void* data,
               VXLONG* compCode, VXLONG* reason);
  int VX_VXINQ(VXHCONN hconn, VXHOBJ hobj, VXLONG selectorCount, const VXLONG* selectors, VXLONG intAttrCount,
               VXLONG* intAttrs, VXLONG charAttrLength, char* charAttrs, VXLONG* compCode, VXLONG* reason);
  int VX_VXCMIT(VXHCONN hconn, VXLONG* compCode, VXLONG* reason);
  int VX_VXBACK(VXHCONN hconn, VXLONG* compCode, VXLONG* reason);

  // One item, moved whole. On the proxy half a failed read is retried while
  // the parent lives, at most ten times; false there means the proxy must end.
  int ReadFromPipe(size_t size, void* buffer);
  int WriteToPipe(size_t size, const void* buffer);
  // The next op code, or 0 when the read failed.
  VXLONG ReadOpCode();
  // Proxy half: request read end and reply write end; agent half: reply read
  // end and request write end.
  void setInputOutput(int readDescriptor, int writeDescriptor);
  void Init();

  // Proxy half: the server loop. Returns the exit status when the proxy must end.
  int ProcessCommands(const VXProxyCalls& calls);

  pid_t childProcessId() const { return childPid_; }

 private:
  bool isAgentSide() const { return childPid_ != 0; }
  // Agent half: the start of the proxy (pipes, fork, exec); false when it failed.
  bool startProxy(const char* name);
  // Agent half: marks the connection broken and returns 0.
  int fail();
  // Agent half: kills the proxy that let the call's deadline pass.
  void endUnansweringProxy();
  // Agent half: waits for the proxy's end until the call deadline, then kills it.
  void reapProxy();
  // One item to write or a place to read one into; items of size 0 are skipped.
  struct PipeItem {
    size_t size;
    const void* data;
  };
  struct PipeSlot {
    size_t size;
    void* data;
  };
  int writeItems(std::initializer_list<PipeItem> items);
  int readItems(std::initializer_list<PipeSlot> slots);
  // Agent half: one request and its reply, the codes last.
  int exchange(CMVXPipeOpCode op, std::initializer_list<PipeItem> request, std::initializer_list<PipeSlot> reply,
               VXLONG* compCode, VXLONG* reason, const char* traceFormat);
  // Proxy half: one request; false when the proxy must end.
  bool serve(CMVXPipeOpCode op);
  bool serveGet(bool traced);
  bool servePut(bool traced);
  bool serveInquiry(bool traced);
  bool replyCodes(VXLONG compCode, VXLONG reason);
  // Proxy half: ends the loop with a trace line naming the refused value.
  bool refuse(const char* what, VXLONG value);
  void closeDescriptors();

  CMLock lock_;
  int requestRead_ = 0;
  int requestWrite_ = 0;
  int replyRead_ = 0;
  int replyWrite_ = 0;
  pid_t childPid_ = 0;
  pid_t ownPid_ = 0;
  bool connected_ = false;
  bool broken_ = false;
  // Agent half: the deadline of the call (or end) in progress.
  std::chrono::steady_clock::time_point callDeadline_{};
  const VXProxyCalls* calls_ = nullptr;
  // The proxy half's working records.
  char qmgrName_[49] = {};
  VXHCONN hconn_ = 0;
  VXHOBJ hobj_ = 0;
  VXOD od_{};
  VXMD md_{};
  VXGMO gmo_{};
  VXPMO pmo_{};
  VXLONG options_ = 0;
};

// True when the parent process is at least 2 and answers a signal-0 probe.
bool isParentAlive();

// Proxy half, first thing in main: SIGTERM, SIGINT and SIGPIPE end the process
// with status 0 (registered through the base services, run on their signal
// thread); the stop signals, blocked by the agent that started the proxy, are
// unblocked, and an ignore inherited from the agent stays.
void InstallProxySignalHandling();

}  // namespace zgt
