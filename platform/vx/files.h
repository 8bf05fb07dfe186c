// Small files and directories of the installation: a file replaced whole (written to a
// private temporary file beside it, then renamed over it, so readers never see half a
// file), a file's first line read, a directory made with its parents, a tree removed.
#pragma once

#include <sys/types.h>

#include <string>

namespace vx {

bool replaceFile(const std::string& path, const std::string& text, mode_t mode);

// The first line of a regular file, without its newline, from at most its first
// `limit` bytes; empty when there is no such file. It never waits: a FIFO or a
// device in the file's place (another user's directory may hold one) gives nothing.
std::string readFirstLine(const std::string& path, size_t limit = 4096);

// The whole of a regular file, read without waiting; false (errno ENOENT when
// there is no file, EINVAL when it is a FIFO, a device or a directory) otherwise.
bool readRegularFile(const std::string& path, std::string& text);

// Makes the directory and any missing parent (parents 0755); true when it is there.
bool makeDirectories(const std::string& path, mode_t mode);

// Removes the directory and everything below it, without following links; true
// when nothing is left at the path.
bool removeTree(const std::string& path);
// Removes everything below the directory, not the directory itself, without
// following links (a link at the path is left alone); true when it is empty or
// not a directory.
bool removeBelow(const std::string& path);

}  // namespace vx
