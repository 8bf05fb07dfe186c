// A test double of the queue manager's PCF command server: a thread on its own
// connection that reads the command queue and answers inquiries about a
// table of queues, channels, cluster queue managers and channel instances.
// Tests and benchmarks play the collection engine against it.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zvx::testing {

struct FakeQueue {
  std::string name;
  long type = 1;
  long definitionType = 1;
  std::string cluster, clusterQmgr;
};
struct FakeChannel {
  std::string name;
  long type = 1;
};
struct FakeClusterQmgr {
  std::string channel, cluster, qmgr;
};
struct FakeInstance {
  std::string channel;
  long type = 1;
  std::string connection;
};

struct FakeObjects {
  std::vector<FakeQueue> queues;
  std::vector<FakeChannel> channels;
  std::vector<FakeClusterQmgr> clusterQmgrs;
  std::vector<FakeInstance> instances;
};

class FakeCommandServer {
 public:
  // Connects to the queue manager and starts answering.
  explicit FakeCommandServer(const std::string& managerName);
  ~FakeCommandServer();  // stops and disconnects

  // Replaces the objects reported from the next request on.
  void SetObjects(FakeObjects objects);
  long RequestsAnswered() const { return answered_.load(); }
  long RepliesSent() const { return replies_.load(); }

 private:
  void run(std::string managerName);
  bool open(const std::string& managerName, long& hobj);
  void close(long& hobj);
  void answer(const unsigned char* request, long length, const void* descriptor);

  std::mutex mutex_;
  FakeObjects objects_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ready_{false};
  std::atomic<long> answered_{0};
  std::atomic<long> replies_{0};
  long hconn_ = 0;
  std::thread thread_;
};

}  // namespace zvx::testing
