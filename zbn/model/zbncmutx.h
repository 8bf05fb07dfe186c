// ZBN_Name_Mutex: a lock named by a text, held by one thread of one process
// at a time: a thread mutex keeps out the process's other threads, a write
// lock on the lock file (temporary directory + name + ".zbnmutx") keeps out
// other processes. Every object of one name in a process shares one lock
// file descriptor and one thread mutex, so objects of one name exclude each
// other's threads and destroying one never drops a lock another one holds.
#pragma once

#include <memory>
#include <string>

#include "zbn/model/zbncstr.h"

namespace zbn {

class ZBN_Name_Mutex {
 public:
  explicit ZBN_Name_Mutex(const char* name);
  ~ZBN_Name_Mutex();
  ZBN_Name_Mutex(const ZBN_Name_Mutex&) = delete;
  ZBN_Name_Mutex& operator=(const ZBN_Name_Mutex&) = delete;

  // Closes this object's hold on the lock file; the file stays.
  void cleanup();
  // Waits for the thread mutex, then for the write lock on the lock file.
  void get();
  // Releases the write lock, then the thread mutex.
  void release();
  int OK() const { return status == 0; }
  int getStatus() const { return status; }
  const ZBN_String& getLockFileName() const { return lockFileName; }

  // The shared lock of one lock file in this process.
  struct LockFile;

 private:
  int status = 0;
  std::shared_ptr<LockFile> lockFile;
  ZBN_String lockFileName;
  // The path as 8-bit text for trace lines: threads sharing the object never
  // ask the string for its copy at the same time.
  std::string pathText;
};

// The lock file path of a name: the temporary directory (unless the name
// begins with it), the name, ".zbnmutx".
ZBN_String ZBN_LockFileName(const char* name);

}  // namespace zbn
