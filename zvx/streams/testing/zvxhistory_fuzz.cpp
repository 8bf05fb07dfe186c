// Fuzzing harness of the history readers: a history file and its header file
// as the framework left them in the history folder, read back by the event,
// queue or channel history reader as a sample of QMEVENTH, QMQ_LH or QMCH_LH
// reads them.
// Input: one byte (the reader: 0 events, 1 queues, 2 channels), the header
// file as a record (fuzz::InputReader), then the data file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/testing/input_reader.h"
#include "fuzz/testing/private_root.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/testing/fuzz_environment.h"
#include "zvx/runtime/vx_tasks.h"
#include "zvx/streams/history_readers.h"

namespace {

std::string* folder = nullptr;

void writeTable(const char* table, const std::vector<uint8_t>& header, const std::vector<uint8_t>& rows) {
  const std::string base = *folder + "/" + table;
  fuzz::WriteFile(base + ".hdr", header.data(), header.size());
  fuzz::WriteFile(base, rows.data(), rows.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace zvx;
  folder = new std::string(testing::FuzzSetUp());
  pAGFBaseContainer = new AGFBaseContainer;
  pclCMVXTasks = new CMVXTasks;
  setenv("QNAGF_HIST_DIR", folder->c_str(), 1);
  unsetenv("CLOSE_HIST_FILE");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zvx;
  fuzz::InputReader input(data, size);
  const int reader = input.byte() % 3;
  const std::vector<uint8_t> header = input.record();
  const std::vector<uint8_t> rows = input.rest();
  // The node every seed's rows carry: 128 bytes of 'r'.
  static const std::string node(128, 'r');
  switch (reader) {
    case 0: {
      writeTable("QMEVENTH", header, rows);
      EventHistoryFiles events(node.c_str(), nullptr, "", nullptr);
      for (size_t i = 0; i < events.entries(); ++i) (void)events.at(i);
      break;
    }
    case 1: {
      writeTable("QMQ_LH", header, rows);
      QueueHistoryFiles queues(node.c_str(), "", "", "~~~~~~~~~~~~~~~~");
      for (size_t i = 0; i < queues.entries(); ++i) (void)queues.at(i);
      break;
    }
    default: {
      writeTable("QMCH_LH", header, rows);
      ChannelHistoryFiles channels(node.c_str(), "rr", "", "", "", "~~~~~~~~~~~~~~~~");
      for (size_t i = 0; i < channels.entries(); ++i) (void)channels.at(i);
      break;
    }
  }
  testing::FuzzInputDone();
  return 0;
}
