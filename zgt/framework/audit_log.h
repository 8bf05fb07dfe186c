// CM_AuditLog: a plain-text audit trail of configuration changes in one file
// per process, one time-stamped line per change. The file is shared by every
// instance, and so is the lock that serialises the writes. A derived class
// decides what a change looks like (AuditLogUpdate).
//
// A record is either in the file whole or not at all: it is written by one
// append of the whole line, however long, and a write that fails or falls
// short is cut off again, so no fragment is left to join the next record. A
// caller learns whether its record was stored, so that a change whose record
// cannot be stored need not be made.
#pragma once

#include <sys/types.h>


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
  // EPERM). A file that cannot be opened is tried again at each record.
  // Before each record the name is checked to name the open file still (no
  // link, the same device and inode): a file removed, renamed or replaced
  // meanwhile is let go and the name opened again, with the same checks.
  CM_AuditLog(const char* defaultPath, const char* variableName);
  CM_AuditLog(const CM_AuditLog&) = delete;
  CM_AuditLog& operator=(const CM_AuditLog&) = delete;
  virtual ~CM_AuditLog();

  // Writes the local time and the formatted text, every run of blanks reduced
  // to one, as one line: control characters other than the tab are written
  // escaped ("\n", "\r", "\x07"), and so is the backslash ("\\"). Returns 0
  // when the whole line is in the file; otherwise the errno of the failure
  // (ENOSPC for a write that fell short), nothing of the line is in the file
  // and the message log has ZDWCM059E (file not opened) or ZDWCM060E (not
  // written). The first record stored after failures logs ZDWCM061E with the
  // number of records missed.
  int AuditLogMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Reports one configuration change; does nothing here and returns 0.
  virtual int AuditLogUpdate(AuditUpdateType kind, const char* systemName, const char* resourceName,
                             const CMObjectType& objectType, const CMResourceType& resourceType,
                             const CMAttributeSet& attributes);

 private:
  int openLogFile();
  int writeLine(const char* line, size_t length);

  static int LogFile;                  // the descriptor, -1 while none is open
  static int iLogFileReferenceCount;   // live instances
  static char* cLogFileName;           // the name the file is opened under
  static off_t TornAt;                 // where a fragment that could not be cut off starts, or -1
  static int iMissedRecordCount;       // records not stored since the last one stored
};

}  // namespace zgt
