// ZBN_Name_Mutex: a lock named by a text, held by one thread of one process
// at a time: a thread mutex keeps out the process's other threads, a write
// lock on the lock file keeps out other processes. Every object of one name
// in a process that found one lock file shares its descriptor and one thread
// mutex, so such objects exclude each other's threads and destroying one
// never drops a lock another one holds.
//
// Lock files lie in the lock directory, the temporary directory's
// "zbnmutx.<uid>": a directory of the broker's user (the process's effective
// user) closed to others (0700), made when missing. The temporary directory
// is looked up again at each use (ZBN_TempDirectoryDescriptor), the lock
// directory opened relative to it (never through a link) and checked for each
// lock file, and the lock file made relative to that open directory, so a name
// changed after the check is not followed. A new lock shares the process's
// open lock file of its name only while that file's name in the lock
// directory (where the temporary directory's path leads now) still names it;
// otherwise it opens the file there, as the other processes' new locks do.
// Lock files are that user's own (0600), created new without following links;
// a directory or lock file of another user is refused, which makes the object
// unusable, and the refusal names the path and the owner found.
//
// The lock is a write lock over the whole lock file, as every process that
// shares these files takes it (of either build, and of earlier ones). A
// process keeps a shared flock(2) lock on each lock file it has open, which
// never meets the record lock. When a process lets go of a lock file that no
// other process has open, it removes it; the first lock file a process opens
// first removes those that no process has open any more. Where flock is done
// with record locks (network file systems) files are kept instead.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "zbn/model/zbncstr.h"

namespace zbn {

// How long get() waits for a lock, in clock seconds: a message's wait.
inline constexpr double kLockWaitSeconds = 2.0;
// The wait of a user's command (the agent's statistics reset), which must
// not be skipped because the writers are busy.
inline constexpr double kCommandLockWaitSeconds = 30.0;

class ZBN_Name_Mutex {
 public:
  explicit ZBN_Name_Mutex(const char* name);
  ~ZBN_Name_Mutex();
  ZBN_Name_Mutex(const ZBN_Name_Mutex&) = delete;
  ZBN_Name_Mutex& operator=(const ZBN_Name_Mutex&) = delete;

  // Closes this object's hold on the lock file; with the process's last hold
  // the file is removed when no other process has it open.
  void cleanup();
  // Waits for the thread mutex, then for the write lock on the lock file, at
  // most waitSeconds together (a message's wait does not wait for the file
  // lock while the last try on it ran out). 1 when held, or when the object
  // is unusable (nothing to take); 0 when the wait ran out: nothing is held,
  // release() must not follow, and the first such wait of an outage is
  // reported.
  int get(double waitSeconds = kLockWaitSeconds);
  // Releases the write lock, then the thread mutex.
  void release();
  int OK() const { return status == 0; }
  int getStatus() const { return status; }
  const ZBN_String& getLockFileName() const { return lockFileName; }
  // The name the lock was built for.
  const ZBN_String& getName() const { return name; }

  // The shared lock of one lock file in this process.
  struct LockFile;

 private:
  int status = 0;
  std::shared_ptr<LockFile> lockFile;
  ZBN_String name;
  ZBN_String lockFileName;
  // The path as 8-bit text for trace lines: threads sharing the object never
  // ask the string for its copy at the same time.
  std::string pathText;
};

// The temporary directory: the directory in which key and lock files are
// made. At every call the configured path is looked up again; when it names
// another directory than the one open (renamed, removed and made again, a link
// in the path pointed elsewhere), that one is opened and used from then on
// (reported once), under the same descriptor number. A directory of neither
// the broker's user nor root, or a path that names none, is refused: -1 with
// the reason in refusal (when given), and the open one is not used either.
int ZBN_TempDirectoryDescriptor(std::string* refusal = nullptr);
// The lock directory, ending in "/".
ZBN_String ZBN_LockDirectory();

// What keeps other users' files out of the way of the key and lock files, for
// a refusal of what another user may have put in the temporary directory:
// "set ZBNTempDirectory in <configuration file> to a directory that only user
// <uid> can write". ZBN_TempDirectoryAdvice gives it, after "; ", while the
// temporary directory (its identity given) is open to others' writes, as the
// default "/tmp/" is; nothing when it is closed to them, since only the
// broker's user and root make files there.
std::string ZBN_TempDirectorySetting();
std::string ZBN_TempDirectoryAdvice(const struct stat& directory);
// The lock file path of a name: the lock directory, the name (without the
// temporary directory when it begins with it), ".zbnmutx".
ZBN_String ZBN_LockFileName(const char* name);

// Called, when set, between the check of the lock directory and the opening
// of a lock file in it, with the directory's path: tests change the
// directory there. Null removes it.
void ZBN_SetLockDirectoryCheckedHook(void (*hook)(const char* directory));

}  // namespace zbn
