// The administration face of one running broker, as qfnbroker holds it: the core
// and its queue-manager thread, the deployment changes that control commands and
// the control socket ask for, and the control-socket verbs of vxsibrk:
//   publish TOPIC retained|plain LENGTH [POINT]   then LENGTH bytes of body
//   switch NAME VALUE                             a fault switch (core.h)
//   burst N                                       N publications at once
//   flow GROUP FLOW NAME VALUE                    one setting of a flow
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "broker/admin/core.h"
#include "broker/admin/face.h"
#include "broker/paths.h"

namespace broker::admin {

inline constexpr size_t kMaxPublishBody = 1 << 20;
inline constexpr int kMaxBurst = 100000;

class Administration {
 public:
  // Applies the deployment file to the running groups; false with *error.
  using Redeploy = std::function<bool(std::string* error)>;

  Administration(const std::string& broker, const BrokerFiles& files, Redeploy redeploy);
  ~Administration();

  // Connects and publishes the broker's retained "Started".
  void start();
  // Publishes "Stopped" and ends the thread.
  void stop();
  // Applies the deployment file and publishes what changed in it.
  // With install, that first puts the new deployment file in place (false with
  // *error when it refuses it: nothing is applied then). A deployment that does
  // not apply is replaced by the one applied before, which is applied again:
  // *error then says which is in force.
  bool deploy(std::string* error, const std::function<bool(std::string* error)>& install = {});
  // Serves one of the verbs above on a control connection, with the body that
  // came after its line; false when the request is none of them (nothing was
  // written).
  bool serve(int fd, const std::string& request, const std::string& body = "");
  // The length of the body that follows a request line ("publish"), 0 for none.
  static size_t bodyLength(const std::string& request);

  AdminCore& core() { return *core_; }
  // The deployment as installed.
  Deployment installed() const { return readInstalled(); }
  // A plain publication of the broker to its subscribers (before stop()).
  void publish(const std::string& topic, const std::string& body);

 private:
  bool changeFlows(const FlowChange& change, std::string* error);
  bool changeSetting(const std::string& group, const std::string& flow, const std::string& name,
                     const std::string& value, std::string* error);
  Deployment readInstalled() const;
  bool writeAndApply(const Deployment& next, std::string* error);
  // Applies the deployment file; false with *error when that fails, after putting
  // back and applying again the deployment applied before (applied_).
  bool applyOrRestore(std::string* error);

  const std::string broker_;
  const BrokerFiles files_;
  Redeploy redeploy_;
  std::mutex deployMutex_;  // one deployment change at a time
  Deployment applied_;      // as last applied, for the Configuration publications
  std::unique_ptr<AdminCore> core_;
  std::unique_ptr<AdminFace> face_;
};

}  // namespace broker::admin
