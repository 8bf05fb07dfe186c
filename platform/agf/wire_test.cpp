/*
 * Tests the wire format by encoding values, decoding them again and comparing, and by feeding the
 * decoders payloads that are cut, inconsistent or hold NUL bytes. The frame tests send real bytes
 * through a Unix socket pair, with a writer thread where the data may exceed the socket's buffer.
 * Both readFrame forms are covered: the one that fills a payload and the one that hands row bytes
 * to a sink. sampleRequest supplies the filled-in request that several tests start from and
 * change.
 */
#include "agf/wire.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace agf::wire {
namespace {

// A watch request, since that kind encodes every Query field. Only node is set, not nodes, so
// encoding takes the path that turns a lone node into a list of one.
Request sampleRequest() {
  Request request;
  request.kind = kWatch;
  request.query.table = "ZTSQUEUE";
  request.query.node = "QM1::VX";
  request.query.hasSituation = true;
  request.query.situation = "UADVISOR_ZTS";
  request.query.sampleType = 3;
  request.query.interval = 60;
  request.query.user = "alice";
  Term term;
  term.column = "QNAME";
  term.compare = 2;
  term.logical = 7;
  term.function = 0;
  term.value = "Q.A";
  // Two terms make the decoder's loop run more than once, so a field read at the wrong width in
  // the first would spoil the second.
  request.query.terms = {term, term};
  request.query.action = "ZT ROW";
  return request;
}

TEST(Wire, RequestsSurviveTheRoundTrip) {
  const Request request = sampleRequest();
  std::string error;
  auto decoded = decodeRequest(encodeRequest(request), error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_EQ(decoded->kind, kWatch);
  EXPECT_EQ(decoded->query.situation, "UADVISOR_ZTS");
  EXPECT_EQ(decoded->query.sampleType, 3);
  EXPECT_EQ(decoded->query.interval, 60);
  ASSERT_EQ(decoded->query.terms.size(), 2u);
  EXPECT_EQ(decoded->query.terms[1].value, "Q.A");
  EXPECT_EQ(decoded->query.terms[1].logical, 7);
  EXPECT_EQ(decoded->query.action, "ZT ROW");
}

TEST(Wire, ReflexOutcomesSurviveTheRoundTripAndNoCut) {
  ReflexResult ran;
  ran.row = 4;
  ran.ran = true;
  ran.outcome.hasResult = true;
  ran.outcome.result = 2035;
  ran.outcome.message = "TYPE=ATR;ATTR=QMCOMMAND.RESULT;ENUM=2035;~";
  ReflexResult failed;
  failed.row = 1;
  failed.error = "no take-action handler for the command";
  // One result ran and one did not, so both a filled and an empty error string pass through the
  // same fixed layout.
  for (const ReflexResult& result : {ran, failed}) {
    const std::string payload = encodeReflex(result);
    auto back = decodeReflex(payload);
    ASSERT_TRUE(back) << result.row;
    EXPECT_EQ(back->row, result.row);
    EXPECT_EQ(back->ran, result.ran);
    EXPECT_EQ(back->outcome.result, result.outcome.result);
    EXPECT_EQ(back->outcome.message, result.outcome.message);
    EXPECT_EQ(back->error, result.error);
    // Every proper prefix must be refused. When the last string is empty, the final cuts fall
    // inside its four length bytes, which still have to be missed.
    for (size_t cut = 0; cut < payload.size(); ++cut) {
      EXPECT_FALSE(decodeReflex(payload.substr(0, cut))) << result.row << " cut at " << cut;
    }
  }
}

TEST(Wire, AHistoryRequestCarriesItsTable) {
  Request request;
  request.kind = kHistory;
  request.query.table = "QMQ_LH";
  std::string error;
  auto decoded = decodeRequest(encodeRequest(request), error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_EQ(decoded->kind, kHistory);
  EXPECT_EQ(decoded->query.table, "QMQ_LH");
  // Four bytes hold the version, the kind and half of the table name's length, so reading that
  // length fails.
  EXPECT_FALSE(decodeRequest(encodeRequest(request).substr(0, 4), error));
}

TEST(Wire, AgentInfoSurvivesTheRoundTripAndNoCut) {
  Request request;
  request.kind = kInfo;
  std::string error;
  auto decoded = decodeRequest(encodeRequest(request), error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_EQ(decoded->kind, kInfo);

  AgentInfo info;
  info.product = "GT";
  info.version = "06.01.01";
  info.affinities = {"A1", "A2", "A3"};
  info.hostname = "host";
  info.separator = "::";
  info.nodeType = "RCACFG";
  info.currencySet = true;
  info.currencyVersion = 2;
  info.currencyInterval = 100;
  // The subnodes are left empty, so the payload ends in their count of 0; the loop below shows
  // that even a cut in that last count is refused.
  info.tables = {{"ZGTSRCA", "RegisterClass"}, {"RNODESTS", "RegisterWithManager"}};
  const std::string payload = encodeInfo(info);
  auto back = decodeInfo(payload);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->affinities, info.affinities);
  EXPECT_EQ(back->currencyInterval, 100);
  ASSERT_EQ(back->tables.size(), 2u);
  EXPECT_EQ(back->tables[1].registration, "RegisterWithManager");
  for (size_t cut = 0; cut < payload.size(); ++cut) EXPECT_FALSE(decodeInfo(payload.substr(0, cut))) << cut;
}

// Every cut of a valid request is refused, never read past its end.
TEST(Wire, EveryTruncatedRequestIsRefused) {
  const std::string payload = encodeRequest(sampleRequest());
  // Lengths 0 and 1 fail in the Reader constructor, longer ones at the completeness check. Both
  // ways must leave a reason in error.
  for (size_t length = 0; length < payload.size(); ++length) {
    std::string error;
    EXPECT_FALSE(decodeRequest(payload.substr(0, length), error)) << length;
    EXPECT_FALSE(error.empty()) << length;
  }
}

// Names and commands reach the agent as terminated texts: one holding a NUL
// byte would name something else there (a subnode "QM1::VX" for "QM1::VX\0B").
// A term's value is bytes and may hold one.
TEST(Wire, ANameOrCommandHoldingANulByteIsRefused) {
  // The explicit length keeps all three bytes; built from the literal alone, the string would end
  // at the NUL and hold just B.
  const std::string nul("B\0C", 3);
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing; the
    // text to add is passed in.
    void (*change)(Request&, const std::string&);
    bool refused;
  } cases[] = {
      {"table", [](Request& r, const std::string& t) { r.query.table += t; }, true},
      {"node", [](Request& r, const std::string& t) { r.query.nodes = {"QM1::VX", "QM2::VX" + t}; }, true},
      {"situation", [](Request& r, const std::string& t) { r.query.situation += t; }, true},
      {"user", [](Request& r, const std::string& t) { r.query.user += t; }, true},
      {"term column", [](Request& r, const std::string& t) { r.query.terms[1].column += t; }, true},
      {"action", [](Request& r, const std::string& t) { r.query.action += t; }, true},
      {"term value", [](Request& r, const std::string& t) { r.query.terms[1].value += t; }, false},
      {"take-action command", [](Request& r, const std::string& t) {
         // With the kind changed, encodeRequest writes the nodes and the command and leaves out
         // the query filled by sampleRequest, so the command alone can cause the refusal.
         r.kind = kAction;
         r.command = "ZT ROW" + t;
       }, true},
      {"take-action node", [](Request& r, const std::string& t) {
         // The command has no NUL here, so the refusal must come from the node list.
         r.kind = kAction;
         r.command = "ZT ROW";
         r.nodes = {"QM1::VX" + t};
       }, true},
      {"history table", [](Request& r, const std::string& t) {
         r.kind = kHistory;
         r.query.table += t;
       }, true},
  };
  for (const Case& c : cases) {
    Request request = sampleRequest();
    c.change(request, nul);
    std::string error;
    const auto decoded = decodeRequest(encodeRequest(request), error);
    EXPECT_EQ(!decoded, c.refused) << c.what;
    if (c.refused) {
      // Comparing the text shows that the NUL was the cause, and not a payload that failed to
      // decode for some other reason.
      EXPECT_EQ(error, "a name or command holds a NUL byte") << c.what;
    }
  }
}

TEST(Wire, RowsMustHoldWhatTheirHeaderSays) {
  const char rows[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  auto decoded = decodeRows(encodeRows(rows, 2, 4));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->bytes, std::string(rows, 8));
  // The header claims 3 rows of 4 bytes, 12 in all, but 8 bytes follow.
  std::string lying = Writer(kRows).u32(4).u32(3).str(std::string(rows, 8)).payload();
  EXPECT_FALSE(decodeRows(lying));
  // 0x80000000 * 2 is 2^32, which is 0 in 32 bits and would match the empty row area; the 64-bit
  // product does not.
  std::string overflowing = Writer(kRows).u32(0x80000000u).u32(2).str("").payload();
  EXPECT_FALSE(decodeRows(overflowing));
}

TEST(Wire, RowsWrittenInPlaceReadAsTheEncodedFrame) {
  const struct {
    const char* name;
    uint32_t count;
    uint32_t rowSize;
  } cases[] = {{"no rows", 0, 8}, {"one row", 1, 8}, {"rows beyond a socket buffer", 3000, 300}};
  for (const auto& c : cases) {
    std::string rows(static_cast<size_t>(c.count) * c.rowSize, '\0');
    // A changing pattern, so that bytes sent twice, dropped or shifted by a partial send show up
    // in the comparison.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<char>(i * 7);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    bool written = false;
    // The largest case is 900000 bytes, and a blocking send of more than the socket can buffer
    // waits for a reader, so writing needs its own thread. written is read after join(), when the
    // thread is done with it.
    std::thread writer([&] { written = writeRowsFrame(pair[0], rows.data(), c.count, c.rowSize); });
    std::string payload;
    // EXPECT rather than ASSERT, so a failure still reaches join(); destroying a thread that was
    // not joined would terminate the test program.
    EXPECT_EQ(readFrame(pair[1], payload, 5000), ReadStatus::kFrame) << c.name;
    writer.join();
    EXPECT_TRUE(written) << c.name;
    EXPECT_EQ(payload, encodeRows(rows.data(), c.count, c.rowSize)) << c.name;
    close(pair[0]);
    close(pair[1]);
  }
}

// Row bytes kept one frame after another, as a client keeps a sample's rows.
class SinkString : public RowSink {
 public:
  // The pointer is good until the next call, since growing held may move it; readFrame fills it
  // before asking again. For 0 bytes it still returns a non-null pointer to the end of held.
  char* room(size_t bytes) override {
    taken = held.size();
    held.resize(held.size() + bytes);
    return held.data() + taken;
  }
  std::string held;
  size_t taken = 0;
};

TEST(Wire, RowsReadIntoASinkLeaveTheirHeadInThePayload) {
  const struct {
    const char* name;
    std::string frame;  // the payload
    bool intoSink;
  } cases[] = {
      {"rows", encodeRows("abcdefgh", 2, 4), true},
      {"no rows", encodeRows("", 0, 4), true},
      {"rows beyond a socket buffer", encodeRows(std::string(900000, 'r').data(), 3000, 300), true},
      {"a count that lies stays in the payload", Writer(kRows).u32(4).u32(3).str("abcdefgh").payload(), false},
      {"another kind stays in the payload", encodeEnd(0, "2 rows"), false},
  };
  for (const auto& c : cases) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    std::thread writer([&] { EXPECT_TRUE(writeFrame(pair[0], c.frame)) << c.name; });
    std::string payload;
    SinkString sink;
    // Bytes already there show that a frame's rows are added behind earlier ones and do not
    // overwrite them.
    sink.held = "earlier";
    EXPECT_EQ(readFrame(pair[1], payload, sink), ReadStatus::kFrame) << c.name;
    writer.join();
    if (c.intoSink) {
      const auto head = decodeRowsHead(payload);
      ASSERT_TRUE(head) << c.name;
      // The reference comes from decoding the sent payload whole, so the head and the sink
      // together must amount to the same rows.
      const auto whole = decodeRows(c.frame);
      EXPECT_EQ(head->count, whole->count) << c.name;
      EXPECT_EQ(head->rowSize, whole->rowSize) << c.name;
      EXPECT_EQ(sink.held, "earlier" + whole->bytes) << c.name;
    } else {
      EXPECT_EQ(payload, c.frame) << c.name;
      EXPECT_EQ(sink.held, "earlier") << c.name;
      // The payload that stayed whole must not pass for a bare head: the false row count does not
      // match its 8 bytes, and the end payload has another kind.
      EXPECT_FALSE(decodeRowsHead(payload)) << c.name;
    }
    close(pair[0]);
    close(pair[1]);
  }
}

TEST(Wire, FramesWithBadLengthsAreMalformed) {
  // The bytes are the frame's length, low byte first, then the payload. The too long case is
  // 0x800001, 8388609, one above kMaxFrame. The half header and the short payload end too early,
  // while an empty stream is an ordinary close.
  const struct {
    const char* name;
    std::string bytes;
    ReadStatus expected;
  } cases[] = {
      {"nothing", "", ReadStatus::kClosed},
      {"half a header", std::string("\x02\x00", 2), ReadStatus::kMalformed},
      {"zero length", std::string("\0\0\0\0", 4), ReadStatus::kMalformed},
      {"too long", std::string("\x01\x00\x80\x00", 4), ReadStatus::kMalformed},
      {"short payload", std::string("\x05\0\0\0abc", 7), ReadStatus::kMalformed},
      {"whole", std::string("\x03\0\0\0abc", 7), ReadStatus::kFrame},
  };
  for (const auto& c : cases) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_EQ(write(pair[0], c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
    // Closing the writing end makes a missing byte an end of stream instead of a timeout. The few
    // bytes written before stay readable, so no thread is needed.
    close(pair[0]);
    std::string payload;
    EXPECT_EQ(readFrame(pair[1], payload, 1000), c.expected) << c.name;
    close(pair[1]);
  }
  // The same through the reader that keeps rows apart.
  for (const auto& c : cases) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_EQ(write(pair[0], c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
    close(pair[0]);
    std::string payload;
    SinkString sink;
    // This form waits without a timeout, so the close above is what ends the short cases. The
    // whole frame's 3 bytes are fewer than a rows head, so they stay in the payload.
    EXPECT_EQ(readFrame(pair[1], payload, sink), c.expected) << c.name;
    close(pair[1]);
  }
}

}  // namespace
}  // namespace agf::wire
