// ZBN_Qmgr_OpenQueue: one queue opened on a dispatcher's connection, in the
// agent's process (IvxMgr, IvxQue) or through a child's pipe pair. Makes a
// dynamic queue from the model when the queue is unknown, tells the dispatcher
// to quiesce when the queue manager goes away, and keeps the dispatcher's list
// of open queues. Copies are refused: copy() gives null.
#pragma once

#include <cstdint>

#include "rw/collect.h"
#include "vx/vxc.h"

class IvxMgr;
class IvxQue;

namespace zbn {

class ZBN_Qmgr_Connection;
class ZBN_Qmgr_DispatcherInterface;
class ZBN_Qmgr_UnixParent;
class ZBN_VX_Message;

// Private reason codes of the queue-manager link.
inline constexpr int32_t kQueueNoStorage = 9305;
inline constexpr int32_t kNoSecondParent = 9310;
inline constexpr int32_t kNoConnectionObject = 9311;

class ZBN_Qmgr_OpenQueue : public RWCollectable {
 public:
  static RWClassID myAtom;
  static RWClassID classIsA() { return myAtom; }
  RWClassID isA() const override { return myAtom; }
  RWCollectable* newSpecies() const override;
  RWCollectable* copy() const override { return nullptr; }

  // An empty, closed queue (the factory's).
  ZBN_Qmgr_OpenQueue();
  // Stores the arguments and opens at once; the caller tests isOpen().
  ZBN_Qmgr_OpenQueue(ZBN_Qmgr_DispatcherInterface* dispatcher, const char* qName, const char* modelQName,
                     int32_t openOptions, int32_t separateConnection);
  ZBN_Qmgr_OpenQueue(const ZBN_Qmgr_OpenQueue&) = delete;
  ZBN_Qmgr_OpenQueue& operator=(const ZBN_Qmgr_OpenQueue&) = delete;
  ~ZBN_Qmgr_OpenQueue() override;

  int open();
  int close();
  int get(ZBN_VX_Message* message, VXGMO* options);
  int put(ZBN_VX_Message* message, VXPMO* options);
  int put1(ZBN_VX_Message* message, VXPMO* options);
  int isQueueManagerQuiescing() const;
  int isErrorRC() const;

  const char* getQName() const { return qName; }
  const char* getActualQName() const { return actualQName; }
  const char* getDynamicQName() const { return dynamicQName; }
  int32_t getLastRC() const { return lastRC; }
  int isOpen() const { return queue != nullptr || hObj != 0; }

 private:
  bool childPath() const;
  const char* qmgrName() const;
  // Step 4 of open: the connection to open on; false when there is none.
  bool findConnection();
  void openThroughParent();
  void openInProcess();
  // A failure with a quiescing code asks the dispatcher to quiesce.
  void quiesceIfGone();

  int32_t separateConnection = 0;
  int32_t lastRC = 0;
  const char* qName = "";
  const char* modelQName = nullptr;
  char actualQName[VX_Q_NAME_LENGTH + 1] = {};
  char dynamicQName[VX_Q_NAME_LENGTH + 1] = {};
  int32_t openOptions = 0;
  ZBN_Qmgr_DispatcherInterface* dispatcher = nullptr;
  ZBN_Qmgr_Connection* connection = nullptr;
  IvxMgr* qmgr = nullptr;
  bool ownsQmgr = false;  // the queue's own IvxMgr of a separate connection
  IvxQue* queue = nullptr;
  ZBN_Qmgr_UnixParent* unixParent = nullptr;
  int32_t hObj = 0;
};

}  // namespace zbn
