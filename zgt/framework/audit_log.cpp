#include "zgt/framework/audit_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <ctime>
#include <string>

#include "agf/bss1.h"
#include "clock/clock.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/memory_manager.h"

namespace zgt {

FILE* CM_AuditLog::LogFile = nullptr;
int CM_AuditLog::iLogFileReferenceCount = 0;
char* CM_AuditLog::cMessage = nullptr;
char* CM_AuditLog::cMessageTrimSpace = nullptr;

namespace {

constexpr const char* kUnit = "ZDWCCMAL";

// "a+" on a file created with mode 0600; errno tells why when it fails. A
// symbolic link is not followed, and only a regular file of this process's own
// user is taken: the working directory may be writable by others, and a file
// planted there must not receive the agent's lines.
FILE* openForAppending(const char* name) {
  int fd = ::open(name, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
  if (fd < 0) return nullptr;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
    ::close(fd);
    errno = EPERM;
    return nullptr;
  }
  FILE* file = ::fdopen(fd, "a+");
  if (file == nullptr) {
    int saved = errno;
    ::close(fd);
    errno = saved;
  }
  return file;
}

// Appends text with every control character (but the tab) and the backslash
// escaped, so that no value can end its line or forge another.
void appendEscaped(const char* text, std::string& out) {
  for (; *text != '\0'; ++text) {
    const auto c = static_cast<unsigned char>(*text);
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

// Copies text into out, every blank that follows a blank left out.
void collapseBlanks(const char* text, char* out) {
  char previous = '\0';
  for (; *text != '\0'; ++text) {
    if (*text != ' ' || previous != ' ') *out++ = *text;
    previous = *text;
  }
  *out = '\0';
}

}  // namespace

CM_AuditLog::CM_AuditLog(const char* defaultPath, const char* variableName) {
  ZGT_TRACE_FUNCTION(kUnit, "CM_AuditLog::CM_AuditLog", ZDW_TRACE_PUBLIC);
  if (LogFile == nullptr) {
    const char* name = variableName != nullptr ? BSS1_GetEnv(variableName, defaultPath) : defaultPath;
    errno = 0;
    if (ZGT_TRACE_FLAGS() & RAS1_STATE) ZGT_TRACE_LINE("Attempting to open file %s with mode %s", name, "a+");
    LogFile = openForAppending(name);
    if (LogFile == nullptr) ZGT_TRACE_LINE("Log file failed to open - errno = %d\n", errno);
  }
  if (LogFile != nullptr) ++iLogFileReferenceCount;
  if (cMessage == nullptr) cMessage = static_cast<char*>(CMMemoryManager::operator new(kMessageSize));
  if (cMessageTrimSpace == nullptr) {
    cMessageTrimSpace = static_cast<char*>(CMMemoryManager::operator new(kMessageSize));
  }
}

CM_AuditLog::~CM_AuditLog() {
  ZGT_TRACE_FUNCTION(kUnit, "CM_AuditLog::~CM_AuditLog", ZDW_TRACE_PUBLIC);
  if (LogFile != nullptr && --iLogFileReferenceCount <= 0) {
    std::fclose(LogFile);
    LogFile = nullptr;
    iLogFileReferenceCount = 0;
  }
}

void CM_AuditLog::AuditLogMessage(const char* format, ...) {
  ZGT_TRACE_FUNCTION(kUnit, "CM_AuditLog::AuditLogMessage", ZDW_TRACE_PUBLIC);
  CMMutexHandle hold(mutex_);
  if (LogFile == nullptr) return;
  char stamp[40];
  time_t now = agf::nowSeconds();
  struct tm local {};
  localtime_r(&now, &local);
  size_t length = std::strftime(stamp, sizeof stamp - 1, "%m/%d/%y %H:%M:%S", &local);
  stamp[length] = ' ';
  stamp[length + 1] = '\0';
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(cMessage, kMessageSize, format, arguments);
  va_end(arguments);
  collapseBlanks(cMessage, cMessageTrimSpace);
  std::string line = stamp;
  appendEscaped(cMessageTrimSpace, line);
  line += '\n';
  std::fputs(line.c_str(), LogFile);
  std::fflush(LogFile);
}

void CM_AuditLog::AuditLogUpdate(AuditUpdateType, const char*, const char*, const CMObjectType&,
                                 const CMResourceType&, const CMAttributeSet&) {}

}  // namespace zgt
