#include "zgt/framework/audit_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "agf/bss1.h"
#include "agf/regular_file.h"
#include "clock/clock.h"
#include "zgt/framework/environment.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/message_log.h"
#include "zgt/framework/mutex.h"

namespace zgt {

int CM_AuditLog::LogFile = -1;
int CM_AuditLog::iLogFileReferenceCount = 0;
char* CM_AuditLog::cLogFileName = nullptr;
off_t CM_AuditLog::TornAt = -1;
int CM_AuditLog::iMissedRecordCount = 0;

namespace {

constexpr const char* kUnit = "ZDWCCMAL";
// Message-log numbers: the file cannot be opened, a record cannot be written,
// records are stored again.
constexpr int kOpenFailedMessage = 59;
constexpr int kWriteFailedMessage = 60;
constexpr int kResumedMessage = 61;

// Opened for appending, created with mode 0600; errno tells why when it fails.
// A symbolic link is not followed (ELOOP), and only a regular file of this
// process's own user is taken (EPERM otherwise): the working directory may be
// writable by others, and a file planted there must not receive the agent's
// lines, nor a FIFO hold them.
int openForAppending(const char* name) {
  int fd = AGF_OpenRegularFileForAppend(name, 0600);
  if (fd < 0) {
    if (errno == EINVAL) errno = EPERM;
    return -1;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid()) {
    ::close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}

// True while the name still names the open file itself: no link, the same
// device and inode. A file removed, renamed or replaced while it is open would
// go on taking lines that nobody finds under the configured name.
bool stillNamed(const char* name, int fd) {
  struct stat named {};
  struct stat open {};
  if (::lstat(name, &named) != 0 || ::fstat(fd, &open) != 0) return false;
  return !S_ISLNK(named.st_mode) && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// Every instance writes through the one shared descriptor, which a record may
// close and open again: one mutex serialises them all.
CMMutex& fileMutex() {
  static CMMutex mutex;
  return mutex;
}

// The process environment's message log; without an environment (a program
// that has none yet) a log of its own, which writes the same lines.
const CM_Log& messageLog() {
  if (const CMConfigEnvironment* environment = CMConfigEnvironment::getConfigEnvironment())
    return environment->getLog();
  static const CM_Log standalone;
  return standalone;
}

// Appends text with every control character (but the tab) and the backslash
// escaped, so that no value can end its line or forge another.
void appendEscaped(const std::string& text, std::string& out) {
  for (const char character : text) {
    const auto c = static_cast<unsigned char>(character);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if ((c < 0x20 && c != '\t') || c == 0x7f) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
}

// The text with every blank that follows a blank left out.
std::string collapseBlanks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  char previous = '\0';
  for (const char c : text) {
    if (c != ' ' || previous != ' ') out += c;
    previous = c;
  }
  return out;
}

// The formatted text, however long.
std::string formatText(const char* format, va_list arguments) {
  va_list measure;
  va_copy(measure, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, arguments);
  text.resize(static_cast<size_t>(length));
  return text;
}

}  // namespace

CM_AuditLog::CM_AuditLog(const char* defaultPath, const char* variableName) {
  ZGT_TRACE_FUNCTION(kUnit, "CM_AuditLog::CM_AuditLog", ZDW_TRACE_PUBLIC);
  CMMutexHandle hold(fileMutex());
  if (LogFile < 0) {
    const char* name = variableName != nullptr ? BSS1_GetEnv(variableName, defaultPath) : defaultPath;
    delete[] cLogFileName;
    cLogFileName = new char[std::strlen(name) + 1];
    std::strcpy(cLogFileName, name);
    openLogFile();
  }
  ++iLogFileReferenceCount;
}

CM_AuditLog::~CM_AuditLog() {
  ZGT_TRACE_FUNCTION(kUnit, "CM_AuditLog::~CM_AuditLog", ZDW_TRACE_PUBLIC);
  CMMutexHandle hold(fileMutex());
  if (--iLogFileReferenceCount > 0) return;
  if (LogFile >= 0) ::close(LogFile);
  LogFile = -1;
  TornAt = -1;
  iLogFileReferenceCount = 0;
  iMissedRecordCount = 0;
  delete[] cLogFileName;
  cLogFileName = nullptr;
}

int CM_AuditLog::openLogFile() {
  ZGT_TRACE_FUNCTION(kUnit, "CM_AuditLog::openLogFile", ZDW_TRACE_PUBLIC);
  errno = 0;
  if (ZGT_TRACE_FLAGS() & RAS1_STATE) ZGT_TRACE_LINE("Attempting to open file %s with mode %s", cLogFileName, "a+");
  LogFile = openForAppending(cLogFileName);
  if (LogFile >= 0) {
    TornAt = -1;
    return ZGT_TRACE_RESULT(0);
  }
  const int error = errno != 0 ? errno : EIO;
  ZGT_TRACE_LINE("Log file failed to open - errno = %d\n", error);
  messageLog().LogError(kOpenFailedMessage, cLogFileName);
  return ZGT_TRACE_RESULT(error);
}

int CM_AuditLog::writeLine(const char* line, size_t length) {
  ZGT_TRACE_FUNCTION(kUnit, "CM_AuditLog::writeLine", ZDW_TRACE_PUBLIC);
  // A fragment of an earlier record that could not be cut off at once must go
  // before anything is appended to it.
  if (TornAt >= 0) {
    if (::ftruncate(LogFile, TornAt) != 0) return ZGT_TRACE_RESULT(errno);
    TornAt = -1;
  }
  struct stat status {};
  if (::fstat(LogFile, &status) != 0) return ZGT_TRACE_RESULT(errno);
  ssize_t written;
  do {
    written = ::write(LogFile, line, length);
  } while (written < 0 && errno == EINTR);
  if (written == static_cast<ssize_t>(length)) return ZGT_TRACE_RESULT(0);
  // Short: the file system or the file-size limit had no room for the rest.
  const int error = written < 0 ? errno : ENOSPC;
  if (written > 0 && ::ftruncate(LogFile, status.st_size) != 0) TornAt = status.st_size;
  return ZGT_TRACE_RESULT(error);
}

int CM_AuditLog::AuditLogMessage(const char* format, ...) {
  ZGT_TRACE_FUNCTION(kUnit, "CM_AuditLog::AuditLogMessage", ZDW_TRACE_PUBLIC);
  CMMutexHandle hold(fileMutex());
  char stamp[40];
  time_t now = agf::nowSeconds();
  struct tm local {};
  localtime_r(&now, &local);
  size_t length = std::strftime(stamp, sizeof stamp - 1, "%m/%d/%y %H:%M:%S", &local);
  stamp[length] = ' ';
  stamp[length + 1] = '\0';
  va_list arguments;
  va_start(arguments, format);
  const std::string text = formatText(format, arguments);
  va_end(arguments);
  std::string line = stamp;
  appendEscaped(collapseBlanks(text), line);
  line += '\n';

  if (LogFile >= 0 && cLogFileName != nullptr && !stillNamed(cLogFileName, LogFile)) {
    // Opened again under the name, with the same checks; a name that is now
    // a link or another user's file refuses the record.
    ZGT_TRACE_LINE("Log file %s no longer names the open file - reopening\n", cLogFileName);
    ::close(LogFile);
    LogFile = -1;
    TornAt = -1;
  }
  int error = LogFile >= 0 || cLogFileName == nullptr ? 0 : openLogFile();
  if (error == 0 && LogFile < 0) error = EBADF;
  if (error == 0) {
    error = writeLine(line.data(), line.size());
    if (error != 0) {
      ZGT_TRACE_LINE("Log file write failed - errno = %d\n", error);
      messageLog().LogError(kWriteFailedMessage, cLogFileName);
    }
  }
  if (error != 0) {
    ++iMissedRecordCount;
    return ZGT_TRACE_RESULT(error);
  }
  if (iMissedRecordCount > 0) {
    messageLog().LogError(kResumedMessage, iMissedRecordCount);
    iMissedRecordCount = 0;
  }
  return ZGT_TRACE_RESULT(0);
}

int CM_AuditLog::AuditLogUpdate(AuditUpdateType, const char*, const char*, const CMObjectType&,
                                const CMResourceType&, const CMAttributeSet&) {
  return 0;
}

}  // namespace zgt
