// avxzxma0 -m NAME: the queue-manager process. Owns one queue manager's objects and
// messages and serves the binding libraries and the control programs until stopped.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

#include "clock/clock.h"
#include "vx/files.h"
#include "vx/installation.h"
#include "vx/qm/queue_manager.h"
#include "vx/qm/server.h"

namespace {

// Appends a line to the queue manager's first error-log file.
void logLine(const vx::QMgrFiles& files, const std::string& text) {
  mkdir(files.errorDir.c_str(), 0755);
  std::time_t now = agf::nowSeconds();
  char stamp[32];
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%m/%d/%Y %H:%M:%S", &tm);
  std::ofstream(files.errorDir + "/AVXERR01.LOG", std::ios::app) << stamp << " - Process(" << getpid() << ") "
                                                                  << text << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::string name;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-m") == 0 && i + 1 < argc) name = argv[++i];
    else if (std::strncmp(argv[i], "-m", 2) == 0 && argv[i][2] != '\0') name = argv[i] + 2;
  }
  if (name.empty()) {
    std::fprintf(stderr, "usage: avxzxma0 -m QMgrName\n");
    return 36;
  }
  auto stanza = vx::lookupQMgr(name);
  if (!stanza) {
    std::fprintf(stderr, "avxzxma0: queue manager %s does not exist\n", name.c_str());
    return 16;
  }
  vx::QMgrFiles files = vx::filesFor(*stanza);
  int lockFd = open(files.lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lockFd < 0 || flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    std::fprintf(stderr, "avxzxma0: queue manager %s is already running\n", name.c_str());
    return 5;
  }
  vx::qm::QMgrAttributes attributes;
  std::map<std::string, vx::qm::Queue> queues;
  vx::qm::Definitions definitions;
  std::string error;
  if (!vx::qm::loadDefinitions(files.objectsFile, attributes, queues, error, &definitions)) {
    std::fprintf(stderr, "avxzxma0: %s\n", error.c_str());
    logLine(files, "AVX8101: queue manager " + name + " could not load its objects: " + error);
    return 20;
  }
  mkdir(files.messageDir.c_str(), 0700);

  // Signals are taken by a thread of their own; SIGTERM and SIGINT end the queue manager immediately.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  vx::qm::QueueManager qm(std::move(attributes), std::move(queues), files.objectsFile, files.messageDir,
                          std::move(definitions));
  vx::qm::Server server(qm, files);
  if (!server.start(error)) {
    std::fprintf(stderr, "avxzxma0: %s\n", error.c_str());
    return 20;
  }
  std::thread([&server, signals] {
    int signal = 0;
    sigwait(&signals, &signal);
    server.requestStop(vx::wire::kStopImmediate);
  }).detach();
  vx::replaceFile(files.pidFile, std::to_string(getpid()) + "\n", 0644);
  vx::replaceFile(files.statusFile, "Running\n", 0644);
  logLine(files, "AVX5026: The queue manager " + name + " started.");

  vx::wire::StopMode mode = server.run();
  if (mode == vx::wire::kStopControlled) {
    qm.requestStop(vx::qm::RunState::Quiescing);
    vx::replaceFile(files.statusFile, "Quiescing\n", 0644);
    while (!qm.waitForNoConnections(0.2) && server.stopMode() == vx::wire::kStopControlled) {
    }
    mode = server.stopMode();
  }
  if (mode == vx::wire::kStopImmediate) {
    qm.requestStop(vx::qm::RunState::Stopping);
    vx::replaceFile(files.statusFile, "Ending immediately\n", 0644);
    qm.waitForNoConnections(1.0);
  }
  server.stopCommandServer();
  server.closeConnections();
  qm.save();
  unlink(files.socket.c_str());
  unlink(files.portFile.c_str());
  unlink(files.pidFile.c_str());
  vx::replaceFile(files.statusFile, "Ended normally\n", 0644);
  logLine(files, "AVX4044: The queue manager " + name + " ended.");
  return 0;
}
