/*
 * Makes the directory tree that a model test process works in and clears it away together with its
 * shared memory segments. The constructor makes the base directory, locks its owner file, sweeps
 * the roots of ended processes and then publishes the new root and its configuration. The lock
 * ties the two halves together: a root counts as abandoned when another process can take its lock.
 * Segments are found through their key files, so each cleanup handles the segments before it
 * deletes the tree.
 */
#include "zbn/model/testing/model_root.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace zbn::testing {

namespace fs = std::filesystem;

namespace {

constexpr char kPrefix[] = "zbnmodel.";
constexpr char kOwnerLock[] = "/owner.lock";

// Removes the segments of the key files in the directory, and the key files.
void removeSegmentsIn(const std::string& directory) {
  std::error_code error;
  // With the error code, a directory that cannot be opened gives an empty range, so a missing keys
  // directory is no failure.
  for (const auto& entry : fs::directory_iterator(directory, error)) {
    if (entry.path().extension() != ".zbncshme") continue;
    key_t key = ftok(entry.path().c_str(), 1);
    // Without IPC_CREAT and with size 0 this looks up an existing segment and makes none. ftok
    // needs the key file to exist, so the file is removed after its segment.
    int id = key == -1 ? -1 : shmget(key, 0, 0);
    if (id != -1) shmctl(id, IPC_RMID, nullptr);
    fs::remove(entry.path(), error);
  }
}

}  // namespace

ModelRoot& ModelRoot::get() {
  // Never deleted, so the object is still valid when the exit handler uses it.
  static ModelRoot* instance = [] {
    auto* made = new ModelRoot;
    std::atexit([] {
      ModelRoot& self = ModelRoot::get();
      self.removeSegments();
      std::error_code ignored;
      fs::remove_all(self.base_, ignored);
    });
    return made;
  }();
  return *instance;
}

ModelRoot::ModelRoot() {
  std::string pattern = (fs::temp_directory_path() / "zbnmodel.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  base_ = pattern;
  // Locked before it takes its name, so that no other process finds it unlocked.
  const std::string lock = base_ + kOwnerLock;
  // The descriptor stays open in ownerLock_. A flock belongs to the open file, which forked
  // children share, so the lock lasts until the last of them has closed it.
  ownerLock_ = open((lock + ".new").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (ownerLock_ == -1 || flock(ownerLock_, LOCK_EX) != 0 || rename((lock + ".new").c_str(), lock.c_str()) != 0)
    throw std::runtime_error("owner lock failed");
  // The sweep meets this root too, but opens its lock file anew; the flock taken above refuses
  // that second open file, so the own root stays.
  removeLeftovers(fs::path(base_).parent_path().string());
  root_ = base_ + "/root";
  temp_ = base_ + "/keys/";
  fs::create_directories(root_);
  fs::create_directories(temp_);
  configuration_ = root_ + "/opt/fvxi/lil/zbnpnode.cfg";
  setenv("AGF_HOST_ROOT", root_.c_str(), 1);
  setConfiguration("");
}

void ModelRoot::writeFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::trunc);
  out << text;
}

void ModelRoot::setConfiguration(const std::string& extraLines) const {
  writeFile(configuration_, "ZBNTempDirectory " + temp_ + "\n" + extraLines);
}

void ModelRoot::removeSegments() const { removeSegmentsIn(temp_); }

void ModelRoot::removeLeftovers(const std::string& directory) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(directory, error)) {
    const std::string base = entry.path().string();
    if (entry.path().filename().string().rfind(kPrefix, 0) != 0) continue;
    // The owner holds the lock as long as it lives; a root without the lock file
    // is being made, or is not ours.
    const int lock = open((base + kOwnerLock).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (lock == -1) continue;
    if (flock(lock, LOCK_EX | LOCK_NB) == 0) {
      removeSegmentsIn(base + "/keys/");
      fs::remove_all(base, error);
    }
    // Closed after the removal, so that another process sweeping at the same time finds the lock
    // taken and skips this root.
    close(lock);
  }
}

int runInChild(int (*body)(void*), void* data) {
  pid_t child = fork();
  // _exit skips the exit handlers the child inherited; with exit the child would remove its
  // parent's root. The parent sees the low 8 bits of the result: 256 arrives as 0.
  if (child == 0) _exit(body(data));
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zbn::testing
