// CMVXTasks: runs the middleware's control programs (crtvxm ... avxoamd) for the
// configuration agent, collects the lines they print, maps the known middleware
// messages to the agent's return codes and logs successes in the agent message log; it
// also lists the queue managers of "/var/vxm/vxs.ini".
//
// Programs run with fork and exec and an argument vector built element by element from
// the operation's parameters; no shell is involved. The argument text of each operation
// is still built and traced ("Command call: %s"). Names that are empty, start with "-" or
// hold characters a middleware name cannot hold are refused with the operation's
// failure code before anything runs, and so is a queue-manager name longer than 48
// characters: cut, it would name another queue manager. Each runner is used by one
// thread at a time.
//
// A waited program runs in a process group of its own and has kControlProgramSeconds
// (platform clock) to end: one that is still running then, or when the agent stops (ZGT_AgentStopping),
// is ended with its group, traced once, and the operation answers its failure code.
// Once the agent is stopping no program is started, waited or in the background: the
// operation answers its failure code with the error ECANCELED, traced once.
#pragma once

#include <string>
#include <vector>

#include "rw/colclass.h"
#include "rw/cstring.h"
#include "rw/slistcol.h"
#include "zgt/framework/memory_manager.h"

namespace zgt {

enum _VXLogType { VXLogCircular = 0, VXLogLinear = 1 };

class CMVXTasks : public CMMemoryManager {
 public:
  // Return codes of the operations.
  enum : int {
    CreateFailed = 100,
    StartFailed = 200,
    CommandServerFailed = 400,
    DefaultObjectsFailed = 401,
    ChannelInitiatorFailed = 705,
    NoQMGRMessage = 722,
    NotAuthorized = 723,
    DeleteFailed = 724,
    QMGRNotActive = 727,
    EndFailed = 728,
    QMGRRunning = 729,
    FileListingFailed = 732,
    SetAuthorityFailed = 740,
    TriggerMonitorFailed = 750,
    AuthorityDumpFailed = 751,
  };
  static constexpr size_t kNameLength = 48;
  // How long a waited program may run (seconds of the platform clock).
  static constexpr int kControlProgramSeconds = 300;
  static constexpr size_t kArgumentTextSize = 1024;

  CMVXTasks();
  ~CMVXTasks() override;
  CMVXTasks(const CMVXTasks&) = delete;
  CMVXTasks& operator=(const CMVXTasks&) = delete;

  int getErrorCode() const { return errorCode_; }
  // The queue managers of the configuration file (read once per runner), in file order.
  RWSlistCollectables* getQmgrNames();

  int CheckVXInstallation();
  int locateQueueManagerNames(const char* path);
  void processQMSitem(const char* line);
  // Copies the name; 0, with the name left empty, when it is null or longer than 48.
  int parseQmgrName(const char* name);

  // Runs program with the operation's arguments: waited (wait != 0) with its lines
  // handed to output, or in the background. 1 on success, 0 on failure.
  int my_spawn(const char* program, int wait, RWCollection* output, int onlyOnFailure);

  // The code of a known middleware message in the line, or 0.
  static int interpretVXSeriesMessage(const RWCString& line);
  // Hands every line of a program's output to the trace (echo) and to output: a
  // line feed or a carriage return ends a line, empty lines are skipped, text
  // after the last line end is not collected.
  static void collectLines(const std::string& bytes, int echo, RWCollection* output);

  int crtvxm(const char* name, int isDefault, const char* defaultTransmissionQueue, const char* deadLetterQueue,
             _VXLogType logType, const char* logDirectory, const char* logFilePages, const char* primaryLogFiles,
             const char* secondaryLogFiles);
  int strvxm(const char* name);
  int endvxm(const char* name, const char* option);
  int dltvxm(const char* name);
  int runvxsc(const char* name);
  int strvxcsv(const char* name);
  int runvxlsr(const char* name, const char* protocol, int port, const char* options);
  int endvxlsr(const char* name);
  int runvxtrm(const char* name, const char* initiationQueue);
  int runvxchi(const char* name, const char* initiationQueue);
  int vxver(RWCollection& output, int capabilities);
  int dspvxfls(const char* name, const char* objectType, const char* objectName, RWCollection& output);
  int setvxaut(const char* name, const char* objectName, const char* objectType, const char* principalOrGroup,
               const char* principalOption, const char* authorities, RWCollection* output);
  int avxoamd(const char* name, const char* objectType, const char* objectName, RWCollection& output);

  // What the last operation prepared: its argument text and its argument vector
  // (without the program).
  const char* getArgumentText() const { return argumentText_; }
  const std::vector<std::string>& getArguments() const { return arguments_; }
  const char* getQmgrName() const { return qmgrName_; }

 private:
  // Starts an operation: copies the name and checks it; false when refused.
  bool prepare(const char* name);
  // Sets the argument text; false when it does not fit.
  bool setArgumentText(const std::string& text);
  // Runs a start, end or delete: the first known message among its lines, else fallback.
  int runWithMessages(const char* program, int onlyOnFailure, int fallback);
  int runBackground(const char* program, const char* name, const char* initiationQueue, int failure);
  int runWaitedInto(const char* program, RWCollection& output, int failure, const char* failureTrace);

  int errorCode_ = 0;
  int installationFound_ = 0;
  int installationChecked_ = 0;
  char qmgrName_[kNameLength + 1] = {};
  RWSlistCollectables qmgrNames_;
  char argumentText_[kArgumentTextSize] = {};
  char installationDirectory_[256] = {};
  char dataDirectory_[256] = {};
  bool sawAQueueManager_ = false;

  std::vector<std::string> arguments_;
  std::string standardInput_;  // a file for the program's standard input; /dev/null when empty
  bool discardStandardOutput_ = false;
};

}  // namespace zgt
