#include "broker/flow/runner.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>

#include "clock/clock.h"
#include "agf/ras1.h"

namespace broker {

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

void runThreadEndActions() {
  while (!threadEndActions.empty()) {
    std::function<void()> f = std::move(threadEndActions.back());
    threadEndActions.pop_back();
    f();
  }
}

}  // namespace

void atFlowThreadEnd(std::function<void()> f) { threadEndActions.push_back(std::move(f)); }

// ---- Flow ----------------------------------------------------------------------------

Flow::Flow(const BrokerNames& names, DeployFlow definition, const NodeKinds& kinds)
    : names_(names), definition_(std::move(definition)), kinds_(kinds) {
  names_.flow = definition_.label;
}

Flow::~Flow() {
  stop();
  // Deleted in reverse order, each plug-in node through its slot 2.
  while (!nodes_.empty()) nodes_.pop_back();
}

bool Flow::build(std::string* error) {
  for (const DeployObject& d : definition_.nodes) {
    std::string kind = d.value("class");
    Switches switches = groupSwitches();
    std::string why;
    if (!switches.apply(d.attributes, &why)) {
      *error = "flow " + definition_.label + " node " + d.label + ": " + why;
      return false;
    }
    std::unique_ptr<CciNodeS> node;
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
    if (!node) {
      *error = "flow " + definition_.label + " node " + d.label + ": " + why;
      return false;
    }
    nodes_.push_back(std::move(node));
  }
  for (size_t i = 0; i + 1 < nodes_.size(); ++i)
    if (CciTerminalS* out = nodes_[i]->findTerminal("out", true)) out->target = nodes_[i + 1].get();
  return true;
}

void Flow::start() {
  if (!threads_.empty()) return;
  stopping_ = false;
  for (int i = 0; i < definition_.instances(); ++i) threads_.emplace_back([this] { run(); });
  logInfo("Flow::start", "flow " + definition_.label + " started on " + std::to_string(threads_.size()) + " threads");
}

void Flow::stop() {
  if (threads_.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  logInfo("Flow::stop", "flow " + definition_.label + " stopped");
}

void Flow::run() {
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
  while (!stopping_) {
    CciMessageS message;
    try {
      if (!source->receive(message, stopping_)) continue;
    } catch (...) {
      logError("Flow::run", "flow " + definition_.label + ": the source raised: " + currentException().text);
      agf::sleepFor(std::chrono::seconds(1));
      continue;
    }
    int32_t rc = propagate(source->findTerminal("out", true), message);
    const FlowException* failure = rc == CCI_EXCEPTION ? lastException() : nullptr;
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
    if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".lil") != 0) continue;
    std::string path = directory + "/" + name;
    struct stat st {};
    // Regular files only: a link could bring in a library from anywhere.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    files.push_back(path);
  }
  closedir(dir);
  std::sort(files.begin(), files.end());
  for (const std::string& path : files) {
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* why = dlerror();
      logError("Group::loadPlugins", "cannot load " + path + ": " + (why ? why : "unknown error"));
      continue;
    }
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
      if (!flow->build(&why)) {
        logError("Group::apply", why);
        if (ok && error != nullptr) *error = why;
        ok = false;
        continue;
      }
      it = flows_.emplace(d.label, std::move(flow)).first;
    }
    if (d.started()) it->second->start();
    else it->second->stop();
  }
  return ok;
}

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

void Group::end() {
  for (auto& [name, flow] : flows_) flow->stop();
  flows_.clear();
}

Flow* Group::flow(const std::string& name) {
  auto it = flows_.find(name);
  return it == flows_.end() ? nullptr : it->second.get();
}

}  // namespace broker
