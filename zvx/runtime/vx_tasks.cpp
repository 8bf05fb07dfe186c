/*
 * Reads the queue managers from the ini file into a linked list, looks up the default one and the
 * log directory there, and runs the archiving program. Construction does the reading:
 * CheckVXInstallation calls getQueueManagerNames, which hands each line to processQMSitem, and an
 * entry is added once a name and its prefix have been seen. The parser keeps its state between
 * lines in file-level variables shared by all instances. List names are kept in directory form, so
 * a name must be converted before it is looked up. archiveFile prepares the command text and
 * arguments that my_spawn then uses.
 */
#include "zvx/runtime/vx_tasks.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "agf/child_wait.h"
#include "agf/host_path.h"
#include "agf/regular_file.h"
#include "clock/clock.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/string_helpers.h"
#include "zvx/runtime/trace.h"

// Passed to posix_spawnp so that the child gets this process's environment.
extern char** environ;

namespace zvx {

CMVXTasks* pclCMVXTasks = nullptr;
// These two hold a name between the line that gives it and the later step that uses it, 48
// characters and a terminator each.
char CapturedQMgr[49] = {};
char DefaultQMgr[49] = {};

namespace {

TracePoint kTasks = RAS1_POINT("zvxtasks", "CMVXTasks");
constexpr const char* kIniFile = "/var/vxm/vxs.ini";
// The longest a program the agent runs may take (seconds of the platform clock).
constexpr int kProgramSeconds = 600;

// The parser's place in the file. A stanza heading sets a bSaw flag; the Name= line that follows
// clears it and sets bAddedQueueManager or bHasDefaultQueueManager. The first of those lasts until
// Prefix= arrives, the second until the whole file has been read.
bool bSawAQueueManager = false;
bool bAddedQueueManager = false;
bool bSawDefaultQueueManager = false;
bool bHasDefaultQueueManager = false;

// NUL counts as a cut, so copyValue needs no separate test for the end of its source.
bool isCut(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\0'; }

// The value up to the first blank, newline, tab or carriage return, at most
// size - 1 characters, terminated.
void copyValue(char* destination, const char* source, std::size_t size) {
  // The size must be at least 1, since the terminator is written even when nothing is copied.
  std::size_t n = 0;
  while (n + 1 < size && !isCut(source[n])) {
    destination[n] = source[n];
    ++n;
  }
  destination[n] = '\0';
}

// The caller owns the copy and must free it with delete[], as the destructor does for the list
// entries.
char* heapCopy(const char* text) {
  const std::size_t length = std::strlen(text);
  char* copy = new char[length + 1];
  std::memcpy(copy, text, length + 1);
  return copy;
}

// A run of blanks or tabs yields no empty words, and quotes have no special meaning, so an option
// value cannot contain a blank.
std::vector<std::string> splitOnBlanks(const char* text) {
  std::vector<std::string> words;
  std::string word;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == ' ' || *p == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += *p;
    }
  }
  // The last word has no separator after it to push it.
  if (!word.empty()) words.push_back(word);
  return words;
}

}  // namespace

// Rewrites in place without changing the length: QM.A/1 becomes QM!A&1. FromDirectoryForm restores
// the name provided it held no ! or & to begin with.
void ToDirectoryForm(char* name) {
  for (char* p = name; *p != '\0'; ++p) {
    if (*p == '.') *p = '!';
    if (*p == '/') *p = '&';
  }
}

void FromDirectoryForm(char* name) {
  for (char* p = name; *p != '\0'; ++p) {
    if (*p == '!') *p = '.';
    if (*p == '&') *p = '/';
  }
}

CMVXTasks::CMVXTasks() { CheckVXInstallation(); }

CMVXTasks::~CMVXTasks() {
  while (head_ != nullptr) {
    // The link must be read before the entry that holds it is deleted.
    QueueManagerEntry* next = head_->next;
    delete[] head_->name;
    delete[] head_->prefix;
    delete head_;
    head_ = next;
  }
}

// Being able to open the ini file is what counts as installed, even if it names no queue manager.
// The two directories keep their fixed defaults when it cannot be opened.
int CMVXTasks::CheckVXInstallation() {
  installDir_[0] = '\0';
  errorLogDir_[0] = '\0';
  prefix_[0] = '\0';
  const std::string path = AGF_HostPath(kIniFile);
  ZVXSafeStrCpy(installDir_, "/opt/vxm", sizeof installDir_);
  ZVXSafeStrCpy(errorLogDir_, "/var/vxm", sizeof errorLogDir_);
  installed_ = 1;
  if (getQueueManagerNames(path.c_str())) {
    TracePrintf(kTasks, kTraceFlow, "Log Directory is %s\n", errorLogDir_);
    TracePrintf(kTasks, kTraceFlow, "VXS.INI file path is %s\n", path.c_str());
    TracePrintf(kTasks, kTraceFlow, "VXMInstallDir is %s\n", installDir_);
    return 1;
  }
  installed_ = 0;
  return 0;
}

int CMVXTasks::getQueueManagerNames(const char* path) {
  TracePrintf(kTasks, kTraceFlow, "Looking for Queue Manager names on File %s\n", path);
  FILE* file = AGF_OpenRegularFileStream(path);
  if (file == nullptr) {
    TracePrintf(kTasks, kTraceFlow, "Unable to open file %s\n", path);
    return 0;
  }
  char line[1024];
  while (std::fgets(line, sizeof line, file) != nullptr) processQMSitem(line);
  std::fclose(file);
  // The default is marked only after the last line, because its stanza may come before the one
  // that puts that manager on the list.
  if (bHasDefaultQueueManager) {
    bHasDefaultQueueManager = false;
    AddQueueManagerName(DefaultQMgr, 1);
  }
  return 1;
}

// The lines QueueManager:, Name=QM.A and Prefix=/var/vxm, in that order, give one entry QM!A with
// that prefix. Once a name is captured, further Name= lines are ignored until its Prefix= arrives.
// A prefix with no captured name before it is skipped.
void CMVXTasks::processQMSitem(const char* line) {
  while (*line == ' ' || *line == '\t') ++line;
  if (*line == '\0' || *line == '\n' || *line == '\r' || *line == '#') return;
  if (!bAddedQueueManager) {
    if (bSawAQueueManager && std::strncmp(line, "Name=", 5) == 0) {
      copyValue(CapturedQMgr, line + 5, sizeof CapturedQMgr);
      TracePrintf(kTasks, kTraceFlow, "Got QManager to add:  %s\n", CapturedQMgr);
      bSawAQueueManager = false;
      bAddedQueueManager = true;
    } else if (bSawDefaultQueueManager && std::strncmp(line, "Name=", 5) == 0) {
      copyValue(DefaultQMgr, line + 5, sizeof DefaultQMgr);
      bSawDefaultQueueManager = false;
      bHasDefaultQueueManager = true;
    }
  }
  if (bAddedQueueManager && std::strncmp(line, "Prefix=", 7) == 0) {
    std::size_t n = 0;
    const char* value = line + 7;
    // fgets leaves the newline in the line, so the value has to be cut there. prefix_ keeps the
    // last prefix read, while a new list entry gets its own copy.
    while (n < sizeof prefix_ - 1 && value[n] != '\0' && value[n] != ' ' && value[n] != '\n') {
      prefix_[n] = value[n];
      ++n;
    }
    prefix_[n] = '\0';
    AddQueueManagerName(CapturedQMgr, prefix_, 0);
    bAddedQueueManager = false;
  }
  // The comparison starts at the first character of the line, so DefaultQueueManager: does not
  // match this test.
  if (std::strncmp(line, "QueueManager:", 13) == 0) bSawAQueueManager = true;
  if (std::strncmp(line, "DefaultQueueManager:", 20) == 0) bSawDefaultQueueManager = true;
}

// Expects the directory form and compares exactly, case included; returns null when there is no
// such entry.
CMVXTasks::QueueManagerEntry* CMVXTasks::find(const char* directoryName) const {
  for (QueueManagerEntry* entry = head_; entry != nullptr; entry = entry->next)
    if (std::strcmp(entry->name, directoryName) == 0) return entry;
  return nullptr;
}

void CMVXTasks::AddQueueManagerName(char* name, char* prefix, int defaultFlag) {
  char directoryName[49];
  char cutPrefix[256];
  copyValue(directoryName, name, sizeof directoryName);
  ToDirectoryForm(directoryName);
  copyValue(cutPrefix, prefix, sizeof cutPrefix);
  if (find(directoryName) != nullptr) return;  // the first definition wins
  QueueManagerEntry* entry = new QueueManagerEntry{heapCopy(directoryName), heapCopy(cutPrefix), nullptr,
                                                   defaultFlag};
  // Appending at the tail keeps the list in the order of the file.
  if (tail_ != nullptr)
    tail_->next = entry;
  else
    head_ = entry;
  tail_ = entry;
  TracePrintf(kTasks, kTraceFlow, "List added queue manager %s\n", entry->name);
  TracePrintf(kTasks, kTraceFlow, "with prefix %s\n", entry->prefix);
}

// Unlike the overload with a prefix, this one adds nothing: it marks an entry that is already on
// the list. A default name that is not listed is traced and otherwise ignored.
void CMVXTasks::AddQueueManagerName(char* name, int defaultFlag) {
  char directoryName[49];
  copyValue(directoryName, name, sizeof directoryName);
  ToDirectoryForm(directoryName);
  QueueManagerEntry* entry = find(directoryName);
  if (entry == nullptr) {
    TracePrintf(kTasks, kTraceFlow, "QMGR %s was NOT found in list\n", directoryName);
    return;
  }
  if (defaultFlag != 0) {
    entry->isDefault = 1;
    TracePrintf(kTasks, kTraceFlow, "QMGR %s has been set as default Qmanager\n", directoryName);
  }
}

// The result points into this object's own buffer, so the next call overwrites it and the caller
// must not free it. The name is copied before it is converted back, which leaves the entry in
// directory form. Null means that no entry is marked.
char* CMVXTasks::getDefaultQueueManager() {
  for (QueueManagerEntry* entry = head_; entry != nullptr; entry = entry->next) {
    if (!entry->isDefault) continue;
    copyValue(defaultName_, entry->name, sizeof defaultName_);
    FromDirectoryForm(defaultName_);
    return defaultName_;
  }
  return nullptr;
}

void CMVXTasks::SetVXMLogDir(char* name) {
  if (FirstManagerIsRemote()) {
    TracePrintf(kTasks, kTraceFlow, "VXMLogDir set:  %s\n", errorLogDir_);
    return;
  }
  // Emptied before the lookup, so an unknown manager leaves no directory rather than the previous
  // manager's.
  errorLogDir_[0] = '\0';
  char directoryName[49];
  copyValue(directoryName, name, sizeof directoryName);
  ToDirectoryForm(directoryName);
  TracePrintf(kTasks, kTraceFlow, "Looking for QMGR %s in list\n", directoryName);
  const QueueManagerEntry* entry = find(directoryName);
  if (entry == nullptr) {
    TracePrintf(kTasks, kTraceFlow, "QMGR %s was NOT found, Error Log dir has NOT been set\n", directoryName);
    return;
  }
  TracePrintf(kTasks, kTraceFlow, "Stored value for Error Log dir is: %s\n", entry->prefix);
  ZVXSafeStrCpy(errorLogDir_, entry->prefix, sizeof errorLogDir_);
  TracePrintf(kTasks, kTraceFlow, "Error Log dir has been re-set to %s\n", errorLogDir_);
}

int CMVXTasks::archiveFile(char* inputFile, char* outputFile, char* options) {
  // The text in line serves the length check and the trace, while the program receives the
  // separate arguments. Options -a with output /x/b and input /x/a give the text "-a -o /x/b /x/a"
  // and four arguments.
  std::string line;
  // Only the options are split into words; each file name is one argument,
  // so a directory with a blank in its name still rolls over.
  std::vector<std::string> arguments;
  if (options != nullptr) {
    line += options;
    arguments = splitOnBlanks(options);
  }
  if (outputFile != nullptr) {
    line += std::string(" -o ") + outputFile;
    arguments.push_back("-o");
    arguments.push_back(outputFile);
  }
  if (inputFile != nullptr) {
    line += std::string(" ") + inputFile;
    arguments.push_back(inputFile);
  }
  // A command that does not fit the buffer is refused rather than cut short.
  if (line.size() >= sizeof command_) {
    // A refusal clears the command and sets the status to -1, so nothing of an earlier run is left
    // to be read as this one's.
    command_[0] = '\0';
    lastStatus_ = -1;
    return 0;
  }
  ZVXSafeStrCpy(command_, line.c_str(), sizeof command_);
  return my_spawn("zhprloff", arguments);
}

// Expects command_ to be filled already, since the trace text is built from it. Returns 1 only for
// a status of 0.
int CMVXTasks::my_spawn(const char* program, std::vector<std::string> arguments) {
  const std::string commandLine = std::string(program) + " " + command_;
  // The arguments go to the program as they are; no shell sees them.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program));
  // The pointers refer to the strings in the by-value vector, which must not be resized while argv
  // is in use.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  // posix_spawnp finds the end of the argument array by this null pointer.
  argv.push_back(nullptr);
  pid_t child = 0;
  // If the program cannot be started, the status stays -1 and the call reports failure; ended
  // stays true, so no unfinished command is traced.
  int status = -1;
  bool ended = true;
  if (posix_spawnp(&child, program, nullptr, nullptr, argv.data(), environ) == 0) {
    // A program held by a file it cannot finish with (a FIFO in place of the
    // archive), or stopped, must not hold the agent's writer: past the bound
    // it is ended, and at once when the agent is being stopped (whose end
    // waits for this thread).
    ended = agf::reapBy(child, agf::processDeadlineAfterSeconds(kProgramSeconds), status, nullptr,
                        [] { return MAGFExceptionHandler::Get()->IsShutdown() != 0; });
    // Makes an unfinished program count as a failure, whatever status the wait left behind.
    if (!ended) status = -1;
  }
  lastStatus_ = status;
  TracePrintf(kTasks, kTraceFlow, "Command call: %s\n", commandLine.c_str());
  if (!ended) TracePrintf(kTasks, kTraceError, "Command ended unfinished: %s\n", commandLine.c_str());
  return status == 0 ? 1 : 0;
}

}  // namespace zvx
