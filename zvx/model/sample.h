// One reply of the queue manager kept as what the agent last learned about a
// monitored object: the reply's PCF message (owned) and when it was made.
#pragma once

#include <cstdint>

#include "rw/rwtime.h"
#include "zvx/runtime/memory_manager.h"

namespace zvx {

class PCFMessage;

class Sample : public CMMemoryManager {
 public:
  // An empty sample: a fresh PCF message with the default header, type 0.
  Sample();
  // Takes ownership of the message; type is its header Type.
  explicit Sample(PCFMessage* message);
  ~Sample();
  Sample(const Sample&) = delete;
  Sample& operator=(const Sample&) = delete;

  // Frees this sample's message and takes over the other's message, time and
  // type; the other is left without a message.
  Sample& operator<<(Sample& other);

  PCFMessage* GetPCFRef() const { return message_; }
  const RWTime& Time() const { return time_; }
  int Type() const { return type_; }

  // The reply's object name without trailing blanks; dst holds capacity + 1 bytes.
  void ResourceName(char* dst, long capacity) const;
  // Parameter 3506 without trailing blanks, empty when absent.
  void ConnectionName(char* dst, long capacity) const;
  // Parameter 20 / 7 of a queue reply, 1511 of a channel reply; 0 otherwise.
  int QueueType() const;
  int QueueDefType() const;
  int ChannelType() const;

  // The integer parameter of a reply for that resource type; 0 otherwise.
  int Find(long resourceType, long id) const;
  // 1 and the value stored when the integer parameter is present, else 0.
  int Find(long id, long* value) const;
  // The characters of a string parameter inside the message (blank padded,
  // not terminated) and their count; NULL and 0 when absent.
  int Find(long id, char** text) const;

 private:
  int integerOf(long resourceType, long id) const;

  PCFMessage* message_;
  RWTime time_;
  int32_t type_;
};

}  // namespace zvx
