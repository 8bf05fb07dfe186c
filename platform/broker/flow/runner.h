// The flow runner: one execution group in one process. It loads the plug-ins of the
// broker's plug-in directory, builds the group's message flows from the deployment
// (nodes in deployment order, each node's "out" leading to the next node), and runs
// each started flow on additionalInstances + 1 threads. A flow whose first node is a
// source (input queue, generator) takes one message after the other from it and
// runs it through the rest of the flow; no exception leaves a flow thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "broker/deployment.h"
#include "broker/flow/accounting.h"
#include "broker/host.h"

namespace broker {

// A node that starts messages: the first node of a flow.
class SourceNode : public CciNodeS {
 public:
  SourceNode() { addTerminal("out", true); }
  // Waits a bounded time for the next message; false when none came.
  virtual bool receive(CciMessageS& message, const std::atomic<bool>& stopping) = 0;
  // The message is finished: passed (failure null) or failed with that exception.
  virtual void finish(CciMessageS& message, const FlowException* failure) = 0;
  void evaluate(CciMessageS& message) override;
};

// Built-in node kinds by class name.
using NodeMaker = std::function<std::unique_ptr<CciNodeS>(const DeployObject& node, std::string* error)>;
using NodeKinds = std::map<std::string, NodeMaker, std::less<>>;
// "ComOrvComputeNode", "ComOrvThrowNode" and the generator "ComOrvGeneratorNode".
NodeKinds builtinKinds();

// Logs a detail entry when AGF_TRACE sets the detail bit of unit "Morvenex".
void logDetail(std::string_view function, const std::string& text);
void logError(std::string_view function, const std::string& text);
void logInfo(std::string_view function, const std::string& text);

// Runs f on the calling flow thread when it ends (connections of the thread's nodes).
void atFlowThreadEnd(std::function<void()> f);

class Flow {
 public:
  Flow(const BrokerNames& names, DeployFlow definition, const NodeKinds& kinds);
  ~Flow();  // stops, then deletes the nodes (plug-in contexts through slot 2)
  Flow(const Flow&) = delete;
  Flow& operator=(const Flow&) = delete;

  // Makes the nodes and connects them; false with *error when a node cannot be made.
  // The flow counts into *accounting, which is made anew unless it fits the flow;
  // the flow's statistics settings switch its kinds on and off.
  bool build(std::shared_ptr<FlowAccounting>& accounting, std::string* error);
  void start();
  // Each thread finishes its message; messages not yet taken stay where they are.
  void stop();
  bool running() const { return !threads_.empty(); }
  const DeployFlow& definition() const { return definition_; }

  uint64_t passed() const { return passed_; }
  uint64_t failed() const { return failed_; }

 private:
  void run(uint32_t thread);

  BrokerNames names_;
  DeployFlow definition_;
  const NodeKinds& kinds_;
  std::vector<std::unique_ptr<CciNodeS>> nodes_;
  // Between each node's "out" terminal and the next node: counts and times the
  // next node's invocations.
  std::vector<std::unique_ptr<CciNodeS>> links_;
  std::shared_ptr<FlowAccounting> accounting_;
  std::vector<std::thread> threads_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<uint64_t> passed_{0}, failed_{0};
};

class Group {
 public:
  Group(std::string broker, std::string queueManager, std::string name, NodeKinds kinds);
  ~Group();

  // Loads every regular "*.lil" of the directory and calls its entry point; a
  // library that cannot be loaded, has no entry point or gives no factory is logged.
  void loadPlugins(const std::string& directory);
  // Makes the group's flows what the definition says: flows added, removed, changed,
  // started and stopped. False with *error when a flow could not be built (the
  // others are in force).
  bool apply(const DeployGroup& definition, std::string* error);
  // Builds the definition's flows apart, without starting them, and deletes them
  // again: false with *error naming the first that cannot be built.
  bool check(const DeployGroup& definition, std::string* error);
  bool startFlow(const std::string& name);
  bool stopFlow(const std::string& name);
  // Stops every flow and deletes them.
  void end();
  Flow* flow(const std::string& name);
  // The accounting counts of a kind of the flow, when it has that kind switched
  // on; they start again from zero.
  std::optional<FlowCount> takeAccounting(AccountingKind kind, const std::string& flow);

 private:
  std::string broker_, queueManager_, name_;
  NodeKinds kinds_;
  std::map<std::string, std::unique_ptr<Flow>> flows_;
  // By flow name; kept while a flow is built again so that no count is lost.
  std::map<std::string, std::shared_ptr<FlowAccounting>> accounting_;
  std::vector<void*> libraries_;
};

}  // namespace broker
