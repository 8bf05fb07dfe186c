// What the agent knows of the middleware installation: the queue managers of
// the initialisation file, the default one, the error-log directory of the
// monitored one; and the history roll-off command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zvx/runtime/memory_manager.h"

namespace zvx {

// Parser state of the initialisation file, kept from one line to the next.
extern char CapturedQMgr[49];
extern char DefaultQMgr[49];

class CMVXTasks : public CMMemoryManager {
 public:
  struct QueueManagerEntry {
    char* name;    // directory form
    char* prefix;
    QueueManagerEntry* next;
    int32_t isDefault;
  };

  CMVXTasks();
  ~CMVXTasks();
  CMVXTasks(const CMVXTasks&) = delete;
  CMVXTasks& operator=(const CMVXTasks&) = delete;

  int CheckVXInstallation();
  int getQueueManagerNames(const char* path);
  void processQMSitem(const char* line);
  void AddQueueManagerName(char* name, char* prefix, int defaultFlag);
  void AddQueueManagerName(char* name, int defaultFlag);
  char* getDefaultQueueManager();
  void SetVXMLogDir(char* name);
  const char* getVXMLogDir() const { return errorLogDir_; }
  // Runs the roll-off program on an input file into an output file with the
  // leading options (split at blanks; each file is one argument); 1 when it
  // exits with status 0.
  int archiveFile(char* inputFile, char* outputFile, char* options);
  // Runs the program with the arguments (no shell); traces the command buffer.
  int my_spawn(const char* program, std::vector<std::string> arguments);

  int installed() const { return installed_; }
  int lastStatus() const { return lastStatus_; }
  const QueueManagerEntry* firstEntry() const { return head_; }
  const char* commandBuffer() const { return command_; }

 private:
  QueueManagerEntry* find(const char* directoryName) const;

  int32_t lastStatus_ = 0;
  int32_t installed_ = 0;
  QueueManagerEntry* head_ = nullptr;
  QueueManagerEntry* tail_ = nullptr;
  char command_[1024] = {};
  char installDir_[256] = {};
  char errorLogDir_[256] = {};
  char prefix_[256] = {};
  char defaultName_[49] = {};
};

// The one instance, made by main and never deleted.
extern CMVXTasks* pclCMVXTasks;

// Directory form of a queue-manager name: "." -> "!", "/" -> "&"; in place.
void ToDirectoryForm(char* name);
void FromDirectoryForm(char* name);

}  // namespace zvx
