/*
 * Carries a test's queue calls over the one connection handle that connecting fills in and
 * disconnecting zeroes. Apart from the single-message put, which names its queue in the call
 * itself, each operation opens the queue, works on it and closes it again, so no queue handle
 * outlives a successful call. Failed connects, puts and opens for a get become test failures,
 * while an empty get or an unreadable depth is handed back as a value for the test to judge.
 */
#include "vx/testing/vx_test_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "vx/names.h"
#include "vx/testing/vx_get_within.h"

namespace vx::test {

void Client::connect() {
  char name[48];
  vx::setField(name, qmgr_);
  VXLONG cc = 0, reason = 0;
  VXCONN(name, &hconn_, &cc, &reason);
  ASSERT_EQ(cc, VXCC_OK) << reason;
}

void Client::disconnect() {
  VXLONG cc = 0, reason = 0;
  if (hconn_ != 0) VXDISC(&hconn_, &cc, &reason);
  // Zeroed so that the destructor, or a second call, does not disconnect again.
  hconn_ = 0;
}

VXHOBJ Client::open(const std::string& queue, VXLONG options, VXLONG* cc, VXLONG* reason) {
  VXOD od = VXOD_DEFAULT;
  vx::setField(od.ObjectName, queue);
  VXHOBJ hobj = 0;
  VXOPEN(hconn_, &od, options, &hobj, cc, reason);
  return hobj;
}

void Client::put(const std::string& queue, int count, bool persistent) {
  VXLONG cc = 0, reason = 0;
  VXHOBJ hobj = open(queue, VXOO_OUTPUT, &cc, &reason);
  ASSERT_EQ(cc, VXCC_OK) << queue << " " << reason;
  for (int i = 0; i < count; ++i) {
    VXMD md = VXMD_DEFAULT;
    md.Persistence = persistent ? VXPER_PERSISTENT : VXPER_NOT_PERSISTENT;
    VXPMO pmo = VXPMO_DEFAULT;
    std::string body = "message " + std::to_string(i);
    VXPUT(hconn_, hobj, &md, &pmo, static_cast<VXLONG>(body.size()), body.data(), &cc, &reason);
    ASSERT_EQ(cc, VXCC_OK) << reason;
  }
  VXCLOSE(hconn_, &hobj, VXCO_NONE, &cc, &reason);
}

std::string Client::put(const std::string& queue, VXMD md, const std::string& data) {
  VXOD od = VXOD_DEFAULT;
  vx::setField(od.ObjectName, queue);
  VXPMO pmo = VXPMO_DEFAULT;
  pmo.Options = VXPMO_NO_SYNCPOINT | VXPMO_NEW_MSG_ID;
  VXLONG cc = 0, reason = 0;
  VXPUT1(hconn_, &od, &md, &pmo, static_cast<VXLONG>(data.size()), data.data(), &cc, &reason);
  EXPECT_EQ(cc, VXCC_OK) << queue << " " << reason;
  // The put writes the new id into this by-value copy of the descriptor. The length is explicit
  // because the id is binary and may hold zero bytes.
  return std::string(reinterpret_cast<const char*>(md.MsgId), 24);
}

std::optional<Message> Client::get(const std::string& queue, VXLONG waitMs) {
  VXLONG cc = 0, reason = 0;
  VXHOBJ hobj = open(queue, VXOO_INPUT_SHARED, &cc, &reason);
  EXPECT_EQ(cc, VXCC_OK) << queue << " " << reason;
  Message m{VXMD_DEFAULT, std::string(256 * 1024, '\0')};
  VXLONG length = 0;
  VXGMO gmo = VXGMO_DEFAULT;
  gmo.Options = VXGMO_WAIT | VXGMO_NO_SYNCPOINT;
  gmo.WaitInterval = waitMs;
  // waitMs bounds both the queue manager's own wait and the real time over which the get is
  // repeated; 0 makes a single get.
  getWithin(hconn_, hobj, &m.md, &gmo, static_cast<VXLONG>(m.data.size()), m.data.data(), &length, &cc, &reason,
            std::chrono::milliseconds(waitMs));
  // Separate codes, so that the close does not overwrite the get's outcome tested below.
  VXLONG closeCc = 0, closeReason = 0;
  VXCLOSE(hconn_, &hobj, VXCO_NONE, &closeCc, &closeReason);
  if (cc != VXCC_OK) return std::nullopt;
  m.data.resize(static_cast<size_t>(length));
  return m;
}

VXLONG Client::depth(const std::string& queue) {
  VXLONG cc = 0, reason = 0;
  VXHOBJ hobj = open(queue, VXOO_INQUIRE, &cc, &reason);
  if (cc != VXCC_OK) return -1;
  // The value starts at -1, the answer if the inquiry fills nothing in.
  VXLONG selector = VXIA_CURRENT_Q_DEPTH, value = -1;
  VXINQ(hconn_, hobj, 1, &selector, 1, &value, 0, nullptr, &cc, &reason);
  VXCLOSE(hconn_, &hobj, VXCO_NONE, &cc, &reason);
  return value;
}

bool Client::waitDepth(const std::string& queue, VXLONG expected) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // A depth of -1 matches no real count, so a queue that cannot be opened yet is polled again
  // until the deadline.
  while (depth(queue) != expected) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace vx::test
