// CM_AuditLog: a plain-text audit trail of configuration changes in one file
// per process, one time-stamped line per change. The file and the two line
// buffers are shared by every instance; each instance serialises its own
// writes. A derived class decides what a change looks like (AuditLogUpdate).
#pragma once

#include <cstdio>

#include "zgt/framework/mutex.h"

namespace zgt {

class CMAttributeSet;
class CMObjectType;
class CMResourceType;

// The kind of a configuration change.
enum AuditUpdateType { AuditChange = 0, AuditDelete = 1, AuditCreate = 2 };

class CM_AuditLog {
 public:
  // The file is named by the variable when it is given and set, else by the
  // default path. It is opened (for appending, created readable and writable
  // by its owner only) when no file is open yet; a symbolic link, or anything
  // but a regular file of the process's own user, is refused (errno ELOOP or
  // EPERM in the trace) and no line is written.
  CM_AuditLog(const char* defaultPath, const char* variableName);
  CM_AuditLog(const CM_AuditLog&) = delete;
  CM_AuditLog& operator=(const CM_AuditLog&) = delete;
  virtual ~CM_AuditLog();

  // Writes the local time and the formatted text (cut at 2047 characters),
  // every run of blanks reduced to one, as one line: control characters other
  // than the tab are written escaped ("\n", "\r", "\x07"), and so is the
  // backslash ("\\").
  void AuditLogMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Reports one configuration change; does nothing here.
  virtual void AuditLogUpdate(AuditUpdateType kind, const char* systemName, const char* resourceName,
                              const CMObjectType& objectType, const CMResourceType& resourceType,
                              const CMAttributeSet& attributes);

  static constexpr int kMessageSize = 2048;

 private:
  CMMutex mutex_;

  static FILE* LogFile;
  static int iLogFileReferenceCount;
  static char* cMessage;
  static char* cMessageTrimSpace;
};

}  // namespace zgt
