/*
 * Finds a running program by walking the numeric entries of /proc and comparing the program's file
 * name and its arguments. Each call looks afresh, so the answer describes the moment of the scan.
 */
#include "vx/process_arguments.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace vx {

std::vector<std::string> processArguments(pid_t pid) {
  // getline catches the read error of a process that ended meanwhile (the
  // stream fails); reading the buffer directly would throw.
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline",
                   std::ios::binary);
  std::vector<std::string> args;
  for (std::string arg; std::getline(in, arg, '\0');)
    args.push_back(arg);
  return args;
}

bool processRunning(const std::string &program,
                    const std::vector<std::string> &args) {
  DIR *proc = opendir("/proc");
  if (proc == nullptr)
    return false;
  bool found = false;
  while (dirent *entry = found ? nullptr : readdir(proc)) {
    // Entries that are not process ids, such as "self", convert to 0 and are skipped.
    pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
    if (pid <= 0)
      continue;
    std::vector<std::string> running = processArguments(pid);
    // The empty check comes first: running[0] and begin() + 1 need at least one argument.
    if (running.empty() ||
        running[0].substr(running[0].rfind('/') + 1) != program)
      continue;
    found = std::search(running.begin() + 1, running.end(), args.begin(),
                        args.end()) != running.end();
  }
  closedir(proc);
  return found;
}

} // namespace vx
