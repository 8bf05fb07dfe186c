// Reading the open events: one-shot chains, id matches and cursors, over a
// processor filled with event messages built in the test process.
#include "zvx/streams/current_event_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zvx/access/manager_summary.h"
#include "zvx/access/origin_node.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/model/testing/model_test_support.h"
#include "zvx/streams/current_events.h"
#include "zvx/streams/manager_streams.h"
#include "zvx/streams/testing/event_test_support.h"

namespace zvx {
namespace {

using testing::AddString;
using testing::EventHeader;
using testing::Field;

// Builds a message with four parameters, which is the parm_count the chain test expects. The queue
// manager and queue names are what DeleteCurrentEvent later matches on.
std::unique_ptr<PCFMessage> queueEvent(long reason, const char* queue, const char* qmgr, const char* putTime) {
  EventHeader header;
  header.reason = static_cast<int32_t>(reason);
  header.putTime = putTime;
  auto event = testing::NewEvent(header);
  AddString(*event, 2015, qmgr, 48);
  AddString(*event, 2016, queue, 48);
  AddString(*event, 3024, "putter", 28);
  // This value comes back as appl_type 6 in the copied records.
  event->NewParameter(1, 6L);
  return event;
}

// Puts a resource of its own behind the global pointer for the length of one test and restores the
// old pointer afterwards. Events are opened through MaintainCurrentEvents, as in the real flow,
// rather than being put into the list directly.
class CurrentEventReaderTest : public ::testing::Test {
 protected:
  CurrentEventReaderTest() : resource_("QMON", "ZVX.REPLY") {
    saved_ = pAGFVXManagerResource;
    pAGFVXManagerResource = &resource_;
    resource_.Streams = &streams_;
    // Any value but 1 lets liveProcessor reach the processor.
    resource_.ReInitiate.store(0);
    ZVX_SetOriginNode(new ZVX_Originnode_Data("QMON", "HOSTX", 1004, 1, 819));
    // Connection and command server are null, because these tests neither inquire queues nor send
    // commands.
    streams_.CurEvtProcessor =
        new CurrentEventProcessor(nullptr, &resource_.EventMessages, &resource_.Queues, &summary_, nullptr);
  }
  ~CurrentEventReaderTest() override {
    // streams_ is declared after resource_ and so is destroyed first; the link is cut before that
    // happens.
    resource_.Streams = nullptr;
    pAGFVXManagerResource = saved_;
    ZVX_ReleaseOriginNode();
  }
  // Opens one event per message, in order.
  void open(std::vector<std::unique_ptr<PCFMessage>> events) {
    for (auto& event : events) {
      // The bytes are saved before the message is handed to the queue, which destroys it below.
      // Tests compare the records with these saved bytes.
      sent_.push_back(std::string(reinterpret_cast<char*>(event->Address()), static_cast<size_t>(event->DataLength())));
      resource_.EventMessages.list.append(event.release());
    }
    // Each opened event keeps its own copy of the message, so the queue can be emptied straight
    // after. Emptying it also keeps a second open() from raising the same events again.
    streams_.CurEvtProcessor->MaintainCurrentEvents();
    resource_.EventMessages.list.clearAndDestroy();
  }
  // Two event types, and a third event from another queue manager, so that tests can tell qmname
  // from event_qmname.
  void openThree() {
    std::vector<std::unique_ptr<PCFMessage>> events;
    events.push_back(queueEvent(2053, "Q.A", "QMON", "10000001"));
    events.push_back(queueEvent(2224, "Q.B", "QMON", "10000002"));
    events.push_back(queueEvent(2053, "Q.C", "QOTHER", "10000003"));
    open(std::move(events));
  }

  testing::ModelTestEnvironment environment_;
  AGFVXManagerResource resource_;
  AGFVXManagerResource* saved_;
  ZVX_ManagerStreams streams_;
  ZVX_GetManager_Data summary_;
  std::vector<std::string> sent_;
};

TEST_F(CurrentEventReaderTest, NoOpenEventsGiveNoRecordAndNoCursor) {
  // State 0 has a processor without events, state 1 marks the queue manager as ended, and state 2
  // clears that mark again after which the connection members are deleted.
  for (int processorState = 0; processorState < 3; ++processorState) {
    if (processorState == 1) resource_.ReInitiate.store(1);
    if (processorState == 2) {
      resource_.ReInitiate.store(0);
      streams_.DeleteConnectionMembers();
    }
    ZVX_GetCurrentEvents_Data* record = nullptr;
    ZVX_GetCurrentEvents("", "QMON", &record, 0, nullptr, 0);
    EXPECT_EQ(record, nullptr) << processorState;
    void* cursor = nullptr;
    // In state 0 a cursor is created and freed within this one call, because its first Next()
    // already returns null.
    ZVX_GetCurrentEvents("", "QMON", &record, 0, &cursor, 1);
    EXPECT_EQ(record, nullptr) << processorState;
    EXPECT_EQ(cursor, nullptr) << processorState;
  }
}

TEST_F(CurrentEventReaderTest, TheChainHasTheOpenOrderAndTheirFields) {
  openThree();
  // Measured after the events are opened, so the processor's own objects are in the baseline and
  // only the records can change the figure.
  const uint32_t before = CMMemoryManager::currentAllocation();
  ZVX_GetCurrentEvents_Data* chain = nullptr;
  ZVX_GetCurrentEvents("", "QMON", &chain, 0, nullptr, 0);
  std::vector<ZVX_GetCurrentEvents_Data*> records;
  for (ZVX_GetCurrentEvents_Data* r = chain; r != nullptr; r = r->next) records.push_back(r);
  ASSERT_EQ(records.size(), 3u);
  // Ids are C and a seven digit counter that starts at 0 for a new processor.
  const char* ids[] = {"C0000000", "C0000001", "C0000002"};
  const char* queues[] = {"Q.A", "Q.B", "Q.C"};
  for (size_t i = 0; i < 3; ++i) {
    const ZVX_GetCurrentEvents_Data& r = *records[i];
    EXPECT_EQ(Field(r.event_id, 8), ids[i]);
    EXPECT_EQ(Field(r.resource_name, 48), testing::Padded(queues[i], 48));
    EXPECT_EQ(Field(r.sys_name, 4), "    ");
    EXPECT_EQ(Field(r.host_name, 48), testing::Padded("HOSTX", 48));
    EXPECT_EQ(Field(r.qmname, 48), testing::Padded("QMON", 48)) << "the monitored queue manager";
    EXPECT_EQ(Field(r.put_date, 8), "20261213");
    // The put times differ only in the last digit: index 0 gives 10000001, index 2 gives 10000003.
    EXPECT_EQ(Field(r.put_time, 8), "1000000" + std::to_string(i + 1));
    EXPECT_EQ(Field(r.appl_name, 28), testing::Padded("putter", 28));
    EXPECT_EQ(r.appl_type, 6);
    EXPECT_EQ(r.parm_count, 4);
    // An assertion rather than an expectation, because the next comparison reads msg_length bytes
    // from msg_bytes.
    ASSERT_EQ(r.msg_length, static_cast<int32_t>(sent_[i].size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.msg_bytes), static_cast<size_t>(r.msg_length)), sent_[i]);
  }
  EXPECT_EQ(records[0]->event_type, 2053);
  // The reset type of a queue full event is 1002053, while a depth high event waits for the reason
  // 2225.
  EXPECT_EQ(records[0]->reset_type, 1002053);
  EXPECT_EQ(records[1]->event_type, 2224);
  EXPECT_EQ(records[1]->reset_type, 2225);
  EXPECT_EQ(Field(records[2]->event_qmname, 48), testing::Padded("QOTHER", 48)) << "the event's own queue manager";
  EXPECT_EQ(Field(records[2]->qmname, 48), testing::Padded("QMON", 48));
  ZVX_FreeData(chain);
  EXPECT_EQ(CMMemoryManager::currentAllocation(), before);
}

TEST_F(CurrentEventReaderTest, AnIdReturnsAtMostOneRecord) {
  openThree();
  struct Case {
    const char* id;
    // The four ids cover an exact match, a match with trailing blanks, an unknown id and a mere
    // prefix. A null queue means that no record is expected.
    const char* queue;
  } cases[] = {{"C0000001", "Q.B"}, {"C0000001  ", "Q.B"}, {"C0000009", nullptr}, {"C00000", nullptr}};
  for (const Case& c : cases) {
    ZVX_GetCurrentEvents_Data* chain = nullptr;
    ZVX_GetCurrentEvents(c.id, "QMON", &chain, 1, nullptr, 0);
    if (c.queue == nullptr) {
      EXPECT_EQ(chain, nullptr) << c.id;
      continue;
    }
    ASSERT_NE(chain, nullptr) << c.id;
    EXPECT_EQ(chain->next, nullptr) << c.id;
    EXPECT_EQ(Field(chain->resource_name, 48), testing::Padded(c.queue, 48)) << c.id;
    ZVX_FreeData(chain);
  }
}

TEST_F(CurrentEventReaderTest, ACursorReturnsOneByOneAndFreesItselfAtTheEnd) {
  openThree();
  const uint32_t before = CMMemoryManager::currentAllocation();
  ZVX_GetCurrentEvents_Data* record = nullptr;
  void* cursor = nullptr;
  std::vector<std::string> ids;
  // Modes 1 and 2 do not take the resource lock, so the test holds it across the whole walk as a
  // collector has to.
  resource_.ResourceLock.get(LockExclusive, WaitForLock);
  ZVX_GetCurrentEvents("", "QMON", &record, 0, &cursor, 1);
  while (record != nullptr) {
    ids.push_back(Field(record->event_id, 8));
    // The call after the third record frees record and cursor and sets both to null, which ends
    // the loop.
    ZVX_GetCurrentEvents("", "QMON", &record, 0, &cursor, 2);
  }
  resource_.ResourceLock.release(LockExclusive);
  EXPECT_EQ(ids, (std::vector<std::string>{"C0000000", "C0000001", "C0000002"}));
  EXPECT_EQ(cursor, nullptr);
  // Ending a cursor that has already ended must change nothing and free nothing twice.
  ZVX_GetCurrentEvents("", "QMON", &record, 0, &cursor, 3);
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(CMMemoryManager::currentAllocation(), before);
}

TEST_F(CurrentEventReaderTest, ModeThreeEndsAnOpenCursor) {
  openThree();
  const uint32_t before = CMMemoryManager::currentAllocation();
  ZVX_GetCurrentEvents_Data* record = nullptr;
  void* cursor = nullptr;
  ZVX_GetCurrentEvents("", "QMON", &record, 0, &cursor, 1);
  ASSERT_NE(record, nullptr);
  ASSERT_NE(cursor, nullptr);
  // Only one of three events has been read here, so both the cursor and the record are still
  // allocated and mode 3 has to free them.
  ZVX_GetCurrentEvents("", "QMON", &record, 0, &cursor, 3);
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(CMMemoryManager::currentAllocation(), before);
}

TEST_F(CurrentEventReaderTest, ARecordIsACopyThatOutlivesTheEvent) {
  openThree();
  ZVX_GetCurrentEvents_Data* chain = nullptr;
  ZVX_GetCurrentEvents("C0000000", "QMON", &chain, 1, nullptr, 0);
  ASSERT_NE(chain, nullptr);
  auto notFull = queueEvent(1002053, "Q.A", "QMON", "10000009");
  // Closes Q.A by name, queue manager and reset type, which deletes the event the record was
  // copied from. Three open events become two.
  streams_.CurEvtProcessor->DeleteCurrentEvent(kQueueNotFullReason, AGFEventData(notFull.get()));
  EXPECT_EQ(streams_.CurEvtProcessor->GetCurEventCount(), 2);
  EXPECT_EQ(Field(chain->resource_name, 48), testing::Padded("Q.A", 48));
  // The record's bytes are read after the event and its message are gone, so a shared pointer
  // would show here.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(chain->msg_bytes), static_cast<size_t>(chain->msg_length)), sent_[0]);
  ZVX_FreeData(chain);
}

}  // namespace
}  // namespace zvx
