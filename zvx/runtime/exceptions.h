// The error objects of the queue-manager agent. A failing routine builds one,
// registers it with the error state (MAGFExceptionHandler) and returns; each
// error writes its log line once.
#pragma once

#include <cstdint>

#include "zvx/runtime/memory_manager.h"
#include "zvx/runtime/middleware_links.h"

namespace zvx {

// Class codes returned by IsA.
enum ExpType {
  ExpNone = 0,
  ExpGeneric = 1,
  ExpNoMemory = 2,
  ExpQueue = 3,
  ExpVX = 4,
  ExpPCFOverflow = 5,
  ExpTranslation = 6,
  ExpQuiesce = 7,
  ExpShutdown = 9,
};

inline constexpr int kExceptionTypeRows = 24;
inline constexpr int kClassNameRows = 243;
// Type names, row = type code.
extern const char ExceptionTypeChar[kExceptionTypeRows][40];
// Names of the failed operation, row = operation - 1.
extern const char OperType[10][8];
// What was being created when memory ran out, row = class-name index.
const char* NewExceptionClassName(int index);

class MAGFException : public CMMemoryManager {
 public:
  explicit MAGFException(int typeCode) : typeCode_(typeCode) {}
  MAGFException(const MAGFException&) = default;
  virtual ~MAGFException() = default;

  virtual void LogError();
  virtual int IsA() const { return ExpGeneric; }
  virtual void HandleError(int classNameIndex);
  virtual int GetExceptionType() const { return typeCode_; }
  virtual long GetCC() const { return 0; }
  virtual long GetRC() const { return 0; }

  bool logged() const { return logged_ != 0; }

 protected:
  // Writes the line unless already logged; returns whether it should write.
  bool markLogged();

  int32_t logged_ = 0;
  int32_t typeCode_;
};

class VXNewException : public MAGFException {
 public:
  VXNewException() : MAGFException(3) {}
  int IsA() const override { return ExpNoMemory; }
  void LogError() override;
  void HandleError(int classNameIndex) override;
  int classNameIndex() const { return classIndex_; }

 private:
  int32_t classIndex_ = 0;
};

class VXException : public MAGFException {
 public:
  VXException(long completionCode, long reasonCode, VXInterface* connection, int operation);
  VXException(const VXException&) = default;
  ~VXException() override;

  int IsA() const override { return ExpVX; }
  void LogError() override;
  long GetCC() const override { return completionCode_; }
  long GetRC() const override { return reasonCode_; }
  virtual const char* Operation() const;

  int GetType() const { return operation_; }
  const char* GetManagerName() const { return managerName_; }
  VXInterface* connection() const { return connection_; }

 protected:
  int32_t completionCode_;
  int32_t reasonCode_;
  int32_t operation_;
  char managerName_[49] = {};
  VXInterface* connection_;
};

class VXQueueException : public VXException {
 public:
  VXQueueException(VXOpenQueue* queue, int operation, long completionCode, long reasonCode);
  VXQueueException(const VXQueueException&) = default;
  int IsA() const override { return ExpQueue; }
  void LogError() override;

 private:
  VXOpenQueue* queue_;
};

class VXShutdown : public VXException {
 public:
  VXShutdown(long completionCode, long reasonCode, VXInterface* connection, int operation)
      : VXException(completionCode, reasonCode, connection, operation) {}
  VXShutdown(const VXShutdown&) = default;
  int IsA() const override { return ExpShutdown; }
  void LogError() override;
};

class PCFOverflowException : public MAGFException {
 public:
  PCFOverflowException(PCFMessage* message, long requestedSize)
      : MAGFException(7), message_(message), requestedSize_(static_cast<int32_t>(requestedSize)) {}
  PCFOverflowException(const PCFOverflowException&) = default;
  int IsA() const override { return ExpPCFOverflow; }
  PCFMessage* message() const { return message_; }
  long requestedSize() const { return requestedSize_; }

 private:
  PCFMessage* message_;
  int32_t requestedSize_;
};

class MessageTranException : public MAGFException {
 public:
  explicit MessageTranException(long ccsid) : MAGFException(23), ccsid_(static_cast<int32_t>(ccsid)) {}
  MessageTranException(const MessageTranException&) = default;
  int IsA() const override { return ExpTranslation; }
  void LogError() override;
  long GetCC() const override { return completionCode_; }
  long GetRC() const override { return reasonCode_; }
  long ccsid() const { return ccsid_; }

 private:
  int32_t completionCode_ = 2;
  int32_t reasonCode_ = 9002;
  int32_t ccsid_;
};

class MAGFQuiescing : public MAGFException {
 public:
  MAGFQuiescing(int reason, int ignored) : MAGFException(2), reason_(reason), ignored_(ignored ? 1 : 0) {}
  MAGFQuiescing(const MAGFQuiescing&) = default;
  int IsA() const override { return ExpQuiesce; }
  void LogError() override;
  int reason() const { return reason_; }

 private:
  int32_t reason_;
  int32_t ignored_;
};

// A heap copy of the error, of its own class (chosen by IsA); NULL for a class
// that is never copied or when memory is short.
MAGFException* CopyException(const MAGFException& error);

}  // namespace zvx
