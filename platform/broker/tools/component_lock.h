// The lock file that a component's process (qfnbroker, qfnconfigmgr, qfnuns)
// holds while it runs, and its pid file: what the state check (control.h) looks
// at. A file removed, renamed or replaced under the running process would let
// the component look stopped, and a second process of it start; so the process
// looks once a clock second: when the lock file's name no longer leads to the
// file it holds, it takes the file the name leads to now (made when missing) and
// lets go of the old one, and when the pid file no longer names it, it writes
// it again. A work directory that is no longer the one the process started in
// (renamed, removed, or another in its place) holds none of what the process
// keeps (its deployment, its log): the process says so in its log and ends as
// on SIGTERM.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <sys/types.h>

#include "broker/paths.h"

namespace broker::tools {

class ComponentLock {
 public:
  using Log = std::function<void(int32_t type, const std::string& text)>;

  // Takes the lock (flock) on the regular file at path, made when missing, as
  // soon as no other process holds it (a state check holds it a moment).
  ComponentLock(std::string path, std::string pidFile, Log log);
  // Stops watching; the lock goes when the process ends.
  ~ComponentLock();
  ComponentLock(const ComponentLock&) = delete;
  ComponentLock& operator=(const ComponentLock&) = delete;

  bool held() const { return fd_ >= 0; }
  // Why it is not held: another process holds it (busy), or what keeps it from
  // being used.
  bool busy() const { return busy_; }
  const std::string& problem() const { return problem_; }

  // Looks once a clock second (keep, then also) until stopWatching or the end.
  void watch(std::function<void()> also = {});
  // Before the pid file is removed at the end.
  void stopWatching();
  // One look: takes the lock file again and writes the pid file again where
  // needed (the pid file only while it holds the lock). Logged once for each
  // time something was taken or written again, and once for each cause that
  // keeps it from being done, however often it is tried. False when the work
  // directory is no longer the one it started in: the process then ends.
  bool keep();

 private:
  // Takes the lock on the file the path names now: its descriptor, or -1 with
  // problem_ and busy_.
  int take();

  // The work directory is still the one the process started in.
  bool sameWorkDirectory() const;

  std::string path_;
  std::string pidFile_;
  std::string workDir_;
  dev_t workDevice_ = 0;
  ino_t workInode_ = 0;
  bool ending_ = false;
  Log log_;
  int fd_ = -1;
  bool busy_ = false;
  std::string problem_;
  std::string lockFailure_;  // the last cause logged, until it is mended
  std::string pidFailure_;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread watcher_;
};

// Why a process of the component ("broker NAME", say) that has made its lock
// must not start: another process holds the lock, or runs on without it (its
// lock file removed or renamed under it, and not yet taken again: its pid file
// or control socket tells), or that cannot be told; empty when nothing keeps it.
std::string startRefusal(const ComponentLock& lock, const BrokerFiles& f, const std::string& what);

}  // namespace broker::tools
