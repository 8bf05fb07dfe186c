// The per-message path of one monitoring node on four broker threads at once
// (run under ThreadSanitizer): every message is counted and passed on, also
// while the segment is removed under them and the node watch follows too.
#include <sys/ipc.h>
#include <sys/shm.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "broker/host.h"
#include "clock/clock.h"
#include "zbn/model/testing/model_root.h"
#include "zbn/plugin/zbnpcont.h"

namespace zbn {
namespace {

struct Next : CciNodeS {
  void evaluate(CciMessageS&) override { ++seen; }
  std::atomic<int> seen{0};
};

// The broker BRK1 of the uuid under the process's private root.
testing::ModelRoot& brokerOf(const char* uuid) {
  testing::ModelRoot& root = testing::ModelRoot::get();
  root.setConfiguration("");
  std::string registry = root.root() + "/vxsi";
  setenv("VXSI_REGISTRY", registry.c_str(), 1);
  testing::ModelRoot::writeFile(registry + "/registry/BRK1/BrokerUUID", std::string(uuid) + "\n");
  broker::setLogSink([](const std::string&) {});
  getCommonValues();
  return root;
}

// The properties of an input node with events, as the broker sets them.
void setProperties(ZBN_Node_Context& context, const std::u16string& label) {
  for (auto [name, value] : std::vector<std::pair<std::u16string, std::u16string>>{
           {u"label", label}, {u"type", u"input"}, {u"eventMessage", u"passed"}, {u"collectQueueTime", u"yes"},
           {u"subFlowName", u""}, {u"activateNode", u"yes"}}) {
    context.setAttributeValue(name.c_str(), value.c_str());
  }
}

// Threads that each pass messages through the node, counting them in sent.
std::vector<std::thread> sendOnThreads(ZBN_Node_Context& context, int threads, int messages, std::atomic<int>& sent) {
  std::vector<std::thread> started;
  for (int t = 0; t < threads; ++t) {
    started.emplace_back([&context, &sent, messages] {
      for (int i = 0; i < messages; ++i) {
        CciMessageS message;
        message.data = {'m'};
        context.processMessage(nullptr, nullptr, &message);
        ++sent;
      }
    });
  }
  return started;
}

TEST(PluginThreads, FourThreadsCountEveryMessage) {
  testing::ModelRoot& root = brokerOf("TSAN-UUID");
  Next node, next;
  node.label = "N";
  node.names = {"BRK1", "EG1", "FLOW1", "QM1"};
  ZBN_Node_Context context(&node);
  ASSERT_TRUE(context.OK());
  setProperties(context, u"N");
  node.findTerminal("out", true)->target = &next;
  constexpr int kThreads = 4, kMessages = 200;
  std::atomic<int> sent{0};
  for (std::thread& thread : sendOnThreads(context, kThreads, kMessages, sent)) thread.join();
  EXPECT_EQ(next.seen.load(), kThreads * kMessages);
  ZBN_Node* monitored = context.getMonitoringNode()->getNode();
  ASSERT_NE(monitored, nullptr);
  ZBN_Broker* broker = context.getMonitoringNode()->getBroker();
  broker->getRecord(monitored->getStatsRecord());
  EXPECT_EQ(monitored->getStatsRecord()->getMessageCount(), kThreads * kMessages);
  broker::setLogSink(nullptr);
  root.removeSegments();
}

// The System V segments this process has attached.
int segmentsAttached() {
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);) count += line.find("/SYSV") != std::string::npos ? 1 : 0;
  return count;
}

// The node's threads and the watch follow the segment removed under them;
// then, without a message, the watch alone: the process keeps no removed
// segment attached. (Two nodes of one process would also race on the bytes
// of each other's records, which the segment shares between processes by
// design: one node here.)
TEST(PluginThreads, FourThreadsAndTheWatchFollowARemovedSegment) {
  testing::ModelRoot& root = brokerOf("TSAN-FOLLOW");
  Next node, next;
  node.label = "B";
  node.names = {"BRK1", "EG1", "FLOW1", "QM1"};
  ZBN_Node_Context context(&node);
  ASSERT_TRUE(context.OK());
  setProperties(context, u"B");
  node.findTerminal("out", true)->target = &next;
  const std::string keyFile = root.tempDirectory() + "TSAN-FOLLOW.zbncshme";
  auto removeSegment = [&] {
    const int id = shmget(ftok(keyFile.c_str(), 1), 0, 0);
    if (id != -1) shmctl(id, IPC_RMID, nullptr);
    return id;
  };
  constexpr int kThreads = 4, kMessages = 200, kRemovals = 3;
  std::atomic<int> sent{0};
  std::vector<std::thread> threads = sendOnThreads(context, kThreads, kMessages, sent);
  for (int removal = 0; removal < kRemovals; ++removal) {
    while (sent.load() < (removal + 1) * kThreads * kMessages / (kRemovals + 1)) std::this_thread::yield();
    removeSegment();
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(next.seen.load(), kThreads * kMessages);
  // Whether the condition came true within 60 clock seconds (never less than
  // the real floor of a wait on another thread's progress under load).
  auto eventually = [](auto condition) {
    const auto bound = agf::processDeadlineAfterSeconds(60);
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= bound) return false;
      agf::pollPause(std::chrono::milliseconds(1));
    }
    return true;
  };
  // Every message may have been sent before the last removal: then no segment
  // exists until the watch (once a clock second) makes one again.
  int last = -1;
  ASSERT_TRUE(eventually([&] { return (last = removeSegment()) != -1; })) << "no segment made after the removals";
  EXPECT_TRUE(eventually([&] {
    const int now = shmget(ftok(keyFile.c_str(), 1), 0, 0);
    return now != -1 && now != last && segmentsAttached() == 1;
  })) << "the node keeps a removed segment, or made no new one";
  broker::setLogSink(nullptr);
  root.removeSegments();
}

}  // namespace
}  // namespace zbn
