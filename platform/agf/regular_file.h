// Reading and appending to files that a local user other than the agent's
// owner may control (the middleware's folders, a broker's data directory, a
// working directory, files named by settings). A FIFO or a device put in place
// of such a file would hold a plain open(), read() or write() for ever; here it
// is refused at once as a file that cannot be opened.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

// A descriptor open for reading on the regular file at path, or -1 with errno
// set: EINVAL when path names something that is not a regular file, EFBIG when
// the file is larger than 1 GiB. Nothing but a regular file is ever opened, so
// a FIFO without a writer cannot hold the caller and no device is touched; the
// descriptor is non-blocking and close-on-exec.
int AGF_OpenRegularFile(const char* path);

// The same, as a stream ("rb"); nullptr with errno set.
FILE* AGF_OpenRegularFileStream(const char* path);

// A stream with mode on a descriptor one of these calls opened; nullptr (the
// descriptor closed) when fd is -1 or no stream can be made, errno kept.
FILE* AGF_StreamOnRegularFile(int fd, const char* mode);

// The same as AGF_OpenRegularFile, but a symbolic link at path is refused
// (ELOOP), never followed: for a file in a folder that others may write whose
// content the caller hands on (a link there would have it read, and pass on,
// any file the caller may read).
int AGF_OpenRegularFileNoFollow(const char* path);

// A descriptor open for appending (write-only) on the regular file at path,
// created with mode when nothing is there, or -1 with errno set: ELOOP when
// path is a symbolic link (never followed: a link planted in a shared folder
// must not redirect the lines), EINVAL when it names anything else but a
// regular file, EMLINK when the file has another name too (a hard link). A
// FIFO is neither waited on nor written to, and no device is opened.
// Close-on-exec.
int AGF_OpenRegularFileForAppend(const char* path, mode_t mode);

// The same for writing from the start: the regular file at path is emptied,
// or created with mode when nothing is there.
int AGF_OpenRegularFileForWrite(const char* path, mode_t mode);

// A descriptor open for reading and writing on the regular file at path,
// which must be there, or -1 with errno set: ELOOP for a symbolic link (never
// followed), EINVAL for anything but a regular file, EMLINK for a file with
// another name too. A file of any size is opened: a caller reads what it
// needs. Non-blocking and close-on-exec.
int AGF_OpenRegularFileForUpdate(const char* path);

enum class AGF_ReadStatus { kRead, kTooLarge, kCannotRead };

// Reads the regular file at path into *bytes (cleared first), at most limit
// bytes. kTooLarge when the file holds more (*bytes has its first limit bytes);
// kCannotRead when it cannot be opened, is not a regular file or a read fails.
AGF_ReadStatus AGF_ReadFile(const char* path, size_t limit, std::string* bytes);
