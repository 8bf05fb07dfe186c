#include "zbn/plugin/node_watch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "clock/clock.h"
#include "zbn/model/zbncbrkr.h"
#include "zbn/plugin/zbnpmono.h"

namespace zbn {

namespace {

// How often every node is looked at, in clock seconds.
constexpr double kLookSeconds = 1.0;
// The most marks kept: a lock kept for good while flows come and go does not
// make the process grow without end (the oldest mark goes first).
constexpr size_t kMostKeptMarks = 1024;

struct KeptMark {
  std::unique_ptr<ZBN_Broker> broker;
  ZBN_Node* node = nullptr;
  ZBN_Resource_ID brokerId, group, flow, label;

  bool names(const ZBN_Resource_ID& b, const ZBN_Resource_ID& g, const ZBN_Resource_ID& f,
             const ZBN_Resource_ID& l) const {
    return brokerId.alike(&b) && group.alike(&g) && flow.alike(&f) && label.alike(&l);
  }
  // Done when written, or when the segment is no longer the broker's (the
  // mark would go into a segment nobody reads).
  bool write() {
    if (broker->isSegmentReplaced() != 0) return true;
    return broker->deleteNode(node) != 0;
  }
};

class Watch {
 public:
  ~Watch();

  void add(ZBN_Monitoring_Node* node);
  void remove(ZBN_Monitoring_Node* node);
  void keep(KeptMark mark);
  void drop(const ZBN_Resource_ID& b, const ZBN_Resource_ID& g, const ZBN_Resource_ID& f, const ZBN_Resource_ID& l);
  int marksKept();

 private:
  // Under lock_: starts the thread when it does not run.
  void startLocked();
  void run();
  bool idleLocked() const { return nodes_.empty() && marks_.empty(); }

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<ZBN_Monitoring_Node*> nodes_;
  ZBN_Monitoring_Node* looking_ = nullptr;  // the node being looked at now
  std::vector<KeptMark> marks_;
  bool writingMarks_ = false;  // the thread holds the marks it writes now
  int writing_ = 0;            // how many of them
  std::thread thread_;
  bool running_ = false;
  bool stopping_ = false;
};

// Set once the watch is destroyed (the process ends or the library goes):
// a node that goes after that finds no watch.
std::atomic<bool> watchGone{false};

Watch* watch() {
  if (watchGone.load()) return nullptr;
  static Watch instance;
  return &instance;
}

Watch::~Watch() {
  std::unique_lock<std::mutex> guard(lock_);
  stopping_ = true;
  changed_.notify_all();
  guard.unlock();
  if (thread_.joinable()) thread_.join();
  watchGone = true;
}

void Watch::startLocked() {
  if (running_ || stopping_) return;
  // A thread that ended on its own is joined before the next one starts.
  if (thread_.joinable()) thread_.join();
  running_ = true;
  thread_ = std::thread([this] { run(); });
}

void Watch::add(ZBN_Monitoring_Node* node) {
  std::lock_guard<std::mutex> guard(lock_);
  if (std::find(nodes_.begin(), nodes_.end(), node) == nodes_.end()) nodes_.push_back(node);
  startLocked();
}

void Watch::remove(ZBN_Monitoring_Node* node) {
  std::unique_lock<std::mutex> guard(lock_);
  std::erase(nodes_, node);
  changed_.wait(guard, [&] { return looking_ != node; });
}

void Watch::keep(KeptMark mark) {
  KeptMark oldest;
  std::lock_guard<std::mutex> guard(lock_);
  if (marks_.size() >= kMostKeptMarks) {
    oldest = std::move(marks_.front());
    marks_.erase(marks_.begin());
  }
  marks_.push_back(std::move(mark));
  startLocked();
}

void Watch::drop(const ZBN_Resource_ID& b, const ZBN_Resource_ID& g, const ZBN_Resource_ID& f,
                 const ZBN_Resource_ID& l) {
  std::vector<KeptMark> dropped;
  {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [&] { return !writingMarks_; });
    for (auto mark = marks_.begin(); mark != marks_.end();) {
      if (mark->names(b, g, f, l)) {
        dropped.push_back(std::move(*mark));
        mark = marks_.erase(mark);
      } else {
        ++mark;
      }
    }
  }
  // Their trees (and attachments) go outside the lock.
}

int Watch::marksKept() {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(marks_.size()) + writing_;
}

void Watch::run() {
  std::unique_lock<std::mutex> guard(lock_);
  while (!stopping_) {
    // On the system clock, as the lock's waits (see ZBN_Name_Mutex::get).
    changed_.wait_until(guard, std::chrono::system_clock::now() + agf::realDurationSeconds(kLookSeconds),
                        [&] { return stopping_; });
    if (stopping_) break;
    // One node at a time outside the lock: a node that goes waits only for
    // its own look.
    const std::vector<ZBN_Monitoring_Node*> now = nodes_;
    for (ZBN_Monitoring_Node* node : now) {
      if (stopping_) break;
      if (std::find(nodes_.begin(), nodes_.end(), node) == nodes_.end()) continue;
      looking_ = node;
      guard.unlock();
      node->followSegment();
      guard.lock();
      looking_ = nullptr;
      changed_.notify_all();
    }
    if (stopping_ || marks_.empty()) {
      if (idleLocked()) break;
      continue;
    }
    std::vector<KeptMark> marks = std::move(marks_);
    marks_.clear();
    writingMarks_ = true;
    writing_ = static_cast<int>(marks.size());
    guard.unlock();
    std::vector<KeptMark> left;
    for (KeptMark& mark : marks) {
      if (!mark.write()) left.push_back(std::move(mark));
    }
    marks.clear();  // the written marks' trees go outside the lock
    guard.lock();
    for (KeptMark& mark : left) marks_.push_back(std::move(mark));
    left.clear();
    writingMarks_ = false;
    writing_ = 0;
    changed_.notify_all();
    if (idleLocked()) break;
  }
  running_ = false;
}

}  // namespace

void ZBN_Node_Watch::add(ZBN_Monitoring_Node* node) {
  if (Watch* w = watch()) w->add(node);
}

void ZBN_Node_Watch::remove(ZBN_Monitoring_Node* node) {
  if (Watch* w = watch()) w->remove(node);
}

void ZBN_Node_Watch::keepDeletedMark(std::unique_ptr<ZBN_Broker> broker, ZBN_Node* node,
                                     const ZBN_Resource_ID& brokerId, const ZBN_Resource_ID& group,
                                     const ZBN_Resource_ID& flow, const ZBN_Resource_ID& label) {
  Watch* w = watch();
  if (w == nullptr || broker == nullptr || node == nullptr) return;
  KeptMark mark;
  mark.brokerId = brokerId;
  mark.broker = std::move(broker);
  mark.node = node;
  mark.group = group;
  mark.flow = flow;
  mark.label = label;
  w->keep(std::move(mark));
}

void ZBN_Node_Watch::dropDeletedMarks(const ZBN_Resource_ID& brokerId, const ZBN_Resource_ID& group,
                                      const ZBN_Resource_ID& flow, const ZBN_Resource_ID& label) {
  if (Watch* w = watch()) w->drop(brokerId, group, flow, label);
}

int ZBN_Node_Watch::keptMarks() {
  Watch* w = watch();
  return w != nullptr ? w->marksKept() : 0;
}

}  // namespace zbn
