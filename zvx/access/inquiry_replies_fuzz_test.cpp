// Bounded random mutation of channel, channel-status, namelist, connection,
// queue-manager-status and listener replies (string lists and byte strings of
// any declared length and count included): every parser must neither overrun
// nor loop (run under AddressSanitizer and UndefinedBehaviorSanitizer), and
// the namelist walk must end. Fixed seed, fixed rounds.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "zvx/access/channel_inquiries.h"
#include "zvx/access/connection_inquiries.h"
#include "zvx/model/testing/model_test_support.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/testing/pcf_mutation.h"
#include "zvx/runtime/testing/pcf_test_bytes.h"

namespace zvx {
namespace {

using testing::MutatePCFBytes;
using testing::PCFBytes;

constexpr int kRounds = 6000;

std::vector<unsigned char> seedReply() {
  PCFBytes b(false);
  b.header(2, 25, 14);
  b.string(3501, "TO.QM2              ").integer(1511, 9).string(2031, "QM2").integer(1085, 1);
  b.i32(6).i32(24 + 3 * 16).i32(3510).i32(0).i32(3).i32(16).text(std::string(48, 'E'));  // exit names
  b.i32(6).i32(24 + 2 * 48).i32(2020).i32(0).i32(2).i32(48).text(std::string(96, 'N'));  // namelist names
  b.i32(5).i32(20).i32(1611).i32(1).i32(7);                                                // one-value pair
  b.i32(9).i32(16 + 24).i32(7006).i32(24).text(std::string(24, '\x0A'));                 // connection id
  b.i32(9).i32(16 + 4).i32(7005).i32(4).text("\x01\x02\x03\x04");                        // unit-of-work id
  b.string(3555, "listener description").integer(1599, 2).string(3556, "2026-12-13").string(3557, "10.00.00");
  b.integer(1149, 2).string(3074, "/var/vxm/log");
  return b.bytes;
}

std::unique_ptr<PCFMessage> messageOf(const std::vector<unsigned char>& bytes) {
  VXMessage raw(bytes.data(), static_cast<long>(bytes.size()));
  return std::make_unique<PCFMessage>(raw);
}

TEST(InquiryRepliesFuzz, ParsersSurviveMutatedReplies) {
  testing::ModelTestEnvironment environment;
  std::mt19937 random(20261214);
  char name[] = "*";
  char qmgr[] = "QM1";
  for (int round = 0; round < kRounds; ++round) {
    std::vector<unsigned char> bytes = seedReply();
    MutatePCFBytes(bytes, random);
    auto reply = messageOf(bytes);
    int accepted = 0;
    zvx_qmch_data_data_t info{};
    ParseChannelInfo(*reply, name, &info, &accepted);
    ZVX_ChannelDetails details{};
    ParseChannelDetails(*reply, name, &details, &accepted);
    zvx_qmchan_st_data_t status{};
    ParseChannelStatus(*reply, name, &status);
    zvx_qmconnapp_data_t app{};
    ParseConnAppStatus(*reply, &app);
    zvx_qmconnobj_data_t object{};
    ParseConnObjStatus(*reply, &object);
    zvx_qmcurstat_data_t current{};
    ParseCurrentQMStatus(*reply, &current);
    zvx_qmlsstatus_data_t listener{};
    ParseListenerStatus(*reply, &listener);
    ParseListenerInfo(*reply, &listener);

    // The namelist walk over the reply ends within as many rows as the reply could hold names.
    namelistDataHandle handle;
    handle.request = new DemandRequest(nullptr);
    handle.request->NewResponse(reply.release());
    zvx_qmnamels_data_t row{};
    int rows = 0;
    while (ZVX_GetNamelistInfo(&row, &handle, name, qmgr) != 0) ASSERT_LT(++rows, 100000) << round;
  }
}

}  // namespace
}  // namespace zvx
