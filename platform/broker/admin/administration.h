// The administration face of one running broker, as qfnbroker holds it: the core
// and its queue-manager thread, the deployment changes that control commands and
// the control socket ask for, and the control-socket verbs of vxsibrk:
//   publish TOPIC retained|plain LENGTH [POINT]   then LENGTH bytes of body
//   switch NAME VALUE                             a fault switch (core.h)
//   burst N                                       N publications at once
// and the change of one setting of a flow ("flow GROUP FLOW NAME VALUE"), which
// qfnbroker answers itself, as every change of the deployment.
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
  bool deploy(std::string* error);
  // Puts a staged deployment (a file name of the work directory that a command
  // made and holds, tools/staged_deployment.h) in force once check accepts it
  // (check runs on its path before the change waits for its turn; false with
  // *error when it refuses it: nothing is replaced then), applies it and
  // publishes what changed. A deployment that does not apply is replaced by the
  // one in force before it, which is applied again. *error always says which
  // deployment is in force.
  using Check = std::function<bool(const std::string& path, std::string* error)>;
  bool deployStaged(const std::string& staged, const Check& check, std::string* error);
  // Changes one setting of a flow and applies it; false with *error.
  bool changeSetting(const std::string& group, const std::string& flow, const std::string& name,
                     const std::string& value, std::string* error);
  // Whether a control request changes the deployment: "deploy" (the file as
  // installed), "deploy STAGED" or "flow GROUP FLOW NAME VALUE".
  static bool isChange(const std::string& request);
  // Makes the change such a request asks for; false with *error.
  bool change(const std::string& request, const Check& check, std::string* error);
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
  Deployment readInstalled() const;
  bool writeAndApply(const Deployment& next, std::string* error);
  // Keeps the deployment in force as a second link, lets place put the new one in
  // its place and applies it; when place fails nothing changes, when the apply
  // fails the one kept goes back (a rename, which needs no new space) and is
  // applied again. Under deployMutex_; false with *error saying which is in force.
  bool replaceAndApply(const std::function<bool(std::string* error)>& place, std::string* error);

  const std::string broker_;
  const BrokerFiles files_;
  Redeploy redeploy_;
  std::mutex deployMutex_;  // one deployment change at a time
  Deployment applied_;      // as last applied, for the Configuration publications
  std::unique_ptr<AdminCore> core_;
  std::unique_ptr<AdminFace> face_;
};

}  // namespace broker::admin
