/*
 * Runs the event areas end to end: PluginWriter objects register templates and post events, and a
 * reader's getEvents hands back the joined events. Each event carries a number in its message id,
 * so a test compares plain lists of numbers. Where offsets matter, a ZBN_Events_Area holder is
 * opened on the writer's segment and its headers are read directly. In tests that expect events,
 * the reader collects once before the posts that count, because events from before its init are
 * not returned.
 */
#include "zbn/model/zbncevar.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "zbn/model/testing/model_root.h"
#include "zbn/model/testing/plugin_writer.h"
#include "zbn/model/zbncshm.h"

namespace zbn {
namespace {

using testing::ModelRoot;
using testing::NodePlace;
using testing::PluginWriter;

// Gives each test its own uuid, taken from the test's name, so that no two tests meet in the same
// areas.
class EventAreas : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = &ModelRoot::get();
    // An empty configuration drops any ZBNMemorySize set by an earlier test.
    root_->setConfiguration("");
    uuid_ = std::string("EV-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override {
    root_->removeSegments();
    root_->setConfiguration("");
  }
  // Reads the first four bytes of the message id. memcpy is used because the id is a plain byte
  // array with no promise of int alignment.
  static int messageNumber(const ZBN_EVIR* event) {
    int number = 0;
    std::memcpy(&number, event->getMsgID(), sizeof number);
    return number;
  }
  // Keeps the order of the set, which the ring test relies on. The cast holds because getEvents
  // appends only joined events.
  static std::vector<int> numbers(ZBN_Ordered_Record_Set& events) {
    std::vector<int> result;
    for (size_t i = 0; i < events.entries(); ++i) result.push_back(messageNumber(static_cast<ZBN_EVIR*>(events.at(i))));
    return result;
  }

  ModelRoot* root_ = nullptr;
  std::string uuid_;
  NodePlace place_{"EG1", "FLOW1", "NODE1", ZBN_NT_OTHER, ""};
};

TEST_F(EventAreas, The228thEventOfTheDefaultSizeLandsAtOffset32AndEventsComeBackInAreaOrder) {
  PluginWriter reader(uuid_, "BRK");
  ZBN_Ordered_Record_Set events;
  ASSERT_EQ(reader.broker().getEvents(&events).getCode(), 0);
  EXPECT_EQ(events.entries(), 0u);
  PluginWriter writer(uuid_, "BRK");
  ZBN_EVTR* eventTemplate = writer.registerTemplate(place_, "node passed");
  ASSERT_NE(eventTemplate, nullptr);
  // An event takes 144 bytes, so 227 of them fill the area from offset 32 to 32720 (32 + 227 *
  // 144). The 228th does not fit behind them and goes to offset 32, over event 1, which leaves the
  // next offset at 176.
  for (int i = 1; i <= 228; ++i) ASSERT_EQ(writer.postEvent(eventTemplate, i).getCode(), 0) << i;

  ZBN_Events_Area holder;
  ZBN_Shared_Memory segment(&writer.broker());
  segment.init();
  holder.init(&segment);
  ZBN_MemoryHeader header = holder.getDataArea()->headerCopy();
  holder.getDataArea()->getHeader();
  header = holder.getDataArea()->headerCopy();
  EXPECT_EQ(header.nextOffset, 32 + 144);
  EXPECT_EQ(header.lastOffset, 32720);

  ASSERT_EQ(reader.broker().getEvents(&events).getCode(), 0);
  // Events come back by position and not by age: 228 lies first, then 2 to 227. Event 1 is gone.
  std::vector<int> expected{228};
  for (int i = 2; i <= 227; ++i) expected.push_back(i);
  EXPECT_EQ(numbers(events), expected);
  // getEvents appends to the set, so without emptying it the next count would still be 227.
  events.clearAndDestroy();
  // Nothing new: nothing again.
  ASSERT_EQ(reader.broker().getEvents(&events).getCode(), 0);
  EXPECT_EQ(events.entries(), 0u);
}

TEST_F(EventAreas, AReaderNeverSeesEventsFromBeforeItsInitButEveryLaterOne) {
  PluginWriter writer(uuid_, "BRK");
  ZBN_EVTR* eventTemplate = writer.registerTemplate(place_, "before");
  ASSERT_NE(eventTemplate, nullptr);
  for (int i = 1; i <= 5; ++i) ASSERT_EQ(writer.postEvent(eventTemplate, i).getCode(), 0);
  PluginWriter reader(uuid_, "BRK");
  ZBN_Ordered_Record_Set events;
  ASSERT_EQ(reader.broker().getEvents(&events).getCode(), 0);
  EXPECT_TRUE(events.entries() == 0u);
  // Posted at once after the reader's init, most likely in its millisecond.
  ASSERT_EQ(writer.postEvent(eventTemplate, 6).getCode(), 0);
  ASSERT_EQ(reader.broker().getEvents(&events).getCode(), 0);
  // The template is older than the reader, yet the event is joined with it: the limit set by the
  // init holds for events and not for templates.
  EXPECT_EQ(numbers(events), std::vector<int>{6});
  ZBN_EVIR* event = static_cast<ZBN_EVIR*>(events.at(0));
  EXPECT_TRUE(event->getEventMsg() == "before");
  EXPECT_TRUE(event->getNode() == "NODE1");
  // The name is a fixed field of 28 characters that need not end in a null, hence a compare by
  // length.
  EXPECT_EQ(std::memcmp(event->getPutApplName(), "writer", 6), 0);
  events.clearAndDestroy();
}

TEST_F(EventAreas, AnEqualTemplateIsReusedAndAChangedTextStoredAnew) {
  PluginWriter first(uuid_, "BRK");
  ZBN_EVTR* stored = first.registerTemplate(place_, "text one");
  ASSERT_NE(stored, nullptr);
  // A copy of the id, so that the later comparisons do not depend on the record behind the
  // pointer.
  ZBN_Record_ID id = *stored->getRecordId();
  ZBN_Events_Area holder;
  ZBN_Shared_Memory segment(&first.broker());
  segment.init();
  holder.init(&segment);
  holder.getTemplatesArea()->getHeader();
  int next = holder.getTemplatesArea()->headerCopy().nextOffset;

  PluginWriter second(uuid_, "BRK");
  ZBN_EVTR* again = second.registerTemplate(place_, "text one");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(std::memcmp(again->getRecordId(), &id, sizeof id), 0);
  holder.getTemplatesArea()->getHeader();
  // An unmoved next offset shows that the second writer stored nothing and was given the record
  // already there.
  EXPECT_EQ(holder.getTemplatesArea()->headerCopy().nextOffset, next);

  ZBN_EVTR* changed = second.registerTemplate(place_, "text two");
  ASSERT_NE(changed, nullptr);
  EXPECT_NE(std::memcmp(changed->getRecordId(), &id, sizeof id), 0);
  holder.getTemplatesArea()->getHeader();
  EXPECT_GT(holder.getTemplatesArea()->headerCopy().nextOffset, next);
}

TEST_F(EventAreas, RingPutRefusesOtherTypesAndRecordsLargerThanTheArea) {
  // Set before the writer is made, so that its areas are small. In an area of the default size the
  // 6,000 byte text below would fit.
  root_->setConfiguration("ZBNMemorySize 4096\n");
  PluginWriter writer(uuid_, "BRK");
  ASSERT_TRUE(writer.OK());
  ZBN_Events_Area holder;
  ZBN_Shared_Memory segment(&writer.broker());
  segment.init();
  holder.init(&segment);
  ASSERT_TRUE(holder.OK());
  ZBN_String group("EG");
  ZBN_EVTR eventTemplate(&group, &group, &group, ZBN_NT_OTHER, &group);
  EXPECT_EQ(holder.getDataArea()->put(&eventTemplate).getCode(), 3);
  EXPECT_EQ(holder.getDataArea()->put(nullptr).getCode(), 3);
  // Even without a descriptor the record has the event data type, which is what the template area
  // refuses.
  ZBN_EVDR data;
  EXPECT_EQ(holder.getTemplatesArea()->put(&data).getCode(), 3);

  std::string huge(3000, 'x');  // 6,000 bytes as UTF-16 units
  ZBN_String text(huge.c_str());
  ZBN_EVTR oversized(&group, &group, &group, ZBN_NT_OTHER, &text);
  EXPECT_EQ(holder.getTemplatesArea()->put(&oversized).getCode(), 2);
  EXPECT_EQ(holder.setEventTemplate(&oversized), nullptr);
}

// The reader collects before the old template exists and not again until that template is
// overwritten, so it cannot have kept a copy from an earlier collection.
TEST_F(EventAreas, EventsOfAnOverwrittenTemplateAreDropped) {
  root_->setConfiguration("ZBNMemorySize 4096\n");
  PluginWriter reader(uuid_, "BRK");
  ZBN_Ordered_Record_Set events;
  ASSERT_EQ(reader.broker().getEvents(&events).getCode(), 0);
  PluginWriter writer(uuid_, "BRK");
  ZBN_EVTR* old = writer.registerTemplate(place_, "old template");
  ASSERT_NE(old, nullptr);
  ZBN_EVTR oldCopy;
  oldCopy = *old;
  ASSERT_EQ(writer.postEvent(&oldCopy, 1).getCode(), 0);
  // New templates until the ring has gone round over the old one.
  ZBN_Events_Area holder;
  ZBN_Shared_Memory segment(&writer.broker());
  segment.init();
  holder.init(&segment);
  ZBN_EVTR* latest = nullptr;
  for (int i = 0; i < 200; ++i) {
    latest = writer.registerTemplate(place_, "template " + std::to_string(i));
    ASSERT_NE(latest, nullptr);
    holder.getTemplatesArea()->getHeader();
    // A small next offset means the ring has started again at the front. It is just as small after
    // the first few templates, so i > 5 keeps the loop from stopping there.
    if (holder.getTemplatesArea()->headerCopy().nextOffset < 200 && i > 5) break;
  }
  ZBN_EVTR latestCopy;
  latestCopy = *latest;
  ASSERT_EQ(writer.postEvent(&latestCopy, 2).getCode(), 0);
  ASSERT_EQ(reader.broker().getEvents(&events).getCode(), 0);
  // Event 1 is still in the data area, but nothing is left to join it with, so only event 2 is
  // returned.
  EXPECT_EQ(numbers(events), std::vector<int>{2});
  events.clearAndDestroy();
}

TEST_F(EventAreas, PostEventBeforeAnyTemplateIsRefusedAndGetEventsMakesTheArea) {
  PluginWriter writer(uuid_, "BRK");
  ZBN_EVDR data;
  EXPECT_EQ(writer.broker().postEvent(&data).getCode(), 8);
  EXPECT_EQ(writer.broker().postEvent(nullptr).getCode(), 4);
  EXPECT_TRUE(writer.broker().isEventAreaEmpty());
  ZBN_Ordered_Record_Set events;
  EXPECT_EQ(writer.broker().getEvents(&events).getCode(), 0);
  ASSERT_NE(writer.registerTemplate(place_, "x"), nullptr);
  // No event has been posted, since both calls above were refused: a template alone makes the area
  // count as not empty.
  EXPECT_FALSE(writer.broker().isEventAreaEmpty());
}

TEST_F(EventAreas, ThreeWriterProcessesAndOneReaderLoseNoEvent) {
  // 3 * 400 events of 144 bytes take 172,800 bytes, so the ring does not go round and a missing
  // event cannot be put down to overwriting.
  root_->setConfiguration("ZBNMemorySize 1048576\n");
  constexpr int kWriters = 3;
  constexpr int kEvents = 400;
  PluginWriter reader(uuid_, "BRK");
  ZBN_Ordered_Record_Set events;
  ASSERT_EQ(reader.broker().getEvents(&events).getCode(), 0);
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      PluginWriter writer(uuid_, "BRK");
      NodePlace place{"EG", "FLOW", "NODE" + std::to_string(w), ZBN_NT_OTHER, ""};
      ZBN_EVTR* eventTemplate = writer.registerTemplate(place, "writer " + std::to_string(w));
      // The child leaves through _exit so that it does not run the parent's remaining tests or
      // TearDown, which would remove the segments under the other processes. Codes 2 and 3 tell a
      // failed template from a failed post.
      if (eventTemplate == nullptr) _exit(2);
      for (int i = 0; i < kEvents; ++i) {
        // Numbers are distinct across writers: writer 2 posts 200000 to 200399.
        if (writer.postEvent(eventTemplate, w * 100000 + i).getCode() != 0) _exit(3);
      }
      _exit(0);
    }
    children.push_back(child);
  }
  std::set<int> seen;
  size_t returned = 0;
  // Counts events twice, as distinct numbers and as returned records. A failed ASSERT leaves only
  // the lambda, not the test.
  auto collect = [&] {
    ZBN_Ordered_Record_Set batch;
    ASSERT_EQ(reader.broker().getEvents(&batch).getCode(), 0);
    for (int number : numbers(batch)) seen.insert(number);
    returned += batch.entries();
    batch.clearAndDestroy();
  };
  int running = kWriters;
  while (running > 0) {
    collect();
    int status = 0;
    // WNOHANG keeps the reader collecting while the writers post, which is the overlap under test.
    pid_t done = waitpid(-1, &status, WNOHANG);
    if (done > 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      --running;
    }
  }
  // Picks up events posted between the last collection in the loop and the end of the last writer.
  collect();
  EXPECT_EQ(seen.size(), static_cast<size_t>(kWriters * kEvents));
  EXPECT_EQ(returned, seen.size()) << "an event came back twice";
}

}  // namespace
}  // namespace zbn
