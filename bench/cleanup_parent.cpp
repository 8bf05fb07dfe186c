// Every benchmark program runs as the child of a parent that cleans up after
// it, however it ends (a crash, an abort, a sanitizer's report, a signal): the
// parent gives the child a private temporary directory (TMPDIR) and adopts
// every process the child leaves behind (a queue manager, an agent, a broker:
// the parent is their subreaper). Once the child has ended, the parent kills
// the processes left, removes the directory, and exits as the child did.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

pid_t child = 0;

// A signal meant for the program goes on to the child; the parent stays to clean up.
void forward(int signal) {
  if (child > 0) kill(child, signal);
}

// The parent of a process, from /proc (0 when it is gone). The command's name,
// in parentheses, may hold spaces: the fields after it start at its last ')'.
// Read with read(2): a process that ends while it is read fails the read
// (ESRCH), which a file stream throws for.
pid_t parentOf(pid_t pid) {
  const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[1024];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  close(fd);
  if (got <= 0) return 0;
  const std::string stat(buffer, static_cast<size_t>(got));
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  char state = 0;
  int parent = 0;
  if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2) return 0;
  return parent;
}

// Kills this process's children, again as orphans of theirs come to it, and
// reaps them, until none is left.
void killAdopted() {
  const pid_t self = getpid();
  for (;;) {
    if (DIR* proc = opendir("/proc")) {
      while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid > 0 && *end == '\0' && parentOf(static_cast<pid_t>(pid)) == self) kill(static_cast<pid_t>(pid), SIGKILL);
      }
      closedir(proc);
    }
    int status = 0;
    pid_t reaped = 0;
    while ((reaped = waitpid(-1, &status, WNOHANG)) > 0) {
    }
    if (reaped < 0 && errno == ECHILD) return;
    usleep(10000);
  }
}

// Runs before any other initialisation of the program: the child goes on into
// main, the parent never returns.
__attribute__((constructor(101))) void runUnderCleanupParent() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/bench.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "bench: cannot make a temporary directory: %s\n", std::strerror(errno));
    _exit(2);
  }
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0 || setenv("TMPDIR", pattern.c_str(), 1) != 0) {
    std::fprintf(stderr, "bench: cannot set up the cleanup: %s\n", std::strerror(errno));
    rmdir(pattern.c_str());
    _exit(2);
  }
  std::fflush(nullptr);
  child = fork();
  if (child == 0) {
    // Line by line: what the program printed before it crashed reaches the
    // output, not lost with a full buffer that abort never writes.
    setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    return;
  }
  if (child < 0) {
    std::fprintf(stderr, "bench: cannot start the program: %s\n", std::strerror(errno));
    rmdir(pattern.c_str());
    _exit(2);
  }
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(signal, forward);
  // Adopted processes that end meanwhile are reaped at once: a zombie would
  // still look alive to a program that waits for one of them to end.
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(-1, &status, 0);
    if (ended == child || (ended < 0 && errno != EINTR)) break;
  }
  killAdopted();
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
  if (WIFSIGNALED(status)) {
    std::fprintf(stderr, "bench: the program ended by signal %d\n", WTERMSIG(status));
    _exit(128 + WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

}  // namespace
