// One reply of the queue manager kept as what the agent last learned about a
// monitored object: the reply's PCF message (owned), when it was made, and an
// index of its parameters made once, so that every later look-up is a search
// of the index instead of a walk over the message.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "rw/rwtime.h"
#include "zvx/runtime/memory_manager.h"

namespace zvx {

class PCFMessage;

class Sample : public CMMemoryManager {
 public:
  // An empty sample: a fresh PCF message with the default header, type 0.
  Sample();
  // Takes ownership of the message (which is not changed afterwards); type is its header Type.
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

  // One top-level parameter of the message: an integer's value, a string's
  // characters (offset into the message, -1 when malformed) and count.
  struct Parameter {
    int32_t id;
    int16_t type;       // the structure type; -1 for one outside 16 bits
    uint16_t position;  // place in the message, for "the later one wins" rules
    int32_t value;
    int32_t length;
  };
  // The first parameter of this type and id in message order; NULL when absent.
  const Parameter* FindParameter(long type, long id) const;
  // Every parameter of this type and id in message order, up to the first
  // parameter without an id (where a walk over the parameters by id ends).
  struct Range {
    const Parameter* begin;
    const Parameter* end;
  };
  Range NamedParameters(long type, long id) const;
  // The same, first trying the index entry at *hint: the replies of one kind
  // carry their parameters in one order, so a walk over many replies that
  // keeps a hint per parameter finds each without a search. *hint is set to
  // where the parameter was found.
  const Parameter* FindParameter(long type, long id, uint32_t* hint) const;
  Range NamedParameters(long type, long id, uint32_t* hint) const;
  // The characters of a string parameter found above.
  const char* TextOf(const Parameter& parameter) const;

  // What a reader made of this sample's message (a record parsed from it),
  // kept with the sample so that later readers of the same message take it
  // instead of parsing again; it goes with the message when the message is
  // replaced. Read and kept under the lock that guards the sample's resource.
  class Derived {
   public:
    virtual ~Derived() = default;
  };
  Derived* KeptDerived() const { return derived_.get(); }
  void KeepDerived(std::unique_ptr<Derived> derived) const { derived_ = std::move(derived); }

 private:
  int integerOf(long resourceType, long id) const;
  void indexParameters();

  PCFMessage* message_;
  RWTime time_;
  int32_t type_;
  // By id, then type, then message order; the first structures the walk of
  // PCFMessage::FindStruc would meet.
  std::vector<Parameter> index_;
  uint32_t firstUnnamed_ = UINT32_MAX;  // position of the first parameter with id 0
  mutable std::unique_ptr<Derived> derived_;
};

}  // namespace zvx
