/*
 * Runs control programs as bounded child processes and uses them to create and start a queue
 * manager in a fresh temporary directory. The constructor sets the environment variable that the
 * programs inherit, so the latest one constructed decides the root for the whole process. The
 * destructor works from the stored root instead, killing the processes before it deletes their
 * files.
 */
#include "vx_bench_qmgr.h"

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "agf/child_wait.h"
#include "bounded_wait.h"
#include "set_up_failed.h"
#include "vx/installation.h"
#include "vx/names.h"

namespace vx::bench {
namespace {

// remove() takes files and empty directories alike; a nonzero result stops the walk.
int removeEntry(const char* path, const struct stat*, int, FTW*) { return remove(path); }

}  // namespace

int runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& inputFile) {
  pid_t pid = fork();
  if (pid == 0) {
    if (!inputFile.empty()) {
      int in = open(inputFile.c_str(), O_RDONLY), out = open("/dev/null", O_WRONLY);
      if (in < 0 || out < 0) _exit(127);
      dup2(in, 0);
      dup2(out, 1);
    }
    std::string path = std::string(VX_BIN_DIR) + "/" + program;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv needs the closing null. The pointers refer to strings that stay alive until the
    // program is replaced.
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    // Reached only when execv fails. _exit keeps the child from flushing its copy of the parent's
    // output buffers.
    _exit(127);
  }
  if (pid < 0) return -1;
  // Bounded: a program that hangs (its queue manager stopped) is killed, and
  // the caller sees a failure. The programs are the benchmarks' set-up: the
  // bound grows with the machine's load.
  int status = 0;
  // The leading :: is needed, since plain bench would mean vx::bench here.
  const auto bound = ::bench::setUpBound();
  if (!::agf::reapBy(pid, std::chrono::steady_clock::now() + bound, status)) {
    std::fprintf(stderr, "%s did not end within %lld s: killed\n", program.c_str(),
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(bound).count()));
    return -1;
  }
  // An exit status of 3 is returned as 3; an end by a signal becomes -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

QueueManagerProcess::QueueManagerProcess(const std::string& name) : name_(name) {
  root_ = (std::filesystem::temp_directory_path() / "vxbench.XXXXXX").string();
  if (mkdtemp(root_.data()) == nullptr) ::bench::setUpFailed("no private directory for " + name);
  // Set before the programs run, as they get their root from the inherited environment.
  setenv("AGF_HOST_ROOT", root_.c_str(), 1);
  mkdir((root_ + "/var").c_str(), 0755);
  mkdir((root_ + "/var/vxm").c_str(), 0755);
  for (const char* program : {"crtvxm", "strvxm"}) {
    if (const int status = runProgram(program, {name}); status != 0) {
      ::bench::setUpFailed(std::string(program) + " " + name + " ended " + std::to_string(status));
    }
  }
}

QueueManagerProcess::~QueueManagerProcess() {
  // By its own root: AGF_HOST_ROOT may name another benchmark queue manager's by now.
  std::ifstream in(filesFor({name_, kDefaultPrefix, toDirectoryForm(name_)}, root_).pidFile);
  long pid = 0;
  // A negative number signals a whole process group: 4321 in the file kills group 4321. The test
  // for more than 1 matters, because kill would take -1 as every process it may signal and 0 as
  // the caller's own group.
  if (in >> pid && pid > 1) kill(static_cast<pid_t>(-pid), SIGKILL);
  // Depth first, so that a directory is empty when its turn comes; symbolic links are removed, not
  // followed.
  nftw(root_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace vx::bench
