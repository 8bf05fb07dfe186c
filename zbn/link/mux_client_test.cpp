/*
 * Runs the agent's end of a pipe pair against a scripted peer that sits on the child's ends of the
 * same pipes, and compares both directions of an exchange byte for byte. A test states the request
 * it expects and the answer the peer gives; the result, the last codes, the caller's buffers and
 * the broken state are then checked. One long test runs its exchanges on a single pair, so a byte
 * left unread by one would show up in the next. The others cover short reads, oversized lengths, a
 * gone child, a silent child and random answers.
 */
#include "zbn/link/mux_client.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "clock/clock.h"
#include "vx/ivx.h"
#include "zbn/runtime/testing/agent_double.h"
#include "zbn/runtime/testing/message_capture.h"
#include "zbn/link/testing/pipe_peer.h"
#include "zbn/runtime/requests.h"

namespace zbn {
namespace {

using testing::AgentDouble;
using testing::Bytes;
using testing::MessageCapture;
using testing::PipePeer;

// The initializer runs before main, so the mask is in place on the main thread before a test
// starts, and threads created later inherit it. Without it, writing to a pipe with no reader would
// end the test process by signal instead of returning an error.
const int kBlockSigpipe = [] {
  // As the agent's signal policy does: a write to a gone reader fails with EPIPE.
  sigset_t set;
  // The set must be initialized before a signal is added to it; SIG_BLOCK then adds SIGPIPE to the
  // current mask and leaves the other signals as they were.
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return pthread_sigmask(SIG_BLOCK, &set, nullptr);
}();

// Gives text as a fixed-width field filled up with pad. Callers copy from the returned temporary
// within the same statement, which keeps its data alive long enough.
std::string field(const std::string& text, size_t length, char pad) { return Bytes().field(text, length, pad).str(); }

// Builds an object descriptor with names filled up with zero bytes, unlike the message descriptor,
// whose names are filled with blanks. Neither name may be longer than its field, as the copies are
// not bounded.
VXOD odWith(const std::string& object, const std::string& dynamic) {
  VXOD od = VXOD_DEFAULT;
  std::memset(od.ObjectName, 0, sizeof od.ObjectName);
  std::memcpy(od.ObjectName, object.data(), object.size());
  // Without a dynamic name the default's own DynamicQName stays, and that is what an open without
  // a model has to send.
  if (!dynamic.empty()) {
    std::memset(od.DynamicQName, 0, sizeof od.DynamicQName);
    std::memcpy(od.DynamicQName, dynamic.data(), dynamic.size());
  }
  return od;
}

// The descriptor the agent must send for a message built by makeMessage.
VXMD sentDescriptor() {
  // Mirrors fillMessage value for value; what is not set here must go out as the default, the
  // message id included. A change to one function needs the same change in the other.
  VXMD md = VXMD_DEFAULT;
  md.Report = 64;
  md.MsgType = VXMT_REQUEST;
  md.Expiry = 600;
  md.Encoding = 546;
  md.CodedCharSetId = 1208;
  std::memcpy(md.Format, "xml     ", 8);
  md.Priority = 4;
  md.Persistence = 0;
  std::memset(md.CorrelId, 0xC1, sizeof md.CorrelId);
  std::memcpy(md.ReplyToQ, field("ZBN.AGENT.REPLY.QUEUE", 48, ' ').data(), 48);
  std::memcpy(md.ReplyToQMgr, field("QM1", 48, ' ').data(), 48);
  // An empty user identifier crosses the pipe as 12 blanks, not as zero bytes.
  std::memcpy(md.UserIdentifier, field("", 12, ' ').data(), 12);
  return md;
}

// Sets the whole descriptor anew, because the answer to an earlier get or put has replaced the
// values in the shared message. It leaves the message data alone, so put cases clear and write
// that themselves.
void fillMessage(ZBN_VX_Message& m) {
  m.setReport(64);
  m.setMessageType(VXMT_REQUEST);
  m.setExpiry(600);
  m.setEncoding(546);
  m.setCharacterSet(1208);
  m.setFormat("xml");
  m.setPriority(4);
  m.setPersistence(0);
  VXBYTE correl[24];
  std::memset(correl, 0xC1, sizeof correl);
  m.setCorrelationId(correl);
  m.setReplyToQueueName("ZBN.AGENT.REPLY.QUEUE");
  m.setReplyToQueueManagerName("QM1");
  // Drops the id that an earlier answer left in the message; the expected request carries the
  // default one.
  m.setMessageId(nullptr);
  m.setUserId("");
}

// An answering descriptor: what the child sends back.
VXMD answerDescriptor() {
  // Starts from the sent values and changes those the tests look at, so that a checked value such
  // as encoding 273 instead of 546 can only have come from the answer.
  VXMD md = sentDescriptor();
  md.MsgType = VXMT_REPLY;
  md.Encoding = 273;
  md.CodedCharSetId = 819;
  std::memcpy(md.Format, "VXSTR   ", 8);
  std::memset(md.MsgId, 0xA7, sizeof md.MsgId);
  std::memset(md.CorrelId, 0x3C, sizeof md.CorrelId);
  std::memcpy(md.PutDate, "20261213", 8);
  std::memcpy(md.PutTime, "23595999", 8);
  return md;
}

// Holds one pair with its pipes created but no process behind them; each exchange puts a peer on
// the child's ends for its duration.
class UnixParentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    agent_.install();
    ASSERT_EQ(parent_.createPipes(), 1);
  }
  void TearDown() override { agent_.uninstall(); }
  // Runs op against a peer answering `answer`; returns what the agent sent.
  std::string exchange(const std::function<int()>& op, const std::string& answer, size_t expected, int& result,
                       size_t splitAt = 0) {
    // The peer must exist before op runs, since op returns only once its answer has come or
    // failed. expected is the number of request bytes to collect, and a splitAt other than 0
    // delivers the answer in two pieces.
    PipePeer peer(parent_.getChildInputPipe(), parent_.getChildOutputPipe(), answer, expected, splitAt);
    result = op();
    return peer.received();
  }

  MessageCapture log_;
  AgentDouble agent_;
  // Declared before parent_, because members are constructed in declaration order and parent_ is
  // given this string's characters.
  std::string name_ = "QM1";
  ZBN_Qmgr_UnixParent parent_{name_.c_str()};
};

// The cases form a sequence, not a set: they share one pair, hObj, gmo, pmo and message, and some
// rely on what an earlier one left. Moving or dropping a case can change what a later one sends.
TEST_F(UnixParentTest, EveryOpCodeIsByteExact) {
  const std::string name48(48, 'N');
  VXGMO gmo = VXGMO_DEFAULT;
  gmo.Options = VXGMO_WAIT | VXGMO_NO_SYNCPOINT;
  gmo.WaitInterval = 5000;
  // A get overwrites gmo with the options that came back, so later get cases restore it from this
  // copy.
  const VXGMO gmoSent = gmo;
  VXGMO gmoBack = gmo;
  gmoBack.ReturnedLength = 5;
  VXPMO pmo = VXPMO_DEFAULT;
  pmo.Options = 0x2004;
  VXPMO pmoBack = pmo;
  std::memcpy(pmoBack.ResolvedQName, field("SYSTEM.BROKER.ADMIN.QUEUE", 48, ' ').data(), 48);
  VXPMO pmoAlt = pmo;
  // 0x2004 with 4096 (0x1000) added gives 0x3004, the options expected on the pipe when put1 has a
  // user.
  pmoAlt.Options |= 4096;
  ZBN_VX_Message message;
  int32_t hObj = 5;
  char actual[49];
  int32_t selectors[2] = {VXIA_CURRENT_Q_DEPTH, VXCA_Q_NAME};
  int32_t ints[1] = {0};
  char chars[48];
  // Both lengths are byte counts: 4 for one integer attribute, 48 for one name.
  int32_t intBytes = 4, charLength = 48;

  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::function<int()> op;
    std::string request;
    std::string answer;
    int result;
    int32_t cc, rc;
    std::function<void()> check;
  };
  // The request and answer strings are built here, while the vector is filled and before any
  // exchange runs, so they hold the initial gmo and pmo. The lambdas run later and see the current
  // values; prepare has to bring the two together.
  std::vector<Case> cases;
  cases.push_back({"connect", [] {}, [&] { return parent_.connect(); },
                   Bytes().i32(1).field("QM1", 48, ' ').str(), Bytes().i32(7).i32(0).i32(0).str(), 1, 0, 0,
                   [&] {
                     EXPECT_EQ(parent_.isConnected(), 1);
                     EXPECT_EQ(parent_.getConnectionHandle(), 7);
                   }});
  // Completion code 1 already counts as failure, so the result is 0, yet the pair no longer
  // reports itself connected.
  cases.push_back({"disconnect", [] {}, [&] { return parent_.disconnect(); }, Bytes().i32(2).str(),
                   Bytes().i32(0).i32(1).i32(2002).str(), 0, 1, 2002, [&] { EXPECT_EQ(parent_.isConnected(), 0); }});
  cases.push_back({"open without a model", [] {},
                   [&] { return parent_.open("Q1", nullptr, 8208, &hObj, actual); },
                   Bytes().i32(3).put(odWith("Q1", "")).i32(8208).str(),
                   Bytes().put(odWith("Q1", "")).i32(9).i32(0).i32(0).str(), 1, 0, 0,
                   [&] {
                     EXPECT_EQ(hObj, 9);
                     EXPECT_STREQ(actual, "Q1");
                   }});
  // The model travels as the object name and the pattern as the dynamic name. The answer's object
  // name, REPLY.1A2B, is what the caller gets back.
  cases.push_back({"open of a model", [] {},
                   [&] { return parent_.open("REPLY*", "MODEL", 8196, &hObj, actual); },
                   Bytes().i32(3).put(odWith("MODEL", "REPLY*")).i32(8196).str(),
                   Bytes().put(odWith("REPLY.1A2B", "REPLY*")).i32(11).i32(0).i32(0).str(), 1, 0, 0,
                   [&] {
                     EXPECT_EQ(hObj, 11);
                     EXPECT_STREQ(actual, "REPLY.1A2B");
                   }});
  // The handle in the answer is taken over even on failure: hObj goes from 11 to 0.
  cases.push_back({"open failing", [] {}, [&] { return parent_.open("Q2", nullptr, 16, &hObj, actual); },
                   Bytes().i32(3).put(odWith("Q2", "")).i32(16).str(),
                   Bytes().put(odWith("Q2", "")).i32(0).i32(2).i32(2085).str(), 0, 2, 2085,
                   [&] { EXPECT_EQ(hObj, 0); }});
  // The handle is set again because the failed open before it left 0.
  cases.push_back({"close", [&] { hObj = 11; }, [&] { return parent_.close(&hObj, 0); },
                   Bytes().i32(4).i32(11).i32(0).str(), Bytes().i32(0).i32(0).i32(0).str(), 1, 0, 0,
                   [&] { EXPECT_EQ(hObj, 0); }});
  // The data length 5 comes before the data and alone decides the message length. The 12345 behind
  // the data is a separate value and must not change it.
  cases.push_back({"get", [&] { fillMessage(message); }, [&] { return parent_.get(9, &gmo, &message); },
                   Bytes().i32(5).i32(9).put(sentDescriptor()).put(gmo).str(),
                   Bytes().put(answerDescriptor()).put(gmoBack).i32(5).raw("hello").i32(12345).i32(0).i32(0).str(),
                   1, 0, 0,
                   [&] {
                     EXPECT_EQ(std::string(message.bufferPointer(), message.messageLength()), "hello");
                     EXPECT_EQ(message.messageType(), VXMT_REPLY);
                     EXPECT_EQ(message.encoding(), 273);
                     EXPECT_EQ(message.characterSet(), 819);
                     EXPECT_TRUE(message.formatIs("VXSTR"));
                     EXPECT_EQ(message.messageId().dataPointer()[0], 0xA7);
                     EXPECT_EQ(message.correlationId().dataPointer()[23], 0x3C);
                     EXPECT_EQ(message.putDate(), "20261213");
                     EXPECT_EQ(message.putTime(), "23595999");
                     EXPECT_EQ(gmo.ReturnedLength, 5) << "the get options that came back replace the caller's";
                   }});
  cases.push_back({"get of an empty message",
                   [&] {
                     fillMessage(message);
                     // Leaves data in the message, so that a zero length in the answer is seen to
                     // empty it and not merely to skip the read.
                     message.write(3, "old");
                     gmo = gmoSent;
                   },
                   [&] { return parent_.get(9, &gmo, &message); },
                   Bytes().i32(5).i32(9).put(sentDescriptor()).put(gmo).str(),
                   Bytes().put(answerDescriptor()).put(gmoBack).i32(0).i32(0).i32(0).i32(0).str(), 1, 0, 0,
                   [&] { EXPECT_EQ(message.messageLength(), 0u); }});
  // The length goes ahead of the data, and the answer returns both records before the two codes.
  // Afterwards pmo holds the resolved name from the answer.
  cases.push_back({"put",
                   [&] {
                     fillMessage(message);
                     message.clearMessage();
                     message.write(3, "abc");
                   },
                   [&] { return parent_.put(9, &pmo, &message); },
                   Bytes().i32(6).i32(9).put(sentDescriptor()).put(pmo).i32(3).raw("abc").str(),
                   Bytes().put(answerDescriptor()).put(pmoBack).i32(0).i32(0).str(), 1, 0, 0,
                   [&] {
                     EXPECT_EQ(message.messageId().dataPointer()[5], 0xA7) << "the new message id";
                     EXPECT_EQ(std::memcmp(pmo.ResolvedQName, pmoBack.ResolvedQName, 48), 0);
                   }});
  cases.push_back({"put of an empty message",
                   [&] {
                     fillMessage(message);
                     message.clearMessage();
                     // The previous put left a resolved queue name in pmo, while the expected
                     // request was built from the initial options. The put1 cases depend on this
                     // reset too, as the answer here returns the same options.
                     pmo = VXPMO_DEFAULT;
                     pmo.Options = 0x2004;
                   },
                   [&] { return parent_.put(9, &pmo, &message); },
                   Bytes().i32(6).i32(9).put(sentDescriptor()).put(pmo).i32(0).str(),
                   Bytes().put(answerDescriptor()).put(pmo).i32(0).i32(0).str(), 1, 0, 0, [] {}});
  // An object descriptor takes the place of the handle. The answer does not return it; it starts
  // with the message descriptor.
  cases.push_back({"put1 without a user",
                   [&] {
                     fillMessage(message);
                     message.clearMessage();
                     message.write(2, "xy");
                   },
                   [&] { return parent_.put1("SYSTEM.BROKER.ADMIN.QUEUE", &pmo, &message); },
                   Bytes().i32(7).put(odWith("SYSTEM.BROKER.ADMIN.QUEUE", "")).put(sentDescriptor()).put(pmo).i32(2).raw("xy").str(),
                   Bytes().put(answerDescriptor()).put(pmo).i32(0).i32(0).str(), 1, 0, 0, [] {}});
  // The user field holds 12 characters, so the final X is cut off. The shortened name must appear
  // twice, as the alternate user of the object and as the user of the message.
  cases.push_back({"put1 with a user of 13 characters",
                   [&] {
                     fillMessage(message);
                     message.clearMessage();
                     message.write(2, "xy");
                     message.setUserId("brokeradmin1X");
                   },
                   [&] { return parent_.put1("SYSTEM.BROKER.ADMIN.QUEUE", &pmo, &message); },
                   [&] {
                     VXOD od = odWith("SYSTEM.BROKER.ADMIN.QUEUE", "");
                     std::memcpy(od.AlternateUserId, "brokeradmin1", 12);
                     VXMD md = sentDescriptor();
                     std::memcpy(md.UserIdentifier, "brokeradmin1", 12);
                     return Bytes().i32(7).put(od).put(md).put(pmoAlt).i32(2).raw("xy").str();
                   }(),
                   Bytes().put(answerDescriptor()).put(pmoAlt).i32(0).i32(0).str(), 1, 0, 0,
                   [&] { EXPECT_EQ(pmo.Options, 0x2004) << "the caller's put options stay unchanged"; }});
  // Two selectors are announced as 8 bytes, not as 2. The attribute areas travel in the request as
  // well, the character area as 48 zero bytes.
  cases.push_back({"inquire", [] {},
                   [&] { return parent_.inquire(9, 2, selectors, &intBytes, ints, &charLength, chars); },
                   Bytes().i32(8).i32(9).i32(8).put(selectors).i32(4).put(ints).i32(48).raw(std::string(48, '\0')).str(),
                   Bytes().i32(4).i32(17).i32(48).field("Q1", 48, ' ').i32(0).i32(0).str(), 1, 0, 0,
                   [&] {
                     EXPECT_EQ(intBytes, 4);
                     EXPECT_EQ(ints[0], 17);
                     EXPECT_EQ(std::string(chars, 2), "Q1");
                   }});
  cases.push_back({"commit", [] {}, [&] { return parent_.commit(); }, Bytes().i32(9).str(),
                   Bytes().i32(0).i32(0).str(), 1, 0, 0, [] {}});
  cases.push_back({"backout", [] {}, [&] { return parent_.backout(); }, Bytes().i32(10).str(),
                   Bytes().i32(2).i32(2009).str(), 0, 2, 2009, [] {}});
  // Nothing is answered, so the last codes are still the 2 and 2009 of the backout before it; the
  // loop does not compare them.
  cases.push_back({"no-op writes 4 bytes and reads none", [] {}, [&] { return parent_.issueNoop(); },
                   Bytes().i32(12).str(), "", 1, 2, 2009, [] {}});
  // The buffer may hold 4 bytes and the answer brings 3000. They must still be read off the pipe
  // along with the codes behind them, and the local failure then outweighs the child's 0 and 0.
  // The check restores the limit afterwards.
  cases.push_back({"a get answer too large for the buffer",
                   [&] {
                     fillMessage(message);
                     message.setMaximumBufferLength(4);
                     gmo = gmoSent;
                   },
                   [&] { return parent_.get(9, &gmo, &message); },
                   Bytes().i32(5).i32(9).put(sentDescriptor()).put(gmo).str(),
                   Bytes().put(answerDescriptor()).put(gmoBack).i32(3000).raw(std::string(3000, 'z')).i32(3000).i32(0).i32(0).str(),
                   0, 2, kNoStorage,
                   [&] { message.setMaximumBufferLength(IVX_MAX_MESSAGE_LENGTH); }});
  // If any of the 3000 bytes were still in the pipe, this commit would read them as its codes.
  cases.push_back({"the pair is still in step", [] {}, [&] { return parent_.commit(); }, Bytes().i32(9).str(),
                   Bytes().i32(0).i32(0).str(), 1, 0, 0, [] {}});
  cases.push_back({"shutdown", [] {}, [&] { return parent_.shutdownConnection(); }, Bytes().i32(11).str(),
                   Bytes().i32(0).str(), 1, 0, 0, [&] { EXPECT_EQ(parent_.isConnected(), 0); }});

  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    int result = -1;
    // The peer collects as many bytes as the request should have. The comparison below reports the
    // first offset that differs, which points to the wrong field.
    std::string sent = exchange(c.op, c.answer, c.request.size(), result);
    EXPECT_EQ(sent.size(), c.request.size());
    EXPECT_TRUE(sent == c.request) << "request bytes differ from offset "
                                   << std::mismatch(sent.begin(), sent.end(), c.request.begin(), c.request.end()).first -
                                          sent.begin();
    EXPECT_EQ(result, c.result);
    // The no-op presets no codes, shutdown only the completion code.
    const std::string name = c.name;
    // A match at position 0 means the name starts with this text.
    if (name.rfind("no-op", 0) != 0) {
      EXPECT_EQ(parent_.getLastCC(), c.cc);
    }
    if (name.rfind("no-op", 0) != 0 && name != "shutdown") {
      EXPECT_EQ(parent_.getLastRC(), c.rc);
    }
    c.check();
    // A failure reported by the child, such as 2085, is an ordinary answer: the pair stays usable
    // and, as checked after the loop, nothing is logged.
    EXPECT_FALSE(parent_.isBroken());
  }
  EXPECT_TRUE(log_.messages().empty());
}

// A name of the full 48 characters leaves no room for a blank or a terminator; the request is 4 +
// 48 = 52 bytes.
TEST_F(UnixParentTest, AConnectRequestCarriesA48CharacterNameUnchanged) {
  std::string name48 = "QMGR.WITH.A.NAME.OF.FORTY.EIGHT.CHARACTERS.XXXXX";
  ASSERT_EQ(name48.size(), 48u);
  ZBN_Qmgr_UnixParent parent(name48.c_str());
  ASSERT_EQ(parent.createPipes(), 1);
  PipePeer peer(parent.getChildInputPipe(), parent.getChildOutputPipe(), Bytes().i32(1).i32(0).i32(0).str(), 52);
  EXPECT_EQ(parent.connect(), 1);
  EXPECT_EQ(peer.received(), Bytes().i32(1).raw(name48).str());
}

TEST_F(UnixParentTest, AShortReadIsRetriedOnceWithMessage137) {
  int result = 0;
  VXGMO gmo = VXGMO_DEFAULT;
  ZBN_VX_Message message;
  std::string answer =
      Bytes().put(answerDescriptor()).put(gmo).i32(2).raw("ok").i32(2).i32(0).i32(0).str();
  // The first piece of 100 bytes ends inside the 364-byte descriptor, so the other 264 have to
  // come from a second read. The request is 4 + 4 + 364 + 100 = 472 bytes.
  exchange([&] { return parent_.get(3, &gmo, &message); }, answer, 4 + 4 + 364 + 100, result, 100);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(std::string(message.bufferPointer(), message.messageLength()), "ok");
  EXPECT_EQ(log_.ids(), std::vector<std::string>{"ZBNA137E"});
  EXPECT_FALSE(parent_.isBroken());
}

TEST_F(UnixParentTest, AHugeDataLengthBreaksThePairWithoutReadingIt) {
  int result = 0;
  VXGMO gmo = VXGMO_DEFAULT;
  ZBN_VX_Message message;
  // 0x7FFFFF00 is positive, so a check for negative lengths alone would let it through; the upper
  // limit has to refuse it. The 64 bytes behind it stay in the pipe as stale data.
  std::string answer = Bytes().put(answerDescriptor()).put(gmo).i32(0x7FFFFF00).raw(std::string(64, 'q')).str();
  exchange([&] { return parent_.get(3, &gmo, &message); }, answer, 4 + 4 + 364 + 100, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(parent_.getLastRC(), kNoChildAnswer);
  EXPECT_TRUE(parent_.isBroken());
  EXPECT_EQ(message.bufferLength(), 0u) << "nothing allocated for the claimed length";
  // Later exchanges fail at once: nothing is written, nothing stale is read.
  EXPECT_EQ(parent_.commit(), 0);
  EXPECT_EQ(parent_.getLastRC(), kNoChildAnswer);
  // The peer has already taken the 472 bytes of the get, so anything found here would be the op
  // code of the commit.
  EXPECT_EQ(testing::drain(parent_.getChildInputPipe()), "") << "nothing written on a broken pair";
}

TEST_F(UnixParentTest, AGoneChildFailsTheExchangeWith9312) {
  // Closing the child's ends leaves the request pipe without a reader, so the exchange gets no
  // answer and both codes keep their preset value.
  parent_.closeChildEnds();
  EXPECT_EQ(parent_.connect(), 0);
  EXPECT_EQ(parent_.getLastCC(), kNoChildAnswer);
  EXPECT_EQ(parent_.getLastRC(), kNoChildAnswer);
  EXPECT_TRUE(parent_.isBroken());
}

// A child that never answers (its ends open, nothing written): an exchange
// fails at its bound, a get's lying its wait interval further; the owner's
// (the dispatcher's) stop for good cuts a waiting one short, the agent's stop
// alone, which comes first, none. Each breaks the pair with 9312.
TEST_F(UnixParentTest, ASilentChildFailsTheExchangeAtItsBoundOrAtTheStopForGood) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kPatience = std::chrono::seconds(60);  // real time beyond the expected end
  // Shared by both pairs and declared before them, because they keep a pointer to it.
  std::atomic<int> forGood{0};
  ZBN_Qmgr_UnixParent committer("QMC", &forGood);
  ZBN_Qmgr_UnixParent getter("QMG", &forGood);
  ASSERT_EQ(committer.createPipes(), 1);
  ASSERT_EQ(getter.createPipes(), 1);
  // Set before either exchange starts. Since both pairs have an owner's flag, this stop must not
  // shorten them.
  agent_.shutdown = 1;
  // Each thread sets its flag last, so once the flag reads true the plain result and end time
  // written before it can be read without a join.
  std::atomic<bool> committed{false}, gotten{false};
  Clock::time_point commitEnd, getEnd;
  int commitResult = -1, getResult = -1;
  const Clock::time_point start = Clock::now();
  std::thread commit([&] {
    commitResult = committer.commit();
    commitEnd = Clock::now();
    committed = true;
  });
  std::thread get([&] {
    VXGMO gmo = VXGMO_DEFAULT;
    gmo.Options = VXGMO_WAIT;
    gmo.WaitInterval = 3600 * 1000;  // an hour of the clock, minutes of real time
    ZBN_VX_Message message;
    getResult = getter.get(3, &gmo, &message);
    getEnd = Clock::now();
    gotten = true;
  });
  // Polls in real time and loads the flag once more at the end, so an exchange that finishes right
  // at the limit still counts.
  auto waitFor = [](std::atomic<bool>& flag, Clock::time_point limit) {
    while (!flag && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return flag.load();
  };
  // Whatever happens, the exchanges end: a closed child end is an end of file.
  auto release = [&] {
    committer.closeChildEnds();
    getter.closeChildEnds();
    commit.join();
    get.join();
  };

  // The fixed bound of the clock is shorter than the floor of real time a wait
  // on a child keeps; the agent's stop, long past its grace, did not cut it.
  if (!waitFor(committed, start + agf::kProcessWaitFloor + kPatience)) {
    // FAIL returns from the test at once, so the threads are joined first.
    release();
    FAIL() << "the commit waited for the silent child past its bound";
  }
  EXPECT_GE(commitEnd - start, agf::kProcessWaitFloor);
  EXPECT_EQ(commitResult, 0);
  EXPECT_EQ(committer.getLastRC(), kNoChildAnswer);
  EXPECT_EQ(committer.getLastErrno(), ETIMEDOUT) << "the agent's stop alone cuts no exchange";
  EXPECT_TRUE(committer.isBroken());
  // Checked before forGood is set, as the get may end for another reason after that.
  EXPECT_FALSE(gotten) << "a get's bound is its wait interval longer";

  // Taken before the flag is set, so the measured span cannot come out shorter than the grace
  // really kept.
  const Clock::time_point stop = Clock::now();
  forGood = 1;
  // The outcome is kept and asserted only after the release, because a failed ASSERT_TRUE would
  // return with the threads still running.
  const bool getEnded = waitFor(gotten, stop + ZBN_Unix_PipeConnection::kStopGrace + kPatience);
  release();
  ASSERT_TRUE(getEnded) << "the get waited on after the stop for good";
  EXPECT_GE(getEnd - stop, ZBN_Unix_PipeConnection::kStopGrace) << "a stop awaits an answer for its grace";
  EXPECT_EQ(getResult, 0);
  EXPECT_EQ(getter.getLastRC(), kNoChildAnswer);
  // The error number tells the two ends apart: ETIMEDOUT for a bound that ran out, ECANCELED for
  // the owner's stop.
  EXPECT_EQ(getter.getLastErrno(), ECANCELED);
  EXPECT_TRUE(getter.isBroken());
  // Each failed read is logged once.
  EXPECT_EQ(log_.ids(), (std::vector<std::string>{"ZBNA137E", "ZBNA137E"}));
}

// Arbitrary answer bytes at the agent's end of every exchange: each ends, in
// step or with the pair broken, and never reads past what it was given.
TEST_F(UnixParentTest, ArbitraryAnswersEndCleanly) {
  // A fixed seed gives the same answers on each run, so a failing round can be repeated.
  std::mt19937 random(20261213);
  for (int round = 0; round < 300; ++round) {
    ZBN_Qmgr_UnixParent parent("QMF");
    ASSERT_EQ(parent.createPipes(), 1);
    std::string answer(random() % 700, '\0');
    for (char& c : answer) c = static_cast<char>(random());
    // Now and then a plausible small length where a get's data length goes.
    if (answer.size() > 472 && random() % 2 == 0) {
      // Lengths from 0 to 63 fall on both sides of the 32-byte buffer limit set below. The offset
      // 464 is the 364-byte descriptor plus 100 bytes of get options.
      int32_t n = static_cast<int32_t>(random() % 64);
      std::memcpy(answer.data() + 464, &n, 4);
    }
    // With 0 expected bytes the peer does not wait for a request, so the answer can be written
    // before the exchange starts. At under 700 bytes it fits into the pipe without a reader.
    PipePeer peer(parent.getChildInputPipe(), parent.getChildOutputPipe(), answer, 0);
    // After the answer the peer's writing end goes: a read past the answer meets
    // the end of the pipe instead of waiting.
    peer.received();
    int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // dup2 closes the writing end and puts /dev/null under the same number, so the descriptor the
    // parent knows stays open and cannot be reused for something else.
    ASSERT_GE(dup2(devNull, parent.getChildOutputPipe()), 0);
    ::close(devNull);
    ZBN_VX_Message message;
    message.setMaximumBufferLength(32);
    VXGMO gmo = VXGMO_DEFAULT;
    VXPMO pmo = VXPMO_DEFAULT;
    int32_t hObj = 1;
    char actual[49];
    int32_t ints[4] = {}, intBytes = 16, charLength = 8;
    int32_t selectors[4] = {};
    char chars[8];
    // 300 rounds over eight operations give each one 37 or 38 different answers.
    switch (round % 8) {
      case 0: parent.connect(); break;
      case 1: parent.open("Q", "M", 1, &hObj, actual); break;
      case 2: parent.close(&hObj, 0); break;
      case 3: parent.get(1, &gmo, &message); break;
      case 4: parent.put(1, &pmo, &message); break;
      case 5: parent.put1("Q", &pmo, &message); break;
      case 6: parent.inquire(1, 4, selectors, &intBytes, ints, &charLength, chars); break;
      default: parent.shutdownConnection(); break;
    }
    EXPECT_LE(message.messageLength(), 32u);
    // 16 bytes are the four integers and 8 the size of chars; a length in the answer must never
    // report more than the caller's area holds.
    EXPECT_LE(intBytes, 16);
    EXPECT_LE(charLength, 8);
    // Only this direction is required: completion code 0 means the whole answer was read in step.
    // Random codes may well report a failure on a pair that is intact.
    if (parent.getLastCC() == 0) {
      EXPECT_FALSE(parent.isBroken());
    }
  }
}

}  // namespace
}  // namespace zbn
