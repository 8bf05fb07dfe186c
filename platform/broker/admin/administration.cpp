/*
 * Runs the administration side of one broker: it joins the deployment file, the callback that
 * applies it to the running groups, the AdminCore that composes publications and the AdminFace
 * that sends them. Requests that isChange accepts go through change, the other control verbs
 * through serve. A change of the deployment holds deployMutex_ while it replaces the file and
 * applies it; applied_ is then read back from the file, so that the next publication can show the
 * difference. After stop() there is no face_.
 */
#include "broker/admin/administration.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fstream>
#include <sstream>

#include "broker/flow/channel.h"
#include "broker/tools/staged_deployment.h"
#include "vx/files.h"

namespace broker::admin {
namespace {

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string word; in >> word;) w.push_back(word);
  return w;
}

// Ten digits at most keep the sum far from overflow in a 64-bit size_t. Signs, blanks and an empty
// string are refused, and so is a padded number of eleven digits. A refusal leaves out as it was.
bool parseCount(const std::string& s, size_t limit, size_t& out) {
  if (s.empty() || s.size() > 10) return false;
  size_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<size_t>(c - '0');
  }
  if (v > limit) return false;
  out = v;
  return true;
}

}  // namespace

Administration::Administration(const std::string& broker, const BrokerFiles& files, Redeploy redeploy)
    : broker_(broker), files_(files), redeploy_(std::move(redeploy)) {
  applied_ = readInstalled();
  std::string qmgr = readValue(files_.values, "QueueManagerName").value_or("");
  std::string uuid = readValue(files_.values, "BrokerUUID").value_or("");
  // The core calls back into this object, so it must not outlive it. Its reader goes to the file
  // and not to applied_, which changes under deployMutex_.
  core_ = std::make_unique<AdminCore>(
      broker_, qmgr, uuid, [this] { return readInstalled(); },
      [this](const FlowChange& c, std::string* error) { return changeFlows(c, error); });
  // Read anew at each call, so a trace level changed in the values file shows without a restart;
  // the queue manager name and the uuid are read just once, above.
  core_->setTraceLevelReader([this] { return readValue(files_.values, "traceLevel").value_or("none"); });
  std::ifstream in(files_.workDir + "/pubsub");
  std::stringstream text;
  text << in.rdbuf();
  core_->setPubSubConfig(readPubSubConfig(text.str()));
  face_ = std::make_unique<AdminFace>(qmgr, *core_);
}

Administration::~Administration() { stop(); }

void Administration::start() {
  face_->send(core_->brokerStatus(true));
  face_->start();
}

// Dropping face_ makes a second call do nothing, which the destructor relies on after an explicit
// stop().
void Administration::stop() {
  if (!face_) return;
  face_->send(core_->brokerStatus(false));
  face_->stop();
  face_.reset();
}

void Administration::publish(const std::string& topic, const std::string& body) {
  if (face_) face_->send(core_->publish(topic, body, false));
}

Deployment Administration::readInstalled() const {
  std::ifstream in(files_.deployment);
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  // Text that readDeployment refuses counts as a deployment without groups, and its error text is
  // dropped: callers cannot tell the two apart.
  return readDeployment(text.str(), &error).value_or(Deployment{});
}

bool Administration::deploy(std::string* error) {
  std::lock_guard<std::mutex> lock(deployMutex_);
  const Deployment before = applied_;
  bool ok = redeploy_(error);
  // The file is read back whatever redeploy_ returned, and the difference is published in both
  // cases.
  applied_ = readInstalled();
  if (face_) face_->send(core_->deploymentChanged(before, applied_));
  return ok;
}

bool Administration::deployStaged(const std::string& staged, const Check& check, std::string* error) {
  const std::string path = files_.workDir + "/" + staged;
  // The prefix and the ban on slashes keep the name to a staged file directly in the work
  // directory; "../x" fails on both counts.
  if (staged.rfind(kStagedDeploymentPrefix, 0) != 0 || staged.find('/') != std::string::npos ||
      !tools::stagedHeld(path)) {
    // Nobody waits for it any more (its command ended, or gave up).
    tools::removeAbandonedStaged(files_.workDir);
    *error = "no staged deployment " + staged + " that a command waits for; the running deployment is kept";
    return false;
  }
  // The check runs before the change waits for its turn: other changes, and the
  // administration face's control commands, do not wait for it.
  if (!check(path, error)) {
    unlink(path.c_str());
    *error += "; the running deployment is kept";
    return false;
  }
  std::lock_guard<std::mutex> lock(deployMutex_);
  // The check and the wait for the lock may outlast the command. If its file is gone by now, the
  // rename below fails and the old deployment stays.
  tools::removeAbandonedStaged(files_.workDir);
  const Deployment before = applied_;
  bool ok = replaceAndApply(
      [&](std::string* why) {
        // A command that gave up meanwhile has withdrawn it.
        if (rename(path.c_str(), files_.deployment.c_str()) == 0) return true;
        *why = "no staged deployment " + staged + " any more (its command ended or gave up)";
        return false;
      },
      error);
  if (face_) face_->send(core_->deploymentChanged(before, applied_));
  return ok;
}

bool Administration::writeAndApply(const Deployment& next, std::string* error) {
  std::string text = writeDeployment(next);
  // The text is parsed again before the file is touched, so a change that cannot be read back
  // leaves the deployment in force alone.
  if (!readDeployment(text, error)) return false;
  return replaceAndApply(
      [&](std::string* why) {
        if (vx::replaceFile(files_.deployment, text, 0644)) return true;
        *why = "cannot write " + files_.deployment;
        return false;
      },
      error);
}

bool Administration::replaceAndApply(const std::function<bool(std::string* error)>& place, std::string* error) {
  const std::string previous = tools::previousDeployment(files_);
  // The deployment in force stays reachable under a second name: putting it back
  // is a rename, which a full file system does not refuse.
  unlink(previous.c_str());
  // link() needs an existing source, so a broker without a deployment file gets an empty one.
  // O_EXCL makes the open fail, without touching the file, when there is one already.
  if (int fd = open(files_.deployment.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644); fd >= 0) close(fd);
  if (link(files_.deployment.c_str(), previous.c_str()) != 0) {
    *error = "cannot keep the deployment in force: " + std::string(std::strerror(errno)) +
             "; the running deployment is kept";
    return false;
  }
  // Both names now lead to the same file, so place has to put a new file under the name, as a
  // rename does. Writing into the existing file would change the kept copy too.
  if (!place(error)) {
    unlink(previous.c_str());
    *error += "; the running deployment is kept";
    return false;
  }
  if (redeploy_(error)) {
    unlink(previous.c_str());
    applied_ = readInstalled();
    return true;
  }
  // A deployment that did not apply is not left in the file: a group that starts
  // later would run it. The one in force before goes back and is applied again.
  if (!tools::restorePreviousDeployment(files_)) {
    *error += "; cannot put the deployment before it back (" + std::string(std::strerror(errno)) +
              "): the new deployment is in force";
    applied_ = readInstalled();
    return false;
  }
  // The second apply decides only the wording of *error. The result is false either way, because
  // the deployment asked for is not in force.
  std::string why;
  if (redeploy_(&why)) *error += "; the deployment before it is in force again";
  else *error += "; the deployment before it is in force again, but it did not apply either: " + why;
  applied_ = readInstalled();
  return false;
}

bool Administration::changeFlows(const FlowChange& change, std::string* error) {
  std::lock_guard<std::mutex> lock(deployMutex_);
  // Starts from the file as it is now, read under the lock, so a change finished just before is
  // kept.
  Deployment d = readInstalled();
  for (DeployGroup& g : d.groups) {
    if (g.label != change.group) continue;
    for (DeployFlow& f : g.flows) {
      // An empty list means all flows of the group. Otherwise labels are compared, and a name that
      // no flow bears is passed over without an error.
      bool wanted = change.flows.empty();
      for (const std::string& name : change.flows) wanted = wanted || name == f.label;
      if (!wanted) continue;
      bool set = false;
      for (auto& [name, value] : f.attributes)
        if (name == "state") value = change.start ? "started" : "stopped", set = true;
      if (!set) f.attributes.emplace_back("state", change.start ? "started" : "stopped");
    }
    return writeAndApply(d, error);
  }
  *error = "no execution group " + change.group;
  return false;
}

bool Administration::changeSetting(const std::string& group, const std::string& flow, const std::string& name,
                                   const std::string& value, std::string* error) {
  std::unique_lock<std::mutex> lock(deployMutex_);
  Deployment before = readInstalled();
  Deployment d = before;
  DeployGroup* g = nullptr;
  for (DeployGroup& candidate : d.groups)
    if (candidate.label == group) g = &candidate;
  DeployFlow* f = nullptr;
  if (g != nullptr)
    for (DeployFlow& candidate : g->flows)
      if (candidate.label == flow) f = &candidate;
  if (f == nullptr) {
    *error = "no flow " + flow + " in execution group " + group;
    return false;
  }
  bool set = false;
  for (auto& [n, v] : f->attributes)
    if (n == name) v = value, set = true;
  if (!set) f->attributes.emplace_back(name, value);
  // A state change goes through changeFlows, which reads the file again, so the edit made to d
  // above is dropped. It is published as a flow status and not as a changed deployment.
  if (name == "state") {
    FlowChange change{g->label, g->uuid, {f->label}, {f->uuid}, value == "started"};
    // changeFlows takes deployMutex_ itself, and a std::mutex cannot be locked twice by one
    // thread: keeping it here would hang.
    lock.unlock();
    if (value != "started" && value != "stopped") {
      *error = "state must be started or stopped";
      return false;
    }
    if (!changeFlows(change, error)) return false;
    face_->send(core_->flowStatus(change));
    return true;
  }
  bool ok = writeAndApply(d, error);
  face_->send(core_->deploymentChanged(before, applied_));
  return ok;
}

bool Administration::isChange(const std::string& request) {
  return request == "deploy" || request.rfind("deploy ", 0) == 0 || request.rfind("flow ", 0) == 0;
}

// Expects a request that isChange accepted, since the first of the five words is not looked at
// again. "flow G F commitCount 5" sets commitCount to 5; a value with a blank makes six words and
// is refused.
bool Administration::change(const std::string& request, const Check& check, std::string* error) {
  if (request == "deploy") return deploy(error);
  if (request.rfind("deploy ", 0) == 0) return deployStaged(request.substr(7), check, error);
  std::vector<std::string> w = words(request);
  if (w.size() != 5) {
    *error = "unknown request";
    return false;
  }
  return changeSetting(w[1], w[2], w[3], w[4], error);
}

size_t Administration::bodyLength(const std::string& request) {
  std::vector<std::string> w = words(request);
  size_t length = 0;
  // A length over the limit gives 0, as if no body followed. For "publish T plain 2000000" serve
  // then parses the length again, refuses it and writes the error line.
  if (w.size() >= 4 && w[0] == "publish" && parseCount(w[3], kMaxPublishBody, length)) return length;
  return 0;
}

// True means that an answer was written, even when that answer is an error.
bool Administration::serve(int fd, const std::string& request, const std::string& body) {
  std::vector<std::string> w = words(request);
  if (w.empty() || !face_) return false;
  std::string error;
  if (w[0] == "publish" && (w.size() == 4 || w.size() == 5) && (w[2] == "retained" || w[2] == "plain")) {
    size_t length = 0;
    if (!parseCount(w[3], kMaxPublishBody, length) || body.size() != length) {
      writeLine(fd, "error the body is missing or longer than 1 MiB");
      return true;
    }
    face_->send(core_->publish(w[1], body, w[2] == "retained", w.size() == 5 ? w[4] : ""));
    writeLine(fd, "ok");
    return true;
  }
  if (w[0] == "switch" && (w.size() == 3 || (w.size() > 3 && w[1] == "result"))) {
    // A result text may hold blanks.
    size_t name = request.find(w[1], w[0].size());
    // Cut from the request itself, as words() would lose the blanks: "switch result a  b" gives "a
    // b" with both of them. At least three words are present, so the search finds a start for the
    // value.
    std::string value = request.substr(request.find_first_not_of(" \t", name + w[1].size()));
    writeLine(fd, core_->setSwitch(w[1], value, &error) ? "ok" : "error " + error);
    return true;
  }
  if (w[0] == "burst" && w.size() == 2) {
    size_t n = 0;
    if (!parseCount(w[1], kMaxBurst, n)) {
      writeLine(fd, "error a count from 0 to 100000");
      return true;
    }
    // Numbered from 1, so a subscriber can spot a gap. A burst of 0 publishes nothing and still
    // answers ok.
    for (size_t i = 1; i <= n; ++i) {
      XmlWriter x;
      x.open("Burst").attr("number", std::to_string(i));
      face_->send(core_->publish("$SYS/Broker/" + broker_ + "/Burst", x.finish(), false));
    }
    writeLine(fd, "ok");
    return true;
  }
  return false;
}

}  // namespace broker::admin
