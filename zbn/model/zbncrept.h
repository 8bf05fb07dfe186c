// Where the data model's trace lines and failure reports go. One source set
// is built in three profiles, chosen by a compile definition:
//   ZBN_PROFILE_AGENT   the broker agent: the framework's trace, failures also
//                       to the agent's message log (ZBN_AgentLog, installed by
//                       the agent; without one the report goes to the trace);
//   ZBN_PROFILE_PLUGIN  the plug-in node: the broker's log through the hook the
//                       node sets (ZBN_PluginLog); trace lines only while the
//                       node's trace switch is on, failures always;
//   ZBN_PROFILE_DEBUG   the dump tool: the framework's trace only.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "agf/ras1.h"

namespace zbn {

class ZBN_String;

// Trace bits of a data-model trace unit.
enum : uint32_t {
  ZBN_TRACE_DETAIL = 0x01,
  ZBN_TRACE_FLOW = 0x40,
  ZBN_TRACE_ERROR = 0x80,
};

// The broker agent's message log, seen from below: the agent installs an
// implementation over its logger and exception handler.
class ZBN_AgentLog {
 public:
  virtual ~ZBN_AgentLog() = default;
  // A pending allocation-failure exception (type 11) handled and removed with
  // "ZBNCommon_Object", then message 104 with the key "zbncglbl.001".
  virtual void allocationFailure() = 0;
  // Message 71 with the key "zbncglbl.002", the operation and the error text.
  virtual void callFailure(const char* operation, const char* errorText) = 0;
};
// Installs the agent's log (null removes it); returns the previous one.
ZBN_AgentLog* ZBN_SetAgentLog(ZBN_AgentLog* log);

// The broker's log service as the plug-in node hands it over.
class ZBN_PluginLog {
 public:
  virtual ~ZBN_PluginLog() = default;
  // A trace line: log entry type 2, the source unit, the line, the function.
  virtual void traceLine(const char* unit, int line, const char* function, const char* text) = 0;
  // Numbered message of the plug-in's message source, written from the given
  // unit, line and function, with its formatted text and its inserts (up to
  // three; the first null ends them).
  virtual void message(const char* unit, int line, const char* function, int number, const char* text,
                       const char* insert1, const char* insert2 = nullptr, const char* insert3 = nullptr) = 0;
};
// Installs the broker log hook (null removes it); returns the previous one.
ZBN_PluginLog* ZBN_SetPluginLog(ZBN_PluginLog* log);
// The plug-in node's trace switch (configuration key ZBNNodeTrace).
void ZBN_SetNodeTrace(int on);
int ZBN_GetNodeTrace();

// Whether a line of the given bit is written by this profile at this point.
bool ZBN_TraceOn(RAS1_EPB* point, uint32_t bit);
// Writes one trace line ("%s\n") without a bit test.
void ZBN_TraceLine(RAS1_EPB* point, int line, const char* text);
void ZBN_TraceLine(RAS1_EPB* point, int line, ZBN_String& text);
// Writes a formatted line when the bit is on.
void ZBN_Trace(RAS1_EPB* point, int line, uint32_t bit, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// An allocation failure of the named operation (qualified function name).
void ZBN_ReportAllocationFailure(RAS1_EPB* point, int line, const char* function);
// A failed call: the operation's name, the function's qualified name; the
// error text is ZBN_GetLastError(0), taken before anything else runs.
void ZBN_ReportCallFailure(RAS1_EPB* point, int line, const char* operation, const char* function);
// The same with a given error text.
void ZBN_ReportCallFailure(RAS1_EPB* point, int line, const char* operation, const char* function,
                           const char* errorText);

// A notice that is no failed call: a trace line in the agent and the dump
// tool (without a bit test), broker log message pluginMessage in the plug-in,
// with the insert when one is given.
void ZBN_ReportNotice(RAS1_EPB* point, int line, int pluginMessage, const char* text,
                      const char* insert = nullptr);

// Entry and exit of an operation: framework events in the agent and the dump
// tool (bit 0x40), "Entry" and "Exit" lines in the plug-in node.
class ZBN_FunctionTrace {
 public:
  ZBN_FunctionTrace(RAS1_EPB* point, int line);
  ~ZBN_FunctionTrace();
  ZBN_FunctionTrace(const ZBN_FunctionTrace&) = delete;
  ZBN_FunctionTrace& operator=(const ZBN_FunctionTrace&) = delete;

 private:
  RAS1_EPB* point_;
  int line_;
  bool on_;
};

// Remembers by key the last text reported, so that a cause met again and
// again is reported once: first() is true when the text differs from the last
// one reported under its key; forget() lets the key's next text be reported.
// Safe to use from several threads.
class ZBN_ReportedOnce {
 public:
  bool first(const std::string& key, const std::string& text);
  void forget(const std::string& key);

 private:
  std::mutex lock_;
  std::map<std::string, std::string> last_;
};

}  // namespace zbn

// A trace point of the data model: unit and qualified function name.
#define ZBN_POINT(unit, function) static RAS1_EPB RAS1__EPB_ = RAS1_POINT(unit, function)
#define ZBN_ENTRY() ::zbn::ZBN_FunctionTrace zbnFunctionTrace_(&RAS1__EPB_, __LINE__)
// The arguments are evaluated only when the line is written.
#define ZBN_TRACE(bit, ...)                                                                   \
  do {                                                                                        \
    if (::zbn::ZBN_TraceOn(&RAS1__EPB_, (bit))) ::zbn::ZBN_Trace(&RAS1__EPB_, __LINE__, (bit), __VA_ARGS__); \
  } while (0)
