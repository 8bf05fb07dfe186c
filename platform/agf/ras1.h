// The trace service. Every traced function owns a static trace point naming its
// trace unit and its function; RAS1_Sync gives the unit's current flag word, and
// the caller writes entry/exit events, lines and dumps when the flag it cares
// about is on. The service itself filters nothing: whatever is called is written.
//
// Levels per unit come from the environment variable AGF_TRACE, read once per
// process on first use:
//
//   AGF_TRACE="*:0x80,zvxcoll:0xff,ZDWCCMLK:flow+state,zvx*:detail"
//
// Entries are separated by ',' or ';' and read left to right; for each unit the
// LAST matching entry wins. A pattern is a unit name (compared without regard to
// case), a prefix ending in '*', or '*' alone (every unit). A level is a number
// (decimal, 0x hexadecimal or 0 octal) or names joined by '+' or '|':
// detail 0x01, dump 0x04, collector 0x08, state 0x10, flow 0x40, error 0x80,
// all 0xFF, none 0. Unset: every unit has 0x80 (errors only). A malformed value
// is reported once on standard error and leaves that default in force.
//
// The unit of a point is the unit name it carries or, when it carries none, the
// base name of its source file without the extension ("zvx/collectors/
// zvxcoll.cpp" -> "zvxcoll").
//
// Output goes to standard error, or appended to the file named by AGF_TRACE_FILE
// (opened once, created with mode 0600). Each line is written whole by a single
// write: "(YYYY-MM-DD HH:MM:SS.mmm tid) unit,line,"function" text". While a
// TraceCapture exists, lines go to memory instead, for tests to read.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

// Trace flag bits.
enum : uint32_t {
  RAS1_DETAIL = 0x01,
  RAS1_DUMP = 0x04,
  RAS1_COLLECTOR = 0x08,
  RAS1_STATE = 0x10,
  RAS1_FLOW = 0x40,
  RAS1_ERROR = 0x80,
};

// Event kinds of RAS1_Event.
enum : int {
  RAS1_EVENT_ENTRY = 0,
  RAS1_EVENT_EXIT_VALUE = 1,
  RAS1_EVENT_EXIT = 2,
};

// A trace point. Declare one static per function, initialised with RAS1_POINT:
//   static RAS1_EPB RAS1__EPB_ = RAS1_POINT("ZDWCCMLK", "CMLock::get");
//   static RAS1_EPB RAS1__EPB_ = RAS1_POINT(nullptr, "TakeSample");  // unit = file name
// The cached flags and the settings generation they belong to share one atomic
// word, so a point may be synced from any number of threads.
struct RAS1_EPB {
  const char* file;      // source file (__FILE__)
  const char* unit;      // trace unit name, or nullptr for the file's base name
  const char* function;  // trace name of the function
  std::atomic<uint64_t> cache{0};  // generation << 32 | flags; generation 0 = never synced
};

#define RAS1_POINT(unit, function) RAS1_EPB{__FILE__, (unit), (function)}

// The unit's current flag word; cheap when the point's cached copy is current.
uint32_t RAS1_Sync(RAS1_EPB* point);

// Writes an entry (kind 0) or exit (kind 2) event.
void RAS1_Event(RAS1_EPB* point, int line, int kind);
// Writes an exit event with a value (kind 1): any integer or pointer.
void RAS1_EventValue(RAS1_EPB* point, int line, int kind, long long value);
template <class T>
  requires(std::is_integral_v<T> || std::is_enum_v<T> || std::is_pointer_v<T>)
inline void RAS1_Event(RAS1_EPB* point, int line, int kind, T value) {
  if constexpr (std::is_pointer_v<T>) {
    RAS1_EventValue(point, line, kind, static_cast<long long>(reinterpret_cast<uintptr_t>(value)));
  } else {
    RAS1_EventValue(point, line, kind, static_cast<long long>(value));
  }
}

// Writes one line (a trailing newline of the format is dropped).
void RAS1_Printf(RAS1_EPB* point, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Writes a titled hexadecimal and character dump of length bytes at address.
void RAS1_Dump(RAS1_EPB* point, int line, const void* address, int length, const char* title);

// The point's unit name and its length (not terminated when taken from the file
// name), for lines such as "Lock called from %.*s %.*s %d".
int RAS1_UnitName(const RAS1_EPB* point, const char** name);

// Replaces the levels with those of a setting in the AGF_TRACE syntax; every
// point resyncs on its next RAS1_Sync. Returns 0, or -1 (levels unchanged) when
// the setting is malformed. The first RAS1_Sync applies AGF_TRACE before this.
int RAS1_Configure(const char* setting);

namespace agf {

// One line as a TraceCapture holds it.
struct TraceRecord {
  std::string unit;
  std::string function;
  int line = 0;
  std::string text;  // the line's text; a dump's title and lines joined by '\n'
};

// While one exists, every trace line of the process goes to memory instead of
// the output. One at a time.
class TraceCapture {
 public:
  TraceCapture();
  ~TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  std::vector<TraceRecord> records() const;
  // Every record's text, each followed by '\n'.
  std::string text() const;
  bool contains(const std::string& fragment) const;
  void clear();
};

}  // namespace agf
