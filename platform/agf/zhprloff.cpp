// zhprloff: the framework's history roll-off program.
//   zhprloff [options] -o ARCHIVE HISTORY-FILE
// Appends the records of HISTORY-FILE to ARCHIVE, then empties HISTORY-FILE.
// Exit status 0 on success, 1 on a usage or file error. Options other than -o
// (and --help) are accepted and have no effect here.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "agf/regular_file.h"
#include "agf/standard_streams.h"

namespace {

const char kUsage[] = "usage: zhprloff [options] -o ARCHIVE HISTORY-FILE\n";
const char kHelp[] =
    "\n"
    "The framework's history roll-off program. It appends the records of the\n"
    "history file HISTORY-FILE to the archive file ARCHIVE (created when it is\n"
    "missing), then empties HISTORY-FILE, so that the program writing it starts\n"
    "again from an empty file. The queue-manager agent runs it when its event\n"
    "log is full (SET EVENTLOG SIZE), with the archive of SET EVENTLOG\n"
    "ARCHIVEFILE (else the event log's name followed by \".arc\") and the options\n"
    "of SET EVENTLOG ARCHIVEOPTS.\n"
    "\n"
    "options:\n"
    "  -o ARCHIVE   the archive file\n"
    "  -h, --help   this text\n"
    "Other options are accepted and have no effect.\n"
    "\n"
    "Either file must be a regular file with one name (a symbolic link, hard\n"
    "link, FIFO or device is refused), and the archive another file than the\n"
    "history file; a new archive is readable by its owner only. The records\n"
    "there when the program starts are moved.\n"
    "\n"
    "Exit status 0 on success, 1 on a usage or file error (the history file is\n"
    "then left as it was).\n";

// Appends the bytes of in from at to end to out; false when a read or write
// fails or the file ends short.
bool copyBytes(int in, int out, off_t at, off_t end) {
  char chunk[65536];
  while (at < end) {
    const ssize_t n = ::pread(in, chunk, static_cast<size_t>(std::min<off_t>(end - at, sizeof chunk)), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, chunk + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
    at += n;
  }
  return true;
}

// Appends the first size bytes of in to out: a file that grows while it is
// read cannot hold the program. A hole stays a hole (the archive is extended
// over it): a sparse file costs nothing to make, and its copy must not cost
// the disk what it claims to hold. False when a read or write fails or the
// file ends short.
bool copyAll(int in, int out, off_t size) {
  for (off_t at = 0; at < size;) {
    off_t data = ::lseek(in, at, SEEK_DATA);
    if (data < 0) data = errno == ENXIO ? size : at;  // a hole to the end; else no holes known
    data = std::min(data, size);
    if (data > at) {
      struct stat archive {};
      if (::fstat(out, &archive) != 0 || ::ftruncate(out, archive.st_size + (data - at)) != 0) return false;
      at = data;
      continue;
    }
    off_t hole = ::lseek(in, at, SEEK_HOLE);
    hole = hole < 0 ? size : std::min(hole, size);
    if (hole <= at || !copyBytes(in, out, at, hole)) return false;
    at = hole;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  agf::openClosedStandardStreams();
  const char* output = nullptr;
  const char* input = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << kUsage << kHelp;
      return 0;
    }
    if (std::strcmp(argv[i], "-o") == 0) {
      if (i + 1 >= argc) break;
      output = argv[++i];
    } else if (argv[i][0] != '-') {
      input = argv[i];
    }
  }
  if (output == nullptr || input == nullptr) {
    std::cerr << kUsage << "zhprloff --help explains the program.\n";
    return 1;
  }
  // The history file is read and emptied through one descriptor, and neither
  // file is opened through a link or as a FIFO or device: the folder may be
  // writable by others, and the agent waits for this program.
  const int in = AGF_OpenRegularFileForUpdate(input);
  if (in < 0) {
    std::cerr << "zhprloff: cannot read " << input << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  const int out = AGF_OpenRegularFileForAppend(output, 0600);
  if (out < 0) {
    std::cerr << "zhprloff: cannot write " << output << ": " << std::strerror(errno) << "\n";
    ::close(in);
    return 1;
  }
  // The archive must be another file: appending the history to itself would
  // empty it of every record.
  struct stat history {};
  struct stat archive {};
  if (::fstat(in, &history) != 0 || ::fstat(out, &archive) != 0 ||
      (history.st_dev == archive.st_dev && history.st_ino == archive.st_ino)) {
    std::cerr << "zhprloff: the archive " << output << " is the history file " << input << "\n";
    ::close(out);
    ::close(in);
    return 1;
  }
  const bool copied = copyAll(in, out, history.st_size);
  const bool archived = ::close(out) == 0 && copied;
  if (!archived) std::cerr << "zhprloff: cannot append " << input << " to " << output << "\n";
  const bool emptied = archived && ::ftruncate(in, 0) == 0;
  if (archived && !emptied) std::cerr << "zhprloff: cannot empty " << input << "\n";
  ::close(in);
  return emptied ? 0 : 1;
}
