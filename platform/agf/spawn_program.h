// Starting a program without copying this process. posix_spawn runs the child in
// this process's memory until its exec, where a fork of a large process (a
// sanitized one above all) copies its page tables and makes its next writes
// fault: that costs more than a short program's whole run.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

#include <cerrno>

#include "agf/exec_args.h"

namespace agf {

// What a started program gets besides its arguments and environment.
struct SpawnSetup {
  // Its standard input, output and error; -1: this process's own. They may be
  // close-on-exec.
  int in = -1, out = -1, err = -1;
  bool inputFromNull = false;    // standard input from /dev/null (in is not used)
  bool ownGroup = false;         // a process group of its own, which it leads
  bool noSignalBlocked = false;  // none of the calling thread's blocked signals stays blocked
};

// Returns the child, or -1 with errno set (also when the program cannot be run).
inline pid_t spawnProgram(const ExecArgs& exec, const SpawnSetup& setup) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  int error = posix_spawn_file_actions_init(&actions);
  if (error != 0) {
    errno = error;
    return -1;
  }
  error = posix_spawnattr_init(&attributes);
  if (error != 0) {
    posix_spawn_file_actions_destroy(&actions);
    errno = error;
    return -1;
  }
  if (setup.inputFromNull) error = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  else if (setup.in >= 0) error = posix_spawn_file_actions_adddup2(&actions, setup.in, 0);
  if (error == 0 && setup.out >= 0) error = posix_spawn_file_actions_adddup2(&actions, setup.out, 1);
  if (error == 0 && setup.err >= 0) error = posix_spawn_file_actions_adddup2(&actions, setup.err, 2);
  short flags = 0;
  if (setup.ownGroup) flags |= POSIX_SPAWN_SETPGROUP;  // the group 0: its own
  if (setup.noSignalBlocked) {
    sigset_t none;
    sigemptyset(&none);
    if (error == 0) error = posix_spawnattr_setsigmask(&attributes, &none);
    flags |= POSIX_SPAWN_SETSIGMASK;
  }
  if (error == 0) error = posix_spawnattr_setflags(&attributes, flags);
  pid_t child = -1;
  if (error == 0) error = posix_spawn(&child, exec.path(), &actions, &attributes, exec.argv(), exec.envp());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return child;
}

}  // namespace agf
