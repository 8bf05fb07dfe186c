// Lock waits that a stop can end. The thread that runs a user's command which
// waits long for the model's named locks (the agent's statistics reset) names,
// for the scope of a ZBN_Abandonable_Waits, the flag its stop sets; its waits
// are then taken in slices, and a wait that finds the flag set gives up within
// a slice as one that ran out does (nothing held). Other threads wait as before.
#pragma once

#include <atomic>

namespace zbn {

class ZBN_Name_Mutex;

class ZBN_Abandonable_Waits {
 public:
  explicit ZBN_Abandonable_Waits(const std::atomic<int>* abandon);
  ~ZBN_Abandonable_Waits();
  ZBN_Abandonable_Waits(const ZBN_Abandonable_Waits&) = delete;
  ZBN_Abandonable_Waits& operator=(const ZBN_Abandonable_Waits&) = delete;

 private:
  const std::atomic<int>* saved_;
};

// mutex->get(waitSeconds), in slices when this thread's waits are abandonable.
int ZBN_GetLock(ZBN_Name_Mutex* mutex, double waitSeconds);

}  // namespace zbn
