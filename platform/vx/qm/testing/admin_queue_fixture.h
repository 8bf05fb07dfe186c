// Tests of the messages a queue manager in the test process writes on one of
// its administration queues: a private directory, the queue manager with the
// test's attributes and queues, an application connection that opens, puts
// and gets, a reader connection, and the PCF messages of a queue taken off it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vx/names.h"
#include "vx/qm/queue_manager.h"

namespace vx::qm::testing {

class AdminQueueTest : public ::testing::Test {
 protected:
  // Attributes of queue manager "QMA" at command level 600, owned by "tester".
  static QMgrAttributes attributes() {
    QMgrAttributes a;
    a.name = "QMA";
    a.owner = "tester";
    a.commandLevel = 600;
    return a;
  }
  // The default objects (they may add to the attributes) and local queues of the given names.
  static std::map<std::string, Queue> queues(QMgrAttributes& a, const std::vector<const char*>& names) {
    std::map<std::string, Queue> out;
    addDefaultObjects(a, out);
    for (const char* name : names) out[name].name = name;
    return out;
  }
  // Starts the queue manager in a fresh directory and connects the reader
  // (the agent) and the application (`application` as its program).
  void start(const QMgrAttributes& a, const std::map<std::string, Queue>& queues, const char* application,
             const char* applicationType, const Definitions& definitions = {}) {
    char pattern[] = "/tmp/vxadmin.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    qm_ = std::make_unique<QueueManager>(a, queues, dir_ + "/objects.ini", dir_, definitions);
    ASSERT_EQ(qm_->connect({"tester", "agent", 1, "internal"}, reader_).cc, VXCC_OK);
    ASSERT_EQ(qm_->connect({"tester", application, 4242, applicationType}, app_).cc, VXCC_OK);
  }
  void TearDown() override {
    qm_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  VXHOBJ open(const std::string& name, VXLONG options) {
    VXOD od = VXOD_DEFAULT;
    setField(od.ObjectName, name);
    VXHOBJ h = 0;
    EXPECT_EQ(qm_->open(app_, od, options, h).cc, VXCC_OK) << name;
    return h;
  }
  void put(VXHOBJ h, size_t size, VXLONG persistence) {
    VXMD md = VXMD_DEFAULT;
    md.Persistence = persistence;
    VXPMO pmo = VXPMO_DEFAULT;
    const std::vector<uint8_t> data(size, 'x');
    ASSERT_EQ(qm_->put(app_, h, md, pmo, data.data(), static_cast<VXLONG>(size)).cc, VXCC_OK);
  }
  Result get(VXHOBJ h) {
    VXMD md = VXMD_DEFAULT;
    VXGMO gmo = VXGMO_DEFAULT;
    std::vector<uint8_t> data;
    VXLONG length = 0;
    return qm_->get(app_, h, md, gmo, 65536, data, length, nullptr);
  }
  // The messages on the administration queue, taken off it by the reader.
  std::vector<pcf::Message> adminMessages(const char* queue) {
    std::vector<pcf::Message> out;
    VXOD od = VXOD_DEFAULT;
    setField(od.ObjectName, queue);
    VXHOBJ h = 0;
    EXPECT_EQ(qm_->open(reader_, od, VXOO_INPUT_SHARED, h).cc, VXCC_OK);
    for (;;) {
      VXMD md = VXMD_DEFAULT;
      VXGMO gmo = VXGMO_DEFAULT;
      std::vector<uint8_t> data;
      VXLONG length = 0;
      if (qm_->get(reader_, h, md, gmo, 65536, data, length, nullptr).cc != VXCC_OK) break;
      EXPECT_EQ(fieldText(md.Format), "VXADMIN");
      pcf::Message m;
      EXPECT_EQ(pcf::parse(data.data(), data.size(), false, m), 0);
      out.push_back(m);
    }
    qm_->close(reader_, h, VXCO_NONE);
    return out;
  }

  std::string dir_;
  std::unique_ptr<QueueManager> qm_;
  int32_t reader_ = 0, app_ = 0;
};

// The values of a message's parameter; empty when it has none.
inline std::vector<VXLONG> values(const pcf::Message& m, VXLONG id) {
  const pcf::Parameter* p = m.find(id);
  return p != nullptr ? p->values : std::vector<VXLONG>{};
}

// The member of a group parameter with the given id, or null.
inline const pcf::Parameter* member(const pcf::Parameter& group, VXLONG id) {
  for (const auto& p : group.members)
    if (p.id == id) return &p;
  return nullptr;
}

}  // namespace vx::qm::testing
