/*
 * Sends trace lines and failure reports to the destination of the profile being compiled. Most
 * reports pass through writeLine(), which hands the text to the installed plug-in log or to the
 * framework's trace. The installed logs and the trace switch are process-wide and atomic, so they
 * can be changed while other threads report.
 */
#include "zbn/model/zbncrept.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "zbn/model/zbncglbl.h"
#include "zbn/model/zbncstr.h"

namespace zbn {

namespace {

// Not owned: whoever installs a log must keep it alive until it is replaced and reports already
// using it have ended. Readers load the pointer once into a local, so a removal between test and
// call cannot turn it into null.
std::atomic<ZBN_AgentLog*> agentLog{nullptr};
std::atomic<ZBN_PluginLog*> pluginLog{nullptr};
std::atomic<int> nodeTrace{0};

// The name is copied by its returned length and not up to a terminator. Just the plug-in branches
// call this, hence the attribute for the other profiles.
[[maybe_unused]] std::string unitOf(const RAS1_EPB* point) {
  const char* name = nullptr;
  int length = RAS1_UnitName(point, &name);
  return std::string(name, static_cast<size_t>(length));
}

void writeLine(RAS1_EPB* point, int line, const char* text) {
#ifdef ZBN_PROFILE_PLUGIN
  if (ZBN_PluginLog* log = pluginLog.load()) log->traceLine(unitOf(point).c_str(), line, point->function, text);
#else
  // The text is an argument and not the format, so a percent sign in it is printed as it stands.
  RAS1_Printf(point, line, "%s\n", text);
#endif
}

}  // namespace

ZBN_AgentLog* ZBN_SetAgentLog(ZBN_AgentLog* log) { return agentLog.exchange(log); }
ZBN_PluginLog* ZBN_SetPluginLog(ZBN_PluginLog* log) { return pluginLog.exchange(log); }
void ZBN_SetNodeTrace(int on) { nodeTrace.store(on != 0 ? 1 : 0); }
int ZBN_GetNodeTrace() { return nodeTrace.load(); }

// In the plug-in one switch decides for all bits. Elsewhere the bit is tested in the mask that
// RAS1_Sync returns for the point.
bool ZBN_TraceOn(RAS1_EPB* point, uint32_t bit) {
#ifdef ZBN_PROFILE_PLUGIN
  (void)point;
  (void)bit;
  return nodeTrace.load() != 0;
#else
  return (RAS1_Sync(point) & bit) != 0;
#endif
}

void ZBN_TraceLine(RAS1_EPB* point, int line, const char* text) { writeLine(point, line, text != nullptr ? text : ""); }

void ZBN_TraceLine(RAS1_EPB* point, int line, ZBN_String& text) { ZBN_TraceLine(point, line, text.getcValue()); }

void ZBN_Trace(RAS1_EPB* point, int line, uint32_t bit, const char* format, ...) {
  // ZBN_TRACE has already made this test before evaluating its arguments; it is repeated for
  // direct callers.
  if (!ZBN_TraceOn(point, bit)) return;
  char buffer[kFormatBufferSize] = {};
  va_list arguments;
  va_start(arguments, format);
  // Text longer than the buffer is cut, and the result is still terminated.
  std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  writeLine(point, line, buffer);
}

void ZBN_ReportAllocationFailure(RAS1_EPB* point, int line, const char* function) {
#ifdef ZBN_PROFILE_PLUGIN
  if (ZBN_PluginLog* log = pluginLog.load()) {
    ZBN_String text = ZBN_Format_Message("Allocation Error in %s", function);
    log->message(unitOf(point).c_str(), line, point->function, 1, text.getcValue(), function);
  }
#else
  (void)function;
  // In the agent a report is not lost: with a log installed it goes there, and also to the trace
  // if the error bit is on. Without a log it is traced even when the bit is off. The dump tool
  // writes it just when the bit is on.
  bool traced = ZBN_TraceOn(point, ZBN_TRACE_ERROR);
  if (traced) writeLine(point, line, "Allocation Error");
#ifdef ZBN_PROFILE_AGENT
  if (ZBN_AgentLog* log = agentLog.load()) {
    log->allocationFailure();
  } else if (!traced) {
    writeLine(point, line, "Allocation Error");
  }
#endif
#endif
}

void ZBN_ReportCallFailure(RAS1_EPB* point, int line, const char* operation, const char* function) {
  ZBN_String error = ZBN_GetLastError(0);
  ZBN_ReportCallFailure(point, line, operation, function, error.getcValue());
}

void ZBN_ReportCallFailure(RAS1_EPB* point, int line, const char* operation, const char* function,
                           const char* errorText) {
#ifdef ZBN_PROFILE_PLUGIN
  if (ZBN_PluginLog* log = pluginLog.load()) {
    ZBN_String text = ZBN_Format_Message("Function %s failed in %s. %s.", operation, function, errorText);
    log->message(unitOf(point).c_str(), line, point->function, 2, text.getcValue(), operation, function, errorText);
  }
#else
  (void)function;
  // For operation "fopen" and error "No such file" this gives "Function fopen failed. No such
  // file."; the plug-in's text also names the calling function.
  ZBN_String text = ZBN_Format_Message("Function %s failed. %s.", operation, errorText);
  bool traced = ZBN_TraceOn(point, ZBN_TRACE_ERROR);
  if (traced) ZBN_TraceLine(point, line, text);
#ifdef ZBN_PROFILE_AGENT
  if (ZBN_AgentLog* log = agentLog.load()) {
    log->callFailure(operation, errorText);
  } else if (!traced) {
    ZBN_TraceLine(point, line, text);
  }
#endif
#endif
}

void ZBN_ReportNotice(RAS1_EPB* point, int line, int pluginMessage, const char* text, const char* insert) {
#ifdef ZBN_PROFILE_PLUGIN
  if (ZBN_PluginLog* log = pluginLog.load()) {
    log->message(unitOf(point).c_str(), line, point->function, pluginMessage, text, insert);
  }
#else
  (void)pluginMessage;
  (void)insert;
  writeLine(point, line, text);
#endif
}

// The switch is read once here and kept in on_, so an entry has its matching exit even if tracing
// is changed in between. Both carry the line number given here.
ZBN_FunctionTrace::ZBN_FunctionTrace(RAS1_EPB* point, int line)
    : point_(point), line_(line), on_(ZBN_TraceOn(point, ZBN_TRACE_FLOW)) {
  if (!on_) return;
#ifdef ZBN_PROFILE_PLUGIN
  writeLine(point_, line_, "Entry");
#else
  RAS1_Event(point_, line_, RAS1_EVENT_ENTRY);
#endif
}

ZBN_FunctionTrace::~ZBN_FunctionTrace() {
  if (!on_) return;
#ifdef ZBN_PROFILE_PLUGIN
  writeLine(point_, line_, "Exit");
#else
  RAS1_Event(point_, line_, RAS1_EVENT_EXIT);
#endif
}

// For texts A, A, B, A under one key the answers are true, false, true, true. A new key starts
// with an empty last text, so its first non-empty text is reported. Comparing and storing under
// one lock lets a single thread win when several bring the same text.
bool ZBN_ReportedOnce::first(const std::string& key, const std::string& text) {
  std::lock_guard<std::mutex> guard(lock_);
  std::string& last = last_[key];
  if (last == text) return false;
  last = text;
  return true;
}

void ZBN_ReportedOnce::forget(const std::string& key) {
  std::lock_guard<std::mutex> guard(lock_);
  // Erasing a key that was never stored does nothing, so callers need not check first.
  last_.erase(key);
}

}  // namespace zbn
