/*
 * Fills and reads the fixed-width fields of a sample. The setters and copy methods all go through
 * two templates that take the width from the array type, so no call can name a wrong one. A stored
 * text that fills its field has no terminator, so readers must go by the width.
 */
#include "zvx/streams/errlog_sample.h"

#include <algorithm>
#include <cstring>

namespace zvx {
namespace {

// Bytes behind a shorter text are left as they are, which on a new sample means zero.
template <size_t N>
void setField(char (&field)[N], const char* text) {
  std::memcpy(field, text, strnlen(text, N));
}

// The buffer must hold the smaller of length and width: for the 12-byte id, a length of 10 copies
// 10 bytes, 20 copies 12.
template <size_t N>
void copyField(const char (&field)[N], char* out, int length) {
  std::memcpy(out, field, std::min<size_t>(static_cast<unsigned>(length), N));
}

}  // namespace

// Possible only while the class has nothing but char arrays; a virtual function or a string member
// would be overwritten.
ErrorLogSample::ErrorLogSample() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

void ErrorLogSample::setLogDateTime(const char* text) { setField(logDateTime, text); }
void ErrorLogSample::setMsgId(const char* text) { setField(msgId, text); }
void ErrorLogSample::setMsgText(const char* text) { setField(msgText, text); }
void ErrorLogSample::setuMsgText(const char* text) { setField(uMsgText, text); }
void ErrorLogSample::setExplan(const char* text) { setField(explan, text); }
void ErrorLogSample::setuExplan(const char* text) { setField(uExplan, text); }
void ErrorLogSample::setUserAction(const char* text) { setField(userAction, text); }
void ErrorLogSample::setuUserAction(const char* text) { setField(uUserAction, text); }
void ErrorLogSample::setInvolvedObj(const char* text) { setField(involvedObj, text); }

void ErrorLogSample::copyLogDateTime(char* out, int length) const { copyField(logDateTime, out, length); }
void ErrorLogSample::copyMsgId(char* out, int length) const { copyField(msgId, out, length); }
void ErrorLogSample::copyMsgText(char* out, int length) const { copyField(msgText, out, length); }
void ErrorLogSample::copyuMsgText(char* out, int length) const { copyField(uMsgText, out, length); }
void ErrorLogSample::copyExplan(char* out, int length) const { copyField(explan, out, length); }
void ErrorLogSample::copyuExplan(char* out, int length) const { copyField(uExplan, out, length); }
void ErrorLogSample::copyUserAction(char* out, int length) const { copyField(userAction, out, length); }
void ErrorLogSample::copyuUserAction(char* out, int length) const { copyField(uUserAction, out, length); }
void ErrorLogSample::copyInvolvedObj(char* out, int length) const { copyField(involvedObj, out, length); }

}  // namespace zvx
