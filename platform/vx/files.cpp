/*
 * Replaces and reads files and makes or clears directory trees through POSIX calls, reporting
 * their failures in the return value. Both readers check the file type on the open descriptor, so
 * the file checked is the file read. The removers ignore the result of the tree walk and judge
 * success by what is at the path afterwards.
 */
#include "vx/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vx {
namespace {

// A nonzero return stops nftw, so the first entry that cannot be removed ends the walk.
int removeEntry(const char* path, const struct stat*, int, FTW*) { return remove(path); }
int removeEntryBelow(const char* path, const struct stat*, int, FTW* at) { return at->level == 0 ? 0 : remove(path); }

}  // namespace

bool replaceFile(const std::string& path, const std::string& text, mode_t mode) {
  // A name in the same directory keeps the later rename within one file system.
  std::string tmp = path + ".XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = fchmod(fd, mode) == 0 && ok;
  // The data is flushed before the rename, so that the new name does not reach the disk ahead of
  // its contents.
  ok = fsync(fd) == 0 && ok;
  close(fd);
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

std::string readFirstLine(const std::string& path, size_t limit) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return "";
  struct stat st {};
  std::string text;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    text.resize(limit);
    size_t got = 0;
    // A read may return less than asked, so this continues until the limit, the end of the file or
    // an error.
    for (ssize_t n; got < limit && (n = read(fd, text.data() + got, limit - got)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      got += static_cast<size_t>(n);
    }
    text.resize(got);
  }
  close(fd);
  return text.substr(0, text.find('\n'));
}

bool readRegularFile(const std::string& path, std::string& text) {
  text.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0;
  if (ok && !S_ISREG(st.st_mode)) {
    errno = EINVAL;
    ok = false;
  }
  char buffer[65536];
  for (ssize_t n; ok && (n = read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    else text.append(buffer, static_cast<size_t>(n));
  }
  // close may change errno, and readRecords depends on it to recognise a missing file.
  const int saved = errno;
  close(fd);
  errno = saved;
  return ok;
}

bool makeDirectories(const std::string& path, mode_t mode) {
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    if (mkdir(path.substr(0, at).c_str(), 0755) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // EEXIST is also set when something other than a directory has the name, so stat settles it.
  return (mkdir(path.c_str(), mode) == 0 || errno == EEXIST) && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool removeTree(const std::string& path) {
  // Contents are visited before their directory, because remove takes only empty directories.
  nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
  struct stat st {};
  return lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

bool removeBelow(const std::string& path) {
  nftw(path.c_str(), removeEntryBelow, 16, FTW_DEPTH | FTW_PHYS);
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return true;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return false;
  bool empty = true;
  while (const dirent* entry = readdir(dir))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) empty = false;
  closedir(dir);
  return empty;
}

}  // namespace vx
