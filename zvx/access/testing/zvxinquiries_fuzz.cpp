// Fuzzing harness of the replies to the on-demand inquiries a sample of an
// on-demand table makes: each reply taken over by the demand command and
// handed to the request, then read by every parser of the queue, channel,
// connection, queue-manager-status and listener tables, and split into
// namelist rows.
// Input: up to eight replies, each a byte of flags (bit 0: big-endian
// encoding, bit 1: character set 1208) and the reply as a record
// (fuzz::InputReader).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "fuzz/testing/input_reader.h"
#include "zvx/access/channel_inquiries.h"
#include "zvx/access/connection_inquiries.h"
#include "zvx/access/inquiry_frame.h"
#include "zvx/access/queue_inquiries.h"
#include "zvx/model/request_server.h"
#include "zvx/model/testing/model_test_support.h"
#include "zvx/runtime/event.h"
#include "zvx/runtime/testing/fuzz_environment.h"

namespace {

class ReplyCommand : public zvx::DemandCommand {
 public:
  ReplyCommand() : DemandCommand(60) {}
  zvx::PCFMessage* PCFCommand() const override { return nullptr; }
  char* GetCommandDescription() const override { return nullptr; }
};

class OpenRequest : public zvx::DemandRequest {
 public:
  OpenRequest() : DemandRequest(nullptr) {}
  void ProcessRequest() override {}
};

OpenRequest* request = nullptr;

void parse(zvx::PCFMessage& reply) {
  using namespace zvx;
  char all[] = "*";
  int accepted = 0;
  zvx_qmq_data_data_t queue{};
  ParseQueueInfo(reply, "*", &queue, &accepted);
  ZVX_QueueDetails queueDetails{};
  ParseQueueDetails(reply, "*", &queueDetails, &accepted);
  zvx_qmq_qu_st_data_t queueStatus{};
  ParseQueueStatus(reply, "APP.QUEUE.ONE", &queueStatus, &accepted);
  zvx_qmq_hdl_st_data_t handle{};
  ParseQueueHandleStatus(reply, "*", &handle);
  zvx_qmch_data_data_t channel{};
  ParseChannelInfo(reply, all, &channel, &accepted);
  ZVX_ChannelDetails channelDetails{};
  ParseChannelDetails(reply, all, &channelDetails, &accepted);
  zvx_qmchan_st_data_t channelStatus{};
  ParseChannelStatus(reply, all, &channelStatus);
  zvx_qmconnapp_data_t application{};
  ParseConnAppStatus(reply, &application);
  zvx_qmconnobj_data_t object{};
  ParseConnObjStatus(reply, &object);
  zvx_qmcurstat_data_t current{};
  ParseCurrentQMStatus(reply, &current);
  zvx_qmlsstatus_data_t listener{};
  ParseListenerStatus(reply, &listener);
  ParseListenerInfo(reply, &listener);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace zvx;
  testing::FuzzSetUp();
  static testing::ModelTestEnvironment environment;
  // One request handed over once, as the collection thread takes it; every
  // input's commands report to it. The server outlives the submitting thread,
  // which may still wait for the request's completion at exit.
  static CMEvent* wakeUp = new CMEvent;
  static RequestServer* server = new RequestServer(*wakeUp);
  request = new OpenRequest;
  std::thread([] { *server << request; }).detach();
  wakeUp->wait();
  server->Process();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zvx;
  fuzz::InputReader input(data, size);
  for (int i = 0; i < 8 && !input.done(); ++i) {
    const uint8_t flags = input.byte();
    const std::vector<uint8_t> bytes = input.record();
    VXMessage raw(bytes.data(), static_cast<long>(bytes.size()));
    raw.SetEncoding((flags & 1) ? 273 : 546);
    raw.SetCodedCharSetId((flags & 2) ? 1208 : 0);
    {
      ReplyCommand command;
      command.SetRequest(request);
      command.Process(raw);
    }  // a command left waiting withdraws from the request
    testing::FuzzInputDone();
  }
  while (PCFMessage* taken = request->NextResponseMessage()) {
    std::unique_ptr<PCFMessage> reply(taken);
    parse(*reply);
    // The namelist walk over the reply ends within as many rows as it could hold names.
    namelistDataHandle handle;
    handle.request = new DemandRequest(nullptr);
    handle.request->NewResponse(reply.release());
    zvx_qmnamels_data_t row{};
    char name[] = "*";
    char qmgr[] = "QM1";
    for (int rows = 0; rows < 100000 && ZVX_GetNamelistInfo(&row, &handle, name, qmgr) != 0; ++rows) {
    }
    testing::FuzzInputDone();
  }
  return 0;
}
