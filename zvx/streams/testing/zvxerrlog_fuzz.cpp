// Fuzzing harness of the error-log monitor: the queue manager's error-log file
// as the monitor finds it on successive reading cycles (appended to, or
// switched to a new file with the old one moved to the second name), every
// pushed sample's fields read back, and the kept samples reported.
// Input: one byte (bit 0: read as the German locale does, with its headings,
// instead of plainly), then up to four steps, each a byte (bit 0: a switch
// of files) and the text it brings as a record (fuzz::InputReader).
#include <unicode/uloc.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "agf/host_path.h"
#include "fuzz/testing/input_reader.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/agf_ci_sets.h"
#include "zvx/runtime/testing/fuzz_environment.h"
#include "zvx/runtime/vx_tasks.h"
#include "zvx/streams/errlog_collector.h"
#include "zvx/streams/errlog_receiver.h"
#include "zvx/streams/errlog_sample.h"

namespace {

void readFields(const zvx::ErrorLogSample* s) {
  size_t sum = strnlen(s->logDateTime, sizeof s->logDateTime) + strnlen(s->msgId, sizeof s->msgId) +
               strnlen(s->msgText, sizeof s->msgText) + strnlen(s->explan, sizeof s->explan) +
               strnlen(s->userAction, sizeof s->userAction) + strnlen(s->involvedObj, sizeof s->involvedObj) +
               strnlen(s->uMsgText, sizeof s->uMsgText) + strnlen(s->uExplan, sizeof s->uExplan) +
               strnlen(s->uUserAction, sizeof s->uUserAction);
  volatile size_t sink = sum;
  (void)sink;
}

class Reader : public zvx::ErrorLogRequest {
 public:
  void reportEvent(const zvx::ErrorLogSample* sample) override { readFields(sample); }
};

std::string* file01 = nullptr;
std::string* file02 = nullptr;

void write(const std::string& path, const std::vector<uint8_t>& text, bool append) {
  std::ofstream(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc))
      .write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace zvx;
  testing::FuzzSetUp();
  pAGFBaseContainer = new AGFBaseContainer;
  auto* manager = new AGFCISetManager();
  manager->Settings.ErrLogCycle = 10;
  manager->Settings.ErrLogMax = 100;
  pAGFBaseContainer->SetManagers.push_back(manager);
  pclCMVXTasks = new CMVXTasks();
  setErrorLogReceiver(readFields);
  const std::string folder = AGF_HostPath("/var/vxm/qmgrs/QM1/errors");
  std::filesystem::create_directories(folder);
  file01 = new std::string(folder + "/AVXERR01.LOG");
  file02 = new std::string(folder + "/AVXERR02.LOG");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zvx;
  fuzz::InputReader input(data, size);
  const bool german = input.byte() & 1;
  setenv("LC_ALL", german ? "de_DE.UTF-8" : "C", 1);
  UErrorCode status = U_ZERO_ERROR;
  uloc_setDefault(german ? "de_DE" : "en_US", &status);
  std::error_code ignored;
  std::filesystem::remove(*file01, ignored);
  std::filesystem::remove(*file02, ignored);
  {
    char name[] = "QM1";
    ErrLogCollector collector(name);
    write(*file01, {}, false);
    collector.read();
    for (int step = 0; step < 4 && !input.done(); ++step) {
      const bool change = input.byte() & 1;
      const std::vector<uint8_t> text = input.record();
      if (change) {
        std::filesystem::rename(*file01, *file02, ignored);
        write(*file01, text, false);
      } else {
        write(*file01, text, true);
      }
      collector.read();
    }
    Reader reader;
    collector.ReportAll(&reader);
  }
  testing::FuzzInputDone();
  return 0;
}
