#include "zgt/framework/audit_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <ctime>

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

// "a+" on a file created with mode 0600; errno tells why when it fails.
FILE* openForAppending(const char* name) {
  int fd = ::open(name, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, "a+");
  if (file == nullptr) {
    int saved = errno;
    ::close(fd);
    errno = saved;
  }
  return file;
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
  std::fputs(stamp, LogFile);
  collapseBlanks(cMessage, cMessageTrimSpace);
  std::fputs(cMessageTrimSpace, LogFile);
  std::fputs("\n", LogFile);
  std::fflush(LogFile);
}

void CM_AuditLog::AuditLogUpdate(AuditUpdateType, const char*, const char*, const CMObjectType&,
                                 const CMResourceType&, const CMAttributeSet&) {}

}  // namespace zgt
