/*
 * Keeps a linked stack of open recovery frames per thread and turns a raise into a thrown
 * PFM1_Raised. A frame links itself in when constructed and out when destroyed, so the anchor's
 * top is the innermost one open. Signal registration is passed on to SIG1_Action with an otherwise
 * zero action.
 */
#include "agf/pfm1.h"

#include "agf/ras1.h"
#include "agf/sig1.h"

namespace {

RAS1_EPB& tracePoint() {
  static RAS1_EPB point = RAS1_POINT("PFM1", "recovery frames");
  return point;
}

}  // namespace

PFM1_ANCHOR* PFM1_Thread() {
  thread_local PFM1_ANCHOR anchor{nullptr, 0};
  return &anchor;
}

void PFM1__Raise(PFM1_ANCHOR* anchor, int32_t code) {
  if (anchor == nullptr) anchor = PFM1_Thread();
  anchor->raiseCode = code;
  if (anchor->top == nullptr && (RAS1_Sync(&tracePoint()) & RAS1_ERROR))
    RAS1_Printf(&tracePoint(), __LINE__, "Raise %d with no recovery frame open", code);
  throw PFM1_Raised{code};
}

void PFM1__DropFrame(PFM1_ANCHOR* anchor, PFM1_FRAME* frame, const char* file, int line) {
  if (anchor == nullptr || frame == nullptr) return;
  int dropped = 0;
  // The top moves once frame is found, so an unknown frame leaves the stack as it is. With two
  // frames above it, dropped reaches 3 and the trace reports 2.
  for (PFM1_FRAME* f = anchor->top; f != nullptr; f = f->previous) {
    ++dropped;
    if (f != frame) continue;
    anchor->top = frame->previous;
    if (dropped > 1 && (RAS1_Sync(&tracePoint()) & RAS1_STATE))
      RAS1_Printf(&tracePoint(), __LINE__, "Frame of %s:%d closed with %d inner frames still open",
                  file != nullptr ? file : "?", line, dropped - 1);
    return;
  }
  // Not on this thread's stack (already dropped): nothing to do.
}

PFM1_Frame::PFM1_Frame(const char* file, int line) : anchor_(PFM1_Thread()) {
  record_ = PFM1_FRAME{anchor_->top, file, line};
  anchor_->top = &record_;
}

PFM1_Frame::~PFM1_Frame() {
  // The usual case when regions close in reverse order of opening.
  if (anchor_->top == &record_)
    anchor_->top = record_.previous;
  else
    PFM1__DropFrame(anchor_, &record_, record_.file, record_.line);
}

int PFM1_Signal(int sig, void (*handler)(int)) {
  SIG1_ACTION action{handler, 0, 0};
  return SIG1_Action(sig, &action, nullptr);
}

void zqlercm() {}
void zqlerfdi(const char*, int, void*, void*, int, int, int, int, int) {}
void zqltrerr(RAS1_EPB* point, int line, const char* text) {
  if (point != nullptr && text != nullptr) RAS1_Printf(point, line, "%s", text);
}
void zqlerdm() {}
