// avxzxma0 -m NAME: the queue-manager process. Owns one queue manager's objects and
// messages and serves the binding libraries and the control programs until stopped.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "agf/standard_streams.h"
#include "vx/files.h"
#include "vx/installation.h"
#include "vx/messages.h"
#include "vx/qmgr_lock.h"
#include "vx/qm/channel_link.h"
#include "vx/qm/error_log.h"
#include "vx/qm/journal.h"
#include "vx/qm/queue_manager.h"
#include "vx/qm/server.h"

int main(int argc, char** argv) {
  agf::openClosedStandardStreams();
  std::string name;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-m") == 0 && i + 1 < argc) name = argv[++i];
    else if (std::strncmp(argv[i], "-m", 2) == 0 && argv[i][2] != '\0') name = argv[i] + 2;
  }
  if (name.empty()) {
    std::fprintf(stderr, "usage: avxzxma0 -m QMgrName\n");
    return 36;
  }
  // A write to standard error while it still leads to strvxm, which may have given up
  // and gone, must not end the process.
  signal(SIGPIPE, SIG_IGN);
  // The queue manager is looked up and its lock taken under the installation's lock
  // (the one strvxm hands down, or taken here), which dltvxm and endvxm hold while
  // they look: they find the queue manager either not started or holding its lock.
  // Nothing is opened in its directory before that.
  vx::QMgrFiles files;
  std::string error;
  int lockFd = -1;
  {
    vx::InstallationLock installation = vx::InstallationLock::handedDown();
    if (!installation.held()) {
      std::fprintf(stderr, "%s\n", vx::msg::text(vx::msg::kQMgrNoInstallationLock, {name, installation.reason()}).c_str());
      return 20;
    }
    auto stanza = vx::lookupQMgr(name);
    if (!stanza) {
      std::fprintf(stderr, "%s\n", vx::msg::text(vx::msg::kQMgrUnknown, {name}).c_str());
      return 16;
    }
    files = vx::filesFor(*stanza);
    lockFd = vx::lockQueueManager(files, error);
    if (lockFd < 0) {
      std::fprintf(stderr, "%s\n", vx::msg::text(vx::msg::kQMgrNotLocked, {name, error}).c_str());
      return 5;
    }
    // From now on its standard error is its own file, which nothing removes while it
    // runs: until here it led to whoever started it.
    const std::string errorFile = files.errorDir + "/avxzxma0.err";
    mkdir(files.errorDir.c_str(), 0755);
    const int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (err < 0) {
      std::fprintf(stderr, "%s\n",
                   vx::msg::text(vx::msg::kQMgrNoErrorFile, {name, errorFile, std::strerror(errno)}).c_str());
      return 20;
    }
    dup2(err, 2);
    close(err);
    // Starting until it serves: endvxm waits for it, dltvxm leaves it.
    vx::replaceFile(files.statusFile, "Starting\n", 0644);
    installation.release();
  }
  vx::qm::ErrorLog errorLog(files.errorDir);
  vx::qm::QMgrAttributes attributes;
  std::map<std::string, vx::qm::Queue> queues;
  vx::qm::Definitions definitions;
  if (!vx::qm::loadDefinitions(files.objectsFile, attributes, queues, error, &definitions) ||
      !vx::qm::replayJournal(files.objectsFile, attributes, queues, error, &definitions)) {
    std::string text = vx::msg::text(vx::msg::kQMgrNotLoaded, {name, error});
    std::fprintf(stderr, "%s\n", text.c_str());
    errorLog.write(vx::qm::errlog::qmgrLoadFailed(name, error));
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

  vx::qm::QueueManager qm(std::move(attributes), std::move(queues), files.objectsFile, files.messageDir,
                          std::move(definitions));
  qm.setErrorLog(&errorLog);
  qm.compactDefinitions();  // when it cannot be written, the journal goes on holding the changes
  vx::qm::ChannelLinks links(qm);
  vx::qm::Server server(qm, files, vx::qm::serverLimitsFromEnvironment());
  if (!server.start(error)) {
    std::fprintf(stderr, "%s\n", vx::msg::text(vx::msg::kQMgrCannotServe, {name, error}).c_str());
    return 20;
  }
  std::thread signalThread([&server, signals] {
    int signal = 0;
    sigwait(&signals, &signal);
    server.requestStop(vx::wire::kStopImmediate);
  });
  // However main ends from here on, the signal thread is woken (if it still waits)
  // and joined before the server it stops is gone.
  struct SignalThreadEnd {
    std::thread& thread;
    ~SignalThreadEnd() {
      pthread_kill(thread.native_handle(), SIGTERM);
      thread.join();
    }
  } signalThreadEnd{signalThread};
  // Its files and its error log's entry are written before it answers anyone:
  // once a program that starts it (strvxm) has its answer, the queue manager
  // writes nothing of its start any more.
  vx::replaceFile(files.pidFile, std::to_string(getpid()) + "\n", 0644);
  vx::replaceFile(files.statusFile, "Running\n", 0644);
  errorLog.write(vx::qm::errlog::qmgrStarted(name));
  server.serve();

  vx::wire::StopMode mode = server.run();
  // The server has put the end in force (the queue manager's state, the status file).
  if (mode == vx::wire::kStopControlled) {
    while (!qm.waitForNoConnections(0.2) && server.stopMode() == vx::wire::kStopControlled) {
    }
    mode = server.stopMode();
  }
  if (mode == vx::wire::kStopImmediate) qm.waitForNoConnections(1.0);
  server.stopCommandServer();
  server.closeConnections();
  if (!qm.save()) errorLog.write(vx::qm::errlog::qmgrNotDurable(name));
  unlink(files.socket.c_str());
  unlink(files.portFile.c_str());
  unlink(files.pidFile.c_str());
  vx::replaceFile(files.statusFile, "Ended normally\n", 0644);
  errorLog.write(vx::qm::errlog::qmgrEnded(name));
  return 0;
}
