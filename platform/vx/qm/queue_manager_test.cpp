// The internal queue API without sockets.
#include "vx/qm/queue_manager.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>

#include "agf/testing/fifo_call.h"
#include "vx/names.h"

namespace {

class QueueManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vxqm.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    vx::qm::QMgrAttributes a;
    a.name = "QMT";
    a.owner = "tester";
    std::map<std::string, vx::qm::Queue> queues;
    vx::qm::addDefaultObjects(a, queues);
    vx::qm::Queue alias;
    alias.name = "AN.ALIAS";
    alias.type = VXQT_ALIAS;
    alias.baseQueue = "SYSTEM.DEFAULT.LOCAL.QUEUE";
    queues[alias.name] = alias;
    vx::qm::Queue xmit;
    xmit.name = "OTHER.QM";
    xmit.usage = VXUS_TRANSMISSION;
    queues[xmit.name] = xmit;
    qm_ = std::make_unique<vx::qm::QueueManager>(a, queues, dir_ + "/objects.ini", dir_);
    vx::qm::ConnectionInfo info{"tester", "unit", 1, "internal"};
    ASSERT_EQ(qm_->connect(info, conn_).cc, VXCC_OK);
  }
  void TearDown() override { system(("rm -rf " + dir_).c_str()); }

  VXHOBJ open(const std::string& name, VXLONG options, const std::string& qmgr = "") {
    VXOD od = VXOD_DEFAULT;
    vx::setField(od.ObjectName, name);
    if (!qmgr.empty()) vx::setField(od.ObjectQMgrName, qmgr);
    VXHOBJ h = 0;
    vx::qm::Result r = qm_->open(conn_, od, options, h);
    EXPECT_EQ(r.cc, VXCC_OK) << name << " " << r.rc;
    return h;
  }
  vx::qm::Result put(VXHOBJ h, const std::string& text, VXMD md = VXMD_DEFAULT, VXLONG options = 0) {
    VXPMO pmo = VXPMO_DEFAULT;
    pmo.Options = options;
    return qm_->put(conn_, h, md, pmo, reinterpret_cast<const uint8_t*>(text.data()), static_cast<VXLONG>(text.size()));
  }
  vx::qm::Result get(VXHOBJ h, std::vector<uint8_t>& data, VXMD& md, VXLONG options = 0) {
    VXGMO gmo = VXGMO_DEFAULT;
    gmo.Options = options;
    VXLONG length = 0;
    return qm_->get(conn_, h, md, gmo, 4096, data, length, nullptr);
  }

  std::string dir_;
  std::unique_ptr<vx::qm::QueueManager> qm_;
  int32_t conn_ = 0;
};

TEST_F(QueueManagerTest, DeliversByPriorityThenArrival) {
  VXHOBJ h = open("SYSTEM.DEFAULT.LOCAL.QUEUE", VXOO_OUTPUT | VXOO_INPUT_SHARED);
  for (auto [text, priority] : {std::pair{"low", 0}, {"high", 5}, {"low2", 0}, {"high2", 5}}) {
    VXMD md = VXMD_DEFAULT;
    md.Priority = priority;
    put(h, text, md);
  }
  std::string order;
  for (int i = 0; i < 4; ++i) {
    std::vector<uint8_t> data;
    VXMD md = VXMD_DEFAULT;
    ASSERT_EQ(get(h, data, md).cc, VXCC_OK);
    order += std::string(data.begin(), data.end()) + " ";
  }
  EXPECT_EQ(order, "high high2 low low2 ");
}

TEST_F(QueueManagerTest, APutInTheQueueManagersCharacterSetIsStoredWithItsNumber) {
  VXHOBJ h = open("SYSTEM.DEFAULT.LOCAL.QUEUE", VXOO_OUTPUT | VXOO_INPUT_SHARED);
  VXMD own = VXMD_DEFAULT;
  own.CodedCharSetId = VXCCSI_Q_MGR;
  put(h, "own", own);
  VXMD given = VXMD_DEFAULT;
  given.CodedCharSetId = 500;
  put(h, "given", given);
  for (VXLONG expected : {vx::qm::QMgrAttributes().ccsid, VXLONG{500}}) {
    std::vector<uint8_t> data;
    VXMD md = VXMD_DEFAULT;
    ASSERT_EQ(get(h, data, md).cc, VXCC_OK);
    EXPECT_EQ(md.CodedCharSetId, expected) << std::string(data.begin(), data.end());
  }
}

TEST_F(QueueManagerTest, GroupFieldsTravelInAnExtensionHeaderForVersion1) {
  VXHOBJ h = open("SYSTEM.DEFAULT.LOCAL.QUEUE", VXOO_OUTPUT | VXOO_INPUT_SHARED | VXOO_BROWSE);
  VXMD md = VXMD_DEFAULT;
  md.Version = VXMD_VERSION_2;
  std::memset(md.GroupId, 7, 24);
  md.MsgFlags = VXMF_MSG_IN_GROUP;
  std::memcpy(md.Format, VXFMT_STRING, 8);
  put(h, "member", md);
  std::vector<uint8_t> data;
  VXMD v1 = VXMD_DEFAULT;
  ASSERT_EQ(get(h, data, v1, VXGMO_BROWSE_FIRST).cc, VXCC_OK);
  EXPECT_EQ(std::string(v1.Format, 8), VXFMT_MD_EXTENSION);
  ASSERT_EQ(data.size(), sizeof(VXMDE) + 6);
  VXMDE mde;
  std::memcpy(&mde, data.data(), sizeof mde);
  EXPECT_EQ(std::string(mde.StrucId, 4), "MDE ");
  EXPECT_EQ(mde.GroupId[0], 7);
  EXPECT_EQ(std::string(mde.Format, 8), VXFMT_STRING);
  // Put back with the header in the data: the group fields are taken from it.
  VXMD again = VXMD_DEFAULT;
  std::memcpy(again.Format, VXFMT_MD_EXTENSION, 8);
  VXPMO pmo = VXPMO_DEFAULT;
  ASSERT_EQ(qm_->put(conn_, h, again, pmo, data.data(), static_cast<VXLONG>(data.size())).cc, VXCC_OK);
  VXMD v2 = VXMD_DEFAULT;
  v2.Version = VXMD_VERSION_2;
  ASSERT_EQ(get(h, data, v2).cc, VXCC_OK);  // the first message, then its copy
  v2 = VXMD_DEFAULT;
  v2.Version = VXMD_VERSION_2;
  ASSERT_EQ(get(h, data, v2).cc, VXCC_OK);
  EXPECT_EQ(std::string(data.begin(), data.end()), "member");
  EXPECT_EQ(v2.GroupId[0], 7);
  EXPECT_EQ(v2.MsgFlags, VXMF_MSG_IN_GROUP);
}

TEST_F(QueueManagerTest, RemoteDestinationGetsATransmissionHeader) {
  VXHOBJ h = open("TARGET.Q", VXOO_OUTPUT, "OTHER.QM");
  ASSERT_EQ(put(h, "payload").cc, VXCC_OK);
  VXHOBJ x = open("OTHER.QM", VXOO_INPUT_SHARED);
  std::vector<uint8_t> data;
  VXMD md = VXMD_DEFAULT;
  ASSERT_EQ(get(x, data, md).cc, VXCC_OK);
  EXPECT_EQ(std::string(md.Format, 8), VXFMT_XMIT_Q_HEADER);
  ASSERT_EQ(data.size(), static_cast<size_t>(VXXQH_WITH_MD_LENGTH) + 7);
  EXPECT_EQ(std::string(data.begin(), data.begin() + 4), "XQH ");
  EXPECT_EQ(vx::fieldText(reinterpret_cast<const char*>(data.data()) + 8, 48), "TARGET.Q");
  EXPECT_EQ(std::string(data.begin() + 104, data.begin() + 108), "MD  ");
  VXOD od = VXOD_DEFAULT;
  vx::setField(od.ObjectName, "Q");
  vx::setField(od.ObjectQMgrName, "UNKNOWN.QM");
  VXHOBJ none = 0;
  EXPECT_EQ(qm_->open(conn_, od, VXOO_OUTPUT, none).rc, VXRC_UNKNOWN_REMOTE_Q_MGR);
}

TEST_F(QueueManagerTest, AliasResolvesToBaseAndReportsItsOwnAttributes) {
  VXHOBJ alias = open("AN.ALIAS", VXOO_OUTPUT | VXOO_INQUIRE);
  put(alias, "via alias");
  std::vector<VXLONG> ints(2);
  std::vector<char> chars(48);
  vx::qm::Result r = qm_->inquire(conn_, alias, {VXIA_Q_TYPE, VXCA_BASE_Q_NAME, VXIA_CURRENT_Q_DEPTH}, ints, chars);
  EXPECT_EQ(r.rc, VXRC_SELECTOR_NOT_FOR_TYPE);
  EXPECT_EQ(ints[0], VXQT_ALIAS);
  EXPECT_EQ(ints[1], VXIAV_NOT_APPLICABLE);
  EXPECT_EQ(vx::fieldText(chars.data(), 48), "SYSTEM.DEFAULT.LOCAL.QUEUE");
  VXHOBJ base = open("SYSTEM.DEFAULT.LOCAL.QUEUE", VXOO_INQUIRE);
  ints.assign(1, 0);
  chars.clear();
  ASSERT_EQ(qm_->inquire(conn_, base, {VXIA_CURRENT_Q_DEPTH}, ints, chars).cc, VXCC_OK);
  EXPECT_EQ(ints[0], 1);
}

TEST_F(QueueManagerTest, AbnormalEndBacksOutTheUnitOfWork) {
  VXHOBJ h = open("SYSTEM.DEFAULT.LOCAL.QUEUE", VXOO_OUTPUT | VXOO_INPUT_SHARED);
  put(h, "committed");
  put(h, "pending", VXMD_DEFAULT, VXPMO_SYNCPOINT);
  std::vector<uint8_t> data;
  VXMD md = VXMD_DEFAULT;
  ASSERT_EQ(get(h, data, md, VXGMO_SYNCPOINT).cc, VXCC_OK);
  ASSERT_EQ(qm_->disconnect(conn_, false).cc, VXCC_OK);
  ASSERT_EQ(qm_->connect({"tester", "unit", 1, "internal"}, conn_).cc, VXCC_OK);
  EXPECT_TRUE(qm_->connections()[0].handles.empty());
  h = open("SYSTEM.DEFAULT.LOCAL.QUEUE", VXOO_INPUT_SHARED);
  md = VXMD_DEFAULT;
  ASSERT_EQ(get(h, data, md).cc, VXCC_OK);
  EXPECT_EQ(std::string(data.begin(), data.end()), "committed");
  EXPECT_EQ(md.BackoutCount, 1);
  md = VXMD_DEFAULT;
  EXPECT_EQ(get(h, data, md).rc, VXRC_NO_MSG_AVAILABLE);
}

// Draining a deep queue looks at each message a bounded number of times: no get scans
// the whole queue, for expiry or otherwise. Counted, not timed.
TEST_F(QueueManagerTest, DrainingADeepQueueExaminesEachMessageAboutOnce) {
  constexpr int kMessages = 100000;
  struct Case {
    const char* name;
    VXLONG expiry;  // tenths of a second; -1 never. Far off: no message expires during the test.
  } cases[] = {{"no expiry", -1}, {"far-off expiry", 36000000}};
  qm_->administer([&](vx::qm::AdminState& s) {
    vx::qm::Queue deep;
    deep.name = "DEEP";
    deep.maxDepth = kMessages;
    s.queues[deep.name] = deep;
    return 0;
  });
  VXHOBJ h = open("DEEP", VXOO_OUTPUT | VXOO_INPUT_EXCLUSIVE);
  std::vector<uint8_t> data;
  for (const Case& c : cases) {
    VXMD md = VXMD_DEFAULT;
    md.Expiry = c.expiry;
    for (int i = 0; i < kMessages; ++i) ASSERT_EQ(put(h, "m", md).cc, VXCC_OK) << c.name;
    const uint64_t before = qm_->workCounts().messagesExamined;
    for (int i = 0; i < kMessages; ++i) {
      VXMD got = VXMD_DEFAULT;
      ASSERT_EQ(get(h, data, got).cc, VXCC_OK) << c.name << " message " << i;
    }
    VXMD none = VXMD_DEFAULT;
    EXPECT_EQ(get(h, data, none).rc, VXRC_NO_MSG_AVAILABLE) << c.name;
    const uint64_t examined = qm_->workCounts().messagesExamined - before;
    // Each get looks at its own message, and a sweep at most now and then.
    EXPECT_LE(examined, 2u * kMessages) << c.name;
    EXPECT_GE(examined, static_cast<uint64_t>(kMessages)) << c.name;
  }
}

// Browsing goes on from the cursor, also when the message under it was got meanwhile.
TEST_F(QueueManagerTest, BrowseGoesOnFromTheCursorAfterItsMessageWasRemoved) {
  VXHOBJ out = open("SYSTEM.DEFAULT.LOCAL.QUEUE", VXOO_OUTPUT | VXOO_INPUT_SHARED);
  VXHOBJ browser = open("SYSTEM.DEFAULT.LOCAL.QUEUE", VXOO_BROWSE);
  for (const char* text : {"a", "b", "c", "d"}) put(out, text);
  std::vector<uint8_t> data;
  auto text = [&] { return std::string(data.begin(), data.end()); };
  VXMD md = VXMD_DEFAULT;
  ASSERT_EQ(get(browser, data, md, VXGMO_BROWSE_FIRST).cc, VXCC_OK);
  ASSERT_EQ(text(), "a");
  md = VXMD_DEFAULT;
  ASSERT_EQ(get(browser, data, md, VXGMO_BROWSE_NEXT).cc, VXCC_OK);
  ASSERT_EQ(text(), "b");
  // Another handle takes "a" and "b": the cursor's message is gone, the next browse gives "c".
  for (int i = 0; i < 2; ++i) {
    md = VXMD_DEFAULT;
    ASSERT_EQ(get(out, data, md).cc, VXCC_OK);
  }
  md = VXMD_DEFAULT;
  EXPECT_EQ(get(browser, data, md, VXGMO_BROWSE_MSG_UNDER_CURSOR).rc, VXRC_NO_MSG_UNDER_CURSOR);
  put(out, "e");
  std::string seen;
  for (;;) {
    md = VXMD_DEFAULT;
    if (get(browser, data, md, VXGMO_BROWSE_NEXT).cc != VXCC_OK) break;
    seen += text();
  }
  EXPECT_EQ(seen, "cde");
}

// A temporary dynamic queue ends with its owner's handle even while another handle
// browses it; that handle's cursor goes with the queue's messages.
TEST_F(QueueManagerTest, BrowserOfADeletedTemporaryQueueFailsCleanly) {
  VXOD od = VXOD_DEFAULT;
  vx::setField(od.ObjectName, "SYSTEM.DEFAULT.MODEL.QUEUE");
  vx::setField(od.DynamicQName, "GONE.*");
  VXHOBJ owner = 0;
  ASSERT_EQ(qm_->open(conn_, od, VXOO_OUTPUT, owner).cc, VXCC_OK);
  const std::string name = vx::fieldText(od.ObjectName);
  put(owner, "one");
  put(owner, "two");
  int32_t other = 0;
  ASSERT_EQ(qm_->connect({"tester", "unit", 2, "internal"}, other).cc, VXCC_OK);
  VXOD browseOd = VXOD_DEFAULT;
  vx::setField(browseOd.ObjectName, name);
  VXHOBJ browser = 0;
  ASSERT_EQ(qm_->open(other, browseOd, VXOO_BROWSE, browser).cc, VXCC_OK);
  auto browse = [&](VXLONG options) {
    VXMD md = VXMD_DEFAULT;
    VXGMO gmo = VXGMO_DEFAULT;
    gmo.Options = options;
    std::vector<uint8_t> data;
    VXLONG length = 0;
    return qm_->get(other, browser, md, gmo, 64, data, length, nullptr);
  };
  ASSERT_EQ(browse(VXGMO_BROWSE_FIRST).cc, VXCC_OK);
  ASSERT_EQ(qm_->close(conn_, owner, VXCO_NONE).cc, VXCC_OK);
  EXPECT_EQ(browse(VXGMO_BROWSE_NEXT).rc, VXRC_OBJECT_DAMAGED);
  EXPECT_EQ(browse(VXGMO_BROWSE_MSG_UNDER_CURSOR).rc, VXRC_OBJECT_DAMAGED);
  EXPECT_EQ(qm_->close(other, browser, VXCO_NONE).cc, VXCC_OK);
}

// A queue manager over one queue "APP.Q" whose message file is whatever the
// test left in the folder; a connection to it and the queue opened for input.
struct ReadBack {
  std::unique_ptr<vx::qm::QueueManager> qm;
  int32_t conn = 0;
  VXHOBJ h = 0;

  explicit ReadBack(const std::string& dir) {
    vx::qm::QMgrAttributes a;
    a.name = "QMT";
    a.owner = "tester";
    std::map<std::string, vx::qm::Queue> queues;
    queues["APP.Q"].name = "APP.Q";
    EXPECT_NO_THROW(qm = std::make_unique<vx::qm::QueueManager>(a, queues, dir + "/objects.ini", dir));
    if (qm == nullptr) return;
    EXPECT_EQ(qm->connect({"tester", "unit", 1, "internal"}, conn).cc, VXCC_OK);
    VXOD od = VXOD_DEFAULT;
    vx::setField(od.ObjectName, "APP.Q");
    EXPECT_EQ(qm->open(conn, od, VXOO_INPUT_SHARED, h).cc, VXCC_OK);
  }
  vx::qm::Result get(VXMD& md, std::vector<uint8_t>& data) {
    VXGMO gmo = VXGMO_DEFAULT;
    VXLONG length = 0;
    return qm->get(conn, h, md, gmo, 4096, data, length, nullptr);
  }
};

// What stands where a queue's message file should be is read only when it is a
// file: a folder there (which a read cannot take) or a FIFO (whose open would
// wait for a writer) leaves the queue empty, where it once ended the queue
// manager at its start, or held it.
TEST_F(QueueManagerTest, WhatIsNotAFileWhereTheMessageFileShouldBeLeavesTheQueueEmpty) {
  const std::string file = dir_ + "/" + vx::toDirectoryForm("APP.Q");
  for (const char* what : {"folder", "fifo"}) {
    std::filesystem::remove_all(file);
    ASSERT_EQ(std::string(what) == "folder" ? mkdir(file.c_str(), 0700) : mkfifo(file.c_str(), 0600), 0) << what;
    std::optional<ReadBack> queue;
    ASSERT_TRUE(agf::testing::endsWithin(file, [&] { queue.emplace(dir_); })) << what;
    ASSERT_NE(queue->qm, nullptr) << what;
    VXMD md = VXMD_DEFAULT;
    std::vector<uint8_t> data;
    EXPECT_EQ(queue->get(md, data).rc, VXRC_NO_MSG_AVAILABLE) << what;
  }
}

// Messages read back from a message file keep their place by priority whatever
// priority the file gives them, the least and the greatest 32-bit ones too: a
// new message goes among them by its own, and a browse walks them in order.
TEST_F(QueueManagerTest, MessagesReadBackKeepTheirPlaceByPriorityWhateverItIs) {
  vx::qm::Queue saved;
  saved.name = "APP.Q";
  for (auto [text, priority] : {std::pair{"greatest", INT32_MAX}, {"five", 5}, {"zero", 0}, {"least", INT32_MIN}}) {
    vx::qm::Message m;
    m.md = VXMD_DEFAULT;
    m.md.Persistence = VXPER_PERSISTENT;
    m.md.Priority = priority;
    m.data.assign(text, text + std::strlen(text));
    saved.messages.push_back(m);
  }
  ASSERT_TRUE(vx::qm::saveMessages(dir_, saved));
  ReadBack queue(dir_);
  ASSERT_NE(queue.qm, nullptr);
  VXOD od = VXOD_DEFAULT;
  vx::setField(od.ObjectName, "APP.Q");
  VXHOBJ output = 0;
  ASSERT_EQ(queue.qm->open(queue.conn, od, VXOO_OUTPUT | VXOO_BROWSE, output).cc, VXCC_OK);
  VXMD three = VXMD_DEFAULT;
  three.Priority = 3;
  VXPMO pmo = VXPMO_DEFAULT;
  ASSERT_EQ(queue.qm->put(queue.conn, output, three, pmo, reinterpret_cast<const uint8_t*>("three"), 5).cc, VXCC_OK);
  const auto walk = [&](VXHOBJ h, VXLONG options) {
    std::string order;
    for (;;) {
      VXMD md = VXMD_DEFAULT;
      VXGMO gmo = VXGMO_DEFAULT;
      gmo.Options = options;
      std::vector<uint8_t> data;
      VXLONG length = 0;
      if (queue.qm->get(queue.conn, h, md, gmo, 4096, data, length, nullptr).cc != VXCC_OK) return order;
      order += std::string(data.begin(), data.end()) + " ";
    }
  };
  EXPECT_EQ(walk(output, VXGMO_BROWSE_NEXT), "greatest five three zero least ");
  EXPECT_EQ(walk(queue.h, VXGMO_NONE), "greatest five three zero least ");
}

// A get backed out counts once more on its message, up to the largest 32-bit
// value: a put may give the count any value, where the greatest once wrapped.
TEST_F(QueueManagerTest, ABackedOutGetCountsUpToTheLargestCount) {
  VXHOBJ h = open("SYSTEM.DEFAULT.LOCAL.QUEUE", VXOO_OUTPUT | VXOO_INPUT_SHARED);
  for (auto [given, counted] : {std::pair{0, 1}, {INT32_MAX - 1, INT32_MAX}, {INT32_MAX, INT32_MAX}}) {
    VXMD md = VXMD_DEFAULT;
    md.BackoutCount = given;
    ASSERT_EQ(put(h, "counted", md).cc, VXCC_OK) << given;
    std::vector<uint8_t> data;
    md = VXMD_DEFAULT;
    ASSERT_EQ(get(h, data, md, VXGMO_SYNCPOINT).cc, VXCC_OK) << given;
    ASSERT_EQ(qm_->backout(conn_).cc, VXCC_OK) << given;
    md = VXMD_DEFAULT;
    ASSERT_EQ(get(h, data, md).cc, VXCC_OK) << given;
    EXPECT_EQ(md.BackoutCount, counted) << given;
  }
}

// A message read back with more time left than 32 bits of tenths of a second
// hold tells the greatest such time, never a wrapped (negative) one.
TEST_F(QueueManagerTest, TheTimeLeftOfAMessageReadBackFitsItsField) {
  constexpr int64_t kBeyond = (int64_t{1} << 32) + (int64_t{1} << 31) + (int64_t{1} << 30);  // in tenths
  const int64_t now = vx::qm::QueueManager::clockMs();
  for (int64_t expiresAt : {now + kBeyond * 100, INT64_MAX}) {
    vx::qm::Queue saved;
    saved.name = "APP.Q";
    vx::qm::Message m;
    m.md = VXMD_DEFAULT;
    m.md.Persistence = VXPER_PERSISTENT;
    m.md.Expiry = 600;
    m.expiresAtMs = expiresAt;
    saved.messages.push_back(m);
    ASSERT_TRUE(vx::qm::saveMessages(dir_, saved));
    ReadBack queue(dir_);
    ASSERT_NE(queue.qm, nullptr);
    VXMD md = VXMD_DEFAULT;
    std::vector<uint8_t> data;
    ASSERT_EQ(queue.get(md, data).cc, VXCC_OK) << expiresAt;
    EXPECT_EQ(md.Expiry, INT32_MAX) << expiresAt;
  }
}

}  // namespace
