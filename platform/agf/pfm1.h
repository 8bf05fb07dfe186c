// Recovery frames: protected regions on a per-thread stack of frames, over C++
// exceptions. A raise (PFM1__Raise) ends everything between it and the innermost
// protected region of the same thread (destructors run) and hands control to
// that region's handler with the raise code; the frames above the region's are
// gone. Any other C++ exception that reaches a region is a program check: it
// arrives at the handler the same way with raise code PFM1_PROGRAM_CHECK.
//
//   PFM1_Protect(__FILE__, __LINE__,
//                [&] { body(); },
//                [&](int32_t raiseCode) { recover(raiseCode); });
//
// The handler runs after the region's frame is closed, so a raise inside it goes
// to the enclosing region. Processor faults (SIGSEGV, ...) are not turned into
// raises: they end the process as usual. Thread cancellation passes through.
#pragma once

#include <cxxabi.h>

#include <cstdint>
#include <exception>
#include <utility>

// Raise code of a C++ exception other than a raise that reached a region.
constexpr int32_t PFM1_PROGRAM_CHECK = 0x0C5;

// One frame record on the calling thread's stack.
struct PFM1_FRAME {
  PFM1_FRAME* previous;  // the enclosing frame, or null
  const char* file;      // where the region was opened
  int32_t line;
};

// The calling thread's frame anchor.
struct PFM1_ANCHOR {
  PFM1_FRAME* top;    // innermost frame, null when none is open
  int32_t raiseCode;  // raise code of the last raise that reached a region
};

// The calling thread's anchor (created on first use, lives as long as the thread).
PFM1_ANCHOR* PFM1_Thread();

// What a raise throws. Only PFM1_Protect catches it.
struct PFM1_Raised {
  int32_t code;
};

// Raises the innermost frame of the anchor's thread with the code; does not
// return. With no frame open the exception is uncaught and ends the process.
[[noreturn]] void PFM1__Raise(PFM1_ANCHOR* anchor, int32_t code);

// Drops every frame down to and including frame (which must be on the anchor).
void PFM1__DropFrame(PFM1_ANCHOR* anchor, PFM1_FRAME* frame, const char* file, int line);

// Registers handler for signal number sig; it runs on the signal thread (see
// sig1.h), never inside the signal handler. Returns 0, or -1 with errno set.
int PFM1_Signal(int sig, void (*handler)(int));

// An open frame for as long as it lives. On close it unlinks itself when it is
// still the innermost frame, and otherwise drops every frame down to itself.
class PFM1_Frame {
 public:
  PFM1_Frame(const char* file, int line);
  ~PFM1_Frame();
  PFM1_Frame(const PFM1_Frame&) = delete;
  PFM1_Frame& operator=(const PFM1_Frame&) = delete;

 private:
  PFM1_ANCHOR* anchor_;
  PFM1_FRAME record_;
};

// Runs body inside a protected region. Returns true when body ended normally;
// after a raise or a program check, records the code in PFM1_Thread()->raiseCode,
// calls onRaise(code) and returns false.
// (The catch of a forced unwind binds a reference to no object, which the
// undefined-behaviour checker would report; nothing reads it.)
template <class Body, class Handler>
__attribute__((no_sanitize("undefined"))) bool PFM1_Protect(const char* file, int line, Body&& body, Handler&& onRaise) {
  int32_t code = 0;
  try {
    PFM1_Frame frame(file, line);
    std::forward<Body>(body)();
    return true;
  } catch (const PFM1_Raised& raised) {
    code = raised.code;
  } catch (abi::__forced_unwind&) {
    // Thread cancellation: the type test below cannot be trusted for it
    // (a foreign exception has no C++ type record).
    throw;
  } catch (...) {
    // Foreign exceptions, thread cancellation among them, must unwind on.
    if (abi::__cxa_current_exception_type() == nullptr) throw;
    code = PFM1_PROGRAM_CHECK;
  }
  PFM1_Thread()->raiseCode = code;
  std::forward<Handler>(onRaise)(code);
  return false;
}

// The general library's error context around a framework thread's body. They
// keep no state here; zqltrerr writes its text to the trace of the given point.
struct RAS1_EPB;
void zqlercm();
void zqlerfdi(const char* file, int level, void* work1, void* work2, int a, int b, int c,
              int line, int d);
void zqltrerr(RAS1_EPB* point, int line, const char* text);
void zqlerdm();
