// ZBN_Qmgr_UnixParent: the agent's end of one pipe pair to zbnaqmux. Each
// middleware operation is one exchange: the op code, the request blocks, the
// answer blocks. Codes preset to 9312 stay when an answer does not come; a
// length in an answer beyond what the exchange allows breaks the pair. An
// exchange is bounded: kAnswerSeconds, a get its wait interval more; it is cut
// short once the dispatcher that owns the pair stops for good (without an
// owner, once the agent stops).
#pragma once

#include <atomic>
#include <cstdint>

#include "vx/vxc.h"
#include "zbn/link/pipe_connection.h"

namespace zbn {

class ZBN_VX_Message;

// A child exchange that got no answer.
inline constexpr int32_t kNoChildAnswer = 9312;
// An object (here: a message buffer) could not be allocated.
inline constexpr int32_t kNoStorage = 9305;

class ZBN_Qmgr_UnixParent final : public ZBN_Unix_PipeConnection {
 public:
  // stopping: the owner's stop for good (non-zero; the dispatcher's), or null:
  // then the agent's stop counts as one.
  explicit ZBN_Qmgr_UnixParent(const char* qmgrName, const std::atomic<int>* stopping = nullptr);
  ~ZBN_Qmgr_UnixParent() = default;

  int isParent() override { return 1; }
  const char* getMsgName() override { return msgName_; }
  void setReading(int) override {}
  int isShutdown() override;
  int isStoppingForGood() override;

  int connect();
  int disconnect();
  // With a model name the object is the model and name the dynamic name asked for.
  // actualName (49 bytes) receives the object name that came back.
  int open(const char* name, const char* modelName, int32_t options, int32_t* hObj, char* actualName);
  int close(int32_t* hObj, int32_t options);
  int get(int32_t hObj, VXGMO* options, ZBN_VX_Message* message);
  int put(int32_t hObj, VXPMO* options, ZBN_VX_Message* message);
  // A message with a user identifier goes under that user's authority: option
  // 4096 on a copy of the options, the caller's record unchanged.
  int put1(const char* queueName, VXPMO* options, ZBN_VX_Message* message);
  // Counts in and out are byte counts, as they cross the pipe.
  int inquire(int32_t hObj, int32_t selectorCount, const int32_t* selectors, int32_t* intAttrBytes,
              int32_t* intAttrs, int32_t* charAttrLength, char* charAttrs);
  int commit();
  int backout();
  int shutdownConnection();
  int issueNoop();

  int32_t getLastRC() const { return lastRC_; }
  int32_t getLastCC() const { return lastCC_; }
  int isConnected() const { return connected_; }
  int32_t getConnectionHandle() const { return hConn_; }
  // 1 and taken when it was free.
  int checkIfAvailable();
  void resetAvailable() { available_ = 1; }
  int isAvailable() const { return available_; }

 private:
  // Steps 1 and 2 of every exchange, of the given bound in clock seconds.
  void begin(int32_t op, bool presetRC = true, double boundSeconds = kAnswerSeconds);
  // Steps 5 and 6: the trace line and the result.
  int finish(const char* operation);
  bool readCodes();
  template <typename T>
  bool send(const T& value) {
    return writeToPipe(sizeof value, &value) != 0;
  }
  template <typename T>
  bool receive(T& value) {
    return readFromPipe(sizeof value, &value) != 0;
  }
  // A length from the child outside 0..limit: the stream can no longer be trusted.
  bool acceptLength(int32_t length, int64_t limit);

  int32_t lastRC_ = 0;
  int32_t lastCC_ = 0;
  const char* msgName_;
  const std::atomic<int>* stopping_;
  int32_t available_ = 1;
  int32_t connected_ = 0;
  int32_t hConn_ = 0;
};

}  // namespace zbn
