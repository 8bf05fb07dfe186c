// The per-message path of one monitoring node on four broker threads at once
// (run under ThreadSanitizer): every message is counted and passed on.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "broker/host.h"
#include "zbn/model/testing/model_root.h"
#include "zbn/plugin/zbnpcont.h"

namespace zbn {
namespace {

struct Next : CciNodeS {
  void evaluate(CciMessageS&) override { ++seen; }
  std::atomic<int> seen{0};
};

TEST(PluginThreads, FourThreadsCountEveryMessage) {
  testing::ModelRoot& root = testing::ModelRoot::get();
  root.setConfiguration("");
  std::string registry = root.root() + "/vxsi";
  setenv("VXSI_REGISTRY", registry.c_str(), 1);
  testing::ModelRoot::writeFile(registry + "/registry/BRK1/BrokerUUID", "TSAN-UUID\n");
  broker::setLogSink([](const std::string&) {});
  getCommonValues();
  Next node, next;
  node.label = "N";
  node.names = {"BRK1", "EG1", "FLOW1", "QM1"};
  ZBN_Node_Context context(&node);
  ASSERT_TRUE(context.OK());
  for (auto [name, value] : std::vector<std::pair<std::u16string, std::u16string>>{
           {u"label", u"N"}, {u"type", u"input"}, {u"eventMessage", u"passed"}, {u"collectQueueTime", u"yes"},
           {u"subFlowName", u""}, {u"activateNode", u"yes"}}) {
    context.setAttributeValue(name.c_str(), value.c_str());
  }
  node.findTerminal("out", true)->target = &next;
  constexpr int kThreads = 4, kMessages = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kMessages; ++i) {
        CciMessageS message;
        message.data = {'m'};
        context.processMessage(nullptr, nullptr, &message);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(next.seen.load(), kThreads * kMessages);
  ZBN_Node* monitored = context.getMonitoringNode()->getNode();
  ASSERT_NE(monitored, nullptr);
  ZBN_Broker* broker = context.getMonitoringNode()->getBroker();
  broker->getRecord(monitored->getStatsRecord());
  EXPECT_EQ(monitored->getStatsRecord()->getMessageCount(), kThreads * kMessages);
  broker::setLogSink(nullptr);
  root.removeSegments();
}

}  // namespace
}  // namespace zbn
