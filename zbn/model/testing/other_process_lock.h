// Test support: whether a lock of this process keeps out another process that
// takes the same lock by its name (the name is looked up there anew).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "zbn/model/zbncmutx.h"

namespace zbn::testing {

// Another process takes the named lock and holds it; then mine is tried
// without waiting. True when mine was had (the two are not one lock).
inline bool hadWhileAnotherProcessHolds(ZBN_Name_Mutex& mine, const char* name) {
  int held[2], done[2];
  if (pipe(held) != 0) return true;
  if (pipe(done) != 0) {
    close(held[0]);
    close(held[1]);
    return true;
  }
  const pid_t child = fork();
  if (child == 0) {
    ZBN_Name_Mutex theirs(name);
    char byte = theirs.get() ? 'y' : 'n';
    (void)!write(held[1], &byte, 1);
    (void)!read(done[0], &byte, 1);
    _exit(0);
  }
  char byte = 0;
  EXPECT_EQ(read(held[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'y') << "the other process had the lock";
  const int had = mine.get(0);
  if (had) mine.release();
  (void)!write(done[1], "x", 1);
  waitpid(child, nullptr, 0);
  for (int fd : {held[0], held[1], done[0], done[1]}) close(fd);
  return had != 0;
}

}  // namespace zbn::testing
