// End to end: statements of the command language put as "VXSTR   " messages on the
// text command queue, answered in reply sets on a dynamic reply queue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vx/names.h"
#include "vx/qm/pcf.h"
#include "vx/testing/vx_get_within.h"
#include "vx/testing/vx_test_fixture.h"
#include "vx/vxc.h"

namespace {

using vx::pcf::Message;
using vx::pcf::Parameter;

constexpr const char* kQMgr = "QM.TXT";
// A get's wait runs on the queue manager's clock (scaled by 0.01); a reply is
// waited for vx::test::kGetPatience of real time (vx::test::getWithin).
constexpr VXLONG kReplyWait = 1000000;

// The fields of a set header, cut out by position. A message too short to be a header leaves the
// count at 0 and both codes empty.
struct Header {
  std::string id;
  long count = 0;
  std::string returnCode, reasonCode;
};

Header headerOf(const std::string& m) {
  Header h;
  h.id = m.substr(0, 8);
  // Without this check substr would throw out_of_range where a message ends before the position
  // asked for.
  if (m.size() >= 59) {
    h.count = std::strtol(m.substr(17, 8).c_str(), nullptr, 10);
    h.returnCode = m.substr(34, 8);
    h.reasonCode = m.substr(51, 8);
  }
  return h;
}

// Gives each test a started queue manager, a running command server, a connection and a reply
// queue. Statements go through say, which puts one and collects its reply sets; body strips the
// headers, and ok further demands the completion message. The replies share one queue, so an
// answer left half read would be taken for the start of the next one.
class CommandTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_.createAndStart(kQMgr);
    // Starts the server that reads the text command queue; without it the statements put by the
    // tests would get no answer.
    ASSERT_EQ(install_.run("strvxcsv", {kQMgr}).exitCode, 0);
    VXLONG cc, rc;
    VXCONN(kQMgr, &hconn_, &cc, &rc);
    ASSERT_EQ(cc, VXCC_OK) << rc;
    VXOD od = VXOD_DEFAULT;
    vx::setField(od.ObjectName, "SYSTEM.DEFAULT.MODEL.QUEUE");
    vx::setField(od.DynamicQName, "REPLY54.*");
    // Opening the model queue creates a dynamic one and writes its generated name into
    // od.ObjectName, which is why the name is read after the call.
    VXOPEN(hconn_, &od, VXOO_INPUT_EXCLUSIVE, &reply_, &cc, &rc);
    ASSERT_EQ(cc, VXCC_OK) << rc;
    replyName_ = vx::fieldText(od.ObjectName);
  }
  void TearDown() override {
    VXLONG cc, rc;
    // TearDown runs before install_ is destroyed, so the connection ends while the installation
    // still exists.
    VXDISC(&hconn_, &cc, &rc);
  }

  // Sets a test switch of the queue manager, such as csvsetsize 3 for the size of the reply sets.
  // A failed assertion ends this helper, not the calling test.
  void testSwitch(const std::vector<std::string>& args) {
    std::vector<std::string> all{"-m", kQMgr};
    all.insert(all.end(), args.begin(), args.end());
    vx::test::RunResult r = install_.run("vxtestsw", all);
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }

  // Puts one statement; returns its message id. A user makes it carry that identity.
  std::string put(const std::string& statement, const std::string& user = "", const char* format = VXFMT_STRING) {
    VXOD od = VXOD_DEFAULT;
    vx::setField(od.ObjectName, "SYSTEM.COMMAND.INPUT");
    VXMD md = VXMD_DEFAULT;
    md.MsgType = VXMT_REQUEST;
    // Copies exactly 8 characters and no terminator, so format must point to at least 8.
    std::memcpy(md.Format, format, 8);
    md.CodedCharSetId = 819;
    vx::setField(md.ReplyToQ, replyName_);
    VXPMO pmo = VXPMO_DEFAULT;
    // The option and the field are set together; with no user given, the message keeps the default
    // identity of the connection.
    if (!user.empty()) {
      pmo.Options |= VXPMO_SET_IDENTITY_CONTEXT;
      vx::setField(md.UserIdentifier, user);
    }
    VXLONG cc, rc;
    VXPUT1(hconn_, &od, &md, &pmo, static_cast<VXLONG>(statement.size()), statement.data(), &cc, &rc);
    EXPECT_EQ(cc, VXCC_OK) << rc;
    // The put fills in MsgId, and answer expects it back as the CorrelId of the set headers. It is
    // binary, so the length is given instead of relying on a terminator.
    return std::string(reinterpret_cast<const char*>(md.MsgId), 24);
  }

  // Reads one reply without conversion; false when none came.
  bool next(std::string& text, VXMD& md) {
    // answer passes in a descriptor that is uninitialized or still holds the values of the last
    // reply, so each get starts from the defaults.
    md = VXMD_DEFAULT;
    md.Version = VXMD_VERSION_2;
    VXGMO gmo = VXGMO_DEFAULT;
    gmo.Options = VXGMO_WAIT | VXGMO_NO_SYNCPOINT;
    gmo.WaitInterval = kReplyWait;
    std::vector<char> buffer(65536);
    VXLONG length = 0, cc, rc;
    vx::test::getWithin(hconn_, reply_, &md, &gmo, static_cast<VXLONG>(buffer.size()), buffer.data(), &length, &cc,
                        &rc);
    // An empty queue after the wait is the one expected failure; another reason also fails the
    // test.
    if (cc == VXCC_FAILED) {
      EXPECT_EQ(rc, VXRC_NO_MSG_AVAILABLE);
      return false;
    }
    text.assign(buffer.data(), static_cast<size_t>(length));
    return true;
  }

  // Every message of the answer, headers included, read set by set as a requester does.
  std::vector<std::string> answer(const std::string& requestId) {
    // Each pass of the outer loop reads one set: first the header, then the messages it announces.
    // The count includes the header, so with 3 the inner loop reads two. A reason of 4 in the
    // header means that another set follows and leads to another pass.
    std::vector<std::string> out;
    for (;;) {
      std::string text;
      VXMD md;
      if (!next(text, md)) {
        ADD_FAILURE() << "reply set ended early";
        return out;
      }
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(md.CorrelId), 24), requestId);
      EXPECT_EQ(std::string(md.Format, 8), VXFMT_STRING);
      EXPECT_EQ(md.MsgType, VXMT_REPLY);
      Header h = headerOf(text);
      EXPECT_EQ(h.id, "VXSN205I") << text;
      // Without a header no count tells how much to read, so the answer ends here.
      if (h.id != "VXSN205I") return out;
      out.push_back(text);
      for (long i = 1; i < h.count; ++i) {
        // A message missing inside a set records no failure here; the callers' checks on the size
        // or the last message have to catch it.
        if (!next(text, md)) return out;
        out.push_back(text);
      }
      if (h.reasonCode != "00000004") return out;
    }
  }
  std::vector<std::string> say(const std::string& statement, const std::string& user = "") {
    return answer(put(statement, user));
  }
  // The answer without its headers; each message is checked to have its identifier,
  // then blanks, then text from position 11.
  std::vector<std::string> body(const std::string& statement, const std::string& user = "") {
    std::vector<std::string> out;
    for (const std::string& m : say(statement, user)) {
      // Headers are dropped by identifier, so an answer of several sets becomes one continuous
      // list.
      if (m.compare(0, 8, "VXSN205I") == 0) continue;
      EXPECT_GE(m.size(), 11u) << m;
      EXPECT_EQ(m.substr(8, 3), "   ") << m;
      out.push_back(m);
    }
    return out;
  }
  // For statements that end in VXS9022I. START and STOP CHANNEL end in VXSM122I and have to be
  // checked through body. The last message is the one compared, because a DISPLAY puts its objects
  // before it.
  void ok(const std::string& statement) {
    auto b = body(statement);
    ASSERT_FALSE(b.empty()) << statement;
    EXPECT_EQ(b.back().substr(0, 8), "VXS9022I") << statement << "\n" << b.back();
  }

  // Asks through the PCF command queue, as a check that does not rest on the text front end. The
  // answer comes to the same reply queue and one message of it is read, so the name must be one
  // that brings a single reply.
  Message inquire(VXLONG command, VXLONG nameId, const std::string& name, bool& found) {
    VXOD od = VXOD_DEFAULT;
    vx::setField(od.ObjectName, "SYSTEM.ADMIN.COMMAND.QUEUE");
    Message m;
    m.header = vx::pcf::header(VXCFT_COMMAND, command);
    m.add(Parameter::string(nameId, name));
    std::vector<uint8_t> data = vx::pcf::build(m, false);
    VXMD md = VXMD_DEFAULT;
    md.MsgType = VXMT_REQUEST;
    md.Encoding = VXENC_NATIVE;
    std::memcpy(md.Format, VXFMT_ADMIN, 8);
    vx::setField(md.ReplyToQ, replyName_);
    VXPMO pmo = VXPMO_DEFAULT;
    VXLONG cc, rc;
    VXPUT1(hconn_, &od, &md, &pmo, static_cast<VXLONG>(data.size()), data.data(), &cc, &rc);
    EXPECT_EQ(cc, VXCC_OK);
    std::string text;
    VXMD replyMd;
    Message reply;
    // True when a reply came, parsed (parse returns 0) and reports success. The order matters:
    // parse does not run when no reply came. An inquiry for a deleted object ends with false.
    found = next(text, replyMd) &&
            vx::pcf::parse(reinterpret_cast<const uint8_t*>(text.data()), text.size(), false, reply) == 0 &&
            reply.header.CompCode == VXCC_OK;
    return reply;
  }

  vx::test::Installation install_;
  VXHCONN hconn_ = 0;
  VXHOBJ reply_ = 0;
  std::string replyName_;
};

TEST_F(CommandTextTest, TheTextCommandQueueIsAmongTheDefaultObjectsAndReadWhileTheServerRuns) {
  VXOD od = VXOD_DEFAULT;
  vx::setField(od.ObjectName, "SYSTEM.COMMAND.INPUT");
  VXHOBJ h;
  // An inquiry that left count untouched would be noticed: -1 is not the 1 expected first, and
  // that 1 is not the 0 expected later.
  VXLONG cc, rc, selector = VXIA_OPEN_INPUT_COUNT, count = -1;
  // Opened for inquiry and not for input, so this handle adds nothing to the input count; the 1
  // found below is the server's.
  VXOPEN(hconn_, &od, VXOO_INQUIRE, &h, &cc, &rc);
  ASSERT_EQ(cc, VXCC_OK) << rc;
  VXINQ(hconn_, h, 1, &selector, 1, &count, 0, nullptr, &cc, &rc);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(install_.run("endvxcsv", {kQMgr}).exitCode, 0);
  // Nothing waits in between, so the server must have closed the queue by the time endvxcsv
  // returns.
  VXINQ(hconn_, h, 1, &selector, 1, &count, 0, nullptr, &cc, &rc);
  EXPECT_EQ(count, 0);
  VXCLOSE(hconn_, &h, VXCO_NONE, &cc, &rc);
}

TEST_F(CommandTextTest, HeaderCountsAndOneMessagePerObjectWithAFixedWidthDescription) {
  ok("DEFINE QLOCAL ('TXT.A') DESCR('first (of two)')");
  ok("DEFINE QLOCAL( 'TXT.B' ) DESCR( 'it''s the second' )");
  std::vector<std::string> all = say("DISPLAY QUEUE ('TXT.*') TYPE(QLOCAL) ALL");
  // The header, two queues and the completion. The header's own count of 4 includes itself.
  ASSERT_EQ(all.size(), 4u);
  Header h = headerOf(all[0]);
  EXPECT_EQ(h.count, 4);
  EXPECT_EQ(h.returnCode, "00000000");
  EXPECT_EQ(h.reasonCode, "00000000");
  EXPECT_EQ(all[0].substr(17, 8), "       4");
  const char* descriptions[] = {"first (of two)", "it's the second"};
  for (int i = 0; i < 2; ++i) {
    const std::string& m = all[static_cast<size_t>(i) + 1];
    EXPECT_EQ(m.substr(0, 11), "VXSM401I   ") << m;
    // i picks TXT.A and then TXT.B, and 11 is the position where the text of a message begins.
    EXPECT_EQ(m.find(std::string("QUEUE(TXT.") + static_cast<char>('A' + i) + ")"), 11u) << m;
    size_t d = m.find("DESCR(");
    ASSERT_NE(d, std::string::npos) << m;
    // Six is the length of "DESCR(", and the value is padded to 64 characters: "first (of two)"
    // has 14, so 50 blanks follow. That value holds a closing bracket itself, so a reader must go
    // by the width and not look for the next bracket.
    std::string field = m.substr(d + 6, 64);
    EXPECT_EQ(field.substr(0, std::strlen(descriptions[i])), descriptions[i]);
    EXPECT_EQ(field.find_first_not_of(' ', std::strlen(descriptions[i])), std::string::npos) << field;
    EXPECT_EQ(m[d + 6 + 64], ')') << m;
  }
  EXPECT_EQ(all[3].substr(0, 8), "VXS9022I");
}

// Object texts in the words the agent reads: each expected piece stands in the text
// of the one object shown, between blanks or at its end.
TEST_F(CommandTextTest, ObjectTextsUseTheKeywordsAndWordsOfTheCommandLanguage) {
  // define must succeed, and display must then show exactly one object under id. The pieces are
  // complete words of its text; absent holds beginnings of words that must not appear, such as
  // PASSWORD.
  struct Case {
    const char* define;
    const char* display;
    const char* id;
    std::vector<std::string> pieces;
    std::vector<std::string> absent;
  } cases[] = {
      {"DEFINE QLOCAL('OT.L') MAXDEPTH( 77 ) HARDENBO DEFPSIST(YES) GET(DISABLED) TRIGTYPE(EVERY) USAGE(XMITQ)",
       "DISPLAY QUEUE('OT.L') ALL", "VXSM401I",
       {"QUEUE(OT.L)", "TYPE(QLOCAL)", "MAXDEPTH(77)", "HARDENBO", "DEFPSIST(YES)", "GET(DISABLED)",
        "PUT(ENABLED)", "TRIGTYPE(EVERY)", "USAGE(XMITQ)", "NOTRIGGER", "SHARE", "DEFTYPE(PREDEFINED)",
        "MSGDLVSQ(PRIORITY)", "DEFSOPT(SHARED)", "SCOPE(QMGR)", "DEFBIND(NOTFIXED)", "INITQ( )"},
       {"CURDEPTH", "CRDATE", "IPPROCS"}},
      {"DEFINE QALIAS('OT.A') TARGET('OT.L')", "DISPLAY QUEUE('OT.A') ALL", "VXSM403I",
       {"QUEUE(OT.A)", "TYPE(QALIAS)", "TARGET(OT.L)", "TARGTYPE(QUEUE)"}, {"MAXDEPTH"}},
      {"DEFINE QREMOTE('OT.R') RNAME('FAR.Q') RQMNAME('QM.FAR') XMITQ('QM.FAR')", "DISPLAY QREMOTE('OT.R')",
       "VXSM406I", {"TYPE(QREMOTE)", "RNAME(FAR.Q)", "RQMNAME(QM.FAR)", "XMITQ(QM.FAR)"}, {}},
      {"DEFINE QMODEL('OT.M') DEFTYPE(PERMDYN)", "DISPLAY QUEUE('OT.M') TYPE(QMODEL)", "VXSM402I",
       {"TYPE(QMODEL)", "DEFTYPE(PERMDYN)"}, {}},
      {"DEFINE CHANNEL('OT.SDR') CHLTYPE(SDR) CONNAME('far.host(1415)') XMITQ('QM.FAR') COMPMSG(RLE,ZLIBFAST)",
       "DISPLAY CHANNEL('OT.SDR') ALL", "VXSM410I",
       {"CHANNEL(OT.SDR)", "CHLTYPE(SDR)", "CONNAME(far.host(1415))", "XMITQ(QM.FAR)", "TRPTYPE(TCP)",
        "COMPMSG(RLE,ZLIBFAST)", "BATCHSZ(50)", "KAINT(AUTO)", "NPMSPEED(FAST)", "CONVERT(NO)"},
       {"PASSWORD"}},
      {"DEFINE CHANNEL('OT.RCV') CHLTYPE(RCVR)", "DISPLAY CHANNEL('OT.RCV')", "VXSM412I", {"CHLTYPE(RCVR)"}, {}},
      {"DEFINE CHANNEL('OT.SVC') CHLTYPE(SVRCONN)", "DISPLAY CHANNEL('OT.SVC')", "VXSM415I", {"CHLTYPE(SVRCONN)"},
       {}},
      {"DEFINE NAMELIST('OT.NL') NAMES('N.ONE','N.TWO')", "DISPLAY NAMELIST('OT.NL') ALL", "VXSM407I",
       {"NAMELIST(OT.NL)", "NAMES(N.ONE,N.TWO)"}, {}},
      {"DEFINE PROCESS('OT.P') APPLICID('/bin/run')", "DISPLAY PROCESS('OT.P') ALL", "VXSM408I",
       {"PROCESS(OT.P)", "APPLTYPE(UNIX)", "APPLICID(/bin/run)"}, {}},
      // A value whose brackets do not pair, or that begins with an apostrophe,
      // is shown as a quoted literal, so that it reads back whole.
      {"DEFINE PROCESS('OT.P2') APPLICID('run(a') ENVRDATA('a) b') USERDATA(''' x')",
       "DISPLAY PROCESS('OT.P2') ALL", "VXSM408I", {"APPLICID('run(a')", "ENVRDATA('a) b')", "USERDATA(''' x')"},
       {}},
      {"DEFINE QLOCAL('OT.L2') TRIGDATA('x) MAXDEPTH(9')", "DISPLAY QUEUE('OT.L2') ALL", "VXSM401I",
       {"TRIGDATA('x) MAXDEPTH(9')", "MAXDEPTH(5000)"}, {}},
      {"DEFINE LISTENER('OT.LS') TRPTYPE(TCP) PORT(1499)", "DISPLAY LISTENER('OT.LS')", "VXSMxxxI",
       {"LISTENER(OT.LS)", "TRPTYPE(TCP)", "PORT(1499)"}, {"IPADDR"}},
      {"DEFINE SERVICE('OT.SV') STARTCMD('/bin/true')", "DISPLAY SERVICE('OT.SV')", "VXSMyyyI",
       {"SERVICE(OT.SV)", "STARTCMD(/bin/true)", "SERVTYPE(COMMAND)"}, {}},
      {"DEFINE AUTHINFO('OT.AI') AUTHTYPE(CRLLDAP) CONNAME('ldap.host')", "DISPLAY AUTHINFO('OT.AI')", "VXSM437I",
       {"AUTHINFO(OT.AI)", "AUTHTYPE(CRLLDAP)", "CONNAME(ldap.host)"}, {"LDAPPWD"}},
      {"ALTER QMGR DESCR('the text server')", "DISPLAY QMGR ALL", "VXSM409I",
       {"QMNAME(QM.TXT)", "PLATFORM(UNIX)", "CCSID(819)", "DEADQ(SYSTEM.DEAD.LETTER.QUEUE)", "EXPRYINT(OFF)",
        "STATQ(OFF)", "MONACLS(QMGR)"},
       {"CRDATE"}},
  };
  for (const Case& c : cases) {
    // Names the failing row, since the checks inside ok and body are shared by the whole table.
    SCOPED_TRACE(c.define);
    ok(c.define);
    std::vector<std::string> b = body(c.display);
    // One object and the completion; the assertion also guards the use of b[0] below.
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].substr(0, 8), c.id) << b[0];
    // Blanks at both ends let one search find a piece at the start, in the middle or at the end.
    // Pieces match as whole words: TRIGGER would not be found in NOTRIGGER, nor MAXDEPTH(77) in
    // MAXDEPTH(770).
    std::string text = " " + b[0].substr(11) + " ";
    for (const std::string& piece : c.pieces)
      EXPECT_NE(text.find(" " + piece + " "), std::string::npos) << piece << " in\n" << text;
    // No blank is asked for after the word, so CRDATE also matches when a value in brackets
    // follows it.
    for (const std::string& word : c.absent) EXPECT_EQ(text.find(" " + word), std::string::npos) << word;
  }
}

// The objects share the prefix SEL., so the type or disposition and not the name decides what a
// generic display shows.
TEST_F(CommandTextTest, TypeSelectionGenericNamesAndDispositions) {
  ok("DEFINE QLOCAL('SEL.L')");
  ok("DEFINE QALIAS('SEL.A') TARGET('SEL.L')");
  ok("DEFINE QREMOTE('SEL.R') RNAME(X) RQMNAME(Y)");
  ok("DEFINE CHANNEL('SEL.S') CHLTYPE(SDR) CONNAME('h(1)') XMITQ('SEL.L')");
  ok("DEFINE CHANNEL('SEL.C') CHLTYPE(RCVR)");
  // The ids stand in the order expected, which follows the object names and not the definitions:
  // SEL.A, SEL.L and SEL.R give VXSM403I, VXSM401I and VXSM406I, although SEL.L was defined first.
  struct Case {
    const char* statement;
    std::vector<std::string> ids;  // of the messages before the completion
  } cases[] = {
      {"DISPLAY QUEUE('SEL.*')", {"VXSM403I", "VXSM401I", "VXSM406I"}},
      {"DISPLAY QUEUE('SEL.*') TYPE(QALIAS) ALL", {"VXSM403I"}},
      {"DISPLAY QUEUE ( 'SEL.*' ) TYPE ( QREMOTE )", {"VXSM406I"}},
      {"DISPLAY QUEUE('SEL.*') TYPE(QLOCAL) QSGDISP(QMGR)", {"VXSM401I"}},
      {"DISPLAY QUEUE('SEL.*') TYPE(QLOCAL) QSGDISP(ALL)", {"VXSM401I"}},
      {"DISPLAY CHANNEL('SEL.*') TYPE(RCVR) ALL", {"VXSM412I"}},
      {"DISPLAY CHANNEL('SEL.*') TYPE(SDR)", {"VXSM410I"}},
      {"DISPLAY CHANNEL(SEL.*)", {"VXSM412I", "VXSM410I"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> b = body(c.statement);
    std::vector<std::string> ids;
    for (const std::string& m : b) ids.push_back(m.substr(0, 8));
    std::vector<std::string> expected = c.ids;
    // Each display of this table finds something, so the completion is added here once for all
    // rows.
    expected.push_back("VXS9022I");
    EXPECT_EQ(ids, expected) << c.statement;
  }
  for (const char* none : {"DISPLAY QUEUE('SEL.*') QSGDISP(GROUP)", "DISPLAY CHANNEL('SEL.*') TYPE(CLUSSDR)",
                           "DISPLAY QUEUE('SEL.*') TYPE(QMODEL)", "DISPLAY NAMELIST('SEL.*') QSGDISP(SHARED)"}) {
    std::vector<std::string> b = body(none);
    // Finding nothing is a failure, so a single message stands in place of both objects and
    // completion. answerStatement gives it alike whether the parse marked the statement as
    // selecting nothing or the command found no match.
    ASSERT_EQ(b.size(), 1u) << none;
    EXPECT_EQ(b[0].substr(0, 8), "VXSM297I") << none;
  }
}

TEST_F(CommandTextTest, LongAnswersComeInSetsThatAnnounceTheNext) {
  for (const char* q : {"SET.A", "SET.B", "SET.C", "SET.D"}) ok(std::string("DEFINE QLOCAL('") + q + "')");
  testSwitch({"csvsetsize", "3"});
  std::vector<std::string> all = say("DISPLAY QLOCAL('SET.*')");
  // Five messages (four queues, the completion) in sets of a header and two.
  ASSERT_EQ(all.size(), 8u);
  // A full set is three messages long, so the headers fall at 0, 3 and 6. The eight messages are
  // the five of the answer and three headers.
  const size_t headers[] = {0, 3, 6};
  for (size_t at : headers) {
    Header h = headerOf(all[at]);
    EXPECT_EQ(h.id, "VXSN205I");
    // The last set holds its header and the completion alone, so it counts 2, and its reason is
    // zero because nothing follows.
    EXPECT_EQ(h.count, at == 6 ? 2 : 3) << at;
    EXPECT_EQ(h.reasonCode, at == 6 ? "00000000" : "00000004") << at;
  }
  EXPECT_EQ(all[7].substr(0, 8), "VXS9022I");
  testSwitch({"csvsetsize", "0"});
  // One set again: a single header and the five messages make 6.
  EXPECT_EQ(say("DISPLAY QLOCAL('SET.*')").size(), 6u);
}

TEST_F(CommandTextTest, EbcdicRepliesArriveUnconvertedWithTheirCharacterSet) {
  testSwitch({"csvccsid", "500"});
  // Uses put and next instead of say, because answer compares identifiers and codes as ASCII text,
  // which the bytes of code page 500 would not match.
  put("DISPLAY QMGR");
  std::string text;
  VXMD md;
  // One message is read and the rest of the answer stays on the reply queue, so a later say in
  // this test would trip over it.
  ASSERT_TRUE(next(text, md));
  EXPECT_EQ(md.CodedCharSetId, 500);
  ASSERT_GE(text.size(), 8u);
  // "VXSN205I" in code page 500.
  const unsigned char expected[] = {0xE5, 0xE7, 0xE2, 0xD5, 0xF2, 0xF0, 0xF5, 0xC9};
  EXPECT_EQ(std::memcmp(text.data(), expected, 8), 0);
}

TEST_F(CommandTextTest, FailuresAnswerTheirOwnMessageOrTheGeneralOneWithTheReason) {
  // ERR.FULL gets a message and ERR.OPEN an open handle below, so that their deletions fail for
  // two different reasons.
  ok("DEFINE QLOCAL('ERR.FULL')");
  ok("DEFINE QLOCAL('ERR.OPEN')");
  ok("DEFINE CHANNEL('ERR.CH') CHLTYPE(SDR) CONNAME('h(1)') XMITQ('ERR.FULL')");
  VXLONG cc, rc;
  {
    VXOD od = VXOD_DEFAULT;
    vx::setField(od.ObjectName, "ERR.FULL");
    VXMD md = VXMD_DEFAULT;
    VXPMO pmo = VXPMO_DEFAULT;
    // This message is what makes the DELETE with NOPURGE answer VXSM103I.
    VXPUT1(hconn_, &od, &md, &pmo, 2, "hi", &cc, &rc);
    ASSERT_EQ(cc, VXCC_OK);
  }
  VXOD od = VXOD_DEFAULT;
  vx::setField(od.ObjectName, "ERR.OPEN");
  VXHOBJ open;
  // The handle must stay open until the loop has run; closed sooner, ERR.OPEN would no longer be
  // in use and its DELETE would not give VXSM101I.
  VXOPEN(hconn_, &od, VXOO_INPUT_SHARED, &open, &cc, &rc);
  ASSERT_EQ(cc, VXCC_OK);
  // reason is null where the failure has a message of its own. BBF is 3007 in decimal; 7DA is
  // 2010, given to the statement of 33000 characters because it exceeds the limit of 32768.
  struct Case {
    std::string statement;
    const char* id;
    const char* reason;  // of the general message, at positions 46 to 53
  } cases[] = {
      {"DISPLAY QUEUE('NOTHING.*')", "VXSM297I", nullptr},
      {"ALTER QLOCAL('NOT.THERE') MAXDEPTH(5)", "VXSM094I", nullptr},
      {"DEFINE QLOCAL('ERR.FULL')", "VXSM095I", nullptr},
      {"DELETE QLOCAL('ERR.OPEN')", "VXSM101I", nullptr},
      {"DELETE QLOCAL('ERR.FULL') NOPURGE", "VXSM103I", nullptr},
      {"DISPLAY CHSTATUS('ERR.CH') CURRENT ALL", "VXSM125I", nullptr},
      {"CREATE QLOCAL  ('ERR.NEW') ", "VXSM090E", "00000BBF"},
      {"DEFINE QLOCAL('ERR.BAD') MAXDEPTH(lots)", "VXSM090E", "00000BBF"},
      {"DEFINE CHANNEL ('ERR.T') CHLTYPE(UNKNOWN_TYPE) ", "VXSM090E", "00000BBF"},
      {"DEFINE QLOCAL('ERR.RANGE') DEFPRTY(10)", "VXSM090E", "00000BBF"},
      {"DISPLAY QUEUE('ERR.*') TYPE(QSOMETHING)", "VXSM090E", "00000BBF"},
      {"DISPLAY QUEUE ('Q2') TYPE(QLOCAL) ALL)", "VXSM090E", "00000BBF"},
      {"", "VXSM090E", "00000BBF"},
      {std::string(33000, 'A'), "VXSM090E", "000007DA"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> all = say(c.statement);
    // A failure is a header and one message. Cutting the statement to 80 characters keeps the
    // longest one from flooding the output.
    ASSERT_EQ(all.size(), 2u) << c.statement.substr(0, 80);
    EXPECT_NE(headerOf(all[0]).returnCode, "00000000");
    EXPECT_EQ(all[1].substr(0, 8), c.id) << c.statement.substr(0, 80) << "\n" << all[1];
    if (c.reason != nullptr) {
      EXPECT_EQ(all[1].substr(46, 8), c.reason) << all[1];
    }
  }
  // A message of another format is not dropped: it still gets a complete reply set, with the
  // reason in the general message.
  std::vector<std::string> notText = answer(put("DISPLAY QMGR", "", VXFMT_ADMIN));
  ASSERT_EQ(notText.size(), 2u);
  EXPECT_EQ(notText[1].substr(46, 8), "00000BCF");  // 3023: not a text message
  VXCLOSE(hconn_, &open, VXCO_NONE, &cc, &rc);
  // The server went on through all of them.
  ok("DISPLAY QMGR");
}

TEST_F(CommandTextTest, StatementsRunWithTheAuthorityOfTheUserTheyCarry) {
  // viewer54 gets connect and display on the queue manager and no right to define, which places it
  // between stranger54, who is granted nothing here, and the owner.
  ASSERT_EQ(install_.run("setvxaut", {"-m", kQMgr, "-t", "qmgr", "-p", "viewer54", "+connect", "+dsp"}).exitCode, 0);
  std::vector<std::string> b = body("DEFINE QLOCAL('AUTH.Q')", "stranger54");
  // A refusal brings its one message and no completion after it.
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].substr(0, 8), "VXSM090E");
  EXPECT_EQ(b[0].substr(46, 8), "000007F3");  // 2035
  b = body("DISPLAY QMGR", "viewer54");
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].substr(0, 8), "VXSM409I");
  // The right to display does not extend to DEFINE: the user just served is now refused with 2035
  // as well.
  b = body("DEFINE QLOCAL('AUTH.Q')", "viewer54");
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].substr(46, 8), "000007F3");
  // Also shows that the refused statements created nothing, since an existing AUTH.Q would be
  // answered with VXSM095I.
  ok("DEFINE QLOCAL('AUTH.Q')");  // the putting user, the owner
}

TEST_F(CommandTextTest, DefinitionsChangesAndDeletionsShowInALaterPcfInquiry) {
  // As the configuration agent writes them: blanks before parentheses and inside them.
  ok("DEFINE QLOCAL  ('CFG.Q') MAXDEPTH( 5000 ) DESCR('Bob''s queue') NOHARDENBO DEFPSIST( YES ) ");
  // Names two attributes; the inquiry below still finds the description from the DEFINE, so an
  // ALTER must leave the others as they were.
  ok("ALTER  QLOCAL  ('CFG.Q') MAXDEPTH( 42 ) TRIGGER ");
  ok("DEFINE CHANNEL ('CFG.CH') CHLTYPE(SDR) CONNAME('far(1414)') XMITQ('XQ') TRPTYPE( TCP ) "
     "COMPMSG (RLE,ZLIBFAST) QSGDISP( QMGR ) ");
  ok("DEFINE NAMELIST ('CFG.NL') NAMES('A','B') DESCR('two names') ");
  // Each inquire overwrites found, so it has to be checked before the next call.
  bool found = false;
  Message q = inquire(VXCMD_INQUIRE_Q, 2016, "CFG.Q", found);
  // Stops here when the inquiry failed, because the results of q.find are dereferenced below.
  ASSERT_TRUE(found);
  // The 42 of the ALTER has replaced the 5000 of the DEFINE.
  EXPECT_EQ(q.find(15)->value, 42);
  // The doubled apostrophe of the statement is stored as a single one.
  EXPECT_EQ(q.find(2013)->trimmed(), "Bob's queue");
  EXPECT_EQ(q.find(5)->value, 1);
  EXPECT_EQ(q.find(24)->value, 1);
  Message ch = inquire(VXCMD_INQUIRE_CHANNEL, 3501, "CFG.CH", found);
  ASSERT_TRUE(found);
  EXPECT_EQ(ch.find(3506)->trimmed(), "far(1414)");
  // The two words of COMPMSG arrive as one parameter with a list of two integers.
  EXPECT_EQ(ch.find(1576)->values, (std::vector<VXLONG>{1, 2}));
  Message nl = inquire(VXCMD_INQUIRE_NAMELIST, 2010, "CFG.NL", found);
  ASSERT_TRUE(found);
  ASSERT_EQ(nl.find(2020)->texts.size(), 2u);
  // The deletions go through the text queue again, and the PCF inquiries after them must fail. The
  // channel's deletion is checked by its completion message alone.
  ok("DELETE QLOCAL  ('CFG.Q') PURGE ");
  ok("DELETE CHANNEL ('CFG.CH') ");
  ok("DELETE NAMELIST  ('CFG.NL') ");
  inquire(VXCMD_INQUIRE_Q, 2016, "CFG.Q", found);
  EXPECT_FALSE(found);
  inquire(VXCMD_INQUIRE_NAMELIST, 2010, "CFG.NL", found);
  EXPECT_FALSE(found);
}

TEST_F(CommandTextTest, ChannelCommandsAndTheGroupInquiry) {
  ok("DEFINE CHANNEL('GRP.S') CHLTYPE(SDR) CONNAME('h(1)') XMITQ('SYSTEM.DEFAULT.LOCAL.QUEUE')");
  // A channel command ends in VXSM122I, which ok would reject, so the last message is compared
  // here. It tells that the command was accepted, not that the channel reached its partner.
  std::vector<std::string> b = body("START CHANNEL ('GRP.S') ");
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(b.back().substr(0, 8), "VXSM122I");
  // The channel has a status once it was started; ERR.CH, which is not started in its test, gets
  // VXSM125I for the same statement.
  b = body("DISPLAY CHSTATUS ('GRP.S') CURRENT ALL");
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].substr(0, 8), "VXSM420I");
  EXPECT_NE(b[0].find("CHANNEL(GRP.S)"), std::string::npos) << b[0];
  // The leading blank makes sure that CURRENT begins a word of its own.
  EXPECT_NE(b[0].find(" CURRENT"), std::string::npos) << b[0];
  b = body("STOP CHANNEL ('GRP.S') MODE(QUIESCE)");
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(b.back().substr(0, 8), "VXSM122I");
  // Without a group the answer is one message with no completion, although answerStatement does
  // not mark it as failed.
  b = body("DISPLAY GROUP");
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].substr(0, 8), "VXS5113I");
  // The group name is looked up for each DISPLAY GROUP, so the switch shows in the next answer
  // without a restart.
  testSwitch({"qsgname", "QSG1"});
  b = body("DISPLAY GROUP");
  ASSERT_EQ(b.size(), 2u);
  EXPECT_NE(b[0].substr(0, 8), "VXS5113I");
  EXPECT_NE(b[0].find("QSGNAME(QSG1)"), std::string::npos) << b[0];
}

TEST_F(CommandTextTest, TheScriptProcessorTakesTheWiderSyntax) {
  // The first statement has blanks around its parentheses and doubled apostrophes in its text. The
  // second asks for aliases, which the local queue SCR.Q does not match.
  vx::test::RunResult r = install_.run(
      "runvxsc", {kQMgr}, "DEFINE QLOCAL ( 'SCR.Q' ) DESCR ( 'a ''quoted'' word' )\nDISPLAY QUEUE ('SCR.*') TYPE(QALIAS) ALL\n");
  EXPECT_EQ(r.exitCode, 10) << r.output;  // the display finds no alias
  // The DEFINE must have taken effect even though the script as a whole ended with 10.
  std::vector<std::string> b = body("DISPLAY QLOCAL('SCR.Q')");
  ASSERT_EQ(b.size(), 2u);
  // Each doubled apostrophe in the script reads back as one, and the display does not double them
  // again.
  EXPECT_NE(b[0].find("a 'quoted' word"), std::string::npos) << b[0];
}

}  // namespace
