// The error objects of the middleware wrappers: a failed call is handed back
// to the caller through an out-parameter; the caller logs it (at most once,
// as a numbered message of the agent message log) and deletes it.
#pragma once

#include <cstdint>

namespace zgt {

class VXInterface;
class VXOpenQueue;
class PCFMessage;

// The operations a VXException names (Operation() gives their names).
enum VXOperation : int32_t {
  VXOP_PUT = 1,
  VXOP_GET = 2,
  VXOP_OPEN = 3,
  VXOP_CLOSE = 4,
  VXOP_INQ = 5,
  VXOP_CONN = 6,
  VXOP_DISC = 7,
  VXOP_CMIT = 8,
  VXOP_BACK = 9,
};

class MAGFException {
 public:
  // The type codes this agent raises.
  static constexpr int32_t kBadVXReturnCode = 1;
  static constexpr int32_t kPCFMessageOverflow = 7;

  explicit MAGFException(int32_t type) : type_(type) {}
  virtual ~MAGFException() = default;
  MAGFException(const MAGFException&) = delete;
  MAGFException& operator=(const MAGFException&) = delete;

  // Message 25 with the type's name, once.
  virtual void LogError();
  int32_t Type() const { return type_; }
  bool Logged() const { return logged_ != 0; }
  // The type's name; "Undefined" for a code outside the table.
  static const char* TypeName(int32_t type);

 protected:
  // True the first time: the caller then writes its message.
  bool markLogged();

 private:
  int32_t logged_ = 0;
  int32_t type_;
};

class VXException : public MAGFException {
 public:
  VXException(VXInterface* connection, int32_t operation, int32_t completionCode, int32_t reasonCode)
      : MAGFException(kBadVXReturnCode),
        connection_(connection),
        operation_(operation),
        completionCode_(completionCode),
        reasonCode_(reasonCode) {}

  // Message 21 with the operation and the codes, once.
  void LogError() override;
  // "VXPUT" ... "VXBACK"; "" for an operation outside 1 to 9.
  virtual const char* Operation() const;

  VXInterface* Connection() const { return connection_; }
  int32_t CompletionCode() const { return completionCode_; }
  int32_t ReasonCode() const { return reasonCode_; }

 private:
  VXInterface* connection_;
  int32_t operation_;
  int32_t completionCode_;
  int32_t reasonCode_;
};

class VXQueueException : public VXException {
 public:
  VXQueueException(VXInterface* connection, VXOpenQueue* queue, int32_t operation, int32_t completionCode,
                   int32_t reasonCode)
      : VXException(connection, operation, completionCode, reasonCode), queue_(queue) {}

  // Message 22 with the queue's name, the operation and the codes, once.
  void LogError() override;

 private:
  VXOpenQueue* queue_;
};

class PCFOverflowException : public MAGFException {
 public:
  PCFOverflowException(PCFMessage* message, uint32_t requestedSize)
      : MAGFException(kPCFMessageOverflow), message_(message), requestedSize_(requestedSize) {}

  PCFMessage* Message() const { return message_; }
  uint32_t RequestedSize() const { return requestedSize_; }

 private:
  PCFMessage* message_;
  uint32_t requestedSize_;
};

}  // namespace zgt
