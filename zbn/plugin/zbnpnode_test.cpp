// The plug-in node through the broker's interface library, in process: node
// contexts on bare broker nodes, messages handed to them as the flow runner
// does, and the segment read back through ZBN_Broker.
#include "zbn/plugin/zbnpnode.h"

#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <tuple>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "broker/host.h"
#include "clock/clock.h"
#include "zbn/model/testing/lock_holder.h"
#include "zbn/model/testing/model_root.h"
#include "zbn/model/zbncrept.h"
#include "zbn/plugin/node_watch.h"
#include "zbn/plugin/zbnpcont.h"

namespace zbn {
namespace {

using testing::LockHolder;
using testing::ModelRoot;

// A node of the flow: the plug-in's broker node, or what follows it.
struct Bare : CciNodeS {
  void evaluate(CciMessageS&) override {
    ++seen;
    if (raise) throw broker::FlowError(broker::FlowException{7, "next.cpp", "Next::evaluate", "went wrong"});
  }
  int seen = 0;
  bool raise = false;
};

std::u16string u16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

class Plugin : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = &ModelRoot::get();
    uuid_ = std::string("PLUG-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string registry = root_->root() + "/vxsi";
    setenv("VXSI_REGISTRY", registry.c_str(), 1);
    ModelRoot::writeFile(registry + "/registry/BRK1/BrokerUUID", uuid_ + "\n");
    configure("");
    broker::setLogSink([this](const std::string& entry) {
      std::lock_guard<std::mutex> lock(mutex_);
      log_.push_back(entry);
    });
    broker::resetNodeClasses();
  }
  void TearDown() override {
    broker::setLogSink(nullptr);
    broker::setGroupSwitches(broker::Switches());
    root_->removeSegments();
    root_->setConfiguration("");
  }
  // Rewrites zbnpnode.cfg and reads the process-wide settings again.
  void configure(const std::string& lines) {
    root_->setConfiguration(lines);
    overrideActivateNodeForAll = ZBN_AN_NO_OVERRIDE;
    getCommonValues();
  }
  void node(Bare& n, const std::string& label) {
    n.label = label;
    n.names = {"BRK1", "EG1", "FLOW1", "QM1"};
  }
  // Sets the properties as the broker does: label first, then the others.
  static void setAll(ZBN_Node_Context& context, const std::vector<std::pair<std::string, std::string>>& properties) {
    for (const auto& [name, value] : properties) {
      std::u16string n = u16(name), v = u16(value);
      context.setAttributeValue(n.c_str(), v.c_str());
    }
  }
  std::vector<std::string> entries(const std::string& fragment) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> found;
    for (const std::string& entry : log_) {
      if (entry.find(fragment) != std::string::npos) found.push_back(entry);
    }
    return found;
  }
  // The node's statistics as the broker agent reads them (with keepAll, also
  // those of a node that went, as a node's own rebuild reads them).
  ZBN_STIR statsOf(const std::string& label, int keepAll = 0) {
    ZBN_String uuid(uuid_.c_str()), name("BRK1");
    ZBN_Resource_ID id(&uuid, &name);
    ZBN_Broker reader(&id);
    reader.readStatsArea(keepAll);
    ZBN_STIR result(0);
    ZBN_STIR* found = statsRecordIn(reader, label);
    if (found != nullptr) result += *found;
    return result;
  }
  // The statistics record of the node of flow FLOW1 in group EG1 in a tree.
  static ZBN_STIR* statsRecordIn(ZBN_Broker& tree, const std::string& label) {
    ZBN_String eg("EG1"), flow("FLOW1"), node(label.c_str());
    ZBN_Resource_ID g(nullptr, &eg), f(nullptr, &flow), n(nullptr, &node);
    ZBN_Execution_Group* group = tree.findExecutionGroup(&g);
    auto* mf = group != nullptr ? static_cast<ZBN_Message_Flow*>(group->findMessageFlow(&f)) : nullptr;
    auto* found = mf != nullptr ? static_cast<ZBN_Node*>(mf->findNode(&n)) : nullptr;
    return found != nullptr ? found->getStatsRecord() : nullptr;
  }

  // The record id of the node's statistics record (the name of its lock).
  std::string statsRecordId(const std::string& label) {
    ZBN_String uuid(uuid_.c_str()), name("BRK1");
    ZBN_Resource_ID id(&uuid, &name);
    ZBN_Broker reader(&id);
    if (reader.readStatsArea(0).getCode() != 0) return "";
    ZBN_STIR* found = statsRecordIn(reader, label);
    if (found == nullptr) return "";
    ZBN_String text = found->getStringRecordId();
    return text.getcValue() != nullptr ? text.getcValue() : "";
  }
  // Puts the stored message count of the node's statistics record at its
  // maximum, under the record's lock.
  void setStoredCountToMaximum(const std::string& label) {
    ZBN_String uuid(uuid_.c_str()), name("BRK1");
    ZBN_Resource_ID id(&uuid, &name);
    ZBN_Broker reader(&id);
    ASSERT_EQ(reader.readStatsArea(0).getCode(), 0);
    ZBN_STIR* record = statsRecordIn(reader, label);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->lock());
    auto* field = static_cast<char*>(record->getAddress()) + kRecordHeaderSize;
    std::memset(field, 0, kDecimalFieldSize);
    std::memcpy(field, "2147483647", 10);
    record->unlock();
  }
  // The reset time the broker agent reads.
  unsigned int agentsResetTime() {
    ZBN_String uuid(uuid_.c_str()), name("BRK1");
    ZBN_Resource_ID id(&uuid, &name);
    ZBN_Broker reader(&id);
    reader.readStatsArea(0);
    return reader.lastResetTime();
  }
  // The broker agent's statistics reset (BN resetStatistics): 1 when done.
  int agentReset() {
    ZBN_String uuid(uuid_.c_str()), name("BRK1");
    ZBN_Resource_ID id(&uuid, &name);
    ZBN_Broker agent(&id, kCommandLockWaitSeconds);
    return agent.OK() ? agent.resetStatistics(1) : 0;
  }
  // Whether the broker agent's reading of the area shows the node (live).
  bool shown(const std::string& group, const std::string& flow, const std::string& label) {
    ZBN_String uuid(uuid_.c_str()), name("BRK1");
    ZBN_Resource_ID id(&uuid, &name);
    ZBN_Broker reader(&id);
    if (reader.readStatsArea(0).getCode() != 0) return false;
    ZBN_String eg(group.c_str()), mf(flow.c_str()), node(label.c_str());
    ZBN_Resource_ID g(nullptr, &eg), f(nullptr, &mf), n(nullptr, &node);
    ZBN_Execution_Group* found = reader.findExecutionGroup(&g);
    auto* inFlow = found != nullptr ? static_cast<ZBN_Message_Flow*>(found->findMessageFlow(&f)) : nullptr;
    return inFlow != nullptr && inFlow->findNode(&n) != nullptr;
  }
  // Polls (at most a minute of real time) until done() holds.
  static bool eventually(const std::function<bool()>& done) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= bound) return false;
      agf::pollPause(std::chrono::milliseconds(1));
    }
    return true;
  }
  // The identifier of the broker's segment now; -1 without one.
  int currentSegment() {
    const std::string keyFile = root_->tempDirectory() + uuid_ + ".zbncshme";
    return shmget(ftok(keyFile.c_str(), 1), 0, 0);
  }
  static bool segmentGone(int id) {
    shmid_ds info{};
    return shmctl(id, IPC_STAT, &info) != 0;
  }

  ModelRoot* root_ = nullptr;
  std::string uuid_;
  std::mutex mutex_;
  std::vector<std::string> log_;
};

TEST_F(Plugin, TheLibraryDefinesItsClassWithTheFunctionTable) {
  void* library = dlopen(ZBNPNODE64, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto entry = reinterpret_cast<QfnGetFactory>(dlsym(library, "qfnGetMessageflowNodeFactory"));
  auto* table = static_cast<CNI_VFT*>(dlsym(library, "nodeFunctionTable"));
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(table, nullptr);
  EXPECT_NE(entry(), nullptr);
  EXPECT_EQ(std::memcmp(table->structId, "NVFT", 4), 0);
  EXPECT_EQ(table->version, 3);
  for (int slot = 0; slot < 9; ++slot) EXPECT_EQ(table->slots[slot] != nullptr, slot < 6) << slot;
  const broker::NodeClass* defined = broker::findNodeClass("ComPellamMonitorNode");
  ASSERT_NE(defined, nullptr);
  EXPECT_EQ(defined->factory->name, "PellamMonitorNodeFactory");
  dlclose(library);
}

TEST_F(Plugin, RefusedFactoryAndClassGiveOneMessageEach) {
  struct Case {
    const char* name;
    bool refuseFactory, refuseClass, factoryReturned;
    const char* message;
  } cases[] = {
      {"factory", true, false, false, "|PellamMonitorNode|2|Function cniCreateNodeFactory failed in qfnGetMessageflowNodeFactory. 1."},
      {"class", false, true, true, "|PellamMonitorNode|2|Function cniDefineNodeClass failed in qfnGetMessageflowNodeFactory. "},
  };
  for (const Case& c : cases) {
    broker::resetNodeClasses();
    log_.clear();
    broker::Switches switches;
    switches.refuseFactory = c.refuseFactory;
    switches.refuseClass = c.refuseClass;
    broker::setGroupSwitches(switches);
    EXPECT_EQ(qfnGetMessageflowNodeFactory() != nullptr, c.factoryReturned) << c.name;
    EXPECT_EQ(entries("|PellamMonitorNode|").size(), 1u) << c.name;
    EXPECT_EQ(entries(c.message).size(), 1u) << c.name;
  }
}

// The data model's reports reach the broker log with the unit, line and
// function of the point that wrote them, and their messages with inserts.
TEST_F(Plugin, DataModelReportsCarryTheirOriginAndInserts) {
  ASSERT_NE(qfnGetMessageflowNodeFactory(), nullptr);  // installs the broker log
  static RAS1_EPB area = RAS1_POINT("zbncarea", "ZBN_Shared_Area::read");
  static RAS1_EPB mutex = RAS1_POINT("zbncmutx", "ZBN_Name_Mutex::ZBN_Name_Mutex");
  static RAS1_EPB broker = RAS1_POINT("zbncbrkr", "ZBN_Broker::updateStatistics");
  struct Case {
    const char* name;
    std::function<void()> report;
    const char* entry;  // the entry from its log type on
  } cases[] = {
      {"allocation failure", [] { ZBN_ReportAllocationFailure(&area, 101, "ZBN_Shared_Area::read"); },
       "|2|zbncarea|101|ZBN_Shared_Area::read|PellamMonitorNode|1|Allocation Error in ZBN_Shared_Area::read"
       "|ZBN_Shared_Area::read\n"},
      {"failed call",
       [] { ZBN_ReportCallFailure(&mutex, 102, "OpenMutex", "ZBN_Name_Mutex::ZBN_Name_Mutex", "Error 2. gone"); },
       "|2|zbncmutx|102|ZBN_Name_Mutex::ZBN_Name_Mutex|PellamMonitorNode|2|Function OpenMutex failed in "
       "ZBN_Name_Mutex::ZBN_Name_Mutex. Error 2. gone.|OpenMutex|ZBN_Name_Mutex::ZBN_Name_Mutex|Error 2. gone\n"},
      {"notice", [] { ZBN_ReportNotice(&broker, 103, 3, "Maximum reached. Reset statistics.", "BRK1"); },
       "|2|zbncbrkr|103|ZBN_Broker::updateStatistics|PellamMonitorNode|3|Maximum reached. Reset statistics.|BRK1\n"},
      {"trace line",
       [] {
         ZBN_SetNodeTrace(1);
         ZBN_Trace(&mutex, 104, ZBN_TRACE_FLOW, "Initializing mutex %s", "m1");
         ZBN_SetNodeTrace(0);
       },
       "|2|zbncmutx|104|ZBN_Name_Mutex::ZBN_Name_Mutex||0|Initializing mutex m1\n"},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      log_.clear();
    }
    c.report();
    std::lock_guard<std::mutex> lock(mutex_);
    ASSERT_EQ(log_.size(), 1u) << c.name;
    const std::string entry = log_[0];
    const std::string expected = c.entry;
    ASSERT_GT(entry.size(), expected.size()) << c.name;
    EXPECT_EQ(entry.substr(entry.size() - expected.size()), expected) << c.name;
  }
}

TEST_F(Plugin, RefusedTerminalsAndAnUnusableSegmentLeaveTheContextUnusable) {
  struct Case {
    const char* name;
    bool refuseInput, refuseOutput, badTempDirectory;
    const char* message;
    int reachesNext;
  } cases[] = {
      {"input", true, false, false, "Function cniCreateInputTerminal failed in ZBN_Node_Context::ZBN_Node_Context. Error 1.", 0},
      {"output", false, true, false, "Function cniCreateOutputTerminal failed in ZBN_Node_Context::ZBN_Node_Context. Error 1.", 0},
      {"segment", false, false, true, nullptr, 1},
  };
  for (const Case& c : cases) {
    log_.clear();
    if (c.badTempDirectory) {
      // The temporary directory is read once per process; a key file that is
      // a directory makes the segment unusable instead.
      ModelRoot::writeFile(root_->tempDirectory() + uuid_ + ".zbncshme/x", "");
    }
    Bare n, next;
    node(n, "N");
    n.switches.refuseInput = c.refuseInput;
    n.switches.refuseOutput = c.refuseOutput;
    ZBN_Node_Context context(&n);
    EXPECT_FALSE(context.OK()) << c.name;
    EXPECT_EQ(context.getMonitoringNode(), nullptr) << c.name;
    if (c.message != nullptr) {
      EXPECT_EQ(entries(c.message).size(), 1u) << c.name;
    }
    if (CciTerminalS* out = n.findTerminal("out", true)) out->target = &next;
    CciMessageS message;
    context.processMessage(nullptr, nullptr, &message);
    EXPECT_EQ(next.seen, c.reachesNext) << c.name;
    if (c.badTempDirectory) std::filesystem::remove_all(root_->tempDirectory() + uuid_ + ".zbncshme");
  }
}

TEST_F(Plugin, PropertyDefaultsAndEchoes) {
  Bare n;
  node(n, "N");
  ZBN_Node_Context context(&n);
  ASSERT_TRUE(context.OK());
  setAll(context, {{"label", "N"}, {"eventMessage", "first"}, {"eventMessage", "second"}});
  struct Case {
    const char* name;
    int size;
    int result;
    std::u16string copied;
  } cases[] = {
      {"type", 10, 0, u"other"},          {"type", 3, 0, u"oth"},         {"collectQueueTime", 10, 0, u"yes"},
      {"activateNode", 10, 0, u"yes"},    {"subFlowName", 10, 0, u""},    {"eventMessage", 10, 0, u"first"},
      {"label", 10, 1, u""},              {"Type", 10, 1, u""},
  };
  for (const Case& c : cases) {
    CciChar buffer[16];
    for (CciChar& unit : buffer) unit = u'#';
    std::u16string name = u16(c.name);
    EXPECT_EQ(context.getAttributeValue(name.c_str(), buffer, c.size), c.result) << c.name;
    EXPECT_EQ(std::u16string(buffer, buffer + c.copied.size()), c.copied) << c.name;
    // A terminator only where it fits; nothing behind the buffer.
    bool room = static_cast<int>(c.copied.size()) < c.size;
    if (c.result == 0) {
      EXPECT_EQ(buffer[c.copied.size()], room ? u'\0' : u'#') << c.name;
    }
    EXPECT_EQ(buffer[c.size], u'#') << c.name;
  }
  std::u16string type = u"type";
  EXPECT_EQ(context.getAttributeValue(type.c_str(), nullptr, 5), 0);
  CciChar buffer[20] = {};
  EXPECT_EQ(context.getAttributeName(0, buffer, 20), 0);
  EXPECT_EQ(std::u16string(buffer), u"type");
  EXPECT_EQ(context.getAttributeName(4, buffer, 20), 0);
  EXPECT_EQ(std::u16string(buffer), u"activateNode");
  EXPECT_EQ(context.getAttributeName(5, buffer, 20), 1);
  EXPECT_EQ(context.getAttributeName(0, nullptr, 20), 1);
  std::u16string label = u"label", other = u"other", value = u"v";
  EXPECT_EQ(context.setAttributeValue(label.c_str(), value.c_str()), 1);
  EXPECT_EQ(context.setAttributeValue(other.c_str(), value.c_str()), 1);
  EXPECT_EQ(context.setAttributeValue(type.c_str(), value.c_str()), 0);
}

// Statistics and events by activation mode, node type and event message.
TEST_F(Plugin, ActivationTable) {
  struct Case {
    const char* name;
    std::string configuration;  // zbnpnode.cfg lines
    std::string activate, type, eventMessage;
    bool stats, events;
  } cases[] = {
      {"yes", "", "yes", "other", "", true, true},
      {"no", "", "no", "input", "m", false, false},
      {"eventOnly with a message", "", "eventOnly", "other", "m", false, true},
      {"eventonly without a message", "", "eventonly", "other", "", false, false},
      {"inputOutputOnly other", "", "inputOutputOnly", "other", "m", false, false},
      {"inputOutputOnly input", "", "inputOutputOnly", "input", "", true, true},
      {"inputOutputAndEventOnly message", "", "inputOutputAndEventOnly", "other", "m", true, true},
      {"inputOutputAndEventOnly plain", "", "inputOutputAndEventOnly", "subFlowInput", "", false, false},
      {"unknown word means yes", "", "maybe", "other", "", true, true},
      {"process-wide No wins", "ZBNActivateNode No\n", "yes", "other", "", false, false},
      {"process-wide eventonly", "ZBNActivateNode eventonly\n", "yes", "other", "m", false, true},
      {"per broker", "ZBNActivateNodeForBRK1 No\n", "yes", "other", "", false, false},
      {"per broker NoOverride cancels No", "ZBNActivateNode No\nZBNActivateNodeForBRK1 NoOverride\n", "yes", "other", "",
       true, true},
      {"per broker unknown keeps process-wide", "ZBNActivateNode No\nZBNActivateNodeForBRK1 Perhaps\n", "yes", "other",
       "", false, false},
      {"other broker", "ZBNActivateNodeForBRK2 No\n", "yes", "other", "", true, true},
  };
  for (const Case& c : cases) {
    configure(c.configuration);
    Bare n;
    node(n, "N");
    ZBN_Node_Context context(&n);
    ASSERT_TRUE(context.OK()) << c.name;
    setAll(context, {{"label", "N"}, {"type", c.type}, {"eventMessage", c.eventMessage}, {"collectQueueTime", "yes"},
                     {"subFlowName", ""}, {"activateNode", c.activate}});
    ZBN_Monitoring_Node* monitoring = context.getMonitoringNode();
    ASSERT_NE(monitoring, nullptr) << c.name;
    EXPECT_TRUE(monitoring->isInitialized()) << c.name;
    EXPECT_EQ(monitoring->isActiveForStats() != 0, c.stats) << c.name;
    EXPECT_EQ(monitoring->isActiveForEvents() != 0, c.events) << c.name;
  }
  configure("ZBNNodeTrace on\n");
  EXPECT_EQ(bZBNTracing, 0);
  configure("ZBNNodeTrace On\n");
  EXPECT_EQ(bZBNTracing, 1);
  configure("");
  EXPECT_EQ(bZBNTracing, 0);
}

// Put date and time of now minus the given seconds, as the descriptor holds them.
void putStamp(VXMD& md, long secondsAgo) {
  std::time_t when = std::time(nullptr) - secondsAgo;
  std::tm fields{};
  gmtime_r(&when, &fields);
  char text[64];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d00", fields.tm_year + 1900, fields.tm_mon + 1,
                fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
  std::memcpy(md.PutDate, text, 8);
  std::memcpy(md.PutTime, text + 8, 8);
}

TEST_F(Plugin, QueuedTimeOnlyOnInputNodesThatCollectIt) {
  struct Case {
    const char* name;
    const char* type;
    const char* collect;
    const char* date;  // null: ten seconds ago
    long secondsAgo;
    bool counted;
  } cases[] = {
      {"input yes", "input", "yes", nullptr, 10, true},     {"input YES", "input", "YES", nullptr, 10, false},
      {"output yes", "output", "yes", nullptr, 10, false},  {"blank date", "input", "yes", "        ", 0, false},
      {"not numeric", "input", "yes", "2026AB01", 0, false}, {"future", "input", "yes", nullptr, -3600, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string label = "Q" + std::to_string(n++);
    Bare node1, next;
    node(node1, label);
    ZBN_Node_Context context(&node1);
    ASSERT_TRUE(context.OK());
    setAll(context, {{"label", label}, {"type", c.type}, {"eventMessage", ""}, {"collectQueueTime", c.collect},
                     {"subFlowName", ""}, {"activateNode", "yes"}});
    node1.findTerminal("out", true)->target = &next;
    CciMessageS message;
    putStamp(message.md, c.secondsAgo);
    if (c.date != nullptr) std::memcpy(message.md.PutDate, c.date, 8);
    message.data = {'x', 'y'};
    context.processMessage(nullptr, nullptr, &message);
    ZBN_STIR stats = statsOf(label);
    EXPECT_EQ(stats.getMessageCount(), 1) << c.name;
    EXPECT_EQ(stats.getSumSize(), static_cast<int64_t>(sizeof(VXMD) + 2)) << c.name;
    if (c.counted) {
      EXPECT_GE(stats.getSumQueuedTime(), 9000) << c.name;
    } else {
      EXPECT_EQ(stats.getSumQueuedTime(), 0) << c.name;
    }
  }
}

// A put date is read with "%4d%2d%2d" and a put time with "%2d%2d%2d%2d"
// (hundredths last), each from its 8 bytes, as UTC; a date or time that does
// not give its numbers gives no queued time, and so does a moment the
// stamp's 32 bits cannot hold or a negative fraction, which would wrap into a
// made-up queued time.
TEST(QueuedTime, ThePutDateAndTimeAreReadByTheirNumbers) {
  struct Case {
    const char* date;
    const char* time;
    bool read;
  } cases[] = {
      {"20110305", "14253600", true},  {"20120229", "23595999", true},  {"20110305", "1425360x", true},
      {"2011030x", "14253600", true},  {"2011-305", "14253600", true},  {"20111305", "14253600", true},
      {"20110230", "14253600", true},  {"20110305", "24000000", true},  {"20110305", " 4253600", true},
      {"20110305", "-1253600", true},  {"2011xx05", "14253600", false}, {"20110305", "1425    ", false},
      {"20110305", "142536-1", false}, {"00000305", "14253600", false}, {"21070101", "00000000", false},
  };
  for (const Case& c : cases) {
    const _TimeStamp queued = ZBN_Node_Context::getQueuedTime(c.date, c.time);
    EXPECT_EQ(queued.seconds != 0 || queued.milliseconds != 0, c.read) << c.date << " " << c.time;
  }
}

TEST_F(Plugin, AnExceptionDownstreamIsCountedThenPostedThenRethrown) {
  configure("ZBNNodeTrace On\n");
  Bare n, next;
  node(n, "X");
  next.raise = true;
  ZBN_Node_Context context(&n);
  ASSERT_TRUE(context.OK());
  setAll(context, {{"label", "X"}, {"type", "other"}, {"eventMessage", "seen"}, {"collectQueueTime", "yes"},
                   {"subFlowName", ""}, {"activateNode", "yes"}});
  n.findTerminal("out", true)->target = &next;
  ZBN_String uuid(uuid_.c_str()), name("BRK1");
  ZBN_Resource_ID id(&uuid, &name);
  ZBN_Broker reader(&id);
  ZBN_Ordered_Record_Set events;
  ASSERT_EQ(reader.getEvents(&events).getCode(), 0);
  CciMessageS message;
  log_.clear();
  EXPECT_THROW(context.processMessage(nullptr, nullptr, &message), broker::FlowError);
  EXPECT_EQ(statsOf("X").getMessageCount(), 1);
  ASSERT_EQ(reader.getEvents(&events).getCode(), 0);
  ASSERT_EQ(events.entries(), 2u);
  auto* ordinary = static_cast<ZBN_EVIR*>(events.at(0));
  auto* exception = static_cast<ZBN_EVIR*>(events.at(1));
  EXPECT_TRUE(ordinary->getEventMsg() == "seen");
  EXPECT_TRUE(exception->getEventMsg() == "Exception found in next.cpp(Next::evaluate). went wrong");
  events.clearAndDestroy();
  EXPECT_EQ(entries("|cniPropagate rc=64").size(), 1u);
  EXPECT_TRUE(entries("ZBN_Node_Context::processMessage||0|Exit").empty());
  configure("");
}

TEST_F(Plugin, ADeactivatedNodeOnlyPassesMessagesOnAndRethrows) {
  for (bool raise : {false, true}) {
    const std::string label = raise ? "OFF2" : "OFF1";
    Bare n, next;
    node(n, label);
    next.raise = raise;
    ZBN_Node_Context context(&n);
    ASSERT_TRUE(context.OK());
    setAll(context, {{"label", label}, {"type", "input"}, {"eventMessage", "e"}, {"collectQueueTime", "yes"},
                     {"subFlowName", ""}, {"activateNode", "no"}});
    n.findTerminal("out", true)->target = &next;
    CciMessageS message;
    message.data = {'z'};
    broker::Switches switches;
    switches.unwritten = true;
    message.applySwitches(switches);
    if (raise) {
      EXPECT_THROW(context.processMessage(nullptr, nullptr, &message), broker::FlowError);
    } else {
      context.processMessage(nullptr, nullptr, &message);
    }
    EXPECT_EQ(next.seen, 1) << label;
    EXPECT_FALSE(message.written) << label << ": the bit stream was not asked for";
    EXPECT_EQ(statsOf(label).getMessageCount(), 0) << label;
  }
}

TEST_F(Plugin, UnwrittenAndShortBitStreams) {
  struct Case {
    const char* name;
    bool unwritten;
    int shortLength;
    int64_t size;
  } cases[] = {
      {"unwritten", true, -1, sizeof(VXMD) + 1},
      {"short", false, 100, 100},
      {"empty", false, 0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string label = "B" + std::to_string(n++);
    Bare node1;
    node(node1, label);
    ZBN_Node_Context context(&node1);
    setAll(context, {{"label", label}, {"type", "input"}, {"eventMessage", "e"}, {"collectQueueTime", "yes"},
                     {"subFlowName", ""}, {"activateNode", "yes"}});
    CciMessageS message;
    putStamp(message.md, 10);
    message.data = {'z'};
    broker::Switches switches;
    switches.unwritten = c.unwritten;
    switches.shortLength = c.shortLength;
    message.applySwitches(switches);
    context.processMessage(nullptr, nullptr, &message);
    ZBN_STIR stats = statsOf(label);
    EXPECT_EQ(stats.getMessageCount(), 1) << c.name;
    EXPECT_EQ(stats.getSumSize(), c.size) << c.name;
    // Only a whole descriptor gives a queued time.
    EXPECT_EQ(stats.getSumQueuedTime() > 0, c.shortLength < 0) << c.name;
  }
}

TEST_F(Plugin, ASubFlowNameOfTheSameLengthKeepsTheRecordAndAnotherLengthMakesANewOne) {
  // Keeps the segment while the nodes come and go.
  ZBN_String holderUuid(uuid_.c_str()), holderName("BRK1");
  ZBN_Resource_ID holderId(&holderUuid, &holderName);
  ZBN_Broker holder(&holderId);
  auto place = [&](const std::string& subFlow) {
    Bare n;
    node(n, "S");
    auto context = std::make_unique<ZBN_Node_Context>(&n);
    setAll(*context, {{"label", "S"}, {"type", "other"}, {"eventMessage", ""}, {"collectQueueTime", "yes"},
                      {"subFlowName", subFlow}, {"activateNode", "yes"}});
    CciMessageS message;
    context->processMessage(nullptr, nullptr, &message);
    ZBN_Node* node = context->getMonitoringNode()->getNode();
    ZBN_Record_ID id = *node->getRecordId();
    void* place = node->getInformationRecord()->getAddress();
    return std::make_tuple(std::move(context), id, place);
  };
  auto [first, firstId, firstPlace] = place("AAA");
  first.reset();
  auto [same, sameId, samePlace] = place("BBB");
  EXPECT_EQ(std::memcmp(&firstId, &sameId, sizeof firstId), 0);
  same.reset();
  auto [longer, longerId, longerPlace] = place("CCCC");
  EXPECT_NE(std::memcmp(&firstId, &longerId, sizeof firstId), 0);
  // The flow holds the one live node; the statistics moved with it.
  ZBN_String uuid(uuid_.c_str()), name("BRK1");
  ZBN_Resource_ID id(&uuid, &name);
  ZBN_Broker reader(&id);
  reader.readStatsArea(1);
  ZBN_Record_Set records;
  reader.getRecords(&records);
  int nodes = 0;
  ZBN_Record_Set_Iterator next(records);
  while (ZBN_Record* record = next.getNext()) nodes += record->type() == ZBN_RT_NODE;
  EXPECT_EQ(nodes, 1);
  EXPECT_EQ(statsOf("S").getMessageCount(), 1);
}

// The node's segment stops being the broker's while messages pass: a user
// removes it (ipcrm), or another group finds it opened to others and makes it
// again. The node attaches the broker's current segment (or makes it) at the
// next message, takes its place there again and counts and posts into it:
// the reader finds exactly the messages since, without the node's restart.
TEST_F(Plugin, ANodeFollowsTheBrokersSegmentWhenItsOwnIsRemovedOrMadeAgain) {
  struct Case {
    const char* name;
    bool madeAgainByAnotherGroup;  // else removed
  } cases[] = {{"removed", false}, {"opened to others and made again by another group", true}};
  const std::string keyFile = root_->tempDirectory() + uuid_ + ".zbncshme";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string label = c.madeAgainByAnotherGroup ? "R2" : "R1";
    Bare n, next;
    node(n, label);
    ZBN_Node_Context context(&n);
    ASSERT_TRUE(context.OK());
    setAll(context, {{"label", label}, {"type", "input"}, {"eventMessage", "passed"}, {"collectQueueTime", "yes"},
                     {"subFlowName", ""}, {"activateNode", "yes"}});
    n.findTerminal("out", true)->target = &next;
    CciMessageS first;
    context.processMessage(nullptr, nullptr, &first);
    const int old = shmget(ftok(keyFile.c_str(), 1), 0, 0);
    ASSERT_NE(old, -1);
    std::unique_ptr<ZBN_Broker> otherGroup;
    ZBN_String uuid(uuid_.c_str()), name("BRK1");
    ZBN_Resource_ID id(&uuid, &name);
    if (c.madeAgainByAnotherGroup) {
      shmid_ds opened{};
      ASSERT_EQ(shmctl(old, IPC_STAT, &opened), 0);
      opened.shm_perm.mode = 0666;
      ASSERT_EQ(shmctl(old, IPC_SET, &opened), 0);
      otherGroup = std::make_unique<ZBN_Broker>(&id);
      ASSERT_TRUE(otherGroup->OK());
    } else {
      ASSERT_EQ(shmctl(old, IPC_RMID, nullptr), 0);
    }
    // A reader as the agent's, attached before the messages come: it finds
    // the events posted since (after the ipcrm it makes the new segment).
    ZBN_Broker reader(&id);
    ZBN_Ordered_Record_Set events;
    ASSERT_EQ(reader.getEvents(&events).getCode(), 0);
    events.clearAndDestroy();
    constexpr int kMessages = 3;
    for (int i = 0; i < kMessages; ++i) {
      CciMessageS message;
      context.processMessage(nullptr, nullptr, &message);
    }
    EXPECT_EQ(next.seen, kMessages + 1);
    const int now = shmget(ftok(keyFile.c_str(), 1), 0, 0);
    EXPECT_NE(now, -1);
    EXPECT_NE(now, old);
    EXPECT_EQ(statsOf(label).getMessageCount(), kMessages);
    ASSERT_EQ(reader.getEvents(&events).getCode(), 0);
    EXPECT_EQ(events.entries(), static_cast<size_t>(kMessages)) << "the node's events went to the new segment";
    events.clearAndDestroy();
    shmid_ds info{};
    EXPECT_NE(shmctl(old, IPC_STAT, &info), 0) << "the node let go of the old segment";
  }
}

// A lock of the segment that another process keeps while a node starts (its
// lock wait runs out) costs nothing for good: the node starts, keeps the
// counts of the messages it cannot write, and once the lock is free (without
// waiting for a message) attaches its segment, places its record, stores its
// event template and writes every count.
TEST_F(Plugin, ANodeThatStartsWhileAnotherProcessKeepsALockLosesNoCount) {
  // Lock waits on the fast clock when this program has not read it yet.
  setenv("AGF_TIME_SCALE", "0.01", 0);
  struct Case {
    const char* name;
    const char* lock;  // the lock's name: the temporary directory, the uuid, this
  } cases[] = {{"segment", ".zbncshme"}, {"statistics area", ".zbncstar"}, {"event templates", ".zbncetar"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string label = "L" + std::to_string(n++);
    // Keeps the lock file (and its directory) while the other process locks it.
    ZBN_Name_Mutex keep((root_->tempDirectory() + uuid_ + c.lock).c_str());
    ASSERT_TRUE(keep.OK());
    ZBN_String lockFile = keep.getLockFileName();
    auto holder = std::make_unique<LockHolder>(lockFile.getcValue());
    ASSERT_TRUE(holder->held());
    Bare b, next;
    node(b, label);
    ZBN_Node_Context context(&b);
    EXPECT_TRUE(context.OK()) << "the node starts";
    if (!context.OK()) continue;
    setAll(context, {{"label", label}, {"type", "input"}, {"eventMessage", "passed"}, {"collectQueueTime", "yes"},
                     {"subFlowName", ""}, {"activateNode", "yes"}});
    b.findTerminal("out", true)->target = &next;
    int sent = 0;
    for (; sent < 3; ++sent) {
      CciMessageS message;
      context.processMessage(nullptr, nullptr, &message);
    }
    holder->letGo();
    // Once the lock is free the node settles without waiting for a message,
    // and writes the counts it kept.
    const auto settling = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (statsOf(label).getMessageCount() != sent && std::chrono::steady_clock::now() < settling) {
      agf::pollPause(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(statsOf(label).getMessageCount(), sent) << "the messages sent while the lock was kept";
    // Every later message counted; the event template stored.
    ZBN_String uuid(uuid_.c_str()), name("BRK1");
    ZBN_Resource_ID id(&uuid, &name);
    ZBN_Broker reader(&id);
    ZBN_Ordered_Record_Set events;
    ASSERT_EQ(reader.getEvents(&events).getCode(), 0);
    events.clearAndDestroy();
    size_t seen = 0;
    int64_t counted = 0;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((counted != sent || seen == 0) && std::chrono::steady_clock::now() < bound) {
      CciMessageS message;
      context.processMessage(nullptr, nullptr, &message);
      ++sent;
      counted = statsOf(label).getMessageCount();
      ASSERT_EQ(reader.getEvents(&events).getCode(), 0);
      seen += events.entries();
      events.clearAndDestroy();
      agf::pollPause(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(counted, sent) << "every message counted";
    EXPECT_GT(seen, 0u) << "events reach the reader";
    EXPECT_EQ(next.seen, sent);
  }
}

// A node that passes no message follows a replaced segment all the same: the
// group of another flow makes the broker's segment again after a user
// removed it, and the idle node (in a group of its own) takes its place in
// the new one within a look or two of the process's node watch, letting go of
// the old segment, which then goes.
TEST_F(Plugin, AnIdleNodeFollowsAReplacedSegmentWithoutMessages) {
  setenv("AGF_TIME_SCALE", "0.01", 0);
  Bare busy, idle, next;
  node(busy, "MF");
  idle.label = "MF2";
  idle.names = {"BRK1", "EG2", "FLOW2", "QM1"};
  ZBN_Node_Context busyContext(&busy), idleContext(&idle);
  ASSERT_TRUE(busyContext.OK());
  ASSERT_TRUE(idleContext.OK());
  for (auto* context : {&busyContext, &idleContext}) {
    const std::string label = context == &busyContext ? "MF" : "MF2";
    setAll(*context, {{"label", label}, {"type", "input"}, {"eventMessage", ""}, {"collectQueueTime", "yes"},
                      {"subFlowName", ""}, {"activateNode", "yes"}});
  }
  busy.findTerminal("out", true)->target = &next;
  idle.findTerminal("out", true)->target = &next;
  CciMessageS first, second;
  busyContext.processMessage(nullptr, nullptr, &first);
  idleContext.processMessage(nullptr, nullptr, &second);
  const int old = currentSegment();
  ASSERT_NE(old, -1);
  ASSERT_EQ(shmctl(old, IPC_RMID, nullptr), 0);
  CciMessageS third;
  busyContext.processMessage(nullptr, nullptr, &third);
  ASSERT_NE(currentSegment(), -1);
  ASSERT_NE(currentSegment(), old);
  EXPECT_TRUE(eventually([&] { return segmentGone(old); })) << "the idle node keeps the removed segment";
  EXPECT_TRUE(eventually([&] { return shown("EG2", "FLOW2", "MF2"); })) << "the idle node is not in the new segment";
  EXPECT_TRUE(shown("EG1", "FLOW1", "MF"));
  EXPECT_EQ(statsOf("MF").getMessageCount(), 1);
}

// The segment is removed while another process keeps its lock longer than a
// message waits for it: the node cannot attach the new segment meanwhile, and
// keeps the counts of the messages that pass (never writing them into the
// removed segment, which nobody reads); once the lock is free it places its
// record in the new segment and writes them.
TEST_F(Plugin, CountsOfMessagesWhileTheNewSegmentCannotBeHadAreWrittenThere) {
  setenv("AGF_TIME_SCALE", "0.01", 0);
  Bare b, next;
  node(b, "K");
  ZBN_Node_Context context(&b);
  ASSERT_TRUE(context.OK());
  setAll(context, {{"label", "K"}, {"type", "input"}, {"eventMessage", ""}, {"collectQueueTime", "yes"},
                   {"subFlowName", ""}, {"activateNode", "yes"}});
  b.findTerminal("out", true)->target = &next;
  CciMessageS before;
  context.processMessage(nullptr, nullptr, &before);
  ZBN_Name_Mutex keep((root_->tempDirectory() + uuid_ + ".zbncshme").c_str());
  ASSERT_TRUE(keep.OK());
  ZBN_String lockFile = keep.getLockFileName();
  const int old = currentSegment();
  ASSERT_NE(old, -1);
  constexpr int kWhileHeld = 5, kAfter = 3;
  {
    LockHolder holder(lockFile.getcValue());
    ASSERT_TRUE(holder.held());
    ASSERT_EQ(shmctl(old, IPC_RMID, nullptr), 0);
    for (int i = 0; i < kWhileHeld; ++i) {
      CciMessageS message;
      context.processMessage(nullptr, nullptr, &message);
    }
  }
  for (int i = 0; i < kAfter; ++i) {
    CciMessageS message;
    context.processMessage(nullptr, nullptr, &message);
  }
  EXPECT_EQ(next.seen, 1 + kWhileHeld + kAfter);
  EXPECT_TRUE(eventually([&] { return statsOf("K").getMessageCount() == kWhileHeld + kAfter; }))
      << "counted in the new segment: " << statsOf("K").getMessageCount();
  EXPECT_TRUE(segmentGone(old));
}

// Another process keeps the lock of the node's statistics record while
// messages pass: their counts are kept in the node, and written once the lock
// is free also when no message follows (the watch's look writes them), so
// that an idle flow shows every message it passed.
TEST_F(Plugin, CountsKeptForTheRecordsLockAreWrittenWithoutALaterMessage) {
  setenv("AGF_TIME_SCALE", "0.01", 0);
  Bare b, next;
  node(b, "R");
  ZBN_Node_Context context(&b);
  ASSERT_TRUE(context.OK());
  setAll(context, {{"label", "R"}, {"type", "input"}, {"eventMessage", ""}, {"collectQueueTime", "yes"},
                   {"subFlowName", ""}, {"activateNode", "yes"}});
  b.findTerminal("out", true)->target = &next;
  CciMessageS first;
  context.processMessage(nullptr, nullptr, &first);
  ASSERT_EQ(statsOf("R").getMessageCount(), 1);
  const std::string record = statsRecordId("R");
  ASSERT_FALSE(record.empty());
  ZBN_Name_Mutex keep(record.c_str());
  ASSERT_TRUE(keep.OK());
  ZBN_String lockFile = keep.getLockFileName();
  constexpr int kWhileHeld = 3;
  {
    LockHolder holder(lockFile.getcValue());
    ASSERT_TRUE(holder.held());
    for (int i = 0; i < kWhileHeld; ++i) {
      CciMessageS message;
      context.processMessage(nullptr, nullptr, &message);
    }
    EXPECT_EQ(statsOf("R").getMessageCount(), 1) << "written without the record's lock";
  }
  EXPECT_EQ(next.seen, 1 + kWhileHeld);
  EXPECT_TRUE(eventually([&] { return statsOf("R").getMessageCount() == 1 + kWhileHeld; }))
      << "the kept counts wait for a message: " << statsOf("R").getMessageCount();
}

// Messages pass while the node cannot write their counts (another process
// keeps its record's lock, or the statistics area's lock at its start, so
// that it has no record yet): the counts are kept. The agent's reset comes
// after them and answers success; the counts kept from before it are then
// dropped, never written into the reset record. The node is taken off the
// watch, so that a message or its end writes the kept counts, after the
// reset.
TEST_F(Plugin, CountsKeptFromBeforeAResetAreDroppedNotWrittenAfterIt) {
  setenv("AGF_TIME_SCALE", "0.01", 0);
  struct Case {
    const char* name;
    bool noRecordYet;  // else the record's lock
    bool nodeEnds;     // the kept counts' writing: the node's end, else a later message
  } cases[] = {{"record's lock, a later message", false, false},
               {"record's lock, the node's end", false, true},
               {"no record yet, a later message", true, false}};
  // Keeps the segment when a node goes.
  ZBN_String keeperUuid(uuid_.c_str()), keeperName("BRK1");
  ZBN_Resource_ID keeperId(&keeperUuid, &keeperName);
  ZBN_Broker keeper(&keeperId);
  ASSERT_TRUE(keeper.OK());
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string label = "K" + std::to_string(n++);
    Bare b, next;
    node(b, label);
    auto context = std::make_unique<ZBN_Node_Context>(&b);
    ASSERT_TRUE(context->OK());
    std::unique_ptr<LockHolder> holder;
    if (c.noRecordYet) {
      ZBN_Name_Mutex keep((root_->tempDirectory() + uuid_ + ".zbncstar").c_str());
      ASSERT_TRUE(keep.OK());
      ZBN_String lockFile = keep.getLockFileName();
      holder = std::make_unique<LockHolder>(lockFile.getcValue());
      ASSERT_TRUE(holder->held());
    }
    setAll(*context, {{"label", label}, {"type", "input"}, {"eventMessage", ""}, {"collectQueueTime", "yes"},
                      {"subFlowName", ""}, {"activateNode", "yes"}});
    b.findTerminal("out", true)->target = &next;
    ZBN_Node_Watch::remove(context->getMonitoringNode());
    if (!c.noRecordYet) {
      CciMessageS first;
      context->processMessage(nullptr, nullptr, &first);
      ASSERT_EQ(statsOf(label).getMessageCount(), 1);
      ZBN_Name_Mutex keep(statsRecordId(label).c_str());
      ASSERT_TRUE(keep.OK());
      ZBN_String lockFile = keep.getLockFileName();
      holder = std::make_unique<LockHolder>(lockFile.getcValue());
      ASSERT_TRUE(holder->held());
    }
    constexpr int kKept = 3;
    for (int i = 0; i < kKept; ++i) {
      CciMessageS message;
      context->processMessage(nullptr, nullptr, &message);
    }
    holder->letGo();
    ASSERT_EQ(agentReset(), 1);
    int after = 0;
    if (c.nodeEnds) {
      context.reset();
    } else {
      // A node without a record places it at its next full check of the
      // segment (once a clock second), with a message.
      while (after == 0 || (statsOf(label).getMessageCount() == 0 && after < 1000)) {
        CciMessageS message;
        context->processMessage(nullptr, nullptr, &message);
        ++after;
        agf::pollPause(std::chrono::milliseconds(1));
      }
    }
    // The message that wrote (or dropped) the kept counts is counted; the
    // record of a node that went is still there, marked deleted.
    EXPECT_EQ(statsOf(label, 1).getMessageCount(), c.nodeEnds ? 0 : 1) << "counts from before the reset";
  }
}

// Every count of two nodes' records is at its maximum while another process
// keeps the statistics area's lock: the reset that calls for cannot be had,
// and the messages' counts are kept. Once the lock is free the reset is done
// (by the first node to write; the other's counts come after it too) and the
// counts written, without a later message; the maximum is reported once per
// node.
TEST_F(Plugin, CountsAtTheMaximumWhileTheAreasLockIsKeptAreWrittenOnceTheResetIsHad) {
  setenv("AGF_TIME_SCALE", "0.01", 0);
  ASSERT_NE(qfnGetMessageflowNodeFactory(), nullptr);  // installs the broker log
  const std::vector<std::string> labels{"M1", "M2"};
  std::vector<std::unique_ptr<Bare>> nodes;
  std::vector<std::unique_ptr<ZBN_Node_Context>> contexts;
  Bare next;
  for (const std::string& label : labels) {
    nodes.push_back(std::make_unique<Bare>());
    node(*nodes.back(), label);
    contexts.push_back(std::make_unique<ZBN_Node_Context>(nodes.back().get()));
    ASSERT_TRUE(contexts.back()->OK());
    setAll(*contexts.back(), {{"label", label}, {"type", "input"}, {"eventMessage", ""}, {"collectQueueTime", "yes"},
                              {"subFlowName", ""}, {"activateNode", "yes"}});
    nodes.back()->findTerminal("out", true)->target = &next;
  }
  for (size_t i = 0; i < labels.size(); ++i) {
    CciMessageS first;
    contexts[i]->processMessage(nullptr, nullptr, &first);
    setStoredCountToMaximum(labels[i]);
  }
  const unsigned int before = agentsResetTime();
  ZBN_Name_Mutex keep((root_->tempDirectory() + uuid_ + ".zbncstar").c_str());
  ASSERT_TRUE(keep.OK());
  constexpr int kAtMaximum = 3;
  {
    ZBN_String lockFile = keep.getLockFileName();
    LockHolder holder(lockFile.getcValue());
    ASSERT_TRUE(holder.held());
    for (int i = 0; i < kAtMaximum; ++i) {
      for (auto& context : contexts) {
        CciMessageS message;
        context->processMessage(nullptr, nullptr, &message);
      }
    }
    for (const std::string& label : labels) EXPECT_EQ(statsOf(label).getMessageCount(), ZBN_STIR::kMaxCount);
  }
  EXPECT_EQ(next.seen, static_cast<int>(labels.size()) * (1 + kAtMaximum));
  for (const std::string& label : labels) {
    SCOPED_TRACE(label);
    EXPECT_TRUE(eventually([&] { return statsOf(label).getMessageCount() == kAtMaximum; }))
        << "the counts at the maximum: " << statsOf(label).getMessageCount();
  }
  EXPECT_NE(agentsResetTime(), before) << "the broker was reset";
  EXPECT_EQ(entries("Maximum reached. Reset statistics.").size(), labels.size());
}

// A node that goes while another process keeps the statistics area's lock
// cannot write its deleted mark then: the mark is written once the lock is
// had, so the agent stops showing the node. The same node placed again in
// this process before then is not hidden by the late mark.
TEST_F(Plugin, ADeletedMarkMissedForTheAreasLockIsWrittenOnceItIsHad) {
  setenv("AGF_TIME_SCALE", "0.01", 0);
  // Keeps the segment while the nodes come and go.
  ZBN_String holderUuid(uuid_.c_str()), holderName("BRK1");
  ZBN_Resource_ID holderId(&holderUuid, &holderName);
  ZBN_Broker keeper(&holderId);
  ASSERT_TRUE(keeper.OK());
  ZBN_Name_Mutex keep((root_->tempDirectory() + uuid_ + ".zbncstar").c_str());
  ASSERT_TRUE(keep.OK());
  ZBN_String lockFile = keep.getLockFileName();
  auto start = [&](Bare& b, const std::string& label) {
    node(b, label);
    auto context = std::make_unique<ZBN_Node_Context>(&b);
    setAll(*context, {{"label", label}, {"type", "other"}, {"eventMessage", ""}, {"collectQueueTime", "yes"},
                      {"subFlowName", ""}, {"activateNode", "yes"}});
    CciMessageS message;
    context->processMessage(nullptr, nullptr, &message);
    return context;
  };
  for (const bool placedAgain : {false, true}) {
    SCOPED_TRACE(placedAgain ? "placed again" : "gone");
    const std::string label = placedAgain ? "DA" : "DG";
    Bare b, again;
    auto context = start(b, label);
    ASSERT_TRUE(shown("EG1", "FLOW1", label));
    std::unique_ptr<ZBN_Node_Context> second;
    {
      LockHolder holder(lockFile.getcValue());
      ASSERT_TRUE(holder.held());
      context.reset();
      EXPECT_EQ(ZBN_Node_Watch::keptMarks(), 1) << "the mark was written without the lock";
      // The node starts again before the lock is free: it is placed once
      // the lock is had, at the same look that would write the mark.
      if (placedAgain) {
        second = start(again, label);
        EXPECT_EQ(ZBN_Node_Watch::keptMarks(), 0);
      }
    }
    EXPECT_TRUE(eventually([] { return ZBN_Node_Watch::keptMarks() == 0; }));
    if (placedAgain) {
      EXPECT_TRUE(eventually([&] { return shown("EG1", "FLOW1", label); }));
    } else {
      EXPECT_FALSE(shown("EG1", "FLOW1", label));
    }
  }
}

// Fixed-seed, bounded: arbitrary descriptors and bit streams of any length
// through the per-message path of an input node with events.
TEST_F(Plugin, ArbitraryBitStreamsPassThePerMessagePath) {
  std::mt19937 random(3603);
  Bare n, next;
  node(n, "F");
  ZBN_Node_Context context(&n);
  ASSERT_TRUE(context.OK());
  setAll(context, {{"label", "F"}, {"type", "input"}, {"eventMessage", "fuzz"}, {"collectQueueTime", "yes"},
                   {"subFlowName", ""}, {"activateNode", "yes"}});
  n.findTerminal("out", true)->target = &next;
  constexpr int kRounds = 300;
  for (int round = 0; round < kRounds; ++round) {
    CciMessageS message;
    auto* bytes = reinterpret_cast<unsigned char*>(&message.md);
    for (size_t i = 0; i < sizeof message.md; ++i) {
      bytes[i] = static_cast<unsigned char>(random() % 3 == 0 ? '0' + random() % 10 : random());
    }
    message.data.resize(random() % 64);
    for (auto& b : message.data) b = static_cast<uint8_t>(random());
    broker::Switches switches;
    switches.unwritten = random() % 4 == 0;
    if (random() % 2 == 0) switches.shortLength = static_cast<int32_t>(random() % 364);
    message.applySwitches(switches);
    context.processMessage(nullptr, nullptr, &message);
  }
  EXPECT_EQ(next.seen, kRounds);
  EXPECT_EQ(statsOf("F").getMessageCount(), kRounds);
}

}  // namespace
}  // namespace zbn
