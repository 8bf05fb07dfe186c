// Bounded random mutation of queue-inquiry replies: after the take-over each
// reply goes through DemandCommand::Process and the four queue parsers, which
// must neither overrun nor loop (run under AddressSanitizer and
// UndefinedBehaviorSanitizer). Fixed seed, fixed rounds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "zvx/access/queue_inquiries.h"
#include "zvx/model/request_server.h"
#include "zvx/model/testing/model_test_support.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/testing/pcf_mutation.h"
#include "zvx/runtime/testing/pcf_test_bytes.h"

namespace zvx {
namespace {

using testing::MutatePCFBytes;
using testing::PCFBytes;

constexpr int kRounds = 10000;

std::vector<unsigned char> seedReply(bool big, int sequence, int last) {
  PCFBytes b(big);
  b.i32(2).i32(36).i32(1).i32(13).i32(sequence).i32(last).i32(0).i32(0).i32(12);
  b.string(2016, "APP.QUEUE.ONE                                   ").integer(20, 1).integer(3, 5).integer(15, 5000);
  b.integer(40, 80).integer(17, 3).string(2004, "2026-12-13  ").string(2005, "21.05.09");
  b.i32(5).i32(24).i32(1226).i32(2).i32(4).i32(9);               // queue-time pair
  b.i32(9).i32(24).i32(7009).i32(8).text("\x01\x02\x03\x04\x05\x06\x07\x08");  // unit-of-work id
  b.string(3130, "2026-12-02  ").string(2019, "BACKOUT.Q       ");
  return b.bytes;
}

class ReplyCommand : public DemandCommand {
 public:
  ReplyCommand() : DemandCommand(60) {}
  PCFMessage* PCFCommand() const override { return nullptr; }
  char* GetCommandDescription() const override { return nullptr; }
};

class OpenRequest : public DemandRequest {
 public:
  OpenRequest() : DemandRequest(nullptr) {}
  void ProcessRequest() override {}
};

TEST(QueueInquiriesFuzz, ProcessAndParsersSurviveMutatedReplies) {
  testing::ModelTestEnvironment environment;
  // One request handed over once; every round's command reports to it, and
  // its replies are taken off and parsed.
  CMEvent wakeUp;
  RequestServer server(wakeUp);
  OpenRequest request;
  std::thread submitter([&] { server << &request; });
  wakeUp.wait();
  server.Process();

  std::mt19937 random(20261213);
  for (int round = 0; round < kRounds; ++round) {
    const bool big = round % 2 == 0;
    std::vector<unsigned char> bytes = seedReply(big, 1 + round % 3, round % 4 == 0 ? 0 : 1);
    MutatePCFBytes(bytes, random);
    VXMessage raw(bytes.data(), static_cast<long>(bytes.size()));
    raw.SetEncoding(big ? 273 : 546);
    raw.SetCodedCharSetId(round % 5 == 0 ? 1208 : 0);
    {
      ReplyCommand command;
      command.SetRequest(&request);
      command.Process(raw);
    }  // a command left waiting withdraws from the request
    MAGFExceptionHandler::Get()->Remove();
    while (PCFMessage* taken = request.NextResponseMessage()) {
      std::unique_ptr<PCFMessage> reply(taken);
      int accepted = 0;
      zvx_qmq_data_data_t data{};
      ParseQueueInfo(*reply, "*", &data, &accepted);
      ZVX_QueueDetails details{};
      ParseQueueDetails(*reply, "*", &details, &accepted);
      zvx_qmq_qu_st_data_t status{};
      ParseQueueStatus(*reply, "APP.QUEUE.ONE", &status, &accepted);
      zvx_qmq_hdl_st_data_t handle{};
      ParseQueueHandleStatus(*reply, "*", &handle);
    }
  }
  submitter.join();
}

}  // namespace
}  // namespace zvx
