/*
 * Sets up the process-wide state that the error-log monitor works with and records the samples it
 * pushes. The ErrLogBed constructor sets the environment, publishes the log and container through
 * globals and then registers receive, which stores each sample as a SampleText until takePushed
 * collects it. Since the globals, the receiver and the list are shared by the process, only one
 * bed may exist at a time.
 */
#include "zvx/streams/testing/errlog_test_bed.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <utility>

#include "agf/host_path.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/vx_tasks.h"

namespace zvx::testing {
namespace {
// The receiver is a static function with no bed at hand, so samples gather at file level; every
// access to the list takes this lock.
std::mutex pushedMutex;
std::vector<SampleText> pushed;

std::string field(const char* bytes, size_t width) { return std::string(bytes, strnlen(bytes, width)); }
}  // namespace

SampleText textOf(const ErrorLogSample& s) {
  // Follows the member order of SampleText. All members are strings, so a swapped pair would still
  // compile.
  return {field(s.logDateTime, sizeof s.logDateTime), field(s.msgId, sizeof s.msgId),
          field(s.msgText, sizeof s.msgText),         field(s.explan, sizeof s.explan),
          field(s.userAction, sizeof s.userAction),   field(s.involvedObj, sizeof s.involvedObj),
          field(s.uMsgText, sizeof s.uMsgText),       field(s.uExplan, sizeof s.uExplan),
          field(s.uUserAction, sizeof s.uUserAction)};
}

std::ostream& operator<<(std::ostream& out, const SampleText& s) {
  return out << "{" << s.timestamp << " | " << s.id << " | " << s.text << " | " << s.explanation << " | " << s.action
             << " | " << s.involved << " | " << s.uText << " | " << s.uExplanation << " | " << s.uAction << "}";
}

ErrLogBed::ErrLogBed(ManagerSettings settings) : container_(std::make_unique<AGFBaseContainer>()) {
  // The last argument 0 keeps a time scale already set in the environment; the two settings below
  // overwrite theirs.
  setenv("AGF_TIME_SCALE", "0.01", 0);
  setenv("AGF_HOST_ROOT", settings.root.empty() ? root_.path().c_str() : settings.root.c_str(), 1);
  setenv("LC_ALL", settings.lcAll.c_str(), 1);
  Logger = &log_;
  pAGFBaseContainer = container_.get();
  if (settings.present) {
    auto* manager = new AGFCISetManager();
    manager->Settings.ErrLogCycle = settings.cycle;
    manager->Settings.ErrLogMax = settings.max;
    manager->Remote = settings.remote ? 1 : 0;
    container_->SetManagers.push_back(manager);
  }
  pclCMVXTasks = new CMVXTasks();
  pclExpHndlr = MAGFExceptionHandler::Get();
  pclExpHndlr->InitSignals();
  setErrorLogReceiver(receive);
  // Discards samples left over from an earlier bed.
  takePushed();
}

ErrLogBed::~ErrLogBed() {
  // The receiver goes first, so nothing is recorded during teardown. The globals are cleared here
  // because container_ and log_ are destroyed only after this body.
  setErrorLogReceiver(nullptr);
  delete pclCMVXTasks;
  pclCMVXTasks = nullptr;
  pAGFBaseContainer = nullptr;
  Logger = nullptr;
}

std::string ErrLogBed::path(const std::string& file, const std::string& directory) const {
  // "QM1" gives /var/vxm/qmgrs/QM1/errors, an empty name /var/vxm/errors.
  std::string dir = directory.empty() ? "/var/vxm/errors" : "/var/vxm/qmgrs/" + directory + "/errors";
  return AGF_HostPath(dir + "/" + file);
}

void ErrLogBed::append(const std::string& path, const std::string& text) const {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The temporary stream closes at the end of the statement, so the text is in the file on return.
  std::ofstream(path, std::ios::app | std::ios::binary) << text;
}

void ErrLogBed::replace(const std::string& path, const std::string& text) const {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::trunc | std::ios::binary) << text;
}

std::vector<SampleText> ErrLogBed::takePushed() {
  std::lock_guard<std::mutex> lock(pushedMutex);
  // Takes and empties the list under one lock, so no sample is lost or returned twice.
  return std::exchange(pushed, {});
}

void ErrLogBed::receive(const ErrorLogSample* sample) {
  std::lock_guard<std::mutex> lock(pushedMutex);
  pushed.push_back(textOf(*sample));
}

std::string plainBlock(const std::string& date, const std::string& id, const std::string& text,
                       const std::string& explanation, const std::string& action) {
  return date + "\n" + id + ": " + text + "\n\nEXPLANATION:\n" + explanation + "\nACTION:\n" + action + "\n" +
         std::string(60, '-') + "\n";
}

}  // namespace zvx::testing
