// Samples, the resource classes and the sorted resource list.
#include <gtest/gtest.h>

#include <cstring>

#include "zvx/model/channel_resource.h"
#include "zvx/model/queue_resource.h"
#include "zvx/model/resource_mask.h"
#include "zvx/model/sample.h"
#include "zvx/model/testing/model_test_support.h"
#include "zvx/model/vx_manager_resource.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/pcf_iterator.h"

namespace zvx {
namespace {

using testing::NewReply;
using testing::Padded;

// Members are built in order and destroyed in reverse, so the environment exists before owner_ and
// outlives it.
class ResourcesTest : public ::testing::Test {
 protected:
  testing::ModelTestEnvironment environment_;
  VXManagerResource owner_{"QM1", "REPLY.Q"};
};

// Builds a reply with a blank-padded 48-character name and the queue type, plus one more integer
// unless extraId is 0. The Sample takes over the message, and the caller owns the Sample.
Sample* QueueReplySample(const char* name, long type, long extraId = 0, long extraValue = 0) {
  auto reply = NewReply({.command = 13});
  reply->NewParameter(2016, Padded(name, 48).c_str());
  reply->NewParameter(20, type);
  if (extraId != 0) reply->NewParameter(extraId, extraValue);
  return new Sample(reply.release());
}

// A null connection leaves parameter 3506 out, while "" adds it filled with blanks. The two are
// different inputs, and ConnectionsByChannelType uses both.
Sample* StatusReplySample(const char* channel, long type, const char* connection) {
  auto reply = NewReply({.command = 42});
  reply->NewParameter(3501, Padded(channel, 20).c_str());
  reply->NewParameter(1511, type);
  if (connection != nullptr) reply->NewParameter(3506, Padded(connection, 264).c_str());
  return new Sample(reply.release());
}

TEST_F(ResourcesTest, EmptySampleHasNothing) {
  Sample sample;
  EXPECT_EQ(sample.Type(), 0);
  ASSERT_NE(sample.GetPCFRef(), nullptr);
  // The length of a message without parameters; the cleanup test below relies on the same 36 to
  // recognise an empty sample.
  EXPECT_EQ(sample.GetPCFRef()->DataLength(), 36);
  // Starts as "x" so that an empty result proves the call wrote the terminator and did not just
  // leave the buffer alone.
  char name[50] = "x";
  sample.ResourceName(name, 48);
  EXPECT_STREQ(name, "");
  sample.ConnectionName(name, 48);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(sample.QueueType(), 0);
  EXPECT_EQ(sample.ChannelType(), 0);
  // Starts non-null for the same reason: a failed string look-up has to set the pointer to null.
  char* text = name;
  EXPECT_EQ(sample.Find(2016, &text), 0);
  EXPECT_EQ(text, nullptr);
}

// The index made when the sample is made answers as a walk over the reply
// would: the first parameter of a type and id, strings and integers apart,
// every repeat in message order, nothing after a parameter without an id.
TEST_F(ResourcesTest, SampleIndexAnswersAsTheWalkOverTheReply) {
  // Positions run from 0: integer 3 is 5 at position 0, 7 at position 2 and 9 at position 5, with
  // the string 3 at position 3 and the parameter without an id at position 4. The range for
  // integer 3 takes only positions below 4, hence 5 and 7.
  auto reply = NewReply({.command = 13});
  reply->NewParameter(3, 5L);
  reply->NewParameter(2016, Padded("Q1", 48).c_str());
  reply->NewParameter(3, 7L);
  reply->NewParameter(3, "three");
  reply->NewParameter(0, 1L);
  reply->NewParameter(3, 9L);
  Sample sample(reply.release());
  long value = 0;
  ASSERT_EQ(sample.Find(3, &value), 1);
  EXPECT_EQ(value, 5) << "the first integer 3";
  char* text = nullptr;
  // Only a lower bound is set on the length, so the text is compared by its first five characters.
  ASSERT_GE(sample.Find(3, &text), 5) << "the string 3";
  EXPECT_EQ(std::string(text, 5), "three");
  const Sample::Range integers = sample.NamedParameters(kPCFInteger, 3);
  ASSERT_EQ(integers.end - integers.begin, 2) << "the 9 comes after a parameter without an id";
  EXPECT_EQ(integers.begin[0].value, 5);
  EXPECT_EQ(integers.begin[1].value, 7);
  EXPECT_LT(integers.begin[0].position, integers.begin[1].position);
  EXPECT_EQ(sample.NamedParameters(kPCFInteger, 4).begin, nullptr);

  Sample taker;
  taker << sample;
  EXPECT_EQ(taker.Find(3, &value), 1) << "the index moves with the message";
  // The source loses its index together with its message; entries left behind would describe a
  // message it no longer owns.
  EXPECT_EQ(sample.Find(3, &value), 0);
}

// A hint (where the parameter lay in another reply) never changes the answer:
// a right one is taken, any other is corrected and left where the parameter is.
TEST_F(ResourcesTest, AHintedLookUpAnswersAsTheSearch) {
  // Sorted by id, the index holds integer 3 with 5 at entry 0, integer 3 with 7 at entry 1,
  // integer 20 at entry 2 and string 2016 at entry 3. The hints below are entry numbers in that
  // order, not positions in the message.
  auto reply = NewReply({.command = 13});
  reply->NewParameter(3, 5L);
  reply->NewParameter(2016, Padded("Q1", 48).c_str());
  reply->NewParameter(3, 7L);
  reply->NewParameter(20, 1L);
  Sample sample(reply.release());
  // Comparing pointers works because look-ups do not change the index, so an entry keeps its
  // address.
  const Sample::Parameter* first = sample.FindParameter(kPCFInteger, 3);
  ASSERT_NE(first, nullptr);
  const Sample::Range searched = sample.NamedParameters(kPCFInteger, 3);
  const struct {
    const char* name;
    // Hint 1 names an entry of the right id and type, yet it must be refused because entry 0
    // matches too and the first one is wanted. Hints 1000 and UINT32_MAX lie past the end and must
    // be refused before the index is read.
    uint32_t hint;
  } cases[] = {{"no hint", UINT32_MAX}, {"far out", 1000}, {"the first", 0}, {"the repeat", 1}, {"another id", 2}};
  for (const auto& c : cases) {
    uint32_t hint = c.hint;
    EXPECT_EQ(sample.FindParameter(kPCFInteger, 3, &hint), first) << c.name;
    // The second call starts from the hint the first one corrected, so it covers the path where
    // the hint holds.
    EXPECT_EQ(sample.FindParameter(kPCFInteger, 3, &hint), first) << c.name << ", the hint left";
    // Set back each time, since the calls before may have corrected it and the wrong hint would no
    // longer be tried.
    hint = c.hint;
    const Sample::Range hinted = sample.NamedParameters(kPCFInteger, 3, &hint);
    EXPECT_EQ(hinted.begin, searched.begin) << c.name;
    EXPECT_EQ(hinted.end, searched.end) << c.name;
    hint = c.hint;
    EXPECT_EQ(sample.FindParameter(kPCFInteger, 4, &hint), nullptr) << c.name;
    // Id 20 is in the reply, but as an integer, so asking for a string must find nothing.
    EXPECT_EQ(sample.FindParameter(kPCFString, 20, &hint), nullptr) << c.name;
  }
}

TEST_F(ResourcesTest, SampleAccessorsFollowTheResourceType) {
  std::unique_ptr<Sample> queue(QueueReplySample("Q1", 1));
  EXPECT_EQ(queue->Type(), 2);
  EXPECT_EQ(queue->QueueType(), 1);
  // The parameter id alone is not enough: the accessor first checks that the message is about a
  // channel, and answers 0 for a queue.
  EXPECT_EQ(queue->ChannelType(), 0);
  char* text = nullptr;
  // The length counts the padding: "Q1" comes back as 48 characters.
  ASSERT_EQ(queue->Find(2016, &text), 48);
  EXPECT_EQ(std::string(text, 48), Padded("Q1", 48));
  EXPECT_EQ(queue->Find(3501, &text), 0);
  EXPECT_EQ(text, nullptr);

  auto reply = NewReply({.command = 25});
  reply->NewParameter(3501, Padded("CH1", 20).c_str());
  reply->NewParameter(1511, 3L);
  reply->NewParameter(3, 17L);
  Sample channel(reply.release());
  EXPECT_EQ(channel.ChannelType(), 3);
  EXPECT_EQ(channel.QueueType(), 0);
  EXPECT_EQ(channel.Find(2016, 3), 0) << "not a queue sample";
  long value = 0;
  // The look-up by id alone does not check the resource type, unlike the one by resource type and
  // id above.
  EXPECT_EQ(channel.Find(3, &value), 1);
  EXPECT_EQ(value, 17);
  char connection[266] = "x";
  // This reply has no parameter 3506, so the buffer has to be cleared even though there is nothing
  // to copy.
  channel.ConnectionName(connection, 265);
  EXPECT_STREQ(connection, "");
}

TEST_F(ResourcesTest, TakingOverASampleMovesMessageTimeAndType) {
  Sample a;
  std::unique_ptr<Sample> b(QueueReplySample("Q1", 1));
  // Kept for comparison, because the sample gives its pointer away in the next step.
  PCFMessage* bMessage = b->GetPCFRef();
  a << *b;
  EXPECT_EQ(b->GetPCFRef(), nullptr);
  // Destroying the source before reading the target shows that the message has one owner: if b
  // still held it, the reads below would touch freed memory.
  b.reset();
  EXPECT_EQ(a.GetPCFRef(), bMessage);
  EXPECT_EQ(a.Type(), 2);
  EXPECT_EQ(a.QueueType(), 1);
}

TEST_F(ResourcesTest, QueueKeys) {
  QueueResource plain("Q1", 1, 1, "", "", &owner_, 0);
  EXPECT_EQ(std::string(plain.ResourceName()), Padded("Q1", 48));
  QueueResource clustered("Q1", 7, 0, "CL1", "", &owner_, 0);
  // The key is three fields of 48 characters, 144 in all, with the queue name first, the cluster
  // name at offset 48 and a blank third field here. The type 1 queue above has the first field
  // alone.
  EXPECT_EQ(std::string(clustered.ResourceName()), Padded("Q1", 48) + Padded("CL1", 48) + Padded("", 48));
  // The name and the key part ways here: GetClusterName becomes empty while the key still holds
  // "CL1" at offset 48.
  clustered.SetClusterName("");
  EXPECT_STREQ(clustered.GetClusterName(), "");
  EXPECT_EQ(std::string(clustered.ResourceName()).substr(48, 3), "CL1") << "an empty name keeps the key";
  clustered.SetQueueName("Q2");
  EXPECT_EQ(std::string(clustered.ResourceName()).substr(0, 48), Padded("Q2", 48));
}

TEST_F(ResourcesTest, QueueStatisticsAccumulateOnlyWhenRequested) {
  auto statistics = [](long put, long depth) {
    auto reply = NewReply({.command = 17});
    reply->NewParameter(37, put);
    reply->NewParameter(36, depth);
    reply->NewParameter(38, 1L);
    return reply;
  };
  QueueResource off("Q1", 1, 1, "", "", &owner_, 0);
  // The message is destroyed at the end of the statement, so totals read later cannot depend on
  // it.
  off.ApplyQueueStatistics(statistics(5, 3).get());
  EXPECT_EQ(off.Get_msg_put(), 0);

  QueueResource on("Q1", 1, 1, "", "", &owner_, 1);
  // Two replies give 5 + 7 = 12 for put and 1 + 1 = 2 for read, while depth keeps the larger of 10
  // and 3. The smaller depth comes second so that storing just the latest value would fail.
  on.ApplyQueueStatistics(statistics(5, 10).get());
  on.ApplyQueueStatistics(statistics(7, 3).get());
  EXPECT_EQ(on.Get_msg_put(), 12);
  EXPECT_EQ(on.Get_msg_read(), 2);
  EXPECT_EQ(on.Get_hwm_q_depth(), 10);
  on.ResetQueueStatistics();
  EXPECT_EQ(on.Get_msg_put(), 0);
  EXPECT_EQ(on.Get_hwm_q_depth(), 0);
}

TEST_F(ResourcesTest, ListOrderingAndLookupByExample) {
  MonitoredResourceQueue list;
  // Inserted in reverse of the expected order. Keys are compared first and subtypes only between
  // equal keys, so CH0 leads, then come types 6 and 7 of CH1; the entry of type 254 has a longer
  // key with the cluster and manager names.
  list.insert(new ChannelResource("CH1", 254, "CL", "QMB", &owner_));
  list.insert(new ChannelResource("CH1", 7, "", "", &owner_));
  list.insert(new ChannelResource("CH1", 6, "", "", &owner_));
  list.insert(new ChannelResource("CH0", 1, "", "", &owner_));
  ASSERT_EQ(list.entries(), 4u);
  EXPECT_EQ(list(0)->ResourceSubtype(), 1);
  EXPECT_EQ(list(1)->ResourceSubtype(), 6) << "same key, ordered by subtype";
  EXPECT_EQ(list(2)->ResourceSubtype(), 7);
  EXPECT_EQ(list(3)->ResourceSubtype(), 254);

  // Probes live on the stack, have no owner and are never inserted; the list only compares them
  // with its entries.
  ChannelResource anyType("CH1", 0, "", "", nullptr);
  ASSERT_NE(list.find(&anyType), nullptr);
  EXPECT_EQ(list.find(&anyType)->ResourceSubtype(), 6) << "subtype 0 probe matches by key alone";
  ChannelResource typed("CH1", 7, "", "", nullptr);
  EXPECT_EQ(list.find(&typed), list(2));
  ChannelResource clusterEntry("CH1", 254, "CL", "QMB", nullptr);
  EXPECT_EQ(list.find(&clusterEntry), list(3));
  // Type and channel name are right, but without the cluster and manager names the key is a
  // different one.
  ChannelResource clusterProbeWrongKey("CH1", 254, "", "", nullptr);
  EXPECT_EQ(list.find(&clusterProbeWrongKey), nullptr);

  // Lookup by name prefix.
  std::string padded = Padded("CH1", 20);
  // Subtype 0 accepts any type and gives the first entry of the run; 7 or 254 picks one entry
  // within it.
  EXPECT_EQ(list.Find(padded.c_str(), 20, 0), list(1));
  EXPECT_EQ(list.Find(padded.c_str(), 20, 7), list(2));
  EXPECT_EQ(list.Find(padded.c_str(), 20, 254), list(3)) << "a longer key matches on its first 20 characters";
  EXPECT_EQ(list.Find(Padded("CH1", 20).c_str(), 0, 0), list(1)) << "len 0: the whole key";
  MonitoredResourceQueue empty;
  EXPECT_EQ(empty.Find(padded.c_str(), 20, 0), nullptr);
}

// The list keeps duplicates and does not replace or refuse them; a new equal entry goes behind
// those already there, and a probe counts both.
TEST_F(ResourcesTest, EqualResourcesGoAfterEachOther) {
  MonitoredResourceQueue list;
  auto* first = new QueueResource("Q1", 0, 0, "", "", &owner_, 0);
  auto* second = new QueueResource("Q1", 0, 0, "", "", &owner_, 0);
  list.insert(first);
  list.insert(second);
  EXPECT_EQ(list(0), first);
  EXPECT_EQ(list(1), second);
  QueueResource probe("Q1", 0, 0, "", "", nullptr, 0);
  EXPECT_EQ(list.occurrencesOf(&probe), 2u);
}

TEST_F(ResourcesTest, ListCapacityReturnsTo64) {
  MonitoredResourceQueue list;
  for (int i = 0; i < 130; ++i) list.insert(new QueueResource(("Q" + std::to_string(i)).c_str(), 1, 1, "", "", &owner_, 0));
  // 130 entries do not fit in 128, so growth in steps of 64 ends at 192; doubling would have given
  // 256.
  EXPECT_EQ(list.capacity(), 192u);
  list.clearAndDestroy();
  EXPECT_EQ(list.entries(), 0u);
  EXPECT_EQ(list.capacity(), 64u);
}

TEST_F(ResourcesTest, ApplySampleStampsAndTakesTheMessage) {
  owner_.CycleCounter = 5;
  QueueResource queue("Q1", 1, 1, "", "", &owner_, 0);
  std::unique_ptr<Sample> reply(QueueReplySample("Q1", 1));
  // The resource takes the message out of the reply and stamps itself with the owner's cycle
  // counter, here 5. The caller still owns the emptied Sample and destroys it.
  queue.ApplySample(*reply);
  EXPECT_EQ(reply->GetPCFRef(), nullptr);
  EXPECT_EQ(queue.CycleStamp(), 5);
  EXPECT_EQ(queue.getLastSample()->QueueType(), 1);
}

struct StatusCase {
  const char* name;
  long channelType;
  std::vector<const char*> connections;  // one status reply each (NULL: no parameter 3506)
  size_t expectedConnections;
};

// Types 3 and 8 collect a connection for each reply, while types 1, 2 and 6 stay at one however
// many replies come. A blank connection name gives type 1 none, but type 2 gets one even without
// the parameter. All replies of a row fall into the same cycle.
TEST_F(ResourcesTest, ConnectionsByChannelType) {
  const StatusCase cases[] = {
      {"receiver keeps one per reply", 3, {"a", "b", "c"}, 3},
      {"sender keeps one", 1, {"a", "b"}, 1},
      {"sender without connection name gets none", 1, {""}, 0},
      {"server without connection name gets one", 2, {nullptr}, 1},
      {"client connection keeps one", 6, {"a", "b"}, 1},
      {"cluster receiver keeps one per reply", 8, {"a", "b"}, 2},
  };
  for (const StatusCase& c : cases) {
    ChannelResource channel("CH", c.channelType, "", "", &owner_);
    for (const char* connection : c.connections) {
      std::unique_ptr<Sample> reply(StatusReplySample("CH", c.channelType, connection));
      channel.ApplyStatusSample(*reply);
    }
    EXPECT_EQ(channel.Connections().entries(), c.expectedConnections) << c.name;
  }
  ChannelResource sender("CH", 1, "", "", &owner_);
  std::unique_ptr<Sample> first(StatusReplySample("CH", 1, "one")), second(StatusReplySample("CH", 1, "two"));
  // Must be read before the sample is applied, since applying moves the message out of it.
  PCFMessage* secondMessage = second->GetPCFRef();
  sender.ApplyStatusSample(*first);
  sender.ApplyStatusSample(*second);
  // The second reply replaces the sample of the single connection but not its name, so name and
  // sample can come from different replies.
  EXPECT_EQ(sender.Connections()[0]->getLastSample()->GetPCFRef(), secondMessage);
  EXPECT_STREQ(sender.Connections()[0]->ResourceName(), "one") << "the first connection's name is kept";
}

TEST_F(ResourcesTest, ServerConnectionsIgnoredUnderSvrConnNo) {
  AGFBaseContainer container;
  // The container is a global that other tests share, so it is put back at the end. The checks in
  // between are EXPECT and not ASSERT, because a failing ASSERT would return before that.
  AGFBaseContainer* saved = pAGFBaseContainer;
  pAGFBaseContainer = &container;
  container.SvrConn = 0;
  ChannelResource channel("SVR", 7, "", "", &owner_);
  std::unique_ptr<Sample> reply(StatusReplySample("SVR", 7, "10.0.0.1"));
  channel.ApplyStatusSample(*reply);
  EXPECT_EQ(channel.Connections().entries(), 0u);
  container.SvrConn = 1;
  // Only the setting differs between the two calls; the same reply that was ignored at 0 gives a
  // connection at 1.
  channel.ApplyStatusSample(*reply);
  EXPECT_EQ(channel.Connections().entries(), 1u);
  pAGFBaseContainer = saved;
}

// Nobody takes the connections away between cycles. Simply adding each reply would give 10 after
// five cycles of two, but the count has to stay at 2.
TEST_F(ResourcesTest, UnconsumedConnectionsDoNotPileUpAcrossCycles) {
  ChannelResource receiver("RCV", 3, "", "", &owner_);
  for (int cycle = 1; cycle <= 5; ++cycle) {
    // The counter moves on before the replies arrive, as it is what sets one cycle's replies apart
    // from the last.
    owner_.CycleCounter = cycle;
    for (const char* peer : {"a", "b"}) {
      std::unique_ptr<Sample> reply(StatusReplySample("RCV", 3, peer));
      receiver.ApplyStatusSample(*reply);
    }
    EXPECT_EQ(receiver.Connections().entries(), 2u) << "cycle " << cycle;
  }
}

TEST_F(ResourcesTest, ConnectionIdentifiesItselfByChannelThenConnection) {
  ChannelResource channel("CH", 3, "", "", &owner_);
  ChannelConnectionResource connection("peer(1414)", &channel, &owner_);
  PCFMessage message(1024, kPCFSizeLimit);
  connection.InsertResourceId(message);
  PCFMessageIterator cursor(&message);
  // The order is part of the check: the cursor meets the channel name first and the connection
  // name second.
  EXPECT_EQ(cursor.Parameter(), 3501);
  ++cursor;
  EXPECT_EQ(cursor.Parameter(), 3506);
  std::string name(cursor.Strings(), cursor.StringLength());
  // The string comes with trailing blanks, so they are cut before comparing. For an all-blank
  // string, npos + 1 wraps to 0 and gives an empty result.
  EXPECT_EQ(name.substr(0, name.find_last_not_of(' ') + 1), "peer(1414)");
  EXPECT_EQ(connection.DeleteResourceCommand(), -2002);
}

TEST(ManagerResource, FunctionLevelKnowsClustersAboveCommandLevel509) {
  const struct {
    int32_t commandLevel;
    int32_t functionLevel;
  } cases[] = {{0, 0}, {500, 0}, {509, 0}, {510, 1}, {530, 1}, {700, 1}};
  // The step lies between 509 and 510. The resulting 1 is the bit ChannelMask::Collect tests
  // before it inquires cluster queue managers.
  for (const auto& c : cases)
    EXPECT_EQ(VXManagerResource::FunctionLevelFor(c.commandLevel), c.functionLevel) << c.commandLevel;
}

TEST_F(ResourcesTest, ManagerResourceWithoutConnectionAndCleanup) {
  // Without a connection the level stays 0, and the call must not leave an error in the exception
  // handler.
  owner_.SetFunctionLevel();
  EXPECT_EQ(owner_.GetFunctionLevel(), 0);
  EXPECT_EQ(owner_.GetCommandLevel(), 0);
  EXPECT_TRUE(MAGFExceptionHandler::Get()->IsOK());
  owner_.Queues.insert(new QueueResource("Q1", 1, 1, "", "", &owner_, 0));
  owner_.Channels.insert(new ChannelResource("C1", 1, "", "", &owner_));
  owner_.QueueMasks.insert(new QueueMask("*", 1, 1, 1, 0));
  std::unique_ptr<Sample> reply(QueueReplySample("Q1", 1));
  // Gives the owner a message with parameters, so that the length of 36 after Cleanup shows it was
  // replaced by an empty sample.
  owner_.ApplySample(*reply);
  owner_.Cleanup();
  // The counts are unsigned, so one comparison of the sum with 0 covers all three lists.
  EXPECT_EQ(owner_.Queues.entries() + owner_.Channels.entries() + owner_.QueueMasks.entries(), 0u);
  EXPECT_EQ(owner_.getLastSample()->GetPCFRef()->DataLength(), 36);
  EXPECT_STREQ(owner_.ResourceName(), "QM1");
}

}  // namespace
}  // namespace zvx
