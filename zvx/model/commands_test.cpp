// The processor list, reply matching and counting of system commands, the
// display commands' handling of replies, and the probe's time-out.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/model/channel_resource.h"
#include "zvx/model/display_commands.h"
#include "zvx/model/queue_resource.h"
#include "zvx/model/resource_mask.h"
#include "zvx/model/sample.h"
#include "zvx/model/test_command_server.h"
#include "zvx/model/testing/model_test_support.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/pcf_iterator.h"

namespace zvx {
namespace {

using testing::NewReply;
using testing::Padded;
using testing::Received;

// Records what happens to it; finishes after `finishAfter` messages.
class RecordingProcessor : public QueueMessageProcessor {
 public:
  // The log is borrowed and must outlive the processor, because the destructor writes to it too.
  // The tests declare the log ahead of the list, so it is destroyed after the list.
  RecordingProcessor(int timeout, std::vector<std::string>* log, std::string name, int finishAfter = 1,
                     int consumes = 1)
      : QueueMessageProcessor(timeout), log_(log), name_(std::move(name)), left_(finishAfter), consumes_(consumes) {}
  ~RecordingProcessor() override { log_->push_back(name_ + " deleted"); }
  int OKToProcess(const VXMessage&) const override { return 1; }
  int Process(VXMessage&) override {
    log_->push_back(name_ + " processed");
    // The result is 1 on the message that brings left_ down to 0. With finishAfter 2, the first
    // call goes from 2 to 1 and returns 0, and the second goes from 1 to 0 and returns 1.
    return --left_ == 0 ? 1 : 0;
  }
  // A result of 1 stops the message at this processor; 0 lets the list offer it to the next one,
  // as the watcher test below relies on.
  int MessageHandled(const VXMessage&) override { return consumes_; }
  void TimeoutProcessing() override { log_->push_back(name_ + " timed out"); }

 private:
  std::vector<std::string>* log_;
  std::string name_;
  int left_;
  int consumes_;
};

// The wait is in milliseconds and stays between 1 and 30000. A deadline of zero means that there
// is none and gives the longest wait, a deadline that is past or due now gives 1, and 31 seconds,
// which would be 31000, is cut to 30000.
TEST(ProcessorQueueTest, WaitIntervalBounds) {
  // The time is read once and passed in, so a clock tick between the checks cannot change the
  // expected values.
  RWTime now(RWTime::now());
  EXPECT_EQ(QueueMessageServer::WaitInterval(RWTime(0UL), now), 30000);
  EXPECT_EQ(QueueMessageServer::WaitInterval(RWTime(now.seconds() - 5), now), 1);
  EXPECT_EQ(QueueMessageServer::WaitInterval(now, now), 1);
  EXPECT_EQ(QueueMessageServer::WaitInterval(RWTime(now.seconds() + 7), now), 7000);
  EXPECT_EQ(QueueMessageServer::WaitInterval(RWTime(now.seconds() + 31), now), 30000);
}

// The processor with the 60 second time-out is registered first but must end up behind the two
// with 5 seconds, which keep the order in which they were added.
TEST(ProcessorQueueTest, DeadlineOrderKeepsRegistrationOrderForEqualDeadlines) {
  testing::ModelTestEnvironment environment;
  std::vector<std::string> log;
  QueueMessageProcessorQueue list;
  list << new RecordingProcessor(60, &log, "late") << new RecordingProcessor(5, &log, "first")
       << new RecordingProcessor(5, &log, "second");
  ASSERT_EQ(list.entries(), 3u);
  // Less-or-equal leaves room for the clock to move on between the two processors.
  EXPECT_LE(list(0)->Deadline(), list(1)->Deadline());
  EXPECT_EQ(list.FindNextTimeout(), list(0)->Deadline());
  VXMessage message(16);
  // "first" consumes the message and finishes with it, so the list deletes it and the other two do
  // not see the message. The comparison with the whole log would also catch an extra "second
  // processed".
  EXPECT_EQ(list.Process(message), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"first processed", "first deleted"}));
  EXPECT_EQ(list.entries(), 2u);
  EXPECT_EQ(list.Purge(5), 0);
}

// The watcher has the earlier deadline, 5 against 9 seconds, and so gets the message first. It
// needs two messages to finish and does not consume, so after this one it stays in the list, while
// the owner behind it finishes and is deleted.
TEST(ProcessorQueueTest, ANonConsumingProcessorPassesTheMessageOn) {
  testing::ModelTestEnvironment environment;
  std::vector<std::string> log;
  QueueMessageProcessorQueue list;
  list << new RecordingProcessor(5, &log, "watcher", 2, 0) << new RecordingProcessor(9, &log, "owner");
  VXMessage message(16);
  EXPECT_EQ(list.Process(message), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"watcher processed", "owner processed", "owner deleted"}));
  EXPECT_EQ(list.entries(), 1u) << "the watcher stays registered";
}

// An empty list answers with time zero, the value that WaitInterval turns into the full 30000 ms
// wait.
TEST(ProcessorQueueTest, NoDeadlineMeansNoTimeout) {
  testing::ModelTestEnvironment environment;
  QueueMessageProcessorQueue list;
  EXPECT_EQ(list.FindNextTimeout().seconds(), 0u);
}

// A system command that records the samples it is given.
class RecordingCommand : public SystemCommand {
 public:
  explicit RecordingCommand(int timeout = 60) : SystemCommand(timeout) {
    // The bytes 1 to 24 form the request id. feed() stamps the same bytes on its replies as
    // correlation id, which is how they are matched to this command.
    for (int i = 0; i < 24; ++i) id_[i] = static_cast<unsigned char>(i + 1);
    SetRequestId(id_);
  }
  int ProcessSample(Sample& sample) override {
    // The length of the reply's data is kept, or -1 for a sample without a PCF message, so that an
    // empty reply (0) can be told from a missing one.
    samples.push_back(sample.GetPCFRef() ? sample.GetPCFRef()->DataLength() : -1);
    return 1;
  }
  // The tests hand replies straight to Process, so no command message is needed here.
  PCFMessage* PCFCommand() const override { return nullptr; }
  const unsigned char* id() const { return id_; }
  // Holds one entry per sample handed on, so its size shows how many replies got as far as
  // ProcessSample.
  std::vector<long> samples;

 private:
  unsigned char id_[24];
};

class SystemCommandTest : public ::testing::Test {
 protected:
  // Builds a reply from the header, wraps it in a message that carries the command's id and runs
  // it through Process. A result of 1 means that the command is finished.
  int feed(RecordingCommand& command, const testing::ReplyHeader& header) {
    auto reply = NewReply(header);
    auto message = Received(*reply, command.id());
    return command.Process(*message);
  }
  testing::ModelTestEnvironment environment_;
};

// Replies may arrive out of order. The one marked last has sequence 3 and so sets the total to 3,
// but it is the second to arrive; the command ends when sequence 1 comes in as the third.
TEST_F(SystemCommandTest, FinishesWhenTheLastMarkedCountIsReached) {
  RecordingCommand command;
  EXPECT_EQ(feed(command, {.command = 13, .sequence = 2, .last = 0}), 0);
  EXPECT_EQ(feed(command, {.command = 13, .sequence = 3, .last = 1}), 0) << "only two of three replies seen";
  EXPECT_EQ(feed(command, {.command = 13, .sequence = 1, .last = 0}), 1);
  EXPECT_EQ(command.samples.size(), 3u);
}

// Sequence 1 arrives twice, so three replies come in for a marked total of 2. A test for a raw
// count equal to the total would see 3 against 2 and wait on; the command has to finish here.
TEST_F(SystemCommandTest, DuplicateRepliesCannotHoldTheCommandOpen) {
  RecordingCommand command;
  EXPECT_EQ(feed(command, {.command = 13, .sequence = 1, .last = 0}), 0);
  EXPECT_EQ(feed(command, {.command = 13, .sequence = 1, .last = 0}), 0);
  EXPECT_EQ(feed(command, {.command = 13, .sequence = 2, .last = 1}), 1);
}

// The same reply is wrapped three times. It is accepted with the command's id and the default
// format, and refused when either the format or the id differs, so both must match.
TEST_F(SystemCommandTest, MatchesByCorrelationIdAndFormat) {
  RecordingCommand command;
  auto reply = NewReply({.command = 13});
  EXPECT_EQ(command.OKToProcess(*Received(*reply, command.id())), 1);
  EXPECT_EQ(command.OKToProcess(*Received(*reply, command.id(), "VXSTR   ")), 0);
  unsigned char other[24] = {};
  EXPECT_EQ(command.OKToProcess(*Received(*reply, other)), 0);
}

// Four bytes are too short for a reply header. The message still counts as a reply and is handed
// on with data length 0, not -1, but as it carries no last mark the command stays open.
TEST_F(SystemCommandTest, ShortReplyIsAnEmptyGoodSample) {
  RecordingCommand command;
  VXMessage shortReply("tiny", 4);
  shortReply.SetCorrelId(command.id());
  EXPECT_EQ(command.Process(shortReply), 0);
  EXPECT_EQ(command.RepliesReceived(), 1);
  ASSERT_EQ(command.samples.size(), 1u);
  EXPECT_EQ(command.samples[0], 0);
}

TEST_F(SystemCommandTest, FailedReplies) {
  AGFVXManagerResource resource("QM", "R");
  // The global pointer is set to a local object for this test and must be put back before that
  // object goes out of scope.
  AGFVXManagerResource* saved = pAGFVXManagerResource;
  pAGFVXManagerResource = &resource;
  // Each row gives a reason code, the number of samples expected to be handed on and the expected
  // value of Reason33844. Of the four failures, 2101 alone still yields a sample and 33844 alone
  // sets the flag.
  struct Case {
    int32_t reason;
    size_t samples;
    int flag;
  } cases[] = {{3008, 0, 0}, {2101, 1, 0}, {33844, 0, 1}, {2085, 0, 0}};
  for (const Case& c : cases) {
    // The flag is cleared and the command built anew for each row, so that no row sees what an
    // earlier one left behind.
    resource.Reason33844 = 0;
    RecordingCommand command;
    // Sequence 1 with the last mark makes the reply complete in itself, so the command must finish
    // with 1 even though the reply reports a failure.
    EXPECT_EQ(feed(command, {.command = 13, .sequence = 1, .last = 1, .compCode = 2, .reason = c.reason}), 1)
        << c.reason;
    EXPECT_EQ(command.samples.size(), c.samples) << c.reason;
    EXPECT_EQ(resource.Reason33844, c.flag) << c.reason;
    EXPECT_TRUE(MAGFExceptionHandler::Get()->IsOK()) << c.reason;
  }
  // The checks in the loop are EXPECTs, which do not leave the function, so this line is reached
  // even when a row fails.
  pAGFVXManagerResource = saved;
}

// A reply that gives one parameter twice is a sample like any other: of the
// two, the first one is its value.
TEST_F(SystemCommandTest, AReplyWithAParameterGivenTwiceIsASampleOfTheFirst) {
  class NamingCommand : public RecordingCommand {
   public:
    // Reads the name first and then passes the sample to the base class, so the sample is still
    // counted in samples.
    int ProcessSample(Sample& sample) override {
      // Room for 48 characters and the terminator; zeroed so that it is a valid string whatever is
      // written to it.
      char name[49] = {};
      sample.ResourceName(name, 48);
      names.emplace_back(name);
      return RecordingCommand::ProcessSample(sample);
    }
    std::vector<std::string> names;
  } command;
  auto reply = NewReply({.command = 13, .sequence = 1, .last = 1});
  reply->NewParameter(2016, "Q1");
  reply->NewParameter(2016, "Q2");
  EXPECT_EQ(command.Process(*Received(*reply, command.id())), 1);
  EXPECT_EQ(command.samples.size(), 1u);
  EXPECT_EQ(command.names, std::vector<std::string>{"Q1"});
  EXPECT_TRUE(MAGFExceptionHandler::Get()->IsOK());
}

TEST_F(SystemCommandTest, ProbeTimeOutSetsTheSharedFlagWithoutAnError) {
  auto flag = std::make_shared<int32_t>(0);
  QueueMessageProcessorQueue list;
  list << new TestCommandServer(flag, 1);
  EXPECT_EQ(*flag, 0);
  flag.reset();  // the creator may go; the probe still holds the flag
  // A second flag is kept by the test, since the first one can no longer be read here after the
  // reset.
  auto observed = std::make_shared<int32_t>(0);
  auto* probe = new TestCommandServer(observed, 1);
  list << probe;
  // Deadlines lie one second ahead: nothing has timed out yet.
  EXPECT_EQ(list.TestTimeout(), 0);
  Sample anything;
  EXPECT_EQ(probe->ProcessSample(anything), 0);
  // Called directly, so the test need not wait out the second. This also goes past the list, and
  // the probe stays registered there.
  probe->TimeoutProcessing();
  EXPECT_EQ(*observed, 1);
  EXPECT_TRUE(MAGFExceptionHandler::Get()->IsOK());
}

// ---- Display commands ----

class DisplayCommandsTest : public ::testing::Test {
 protected:
  // Builds an inquiry reply for one queue, with names padded with blanks to their full width of
  // 48. The cluster parameters are left out when null, so a test can also send a reply that lacks
  // them. release() gives the message up to the sample.
  std::unique_ptr<Sample> queueReply(const char* name, long type, long deftype, const char* cluster = nullptr,
                                     const char* clusterQmgr = nullptr) {
    auto reply = NewReply({.command = 13});
    reply->NewParameter(2016, Padded(name, 48).c_str());
    reply->NewParameter(20, type);
    reply->NewParameter(7, deftype);
    if (cluster) reply->NewParameter(2029, Padded(cluster, 48).c_str());
    if (clusterQmgr) reply->NewParameter(2031, Padded(clusterQmgr, 48).c_str());
    return std::make_unique<Sample>(reply.release());
  }
  // Builds a status reply for one channel instance; the name is padded to 20 and the connection to
  // 264 characters.
  std::unique_ptr<Sample> statusReply(const char* name, long type, const char* connection) {
    auto reply = NewReply({.command = 42});
    reply->NewParameter(3501, Padded(name, 20).c_str());
    reply->NewParameter(1511, type);
    reply->NewParameter(3506, Padded(connection, 264).c_str());
    return std::make_unique<Sample>(reply.release());
  }
  testing::ModelTestEnvironment environment_;
  // Declared after environment_ and therefore destroyed before it, so the model's resources are
  // gone when the environment is taken down.
  VXManagerResource owner_{"QM", "R"};
};

// The three refused replies (not admitted by the mask, no name, type 0) must return 0 and leave
// the list as it was, so Q1 remains the single entry.
TEST_F(DisplayCommandsTest, QueueRepliesCreateAdmittedQueues) {
  QueueMask predefined("*", 1, 0, 0, 1);
  DisplayQueueCommand command(&predefined, &owner_.Queues, &owner_, 60);
  EXPECT_EQ(command.ProcessSample(*queueReply("Q1", 1, 1)), 1);
  EXPECT_EQ(command.ProcessSample(*queueReply("TMP", 1, 3)), 0) << "temporary dynamic not admitted";
  EXPECT_EQ(command.ProcessSample(*queueReply("", 1, 1)), 0);
  EXPECT_EQ(command.ProcessSample(*queueReply("NOTYPE", 0, 1)), 0);
  ASSERT_EQ(owner_.Queues.entries(), 1u);
  auto* q1 = static_cast<QueueResource*>(owner_.Queues(0));
  EXPECT_EQ(q1->StatisticsRequested(), 1);
  EXPECT_EQ(command.ProcessSample(*queueReply("Q1", 1, 1)), 1) << "a known queue is refreshed";
  EXPECT_EQ(owner_.Queues.entries(), 1u);

  QueueMask all("*", 1, 1, 1, 0);
  DisplayQueueCommand clusterCommand(&all, &owner_.Queues, &owner_, 60);
  // For type 7 the cluster and queue manager names are part of what is looked up. CQ at QMA and CQ
  // at QMB become two entries, the third reply refreshes the first of them, and with Q1 that makes
  // 3.
  EXPECT_EQ(clusterCommand.ProcessSample(*queueReply("CQ", 7, 0, "CL", "QMA")), 1);
  EXPECT_EQ(clusterCommand.ProcessSample(*queueReply("CQ", 7, 0, "CL", "QMB")), 1);
  EXPECT_EQ(clusterCommand.ProcessSample(*queueReply("CQ", 7, 0, "CL", "QMA")), 1);
  EXPECT_EQ(owner_.Queues.entries(), 3u) << "two cluster instances of CQ";
}

TEST_F(DisplayCommandsTest, ResetStatisticsAddsToKnownQueuesOnly) {
  QueueMask mask("*", 1, 1, 1, 1);
  DisplayQueueCommand display(&mask, &owner_.Queues, &owner_, 60);
  // The queue has to exist before the reset reply arrives, because the reset command looks queues
  // up and does not create them.
  display.ProcessSample(*queueReply("Q1", 1, 1));
  ResetQueueStatisticsCommand reset(&mask, &owner_.Queues, &owner_, 60);
  auto reply = NewReply({.command = 17});
  reply->NewParameter(2016, Padded("Q1", 48).c_str());
  reply->NewParameter(37, 4L);
  Sample sample(reply.release());
  EXPECT_EQ(reset.ProcessSample(sample), 1);
  EXPECT_EQ(static_cast<QueueResource*>(owner_.Queues(0))->Get_msg_put(), 4);
  auto unknown = NewReply({.command = 17});
  unknown->NewParameter(2016, Padded("NOPE", 48).c_str());
  Sample unknownSample(unknown.release());
  // An unknown queue is no failure: the reply counts as processed and nothing is added.
  EXPECT_EQ(reset.ProcessSample(unknownSample), 1);
  EXPECT_NE(owner_.Queues(0)->getLastSample()->GetPCFRef()->Command(), 17) << "statistics are no sample";
}

// Three entries share the name CH and differ in type. They are listed by name and then by type, so
// index 0 is type 6 and index 1 is type 7, and the status reply of type 7 must reach the second.
TEST_F(DisplayCommandsTest, ChannelStatusMatchesByPaddedNameAndConnectionTypes) {
  owner_.Channels.insert(new ChannelResource("CH", 6, "", "", &owner_));
  owner_.Channels.insert(new ChannelResource("CH", 7, "", "", &owner_));
  owner_.Channels.insert(new ChannelResource("CH", 254, "CL", "QMB", &owner_));
  owner_.Channels.insert(new ChannelResource("SND", 1, "", "", &owner_));
  ChannelMask mask("*");
  DisplayChannelStatusCommand status(&mask, &owner_.Channels, &owner_, 60);
  EXPECT_EQ(status.ProcessSample(*statusReply("CH", 7, "peer")), 1);
  auto* serverConnection = static_cast<ChannelResource*>(owner_.Channels(1));
  EXPECT_EQ(serverConnection->ResourceSubtype(), 7);
  EXPECT_EQ(serverConnection->Connections().entries(), 1u);
  EXPECT_EQ(static_cast<ChannelResource*>(owner_.Channels(0))->Connections().entries(), 0u);
  EXPECT_EQ(status.ProcessSample(*statusReply("UNKNOWN", 1, "x")), 0) << "status never creates channels";
  // Type 1 is neither 6 nor 7, so the command looks the channel up by name alone.
  EXPECT_EQ(status.ProcessSample(*statusReply("SND", 1, "peer")), 1);
}

// Both replies name TO.QMB, yet they give two entries: the cluster reply is looked up with type
// 254 and so does not match the channel of type 1, which sorts before it.
TEST_F(DisplayCommandsTest, ChannelAndClusterQmgrReplies) {
  ChannelMask mask("*");
  DisplayChannelCommand channels(&mask, &owner_.Channels, &owner_, 60);
  auto reply = NewReply({.command = 25});
  reply->NewParameter(3501, Padded("TO.QMB", 20).c_str());
  reply->NewParameter(1511, 1L);
  Sample sample(reply.release());
  EXPECT_EQ(channels.ProcessSample(sample), 1);

  DisplayClusQmgrCommand clusterQmgrs(&mask, &owner_.Channels, &owner_, 60);
  auto clusterReply = NewReply({.command = 70});
  clusterReply->NewParameter(3501, Padded("TO.QMB", 20).c_str());
  clusterReply->NewParameter(2029, Padded("CL", 48).c_str());
  clusterReply->NewParameter(2031, Padded("QMB", 48).c_str());
  Sample clusterSample(clusterReply.release());
  EXPECT_EQ(clusterQmgrs.ProcessSample(clusterSample), 1);
  ASSERT_EQ(owner_.Channels.entries(), 2u);
  EXPECT_EQ(owner_.Channels(0)->ResourceSubtype(), 1);
  EXPECT_EQ(owner_.Channels(1)->ResourceSubtype(), 254);
  EXPECT_STREQ(static_cast<ChannelResource*>(owner_.Channels(1))->GetClusQmgrName(), "QMB");
}

// A channel is dropped only when its creation runs out of memory: with any
// other error registered the new channel joins the list, and the error stays
// registered for the caller.
TEST_F(DisplayCommandsTest, AnErrorOtherThanOutOfMemoryKeepsTheNewChannel) {
  ChannelMask mask("*");
  DisplayChannelCommand channels(&mask, &owner_.Channels, &owner_, 60);
  DisplayClusQmgrCommand clusterQmgrs(&mask, &owner_.Channels, &owner_, 60);
  auto channelReply = NewReply({.command = 25});
  channelReply->NewParameter(3501, Padded("TO.QMB", 20).c_str());
  channelReply->NewParameter(1511, 1L);
  Sample channelSample(channelReply.release());
  auto clusterReply = NewReply({.command = 70});
  clusterReply->NewParameter(3501, Padded("TO.QMC", 20).c_str());
  clusterReply->NewParameter(2029, Padded("CL", 48).c_str());
  clusterReply->NewParameter(2031, Padded("QMC", 48).c_str());
  Sample clusterSample(clusterReply.release());

  // The replies' name cursors are placed while the state is clean; the error
  // then stands for one registered while the channel is built.
  char name[21];
  channelSample.ResourceName(name, 20);
  clusterSample.ResourceName(name, 20);
  MAGFExceptionHandler* errors = MAGFExceptionHandler::Get();
  errors->Create(ExpGeneric);
  EXPECT_EQ(channels.ProcessSample(channelSample), 1);
  EXPECT_EQ(clusterQmgrs.ProcessSample(clusterSample), 1);
  EXPECT_EQ(errors->GetExpType(), ExpGeneric);
  // Removed ahead of the ASSERT, which may leave the function, so the error cannot remain
  // registered after the test.
  errors->Remove();
  ASSERT_EQ(owner_.Channels.entries(), 2u);
  EXPECT_EQ(owner_.Channels(0)->ResourceSubtype(), 1);
  EXPECT_EQ(owner_.Channels(1)->ResourceSubtype(), 254);
}

// Parameter identifiers of a command message, in order.
std::vector<int> ParameterIds(PCFMessage* message) {
  std::vector<int> ids;
  PCFMessageIterator cursor(message);
  // The loop below reads a parameter before it advances, so a message without parameters has to be
  // caught here.
  if (cursor.IsNull()) return ids;
  do ids.push_back(cursor.Parameter());
  while (++cursor != 0);
  return ids;
}

TEST_F(DisplayCommandsTest, CommandMessages) {
  QueueMask queues("APP.*", 1, 1, 1, 0);
  ChannelMask channels("*");
  DisplayQueueCommand queueCommand(&queues, &owner_.Queues, &owner_, 60);
  // PCFCommand returns a new message that belongs to the caller, hence the unique_ptr.
  std::unique_ptr<PCFMessage> message(queueCommand.PCFCommand());
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->Command(), 13);
  EXPECT_EQ(ParameterIds(message.get()), (std::vector<int>{2016, 20, 1002})) << "function level 0: no 1083";

  // The command is borrowed from the locals below; ids lists the expected parameters in the order
  // in which they are added, so a changed order fails as well.
  struct Case {
    SystemCommand* command;
    int code;
    std::vector<int> ids;
  };
  DisplayChannelCommand channel(&channels, &owner_.Channels, &owner_, 60);
  DisplayChannelStatusCommand status(&channels, &owner_.Channels, &owner_, 60);
  DisplayClusQmgrCommand clusterQmgr(&channels, &owner_.Channels, &owner_, 60);
  ResetQueueStatisticsCommand reset(&queues, &owner_.Queues, &owner_, 60);
  DisplayVXManagerCommand manager(&owner_, 60);
  Case cases[] = {{&channel, 25, {3501, 1511, 1015}},
                  {&status, 42, {3501, 1524}},
                  {&clusterQmgr, 70, {2031, 3501, 1093}},
                  {&reset, 17, {2016}},
                  {&manager, 2, {1001}}};
  for (const Case& c : cases) {
    std::unique_ptr<PCFMessage> built(c.command->PCFCommand());
    ASSERT_NE(built, nullptr) << c.code;
    EXPECT_EQ(built->Command(), c.code);
    EXPECT_EQ(ParameterIds(built.get()), c.ids) << c.code;
  }
}

}  // namespace
}  // namespace zvx
