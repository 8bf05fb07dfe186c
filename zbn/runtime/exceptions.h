// Recorded exceptions of the broker agent. The agent throws nothing: an
// allocation that yields no object is recorded for its thread in the
// exception handler (zbnaexhd.h) as a ZBN_New_Exception, which logs itself
// with a tag naming the site, at most once.
#pragma once

#include <atomic>
#include <cstdint>

namespace zbn {

// Type code of an allocation failure.
inline constexpr int kNewExceptionType = 11;

class ZBN_Exception {
 public:
  explicit ZBN_Exception(int type) : type_(type) {}
  ZBN_Exception(const ZBN_Exception& other) : logged_(other.logged_.load()), type_(other.type_) {}
  ZBN_Exception& operator=(const ZBN_Exception&) = delete;
  virtual ~ZBN_Exception() = default;

  // The catalogue message with which the exception logs itself.
  virtual int getMsgID() { return 3; }
  // Writes the message (key "zbnaexcp.001", the tag as insert) once.
  virtual void logError(char* tag);
  virtual int getType() = 0;
  virtual void handleError(char* tag) { logError(tag); }

  bool isLogged() const { return logged_.load() != 0; }

 private:
  // Shared by every thread that has the preset allocation failure recorded.
  std::atomic<int32_t> logged_{0};
  int32_t type_;
};

class ZBN_New_Exception : public ZBN_Exception {
 public:
  ZBN_New_Exception() : ZBN_Exception(kNewExceptionType) {}
  int getMsgID() override { return kNewExceptionType; }
  int getType() override { return kNewExceptionType; }
};

}  // namespace zbn
