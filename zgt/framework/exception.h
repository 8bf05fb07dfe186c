// Return codes and exceptions of the configuration agent, and the recovery
// element through which an exception is raised. A raise ends everything up to
// the innermost protected region of the same thread (protected_region.h).
#pragma once

#include <cstdint>

#include "rw/rwerr.h"
#include "zgt/framework/collectable.h"

namespace zgt {

// A 32-bit code: package id (66 for every non-zero code here) in the high
// half, error number in the low half; 0 is success.
class CMReturnCode : public CMMemoryManager {
 public:
  typedef unsigned int _ReturnCode;

  CMReturnCode() = default;
  CMReturnCode(const _ReturnCode& number) : code_(fullCode(number)) {}  // NOLINT: implicit
  CMReturnCode(const CMReturnCode& other) : CMMemoryManager(), code_(other.code_) {}
  CMReturnCode& operator=(const _ReturnCode& number) {
    code_ = fullCode(number);
    return *this;
  }
  CMReturnCode& operator=(const CMReturnCode& other) {
    code_ = other.code_;
    return *this;
  }
  ~CMReturnCode() override = default;

  operator unsigned int() const { return code_; }  // NOLINT: implicit by design
  unsigned int getPackageId() const { return code_ >> 16; }
  unsigned int getErrorCode() const { return code_ & 0xFFFF; }

  static constexpr unsigned int kPackageId = 66;
  static constexpr uint32_t fullCode(_ReturnCode number) { return number == 0 ? 0 : (kPackageId << 16) + number; }

 private:
  uint32_t code_ = 0;
};

// Error numbers of the framework.
enum : CMReturnCode::_ReturnCode {
  CM_PROGRAM_EXCEPTION = 6006,
  CM_DEADLOCK_AVERTED = 6157,
  CM_OUT_OF_STORAGE = 6158,
  CM_CLASS_LIBRARY_ERROR = 6159,
  CM_LOCK_TABLE_FULL = 6165,
  CM_QUIESCE = 6712,
};

class CM_Log;

class CMException : public CMReturnCode {
 public:
  CMException() = default;
  CMException(CMReturnCode::_ReturnCode number, int recoverable, unsigned long fault)
      : CMReturnCode(number), recoverable_(recoverable), fault_(fault) {}
  CMException(const CMException&) = default;
  CMException& operator=(const CMException&) = default;
  CMException(const CMReturnCode& code) : CMReturnCode(code) {}  // NOLINT: implicit
  CMException& operator=(const CMReturnCode& code);
  ~CMException() override = default;

  int isRecoverable() const { return recoverable_; }
  int displayOK() const { return displayed_; }
  unsigned long getFault() const { return fault_; }
  const char* getExceptionType() const;
  // Marks the exception displayed (the environment writes the message).
  void logExceptionMessage(const CM_Log* log) const;

 private:
  int recoverable_ = 0;
  mutable int displayed_ = 0;
  unsigned long fault_ = 0;
};

class CMThreadRecoveryEnvironmentElement : public CMCollectable {
  RWDECLARE_COLLECTABLE(CMThreadRecoveryEnvironmentElement)

 public:
  CMThreadRecoveryEnvironmentElement() = default;
  CMThreadRecoveryEnvironmentElement(const char* unit, const char* function) : unit_(unit), function_(function) {}
  CMThreadRecoveryEnvironmentElement(const CMThreadRecoveryEnvironmentElement&) = default;
  CMThreadRecoveryEnvironmentElement& operator=(const CMThreadRecoveryEnvironmentElement&) = default;
  ~CMThreadRecoveryEnvironmentElement() override = default;
  bool operator==(const CMThreadRecoveryEnvironmentElement& other) const { return this == &other; }

  const char* getUnit() const { return unit_; }
  const char* getFunction() const { return function_; }
  const CMException* getCurrentException() const { return &exception_; }
  CMException* getCurrentException() { return &exception_; }
  void setException(const CMException& exception) { exception_ = exception; }
  // Stores a copy and raises the calling thread's innermost frame.
  [[noreturn]] void throwException(const CMException& exception);

 private:
  CMException exception_;
  const char* unit_ = nullptr;
  const char* function_ = nullptr;
};

// Raises the exception through the calling thread's current recovery element;
// returns only when there is no environment or no element.
void CMRaise(const CMException& exception);

// The class library's error handler: raises 6159 (recoverable) through the
// current recovery element, or returns to the library when there is none.
void ZDWRWErrorHandler(const RWxmsg& message);
// A termination handler the runtime offers; nothing installs it.
void ZDWTerminateHandler();

}  // namespace zgt
