// Message manipulation against a stand-in queue manager: the collection thread
// runs in this process and serves the requests that ZVX_MsgManipulate hands
// it, one per operation, as a collector would make them.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "clock/clock.h"
#include "vx/testing/vx_test_fixture.h"
#include "vx/vxc.h"
#include "zvx/access/definitions.h"
#include "zvx/access/free_data.h"
#include "zvx/access/msg_manipulate.h"
#include "zvx/access/queue_inquiries.h"
#include "zvx/collectors/collector_columns.h"
#include "zvx/access/origin_node.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/requests/message_man_request.h"
#include "zvx/requests/message_man_server.h"
#include "zvx/requests/demand_request.h"
#include "zvx/requests/name_masks.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/exceptions.h"
#include "zvx/runtime/log.h"
#include "zvxmessage_standin_bed.h"
#include "zvx/runtime/vx_connection.h"
#include "zvx/runtime/vx_message.h"
#include "zvx/runtime/vx_message_tag.h"

namespace zvx {
namespace {

// This process's clock, fixed before any test: slower than the stand-in's.
const double kAgentScale = [] {
  setenv("AGF_TIME_SCALE", "0.1", 1);
  return agf::timeScale();
}();

constexpr char kQMgr[] = "QMMSG";
constexpr char kObjects[] =
    "DEFINE QLOCAL(MSG.DLQ)\n"
    "ALTER QMGR DEADQ(MSG.DLQ)\n"
    "DEFINE QLOCAL(MSG.Q)\n"
    "DEFINE QLOCAL(MSG.DEST)\n"
    "DEFINE QLOCAL(MSG.BASE)\n"
    "DEFINE QALIAS(MSG.ALIAS) TARGET(MSG.BASE)\n"
    "DEFINE QALIAS(MSG.TOCMD) TARGET(SYSTEM.ADMIN.COMMAND.QUEUE)\n"
    "DEFINE QALIAS(MSG.TOINPUT) TARGET(SYSTEM.COMMAND.INPUT)\n"
    "DEFINE QREMOTE(MSG.VIA.REMOTE) RNAME(MSG.TOINPUT) RQMNAME(QMMSG)\n"
    "DEFINE QREMOTE(QMMSG.ALIAS) RQMNAME(QMMSG)\n";

const char kSameId[] = "414243";

// A message as the summary shows it: identifiers, tag and data.
struct Seen {
  unsigned char msgId[24];
  unsigned char correlId[24];
  char tag[4];
  std::string data;
  std::string format;
};

class MessageManipulation : public MessageStandInBed {
 protected:
  void SetUp() override {
    ASSERT_EQ(kAgentScale, 0.1);
    startCollection(kQMgr, kObjects, [&] { return dlqKnown(); });
  }

  bool dlqKnown() {
    resource_->ResourceLock.get(LockExclusive, WaitForLock);
    const bool known = std::strncmp(resource_->DLQName, "MSG.DLQ", 7) == 0;
    resource_->ResourceLock.release(LockExclusive);
    return known;
  }
  void put(const std::vector<std::string>& options, const std::string& queue, const std::string& lines) {
    std::vector<std::string> args = options;
    args.push_back(queue);
    args.push_back(kQMgr);
    const vx::test::RunResult r = installation_.run("vxsput", args, lines);
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  void testSwitch(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"-m", kQMgr};
    all.insert(all.end(), args.begin(), args.end());
    const vx::test::RunResult r = installation_.run("vxtestsw", all);
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }

  int manipulate(MessageManRequest** request, int operation, const char* queue, const Seen* message = nullptr,
                 const char* user = "", const char* retryQmgr = nullptr, const char* retryQueue = nullptr) {
    char name[49] = {};
    if (queue != nullptr) std::strncpy(name, queue, 48);
    const int result =
        ZVX_MsgManipulate(request, operation, origin_, name, message != nullptr ? message->msgId : nullptr,
                          message != nullptr ? message->correlId : nullptr, message != nullptr ? message->tag : nullptr,
                          user, retryQmgr, retryQueue);
    lastQueueName_ = name;
    return result;
  }

  // Every message of the queue, by a browse as QMMSG_SUM makes it.
  std::vector<Seen> browse(const char* queue, const char* user = "", int* status = nullptr) {
    std::vector<Seen> seen;
    MessageManRequest* request = nullptr;
    int rc = manipulate(&request, 6, queue, nullptr, user);
    if (status != nullptr) *status = rc;
    if (rc != 0) {
      ZVX_FreeData(request);
      return seen;
    }
    while (manipulate(&request, 7, nullptr, nullptr, user) == 0) {
      VXMessage* message = request->Results().get();
      if (message == nullptr) break;
      seen.push_back(describe(*message));
      delete message;
    }
    EXPECT_EQ(manipulate(&request, 8, nullptr, nullptr, user), 0);
    EXPECT_EQ(request, nullptr);
    return seen;
  }
  static Seen describe(VXMessage& message) {
    Seen s{};
    std::memcpy(s.msgId, message.MsgId(), 24);
    std::memcpy(s.correlId, message.CorrelId(), 24);
    VXMessageUniqueifier tag;
    tag.SetMessageTag(message);
    std::memcpy(s.tag, static_cast<const char*>(tag), 4);
    const long length = std::min(message.DataLength(), message.Size());
    s.data.assign(reinterpret_cast<const char*>(message.Address()), static_cast<size_t>(std::max(0L, length)));
    s.format.assign(message.Format(), 8);
    return s;
  }
  std::vector<std::string> data(const char* queue) {
    std::vector<std::string> out;
    for (const Seen& s : browse(queue)) out.push_back(s.data);
    return out;
  }

  std::string lastQueueName_;
};

TEST_F(MessageManipulation, ListGetAndContentsTellEqualIdsApartByTheTag) {
  // Equal ids; descriptors that differ by construction, each message with a put
  // time of its own (two put in one hundredth of a second would be equal).
  const std::pair<const char*, const char*> messages[] = {{"10000001", "one\n"}, {"10000002", "two\n"},
                                                          {"10000003", "three\n"}};
  for (const auto& [putTime, text] : messages)
    put({"-i", kSameId, "-k", kSameId, "-x", std::string("20260101,") + putTime + ",tagapp"}, "MSG.Q", text);
  const std::vector<Seen> seen = browse("MSG.Q");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NE(std::memcmp(seen[0].tag, seen[1].tag, 4), 0);

  MessageManRequest* request = nullptr;
  ASSERT_EQ(manipulate(&request, 1, "MSG.Q"), 0);
  EXPECT_EQ(request->Results().entries(), 3u);
  ZVX_FreeData(request);

  ASSERT_EQ(manipulate(&request, 2, "MSG.Q", &seen[1]), 0);
  ASSERT_EQ(request->Results().entries(), 1u);
  EXPECT_EQ(describe(*request->Results().first()).data, "two");
  EXPECT_EQ(request->getConvertStatus(), -1);
  ZVX_FreeData(request);

  ASSERT_EQ(manipulate(&request, 4, "MSG.Q", &seen[2]), 0);
  ASSERT_EQ(request->Results().entries(), 2u) << "the message as stored and its converted copy";
  EXPECT_EQ(describe(*request->Results().at(0)).data, "three");
  EXPECT_EQ(describe(*request->Results().at(1)).data, "three");
  EXPECT_EQ(request->getConvertStatus(), 0);
  ZVX_FreeData(request);

  Seen unknown = seen[0];
  std::memset(unknown.tag, 0x5A, 4);
  EXPECT_EQ(manipulate(&request, 2, "MSG.Q", &unknown), 2033);
  EXPECT_EQ(request->Results().entries(), 0u);
  ZVX_FreeData(request);
}

TEST_F(MessageManipulation, AMessageAnotherApplicationRemovedGives2033) {
  put({}, "MSG.Q", "gone\n");
  const std::vector<Seen> seen = browse("MSG.Q");
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_EQ(installation_.run("vxsget", {"MSG.Q", kQMgr}).exitCode, 0);
  for (int operation : {2, 3, 4, 5}) {
    MessageManRequest* request = nullptr;
    EXPECT_EQ(manipulate(&request, operation, "MSG.Q", &seen[0], "", operation == 3 ? kQMgr : nullptr,
                         operation == 3 ? "MSG.DEST" : nullptr),
              2033)
        << "operation " << operation;
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->Results().entries(), 0u);
    EXPECT_EQ(request->CompletionCode(), 2);
    ZVX_FreeData(request);
  }
  MessageManRequest* request = nullptr;
  EXPECT_EQ(manipulate(&request, 1, "MSG.Q"), 2033) << "a list of an empty queue";
  ZVX_FreeData(request);
}

TEST_F(MessageManipulation, BrowseNextAfterTheLastMessageGivesReasonZeroAndNoMessage) {
  put({}, "MSG.Q", "only\n");
  MessageManRequest* request = nullptr;
  ASSERT_EQ(manipulate(&request, 6, "MSG.Q"), 0);
  ASSERT_EQ(manipulate(&request, 7, nullptr), 0);
  ASSERT_EQ(request->Results().entries(), 1u);
  request->Results().clearAndDestroy();
  EXPECT_EQ(manipulate(&request, 7, nullptr), 0);
  EXPECT_EQ(request->Results().entries(), 0u);
  EXPECT_EQ(manipulate(&request, 8, nullptr), 0);
  EXPECT_EQ(request, nullptr);
}

TEST_F(MessageManipulation, AListingStopsWhenTheAgentQuiesces) {
  put({}, "MSG.Q", "one\ntwo\n");
  VXInterface connection(kQMgr);
  MessageManRequest request(kMsgManList, "MSG.Q", nullptr, nullptr, nullptr, "", 0, nullptr, nullptr, nullptr);
  // A quiescing agent's gets return at once with neither a message nor an error:
  // the listing ends instead of adding empty messages for ever.
  MAGFExceptionHandler::Get()->SetShutdown();
  request.GetMessageList(&connection);
  MAGFExceptionHandler::Get()->InitSignals();
  EXPECT_EQ(request.Results().entries(), 0u);
}

// A read or an action on one message walks the queue to its tag: a stopping
// agent's gets return neither a message nor an error, so the walk ends there
// (the agent stops) instead of going round for ever, and nothing is changed.
TEST_F(MessageManipulation, AWalkToOneMessageEndsWhenTheAgentStops) {
  put({}, "MSG.Q", "one\ntwo\n");
  put({"-g", "C0FFEE", "-F", "8"}, "MSG.BASE", "g1\ng2\n");
  const std::vector<Seen> seen = browse("MSG.Q");
  const std::vector<Seen> group = browse("MSG.BASE");
  ASSERT_EQ(seen.size(), 2u);
  ASSERT_EQ(group.size(), 2u);
  VXInterface connection(kQMgr);
  const struct {
    int code;
    const char* queue;
    const Seen& message;
  } cases[] = {
      {kMsgManGet, "MSG.Q", seen[1]},
      {kMsgManGetContents, "MSG.Q", seen[1]},
      {kMsgManDelete, "MSG.Q", seen[1]},
      {kMsgManRetry, "MSG.Q", seen[1]},
      {kMsgManDelete, "MSG.BASE", group[0]},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    MessageManRequest request(c.code, c.queue, c.message.msgId, c.message.correlId, c.message.tag, "", 0, nullptr,
                              "", "MSG.DEST");
    MAGFExceptionHandler::Get()->SetShutdown();
    switch (c.code) {
      case kMsgManGet: request.GetMessage(&connection); break;
      case kMsgManGetContents: request.GetMessageContents(&connection); break;
      case kMsgManDelete: request.DeleteMessage(&connection); break;
      default: request.RetryMessage(&connection); break;
    }
    MAGFExceptionHandler::Get()->InitSignals();
    EXPECT_EQ(request.Results().entries(), 0u);
  }
  // Listed on this thread's own connection: the collection thread may have
  // seen the stop and ended.
  for (const auto& [queue, depth] : {std::pair{"MSG.Q", 2u}, {"MSG.BASE", 2u}, {"MSG.DEST", 0u}}) {
    MessageManRequest list(kMsgManList, queue, nullptr, nullptr, nullptr, "", 0, nullptr, nullptr, nullptr);
    list.GetMessageList(&connection);
    EXPECT_EQ(list.Results().entries(), depth) << queue;
  }
}

// Every operation the agent's stop cuts short answers so (9030), never 0 or
// the queue manager's absence (2059): a purge or a delete that deleted
// nothing, a listing or a browse that read part of the queue, is no success.
// What a delete or retry held in its unit of work is backed out. A stop asked
// of the framework only marks the stop; one by a signal (SIGQUIT, SIGINT)
// registers the quiesce error as well.
void stopTheAgent(bool bySignal) {
  MAGFExceptionHandler* errors = MAGFExceptionHandler::Get();
  if (bySignal) {
    MAGFQuiescing quiesce(1, 0);
    errors->Create(quiesce);
  }
  errors->SetShutdown();
}

void resumeTheAgent() {
  MAGFExceptionHandler::Get()->Remove();
  MAGFExceptionHandler::Get()->InitSignals();
}

TEST_F(MessageManipulation, AnOperationTheStopCutsShortSaysSo) {
  put({"-n", "5"}, "MSG.Q", "");
  const std::vector<Seen> seen = browse("MSG.Q");
  ASSERT_EQ(seen.size(), 5u);
  VXInterface connection(kQMgr);
  for (const bool bySignal : {false, true})
  for (const int code : {kMsgManList, kMsgManGet, kMsgManGetContents, kMsgManDelete, kMsgManRetry,
                         kMsgManPurgeLimited, kMsgManPurge}) {
    SCOPED_TRACE(std::to_string(code) + (bySignal ? " by a signal" : " asked of the framework"));
    MessageManRequest request(code, "MSG.Q", seen[2].msgId, seen[2].correlId, seen[2].tag, "", 0, nullptr, "",
                              "MSG.DEST");
    stopTheAgent(bySignal);
    switch (code) {
      case kMsgManList: request.GetMessageList(&connection); break;
      case kMsgManGet: request.GetMessage(&connection); break;
      case kMsgManGetContents: request.GetMessageContents(&connection); break;
      case kMsgManDelete: request.DeleteMessage(&connection); break;
      case kMsgManRetry: request.RetryMessage(&connection); break;
      default: request.PurgeMessages(&connection); break;
    }
    resumeTheAgent();
    EXPECT_EQ(request.ReasonCode(), kReasonAgentStopped);
    EXPECT_EQ(request.Results().entries(), 0u);
    EXPECT_EQ(request.Purged(), 0);
  }
  // A browse that the stop meets between two steps.
  MessageManRequest browsing(kMsgManStartBrowse, "MSG.Q", nullptr, nullptr, nullptr, "", 0, nullptr, nullptr, nullptr);
  browsing.StartBrowse(&connection);
  ASSERT_EQ(browsing.ReasonCode(), 0);
  browsing.SetRequest(kMsgManBrowseNext);
  stopTheAgent(true);
  browsing.GetNext();
  resumeTheAgent();
  EXPECT_EQ(browsing.ReasonCode(), kReasonAgentStopped);
  EXPECT_EQ(browsing.Results().entries(), 0u);
  browsing.EndBrowse();
  // Listed on this thread's own connection: nothing was deleted or moved.
  for (const auto& [queue, depth] : {std::pair{"MSG.Q", 5u}, {"MSG.DEST", 0u}}) {
    MessageManRequest list(kMsgManList, queue, nullptr, nullptr, nullptr, "", 0, nullptr, nullptr, nullptr);
    list.GetMessageList(&connection);
    EXPECT_EQ(list.Results().entries(), depth) << queue;
  }
}

TEST_F(MessageManipulation, DeleteOfAGroupMessageRemovesTheGroup) {
  put({"-g", "C0FFEE", "-F", "8"}, "MSG.Q", "g1\ng2\n");
  put({}, "MSG.Q", "plain\n");
  put({"-g", "C0FFEE", "-F", "24"}, "MSG.Q", "g3\n");
  const std::vector<Seen> seen = browse("MSG.Q");
  ASSERT_EQ(seen.size(), 4u);
  MessageManRequest* request = nullptr;
  EXPECT_EQ(manipulate(&request, 5, "MSG.Q", &seen[1]), 0);
  ZVX_FreeData(request);
  EXPECT_EQ(data("MSG.Q"), std::vector<std::string>{"plain"});
  EXPECT_EQ(manipulate(&request, 5, "MSG.Q", &browse("MSG.Q")[0]), 0);
  ZVX_FreeData(request);
  EXPECT_TRUE(data("MSG.Q").empty());
}

TEST_F(MessageManipulation, RetryNeedsADestination) {
  put({}, "MSG.Q", "plain\n");
  const Seen plain = browse("MSG.Q")[0];
  MessageManRequest* request = nullptr;
  EXPECT_EQ(manipulate(&request, 3, "MSG.Q", &plain), 9006);
  ZVX_FreeData(request);
  EXPECT_EQ(data("MSG.Q").size(), 1u) << "nothing moved";
  // A forward to a named queue moves any message.
  EXPECT_EQ(manipulate(&request, 3, "MSG.Q", &plain, "", kQMgr, "MSG.DEST"), 0);
  ZVX_FreeData(request);
  EXPECT_TRUE(data("MSG.Q").empty());
  EXPECT_EQ(data("MSG.DEST"), std::vector<std::string>{"plain"});
}

TEST_F(MessageManipulation, RetryOfADeadLetterMessageGoesToItsHeadersDestination) {
  put({"-d", std::string("MSG.DEST,") + kQMgr + ",2053"}, "MSG.DLQ", "payload\n");
  const std::vector<Seen> dead = browse("MSG.DLQ");
  ASSERT_EQ(dead.size(), 1u);
  EXPECT_EQ(dead[0].format, VXFMT_DEAD_LETTER_HEADER);
  EXPECT_EQ(dead[0].data.size(), sizeof(VXDLH) + 7);
  MessageManRequest* request = nullptr;
  EXPECT_EQ(manipulate(&request, 3, "MSG.DLQ", &dead[0]), 0);
  ZVX_FreeData(request);
  EXPECT_TRUE(data("MSG.DLQ").empty());
  const std::vector<Seen> moved = browse("MSG.DEST");
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].data, "payload") << "the dead-letter header is gone";
  EXPECT_EQ(moved[0].format, VXFMT_STRING) << "the descriptor's format comes back from the header";
}

TEST_F(MessageManipulation, ARetryWhosePutFailsLeavesTheMessage) {
  put({}, "MSG.Q", "stays\n");
  const Seen message = browse("MSG.Q")[0];
  testSwitch({"putfail", "2053", "MSG.DEST"});
  MessageManRequest* request = nullptr;
  EXPECT_EQ(manipulate(&request, 3, "MSG.Q", &message, "", kQMgr, "MSG.DEST"), 2053);
  ZVX_FreeData(request);
  testSwitch({"putfail", "0"});
  EXPECT_EQ(data("MSG.Q"), std::vector<std::string>{"stays"});
  EXPECT_TRUE(data("MSG.DEST").empty());
}

TEST_F(MessageManipulation, ARetryToTheCommandQueueUnderTheAgentsOwnIdentityIsRefused) {
  resource_->MSGACCESS = kMsgAccessUseQAccess;
  AGFCISetQAccess entry;
  std::strcpy(entry.strQName, "MSG.*");
  std::strcpy(entry.strMsgAuthUsers, "*");
  std::strcpy(entry.strMsgAccount, "VXAGENT");
  entry.iMsgAccess = kMsgAccessDelete;
  resource_->ManagerAccessList.insert(entry);
  // Named in a dead-letter header, or reached through an alias.
  for (const char* destination : {"SYSTEM.ADMIN.COMMAND.QUEUE", "MSG.TOCMD"}) {
    put({"-d", std::string(destination) + "," + kQMgr}, "MSG.DLQ", "not a command\n");
    const Seen dead = browse("MSG.DLQ")[0];
    MessageManRequest* request = nullptr;
    EXPECT_EQ(manipulate(&request, 3, "MSG.DLQ", &dead, "anyone"), 9008) << destination;
    EXPECT_EQ(request->CompletionCode(), 2);
    ZVX_FreeData(request);
    EXPECT_EQ(data("MSG.DLQ").size(), 1u) << "nothing moved to " << destination;
    MessageManRequest* purge = nullptr;
    ASSERT_EQ(manipulate(&purge, 10, "MSG.DLQ", nullptr, "anyone"), 0);
    ZVX_FreeData(purge);
  }
}

// Whoever a retry or forward acts as, it puts nothing where a command server
// reads: resolved through the queue manager's definitions as a put would be.
TEST_F(MessageManipulation, ARetryOrForwardThatReachesACommandInputIsRefused) {
  const int configured = resource_->MSGACCESS;
  resource_->MSGACCESS = kMsgAccessUseQAccess;
  // agent1 retries as the agent, alice as herself; keeper looks and purges.
  const struct {
    const char* users;
    const char* account;
    int level;
  } entries[] = {{"agent1", "VXAGENT", kMsgAccessRetry}, {"alice", "UIUSER", kMsgAccessRetry},
                 {"keeper", "VXAGENT", kMsgAccessDelete}};
  for (const auto& e : entries) {
    AGFCISetQAccess entry;
    std::strcpy(entry.strQName, "MSG.*");
    std::strcpy(entry.strMsgAuthUsers, e.users);
    std::strcpy(entry.strMsgAccount, e.account);
    entry.iMsgAccess = e.level;
    resource_->ManagerAccessList.insert(entry);
  }
  for (const char* queue : {"MSG.DLQ", "SYSTEM.COMMAND.INPUT", "SYSTEM.ADMIN.COMMAND.QUEUE"}) {
    const vx::test::RunResult r = installation_.run(
        "setvxaut", {"-m", kQMgr, "-t", "queue", "-n", queue, "-p", "alice", "+browse", "+get", "+put", "+inq"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  struct Case {
    const char* name;
    std::string queue;  // the dead-letter header's destination, or the forward's
    std::string manager;
    bool forward;
  } cases[] = {
      {"the text command queue", "SYSTEM.COMMAND.INPUT", kQMgr, false},
      {"the PCF command queue", "SYSTEM.ADMIN.COMMAND.QUEUE", "", false},
      {"an alias of the text command queue", "MSG.TOINPUT", kQMgr, false},
      {"a remote definition on this queue manager", "MSG.VIA.REMOTE", "", false},
      {"through a queue-manager alias", "MSG.TOINPUT", "QMMSG.ALIAS", false},
      {"another queue manager's command queue", "SYSTEM.COMMAND.INPUT", "QMOTHER", false},
      {"a transmission queue", "SYSTEM.CLUSTER.TRANSMIT.QUEUE", kQMgr, false},
      {"forward to the text command queue", "SYSTEM.COMMAND.INPUT", kQMgr, true},
      {"forward to an alias of it", "MSG.TOINPUT", "", true},
  };
  for (const Case& c : cases) {
    for (const char* user : {"agent1", "alice"}) {
      const std::string name = std::string(c.name) + " as " + user;
      const std::string header =
          c.forward ? std::string("MSG.DEST") : c.manager.empty() ? c.queue : c.queue + "," + c.manager;
      put({"-d", header}, "MSG.DLQ", "DEFINE QLOCAL(PWNED.BY.RETRY)\n");
      const std::vector<Seen> dead = browse("MSG.DLQ", "keeper");
      ASSERT_EQ(dead.size(), 1u) << name;
      MessageManRequest* request = nullptr;
      const int result = c.forward ? manipulate(&request, 3, "MSG.DLQ", &dead[0], user, kQMgr, c.queue.c_str())
                                   : manipulate(&request, 3, "MSG.DLQ", &dead[0], user);
      EXPECT_EQ(result, 9008) << name;
      ZVX_FreeData(request);
      EXPECT_EQ(browse("MSG.DLQ", "keeper").size(), 1u) << name << ": nothing moved";
      MessageManRequest* purge = nullptr;
      ASSERT_EQ(manipulate(&purge, 10, "MSG.DLQ", nullptr, "keeper"), 0);
      ZVX_FreeData(purge);
    }
  }
  const vx::test::RunResult shown = installation_.run("runvxsc", {kQMgr}, "DISPLAY QLOCAL(PWNED.BY.RETRY)\n");
  EXPECT_EQ(shown.output.find("QUEUE(PWNED.BY.RETRY)"), std::string::npos) << shown.output;
  // An alias that leads to an ordinary queue still takes retries.
  put({"-d", std::string("MSG.ALIAS,") + kQMgr}, "MSG.DLQ", "to the base\n");
  MessageManRequest* request = nullptr;
  EXPECT_EQ(manipulate(&request, 3, "MSG.DLQ", &browse("MSG.DLQ", "keeper")[0], "agent1"), 0);
  ZVX_FreeData(request);
  resource_->MSGACCESS = configured;
  EXPECT_EQ(data("MSG.BASE"), std::vector<std::string>{"to the base"});
}

TEST_F(MessageManipulation, PurgeEmptiesAQueueAndTheBaseQueueOfAnAlias) {
  put({"-n", "25"}, "MSG.Q", "");
  put({"-n", "7"}, "MSG.BASE", "");
  MessageManRequest* request = nullptr;
  EXPECT_EQ(manipulate(&request, 10, "MSG.Q"), 0);
  ZVX_FreeData(request);
  EXPECT_TRUE(data("MSG.Q").empty());
  EXPECT_EQ(manipulate(&request, 9, "MSG.ALIAS"), 0);
  ZVX_FreeData(request);
  EXPECT_TRUE(data("MSG.BASE").empty());
}

TEST_F(MessageManipulation, AlternateUserIds) {
  put({}, "MSG.Q", "m\n");
  struct Case {
    const char* user;
    const char* grant;  // the user granted browse, or none
    int expected;
  } cases[] = {
      {"", nullptr, 0},                    // the agent's own identity
      {" lead", nullptr, 0},               // a leading blank: no alternate user
      {"nobody", nullptr, 2035},           // without rights
      {"alice", "alice", 0},               // granted at run time
      {"abcdefghijklm", "abcdefghijkl", 0},  // cut to 12 characters
  };
  for (const Case& c : cases) {
    if (c.grant != nullptr) {
      const vx::test::RunResult r = installation_.run(
          "setvxaut", {"-m", kQMgr, "-t", "queue", "-n", "MSG.Q", "-p", c.grant, "+browse", "+inq"});
      ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    int status = -1;
    const std::vector<Seen> seen = browse("MSG.Q", c.user, &status);
    EXPECT_EQ(status, c.expected) << "user [" << c.user << "]";
    EXPECT_EQ(seen.size(), c.expected == 0 ? 1u : 0u) << "user [" << c.user << "]";
  }
}

TEST_F(MessageManipulation, AccessLevelsAndTheEntrysOwnAnswers) {
  put({}, "MSG.Q", "m\n");
  const Seen message = browse("MSG.Q")[0];
  resource_->MSGACCESS = kMsgAccessDesc;
  MessageManRequest* request = nullptr;
  EXPECT_EQ(manipulate(&request, 3, "MSG.Q", &message, "", kQMgr, "MSG.DEST"), 9008);
  EXPECT_EQ(request, nullptr);
  EXPECT_EQ(manipulate(&request, 1, "MSG.Q"), 0);
  ASSERT_NE(request, nullptr);
  ZVX_FreeData(request);
  request = nullptr;
  EXPECT_EQ(manipulate(&request, 7, nullptr), 9100) << "browse next without a browse";

  // An empty name browses the dead-letter queue and names it.
  ASSERT_EQ(manipulate(&request, 6, ""), 0);
  EXPECT_EQ(lastQueueName_, "MSG.DLQ");
  EXPECT_EQ(manipulate(&request, 8, nullptr), 0);

  ZVX_Originnode_Data mainframe = *origin_;
  mainframe.platform = 1;
  EXPECT_EQ(ZVX_MsgManipulate(&request, 1, &mainframe, nullptr, nullptr, nullptr, nullptr, "", nullptr, nullptr),
            9100);
  EXPECT_EQ(manipulate(&request, 99, "MSG.Q"), 9100);

  resource_->ReInitiate.store(1);
  EXPECT_EQ(manipulate(&request, 99, "MSG.Q"), 2059) << "a queue manager marked down";
  resource_->ReInitiate.store(0);
}

TEST_F(MessageManipulation, AConnectionBrokenInTheMiddleOfABrowse) {
  put({}, "MSG.Q", "a\nb\n");
  MessageManRequest* request = nullptr;
  ASSERT_EQ(manipulate(&request, 6, "MSG.Q"), 0);
  ASSERT_EQ(manipulate(&request, 7, nullptr), 0);
  testSwitch({"broken", "on"});
  // The browse step meets the broken connection (2009 recorded), unless the
  // collection thread met it first and marked the queue manager down (2059).
  const int broken = manipulate(&request, 7, nullptr);
  EXPECT_TRUE(broken == 2009 || broken == 2059) << broken;
  EXPECT_TRUE(waitUntil([&] { return resource_->ReInitiate.load() == 1; })) << "the collection thread initiates again";
  EXPECT_EQ(manipulate(&request, 8, nullptr), 2059);
  ZVX_FreeData(request);  // its browse handle is closed by the collection thread
  testSwitch({"broken", "off"});
  EXPECT_TRUE(waitUntil([&] { return resource_->ReInitiate.load() == 0; }));
  EXPECT_EQ(data("MSG.Q").size(), 2u);
}

// A message-manipulation server of the test's own, on its own connection to
// the queue manager, whose passes the test runs on a thread of its own: the
// test knows which request a pass holds. The queue manager is stopped
// (SIGSTOP) from stopManager() on while the guard lives; a call to it then
// returns only when the middleware gives it up (300 clock seconds).
class StoppedManagerServer {
 public:
  StoppedManagerServer(vx::test::Installation& installation, const char* qmgr)
      : connection_(qmgr), manager_(managerPid(installation, qmgr)) {
    resource_.Connection = &connection_;
  }
  ~StoppedManagerServer() {
    // The pass ends once the queue manager answers again; closing the server
    // then answers whatever is left, so that every submitter can be joined,
    // and the browse handles are closed, as the collection thread does at its end.
    if (stopped_) stopped_->resume();
    if (pass_.joinable()) pass_.join();
    server_.Close();
    for (std::thread& submitter : submitters_) submitter.join();
    server_.CloseBrowses();
    resource_.Connection = nullptr;
  }
  // Stops the queue manager; whether it is seen stopped.
  bool stopManager() {
    stopped_.emplace(std::vector<pid_t>{manager_});
    return stopped_->inForce();
  }
  // Hands the request over on a thread of its own; kept (when given) is set
  // to 1 when the submitter kept the request, 0 when it gave it up.
  void submit(MessageManRequest& request, std::atomic<int>* kept = nullptr) {
    submitters_.emplace_back([this, &request, kept] {
      const bool own = server_ << &request;
      if (kept != nullptr) kept->store(own ? 1 : 0);
    });
  }
  // A pass on a thread of its own; passDone() once it has returned.
  void startPass() {
    pass_ = std::thread([this] {
      passThread_ = static_cast<pid_t>(::syscall(SYS_gettid));
      server_.Process();
      passDone_ = true;
    });
  }
  bool passDone() const { return passDone_.load(); }
  // Whether the pass waits in a system call other than a lock's (futex): the
  // call to the queue manager, which checks for the agent's stop only before
  // it sends.
  bool passInACall() const {
    const pid_t thread = passThread_.load();
    if (thread == 0) return false;
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    return static_cast<bool>(file >> number) && number != SYS_futex;
  }
  MessageManServer& server() { return server_; }

 private:
  static pid_t managerPid(vx::test::Installation& installation, const char* qmgr) {
    long pid = 0;
    std::ifstream(installation.files(qmgr).pidFile) >> pid;
    return pid > 1 ? static_cast<pid_t>(pid) : 0;
  }

  VXInterface connection_;
  pid_t manager_;
  std::optional<vx::test::StoppedProcesses> stopped_;
  AGFVXManagerResource resource_{"QMMSG", "REPLY"};
  MessageManServer server_{&resource_};
  std::atomic<bool> passDone_{false};
  std::atomic<pid_t> passThread_{0};
  std::thread pass_;
  std::vector<std::thread> submitters_;
};

// Well short of the middleware's 300 clock seconds, in real time.
constexpr auto kShortOfTheHeartbeat = std::chrono::seconds(20);

template <class Condition>
bool within(std::chrono::seconds bound, Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    agf::pollPause(std::chrono::milliseconds(10));
  }
  return true;
}

// With its queue manager stopped, a pass is held in a call for one request;
// a request handed over meanwhile is queued without waiting for the pass, and
// once the agent stops it is answered as the stop answers (9030) while the
// pass is still held; nothing was run for it. The submitter of the held
// request gives it up a few clock seconds after the stop, while the pass is
// still held (the framework waits for its threads before the agent ends); the
// server frees it when the call returns.
TEST_F(MessageManipulation, AStopAnswersARequestQueuedBehindAPassHeldByAStoppedQueueManager) {
  auto* held = new MessageManRequest(kMsgManList, "MSG.Q", nullptr, nullptr, nullptr, "", 0, nullptr, nullptr, nullptr);
  MessageManRequest queued(kMsgManList, "MSG.Q", nullptr, nullptr, nullptr, "", 0, nullptr, nullptr, nullptr);
  std::atomic<int> heldKept{-1};
  {
    StoppedManagerServer bed(installation_, kQMgr);
    ASSERT_TRUE(bed.stopManager());
    MessageManServer& server = bed.server();
    bed.submit(*held, &heldKept);
    ASSERT_TRUE(within(kShortOfTheHeartbeat, [&] { return server.Pending() == 1; }));
    bed.startPass();
    ASSERT_TRUE(within(kShortOfTheHeartbeat, [&] { return server.Pending() == 0 && bed.passInACall(); }))
        << "the pass takes it and calls the queue manager";
    bed.submit(queued);
    EXPECT_TRUE(within(kShortOfTheHeartbeat, [&] { return server.Pending() == 1; }))
        << "the hand-over waited for the pass";
    MAGFExceptionHandler::Get()->SetShutdown();
    EXPECT_TRUE(within(kShortOfTheHeartbeat, [&] { return queued.ReasonCode() != 0; }));
    EXPECT_EQ(queued.ReasonCode(), kReasonAgentStopped);
    EXPECT_EQ(queued.CompletionCode(), 2);
    EXPECT_FALSE(bed.passDone()) << "answered while the pass is held";
    EXPECT_TRUE(within(kShortOfTheHeartbeat, [&] { return heldKept.load() != -1; }))
        << "the submitter of the held request waited for the call";
    EXPECT_EQ(heldKept.load(), 0) << "given up";
    EXPECT_FALSE(bed.passDone()) << "given up while the pass is held";
  }
  // The server freed the held request when its call returned.
  if (heldKept.load() != 0) delete held;
  MAGFExceptionHandler::Get()->InitSignals();
  EXPECT_EQ(queued.Results().entries(), 0u);
}

// The depth of the queue, listed on this thread's own connection (the stop
// ended the collection thread).
size_t depthOf(const char* queue) {
  VXInterface connection(kQMgr);
  MessageManRequest list(kMsgManList, queue, nullptr, nullptr, nullptr, "", 0, nullptr, nullptr, nullptr);
  list.GetMessageList(&connection);
  return list.Results().entries();
}

// A request a pass takes once the agent stops sends nothing to the queue
// manager: with the queue manager stopped, the pass ends at once and the
// request has the stop's answer (a call would wait for the middleware).
TEST_F(MessageManipulation, ARequestTakenOnceTheAgentStopsSendsNothing) {
  put({}, "MSG.Q", "one\n");
  MessageManRequest taken(kMsgManPurge, "MSG.Q", nullptr, nullptr, nullptr, "", 0, nullptr, nullptr, nullptr);
  {
    StoppedManagerServer bed(installation_, kQMgr);
    ASSERT_TRUE(bed.stopManager());
    MessageManServer& server = bed.server();
    bed.submit(taken);
    ASSERT_TRUE(within(kShortOfTheHeartbeat, [&] { return server.Pending() == 1; }));
    MAGFExceptionHandler::Get()->SetShutdown();
    bed.startPass();
    EXPECT_TRUE(within(kShortOfTheHeartbeat, [&] { return bed.passDone(); })) << "the pass called the queue manager";
    EXPECT_EQ(taken.ReasonCode(), kReasonAgentStopped);
  }
  MAGFExceptionHandler::Get()->InitSignals();
  EXPECT_EQ(depthOf("MSG.Q"), 1u) << "nothing purged";
}

// A browse whose next step is held in a call to the stopped queue manager
// when the agent stops: its submitter gives the request up, the server frees
// it when the call returns, and its browse handle is closed with the
// abandoned ones at the collection thread's end (nothing is left behind).
TEST_F(MessageManipulation, ABrowseStepGivenUpAtTheStopLeavesNoHandleBehind) {
  put({}, "MSG.Q", "one\ntwo\n");
  auto* browse = new MessageManRequest(kMsgManStartBrowse, "MSG.Q", nullptr, nullptr, nullptr, "", 0, nullptr,
                                       nullptr, nullptr);
  std::atomic<int> kept{-1};
  {
    StoppedManagerServer bed(installation_, kQMgr);
    MessageManServer& server = bed.server();
    bed.submit(*browse, &kept);
    ASSERT_TRUE(within(kShortOfTheHeartbeat, [&] { return server.Pending() == 1; }));
    server.Process();  // the browse starts while the queue manager answers
    ASSERT_TRUE(within(kShortOfTheHeartbeat, [&] { return kept.load() == 1; }));
    ASSERT_EQ(browse->ReasonCode(), 0);
    ASSERT_EQ(browse->IsBrowsing(), 1);
    ASSERT_TRUE(bed.stopManager());
    kept = -1;
    bed.submit(*browse->SetRequest(kMsgManBrowseNext), &kept);
    ASSERT_TRUE(within(kShortOfTheHeartbeat, [&] { return server.Pending() == 1; }));
    bed.startPass();
    ASSERT_TRUE(within(kShortOfTheHeartbeat, [&] { return server.Pending() == 0 && bed.passInACall(); }));
    MAGFExceptionHandler::Get()->SetShutdown();
    EXPECT_TRUE(within(kShortOfTheHeartbeat, [&] { return kept.load() != -1; }));
    EXPECT_EQ(kept.load(), 0) << "given up";
    EXPECT_FALSE(bed.passDone());
  }
  if (kept.load() != 0) delete browse;
  MAGFExceptionHandler::Get()->InitSignals();
  EXPECT_EQ(depthOf("MSG.Q"), 2u);
}

// The collection thread holds the resource lock across its calls to the
// queue manager. With the queue manager stopped, a pass is held in such a
// call for an inquiry; framework threads that need the lock meanwhile (an
// operation on messages, the count of a QMQUEUE sample, a lookup of a queue's
// definition) wait for it. Once the agent stops each of them ends within a
// few clock seconds while the pass is still held, the operation on messages
// with the stop's answer (9030), the sample with nothing: the framework's
// wait for its threads, and so the agent's stop, ends within its bound.
TEST_F(MessageManipulation, AStopEndsTheWaitsForTheResourceLockOfAPassHeldByAStoppedQueueManager) {
  char queue[] = "MSG.Q";
  char qmgr[] = "QMMSG";
  // Answered, the inquiry shows the collection thread past its first cycle's
  // work and back in its passes.
  DemandRequest* answered = MakeRequestQueue(1, queue, qmgr);
  ASSERT_NE(answered, nullptr);
  delete answered;
  long managerPid = 0;
  std::ifstream(installation_.files(kQMgr).pidFile) >> managerPid;
  ASSERT_GT(managerPid, 1);
  std::optional<vx::test::StoppedProcesses> stopped;
  stopped.emplace(std::vector<pid_t>{static_cast<pid_t>(managerPid)});
  ASSERT_TRUE(stopped->inForce());
  CMLock& lock = resource_->ResourceLock;
  auto lockHeldElsewhere = [&] {
    if (lock.get(LockExclusive, NoWait) == LockWouldBlock) return true;
    lock.release(LockExclusive);
    return false;
  };
  std::atomic<int> ended{0};
  std::atomic<int> manipulated{-1};
  std::atomic<uint32_t> counted{99};
  std::atomic<bool> defined{true};
  std::vector<std::thread> threads;
  // The queue manager answers again and every thread is joined, also when a check fails.
  struct Joined {
    std::optional<vx::test::StoppedProcesses>& stopped;
    std::vector<std::thread>& threads;
    ~Joined() {
      stopped.reset();
      for (std::thread& thread : threads) thread.join();
    }
  } joined{stopped, threads};
  threads.emplace_back([&] {
    delete MakeRequestQueue(1, queue, qmgr);
    ++ended;
  });
  ASSERT_TRUE(within(kShortOfTheHeartbeat, lockHeldElsewhere)) << "the pass holds the lock in its call";
  threads.emplace_back([&] {
    MessageManRequest* request = nullptr;
    manipulated = manipulate(&request, 1, "MSG.Q");
    ZVX_FreeData(request);
    ++ended;
  });
  threads.emplace_back([&] {
    counted = EntriesUnderLock(resource_->Queues);
    ++ended;
  });
  threads.emplace_back([&] {
    ZVX_GetQueueDefinitions_Data* record = nullptr;
    ZVX_GetQueueDefinitions("MSG.Q", kQMgr, "", "", &record, 0, nullptr, 0, nullptr);
    defined = record != nullptr;
    delete record;
    ++ended;
  });
  ASSERT_TRUE(within(kShortOfTheHeartbeat, [&] { return lock.queuedWaiters() == 3; }));
  MAGFExceptionHandler::Get()->SetShutdown();
  EXPECT_TRUE(within(kShortOfTheHeartbeat, [&] { return ended.load() == 4; }))
      << ended.load() << " of 4 framework threads ended while the pass was held";
  EXPECT_TRUE(lockHeldElsewhere()) << "the pass is still held";
  EXPECT_EQ(manipulated.load(), kReasonAgentStopped);
  EXPECT_EQ(counted.load(), 0u);
  EXPECT_FALSE(defined.load());
  EXPECT_EQ(lock.queuedWaiters(), 0u) << "nobody is left queued for the lock";
}

}  // namespace
}  // namespace zvx
