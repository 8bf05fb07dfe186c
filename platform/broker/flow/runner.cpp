/*
 * Builds message flows from their definitions, runs them on threads of their own and measures each
 * message on its way. Group::apply compares the wanted flows with the present ones, and
 * Flow::build makes the nodes and chains them through MeteredLink objects. Each flow thread loops
 * in Flow::run: it receives a message from the source, propagates it, adds the tally to the flow's
 * accounting and lets the source finish the message. The links find that tally through the
 * thread-local currentTally, which is set only while a message is propagated.
 */
#include "broker/flow/runner.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <time.h>

#include <algorithm>

#include "clock/clock.h"
#include "agf/ras1.h"

namespace broker {

// propagate reports a failure as a return code, so the stored exception is thrown again here to
// reach the node or link that called this one.
void SourceNode::evaluate(CciMessageS& message) {
  // A source in the middle of a flow passes messages on like any node.
  int32_t rc = propagate(findTerminal("out", true), message);
  if (rc == CCI_EXCEPTION) throw FlowError(*lastException());
}

namespace {

bool detailWanted() {
  static RAS1_EPB point = RAS1_POINT("Morvenex", "detail");
  return (RAS1_Sync(&point) & RAS1_DETAIL) != 0;
}

}  // namespace

void logDetail(std::string_view function, const std::string& text) {
  if (detailWanted()) writeLog(CCI_LOG_DETAIL, "Morvenex", 0, function, "qfnbroker", 0, text);
}

void logError(std::string_view function, const std::string& text) {
  writeLog(CCI_LOG_ERROR, "Morvenex", 0, function, "qfnbroker", 0, text);
}

void logInfo(std::string_view function, const std::string& text) {
  writeLog(CCI_LOG_INFORMATION, "Morvenex", 0, function, "qfnbroker", 0, text);
}

namespace {

thread_local std::vector<std::function<void()>> threadEndActions;

// Runs the actions last in, first out. Each is taken off the list before it is called, so an
// action may register another one, which then runs too. Actions must not throw: they are called
// from a destructor in Flow::run, where an exception would terminate the process.
void runThreadEndActions() {
  while (!threadEndActions.empty()) {
    std::function<void()> f = std::move(threadEndActions.back());
    threadEndActions.pop_back();
    f();
  }
}

}  // namespace

void atFlowThreadEnd(std::function<void()> f) { threadEndActions.push_back(std::move(f)); }

// ---- Accounting ----------------------------------------------------------------------

namespace {

// The message the calling flow thread is running, while it runs.
thread_local MessageTally* currentTally = nullptr;

// Elapsed and CPU time of the calling thread, in microseconds.
struct Stopwatch {
  // The clock covers the calling thread alone, so a Stopwatch has to be read on the thread that
  // made it.
  static uint64_t cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000 + static_cast<uint64_t>(t.tv_nsec) / 1000;
  }
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  uint64_t cpuStart = cpuNow();
  uint64_t elapsed() const {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
  }
  uint64_t cpu() const { return cpuNow() - cpuStart; }
};

// The target of a node's "out" terminal: counts the terminal and times the next
// node (null after the last), its own share without the nodes below it.
class MeteredLink : public CciNodeS {
 public:
  MeteredLink(size_t from, CciNodeS* next) : from_(from), next_(next) {}
  // Gives the next node its time without that of the nodes below it. If B takes 100 microseconds
  // and calls C for 30 of them, the inner link leaves childElapsed at 30, so the outer link books
  // 100 - 30 = 70 for B and then reports the full 100 to its own caller.
  void evaluate(CciMessageS& message) override {
    MessageTally* tally = currentTally;
    if (tally == nullptr) {
      if (next_ != nullptr) next_->evaluate(message);
      return;
    }
    // Counted before the next node runs, so the count stands even if that node throws, and also
    // when the last node's "out" leads nowhere.
    ++tally->outInvocations[from_];
    if (next_ == nullptr) return;
    // A node may propagate to "out" several times. The sum so far is set aside and added back in
    // finish, so calls of 30 and 20 microseconds leave 50 for the caller to subtract.
    const uint64_t outerElapsed = tally->childElapsed, outerCpu = tally->childCpu;
    tally->childElapsed = tally->childCpu = 0;
    Stopwatch watch;
    auto finish = [&] {
      const uint64_t elapsed = watch.elapsed(), cpu = watch.cpu();
      MessageTally::NodeTally& node = tally->nodes[from_ + 1];
      // The values are unsigned: without the comparison, a child sum above the elapsed time would
      // wrap to a huge number.
      node.elapsed.add(elapsed > tally->childElapsed ? elapsed - tally->childElapsed : 0);
      node.cpu.add(cpu > tally->childCpu ? cpu - tally->childCpu : 0);
      tally->childElapsed = outerElapsed + elapsed;
      tally->childCpu = outerCpu + cpu;
    };
    try {
      next_->evaluate(message);
    } catch (...) {
      // A node that throws is booked too; otherwise its time would count as the caller's own.
      finish();
      throw;
    }
    finish();
  }

 private:
  size_t from_;
  CciNodeS* next_;
};

bool statsOn(const DeployFlow& flow, const char* setting) { return flow.value(setting, "inactive") == "active"; }

}  // namespace

// ---- Flow ----------------------------------------------------------------------------

Flow::Flow(const BrokerNames& names, DeployFlow definition, const NodeKinds& kinds)
    : names_(names), definition_(std::move(definition)), kinds_(kinds) {
  names_.flow = definition_.label;
}

// The threads use the nodes and links, so they are joined before any node is deleted.
Flow::~Flow() {
  stop();
  // Deleted in reverse order, each plug-in node through its slot 2.
  while (!nodes_.empty()) nodes_.pop_back();
}

bool Flow::build(std::shared_ptr<FlowAccounting>& accounting, std::string* error) {
  for (const DeployObject& d : definition_.nodes) {
    std::string kind = d.value("class");
    // Each node starts from the group's switches and lays its own attributes over them, so a
    // setting on one node does not reach the next.
    Switches switches = groupSwitches();
    std::string why;
    if (!switches.apply(d.attributes, &why)) {
      *error = "flow " + definition_.label + " node " + d.label + ": " + why;
      return false;
    }
    std::unique_ptr<CciNodeS> node;
    // Built-in kinds are looked up first, so a plug-in class of the same name is not used.
    if (auto maker = kinds_.find(kind); maker != kinds_.end()) {
      node = maker->second(d, &why);
      if (node) {
        node->label = d.label;
        node->names = names_;
        node->switches = switches;
      }
    } else if (const NodeClass* c = findNodeClass(kind)) {
      auto plugin = std::make_unique<PluginNode>(*c, d.label, names_, switches);
      if (plugin->create(&why)) {
        plugin->configure(d.attributes);
        node = std::move(plugin);
      }
    } else {
      why = "no node class " + kind;
    }
    // Reached with an empty node from all three branches: a maker that gave nothing, a plug-in
    // whose create failed, or an unknown class. The reason is in why.
    if (!node) {
      *error = "flow " + definition_.label + " node " + d.label + ": " + why;
      return false;
    }
    nodes_.push_back(std::move(node));
  }
  std::vector<FlowAccounting::NodeInfo> infos;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    CciTerminalS* out = nodes_[i]->findTerminal("out", true);
    infos.push_back({definition_.nodes[i].label, definition_.nodes[i].value("class"), i > 0, out != nullptr});
    if (out == nullptr) continue;
    // The last node gets a link too, with a null target, so that its "out" invocations are
    // counted. The link's index i also tells it that the node it times is i + 1.
    links_.push_back(std::make_unique<MeteredLink>(i, i + 1 < nodes_.size() ? nodes_[i + 1].get() : nullptr));
    out->target = links_.back().get();
  }
  const auto threads = static_cast<uint32_t>(definition_.instances());
  // Accounting from an earlier build of the flow is kept if nodes and thread count still fit, so
  // its counts go on; otherwise new counts start from zero.
  if (!accounting || !accounting->fits(infos, threads))
    accounting = std::make_shared<FlowAccounting>(definition_.label, std::move(infos), threads);
  accounting->setActive(AccountingKind::kSnapshot, statsOn(definition_, "StatsSnapPublicationOn"));
  accounting->setActive(AccountingKind::kArchive, statsOn(definition_, "StatsArchivalOn"));
  accounting_ = accounting;
  return true;
}

void Flow::start() {
  // Already running: starting again changes nothing. threads_ has no lock, so start and stop must
  // not be called at the same time.
  if (!threads_.empty()) return;
  stopping_ = false;
  for (int i = 0; i < definition_.instances(); ++i)
    threads_.emplace_back([this, i] { run(static_cast<uint32_t>(i) + 1); });
  logInfo("Flow::start", "flow " + definition_.label + " started on " + std::to_string(threads_.size()) + " threads");
}

void Flow::stop() {
  if (threads_.empty()) return;
  {
    // The flag is set under the mutex so that a thread in wake_.wait cannot miss the notification
    // between testing the flag and going to sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Waits for each thread to finish its current message. A flow thread must not call stop itself,
  // as it would then join itself.
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  logInfo("Flow::stop", "flow " + definition_.label + " stopped");
}

void Flow::run(uint32_t thread) {
  // Declared first and so destroyed last: the thread's end actions run on every return, after the
  // other locals are gone.
  struct AtEnd {
    ~AtEnd() { runThreadEndActions(); }
  } atEnd;
  auto* source = nodes_.empty() ? nullptr : dynamic_cast<SourceNode*>(nodes_.front().get());
  if (source == nullptr) {
    // Nothing starts messages in this flow: the thread only waits to be stopped.
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return stopping_.load(); });
    return;
  }
  MessageTally tally(nodes_.size());
  while (!stopping_) {
    CciMessageS message;
    // Started anew for each attempt, so the waiting time of a message leaves out earlier attempts
    // that brought none.
    Stopwatch wait;
    try {
      if (!source->receive(message, stopping_)) continue;
    } catch (...) {
      logError("Flow::run", "flow " + definition_.label + ": the source raised: " + currentException().text);
      // Keeps a source that fails at once from filling the log in a tight loop; stop may have to
      // wait out this second.
      agf::sleepFor(std::chrono::seconds(1));
      continue;
    }
    FlowAccounting::Message counted;
    counted.thread = thread;
    counted.size = message.data.size();
    counted.waitElapsed = wait.elapsed();
    counted.waitCpu = wait.cpu();
    tally = MessageTally(nodes_.size());
    currentTally = &tally;
    Stopwatch run;
    int32_t rc = propagate(source->findTerminal("out", true), message);
    // Cleared before the source finishes the message, so nothing propagated outside this stretch
    // is counted; MeteredLink then only passes it on.
    currentTally = nullptr;
    counted.elapsed = run.elapsed();
    counted.cpu = run.cpu();
    // The source's own share: what its message took beyond the nodes below it.
    tally.nodes[0].elapsed.add(counted.elapsed > tally.childElapsed ? counted.elapsed - tally.childElapsed : 0);
    tally.nodes[0].cpu.add(counted.cpu > tally.childCpu ? counted.cpu - tally.childCpu : 0);
    // Points to the stored exception, which is why clearLastException comes only after finish has
    // used it.
    const FlowException* failure = rc == CCI_EXCEPTION ? lastException() : nullptr;
    counted.failed = failure != nullptr;
    // Counted before finish, so a message whose finishing raises keeps the result it had from the
    // flow.
    accounting_->add(counted, tally);
    if (failure != nullptr) {
      ++failed_;
      writeLog(CCI_LOG_ERROR, "Morvenex", 0, "Flow::run", "qfnbroker", failure->number,
               "flow " + definition_.label + ": message failed: " + failure->text,
               {failure->file, failure->function});
    } else {
      ++passed_;
    }
    try {
      source->finish(message, failure);
    } catch (...) {
      logError("Flow::run", "flow " + definition_.label + ": finishing a message raised: " + currentException().text);
    }
    clearLastException();
  }
}

// ---- Group ---------------------------------------------------------------------------

Group::Group(std::string broker, std::string queueManager, std::string name, NodeKinds kinds)
    : broker_(std::move(broker)), queueManager_(std::move(queueManager)), name_(std::move(name)),
      kinds_(std::move(kinds)) {}

Group::~Group() { end(); }

void Group::loadPlugins(const std::string& directory) {
  setDetailLogging(detailWanted());
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) {
    logInfo("Group::loadPlugins", "no plug-in directory " + directory);
    return;
  }
  std::vector<std::string> files;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    // The length test also drops a file named just ".lil".
    if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".lil") != 0) continue;
    std::string path = directory + "/" + name;
    struct stat st {};
    // Regular files only: a link could bring in a library from anywhere.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    files.push_back(path);
  }
  closedir(dir);
  // readdir gives no fixed order; sorting makes the plug-ins load in the same order each time.
  std::sort(files.begin(), files.end());
  for (const std::string& path : files) {
    // RTLD_NOW makes a library with unresolved functions fail here instead of in the middle of a
    // message, and RTLD_LOCAL keeps its symbols from serving libraries loaded later.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* why = dlerror();
      logError("Group::loadPlugins", "cannot load " + path + ": " + (why ? why : "unknown error"));
      continue;
    }
    // Kept before the entry point is looked up, so a library without one stays loaded as well.
    libraries_.push_back(library);
    auto entry = reinterpret_cast<QfnGetFactory>(dlsym(library, "qfnGetMessageflowNodeFactory"));
    if (entry == nullptr) {
      logError("Group::loadPlugins", path + " has no entry point qfnGetMessageflowNodeFactory");
      continue;
    }
    CciFactory* factory = nullptr;
    try {
      factory = entry();
    } catch (...) {
      logError("Group::loadPlugins", path + ": the entry point raised: " + currentException().text);
      continue;
    }
    if (factory == nullptr) logError("Group::loadPlugins", path + " gave no node factory");
    else logInfo("Group::loadPlugins", "loaded " + path + ", factory " + factory->name);
  }
}

namespace {

// The same flow apart from its state: starting or stopping keeps its nodes.
bool sameNodes(const DeployFlow& a, const DeployFlow& b) {
  auto withoutState = [](DeployFlow f) {
    std::erase_if(f.attributes, [](const auto& kv) { return kv.first == "state"; });
    return f;
  };
  return withoutState(a) == withoutState(b);
}

}  // namespace

bool Group::apply(const DeployGroup& definition, std::string* error) {
  bool ok = true;
  // Removed or changed flows go first; their plug-in contexts are deleted with them.
  for (auto it = flows_.begin(); it != flows_.end();) {
    const DeployFlow* wanted = definition.findFlow(it->first);
    if (wanted == nullptr || !sameNodes(*wanted, it->second->definition())) {
      // Only a removed flow loses its accounting. A changed one leaves it in the map, where build
      // can take it up again.
      if (wanted == nullptr) accounting_.erase(it->first);
      // Deleting the flow stops and joins its threads, so the old version has ended before the new
      // one is built.
      it = flows_.erase(it);
    } else {
      ++it;
    }
  }
  BrokerNames names{broker_, name_, "", queueManager_};
  for (const DeployFlow& d : definition.flows) {
    auto it = flows_.find(d.label);
    if (it == flows_.end()) {
      auto flow = std::make_unique<Flow>(names, d, kinds_);
      std::string why;
      // The lookup adds a null entry for a new flow, and that entry remains if build fails before
      // making the accounting; takeAccounting therefore tests for null.
      if (!flow->build(accounting_[d.label], &why)) {
        logError("Group::apply", why);
        // The caller gets the first reason only, while the log has each of them. The failed flow
        // stays out of flows_, so the next apply tries it again.
        if (ok && error != nullptr) *error = why;
        ok = false;
        continue;
      }
      it = flows_.emplace(d.label, std::move(flow)).first;
    }
    // Both calls do nothing if the flow is already in that state, so an unchanged flow runs on
    // undisturbed.
    if (d.started()) it->second->start();
    else it->second->stop();
  }
  return ok;
}

bool Group::check(const DeployGroup& definition, std::string* error) {
  BrokerNames names{broker_, name_, "", queueManager_};
  for (const DeployFlow& d : definition.flows) {
    // Deleted at the end of each round, so the nodes of one flow are gone before the next is
    // built. The local accounting keeps the group's own counts untouched.
    Flow flow(names, d, kinds_);
    std::shared_ptr<FlowAccounting> accounting;
    if (!flow.build(accounting, error)) return false;
  }
  return true;
}

// Changes the running state but not the definition, so the next apply sets the flow to its defined
// state again. The same holds for stopFlow.
bool Group::startFlow(const std::string& name) {
  Flow* f = flow(name);
  if (f != nullptr) f->start();
  return f != nullptr;
}

bool Group::stopFlow(const std::string& name) {
  Flow* f = flow(name);
  if (f != nullptr) f->stop();
  return f != nullptr;
}

// May be called more than once: the destructor calls it again and then finds no flows.
void Group::end() {
  for (auto& [name, flow] : flows_) flow->stop();
  flows_.clear();
}

std::optional<FlowCount> Group::takeAccounting(AccountingKind kind, const std::string& flow) {
  auto it = accounting_.find(flow);
  // Without this test a kind that is off would give a set of zero counts, which the caller could
  // not tell from a flow without messages.
  if (it == accounting_.end() || !it->second || !it->second->active(kind)) return std::nullopt;
  return it->second->take(kind);
}

// The group keeps ownership; the pointer is good only until apply or end deletes the flow.
Flow* Group::flow(const std::string& name) {
  auto it = flows_.find(name);
  return it == flows_.end() ? nullptr : it->second.get();
}

}  // namespace broker
