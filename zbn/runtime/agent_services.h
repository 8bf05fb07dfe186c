// What the runtime of the broker agent asks of the agent singleton. The
// agent (ZBNAgent) implements this interface and publishes itself in
// pZBNAgent; until then pZBNAgent is null and every caller behaves as for "no
// agent object": no thread cap, no product events, nothing sent to the
// universal log, and a termination ends the process with status 1.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace zbn {

class ZBN_Thread_Manager;
class ZBN_Parms;
class ZBN_SelfDiscovery;

class ZBNAgentServices {
 public:
  virtual ~ZBNAgentServices() = default;

  // The shutdown flag: 1 once the orderly stop has begun.
  virtual int isShutdown() = 0;
  // Begins the orderly stop and returns once it has begun.
  virtual void shutdownAgent() = 0;
  // The agent's thread manager, or null when it has none.
  virtual ZBN_Thread_Manager* getThreadManager() = 0;
  // The agent's parameters (its thread cap among them).
  virtual ZBN_Parms* getParms() = 0;
  // The agent's self-discovery, or null before it has one.
  virtual ZBN_SelfDiscovery* getSelfDiscovery() const = 0;
  // Records a product event for catalogue message number with its inserts,
  // described by the type letters.
  virtual void addProductEvent(int number, char* types, va_list inserts) = 0;
  // 1 once the framework has given the agent its node name.
  virtual int isAgentNodeSet() = 0;
  // The in-process queue-manager slot: returns its flag and clears it in one
  // step under the agent lock, so one connection at a time gets 1.
  virtual int agentQMProcessAvailable() = 0;
  // Gives the slot back (sets the flag under the agent lock).
  virtual void resetQMProcessAvailable() = 0;
  // The agent lock (agentLock).
  virtual void getAgentLock() = 0;
  virtual void releaseAgentLock() = 0;
};

// The agent singleton; null while there is none.
extern ZBNAgentServices* pZBNAgent;

// The local code page of every conversion to and from UTF-8 (1208). main sets
// it from the process locale; until then it is UTF-8 itself.
extern int32_t ZBN_CodepageId;

}  // namespace zbn
