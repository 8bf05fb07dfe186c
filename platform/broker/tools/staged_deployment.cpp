#include "broker/tools/staged_deployment.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "broker/control.h"

namespace broker::tools {
namespace {

// How long a broker that closed a connection without answering gets to end.
constexpr double kEndingSeconds = 10;

bool sameFile(int fd, const std::string& path) {
  struct stat mine {}, there {};
  return fstat(fd, &mine) == 0 && stat(path.c_str(), &there) == 0 && mine.st_dev == there.st_dev &&
         mine.st_ino == there.st_ino;
}

bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// Writes the text to a new staged file, locked before anything is in it; its
// descriptor (which keeps the lock) or -1, *path its name.
int stage(const BrokerFiles& f, const std::string& text, std::string* path) {
  int fd = -1;
  // The broker removes staged files that nobody holds: one it removed between
  // their making and their locking is no staged file any more, and a new one is
  // made (once locked, it stays until this command removes it or ends).
  for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
    *path = f.workDir + "/" + kStagedDeploymentPrefix + "XXXXXX";
    fd = mkostemp(path->data(), O_CLOEXEC);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX) != 0) {
      unlink(path->c_str());
      close(fd);
      return -1;
    }
    if (!sameFile(fd, *path)) {
      close(fd);
      fd = -1;
    }
  }
  if (fd < 0) return -1;
  bool ok = true;
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = ok && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
  if (!ok) {
    unlink(path->c_str());
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string previousDeployment(const BrokerFiles& f) { return f.workDir + "/deployment.previous"; }

bool restorePreviousDeployment(const BrokerFiles& f) {
  const std::string previous = previousDeployment(f);
  struct stat kept {};
  if (lstat(previous.c_str(), &kept) != 0) return false;
  // Ended after keeping the second link and before placing the new deployment:
  // both names are one file, which a rename leaves as it is. The second name goes,
  // else a later start would put this file back over a deployment installed since.
  struct stat now {};
  if (stat(f.deployment.c_str(), &now) == 0 && now.st_dev == kept.st_dev && now.st_ino == kept.st_ino)
    return unlink(previous.c_str()) == 0;
  return rename(previous.c_str(), f.deployment.c_str()) == 0;
}

bool stagedHeld(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return held;
}

void removeAbandonedStaged(const std::string& workDir) {
  DIR* dir = opendir(workDir.c_str());
  if (dir == nullptr) return;
  const size_t prefix = std::strlen(kStagedDeploymentPrefix);
  while (dirent* e = readdir(dir)) {
    if (std::strncmp(e->d_name, kStagedDeploymentPrefix, prefix) != 0) continue;
    const std::string path = workDir + "/" + e->d_name;
    // A command makes its file and locks it at once; one that is not held has ended.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(path.c_str());
    close(fd);
  }
  closedir(dir);
}

bool settleEndedBroker(const std::string& registry, const std::string& name, const BrokerFiles& f, bool closed) {
  if (closed ? !waitBrokerEnded(f, kEndingSeconds) : brokerRunning(f)) return false;
  RegistryLock mine(registry, name);
  if (mine.held() && !brokerRunning(f)) restorePreviousDeployment(f);
  return true;
}

DeployOutcome deployToRunningBroker(const std::string& registry, const std::string& name, const BrokerFiles& f,
                                    const std::string& text, RegistryLock& lock) {
  DeployOutcome out;
  std::string staged;
  const int fd = stage(f, text, &staged);
  if (fd < 0) {
    out.text = "cannot write a staged deployment in " + f.workDir + "; the running deployment is kept";
    return out;
  }
  lock.release();
  NoAnswer why;
  auto reply = sendControl(f.socket, "deploy " + staged.substr(f.workDir.size() + 1), kDeployReplySeconds, "", &why);
  // Withdrawn unless the broker took it: a broker that answers later finds nothing to apply.
  unlink(staged.c_str());
  const bool running = reply || !settleEndedBroker(registry, name, f, why.closed);
  const bool inForce = sameFile(fd, f.deployment);
  const bool applying = inForce && exists(previousDeployment(f));
  close(fd);
  if (reply && reply->ok) {
    out.applied = true;
    out.text = "applied the deployment; it is in force";
  } else if (reply) {
    out.text = "did not apply the deployment: " + reply->error;
    if (inForce) out.text += "; it is in force all the same";
    else if (reply->error.find(" is kept") == std::string::npos && reply->error.find(" in force") == std::string::npos)
      out.text += "; the running deployment is kept";
  } else {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", kDeployReplySeconds);
    out.text = !running                ? "ended without answering"
               : why.connectError != 0 ? "runs, but " + cannotConnectText(f.socket, why.connectError)
                                       : std::string("does not answer within ") + seconds + " seconds";
    if (applying)
      out.text += "; it is applying the deployment, which stays in force unless it does not apply (the deployment "
                  "before it then goes back into force)";
    else if (inForce)
      out.text += "; the deployment is in force";
    else
      out.text += "; the deployment before it is in force";
  }
  return out;
}

}  // namespace broker::tools
