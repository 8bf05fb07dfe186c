// Opening and sampling requests in-process on the test tables.
#include "agf/requests.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "agf/egg1.h"
#include "agf/ras1.h"
#include "agf/test_tables.h"

namespace agf {
namespace {

// Opens requests on in-process test tables and checks what the agent side is given and what the
// consumer receives. A query built from term() goes to openRequest; the returned request lists its
// filter terms through GetFilterInfo, and rows travel through sampleRequest, or through a UseFrame
// with InsertRow and deliver, to a RowConsumer. The consumer here copies each batch into separate
// row strings, under a mutex because one test delivers from a second thread. An opened request
// ends with closeRequest, and a successful handle lookup is paired with Drop before that.
class Collector : public RowConsumer {
 public:
  int deliver(const char* rows, size_t count, size_t rowSize) override {
    std::lock_guard<std::mutex> hold(mutex);
    batches.emplace_back();
    for (size_t i = 0; i < count; ++i) batches.back().emplace_back(rows + i * rowSize, rowSize);
    return 0;
  }
  std::mutex mutex;
  std::vector<std::vector<std::string>> batches;
};

class Requests : public testing::Test {
 protected:
  // Runs once, before the first test of the suite, so the tests share these tables and each closes
  // the requests it opened.
  static void SetUpTestSuite() {
    ztsqueue_init();
    ztsevent_init();
    ztsstats_init();
  }
  // Terms joined by AND form a group; endsGroup marks the last term of one, and the next term
  // starts an alternative group. The last term of a query may stay at AND: the framework hands it
  // on as the end of its group.
  static wire::Term term(const char* column, uint16_t compare, const char* value, bool endsGroup = false) {
    wire::Term t;
    t.column = column;
    t.compare = compare;
    t.value = value;
    t.logical = endsGroup ? FLT1_LOGICAL_END_GROUP : FLT1_LOGICAL_AND;
    return t;
  }
  // Cuts each row at its first blank, which gives the queue name because that blank-padded column
  // comes first in a ZTSQUEUE row. A row without a blank would come back whole.
  static std::vector<std::string> names(const std::vector<std::string>& rows) {
    std::vector<std::string> result;
    for (const std::string& row : rows) result.emplace_back(row.substr(0, row.find(' ')));
    return result;
  }
};

// The terms read (DEPTH < 10 and STATUS = RUNNING) or QNAME = Q.C. The user term has to appear in
// both groups, since a group without it would let rows through for another user. It is placed just
// before the term that closes the group, so the closing mark stays on the client's own last term.
TEST_F(Requests, TheUserTermGoesIntoEveryGroupScrambled) {
  wire::Query query;
  query.table = "ZTSQUEUE";
  query.terms = {term("DEPTH", INTF_LT, "10"), term("STATUS", INTF_EQ, "RUNNING", true), term("QNAME", INTF_EQ, "Q.C")};
  auto consumer = std::make_shared<Collector>();
  std::string error;
  qnagf* request = openRequest(query, "alice", consumer, error);
  ASSERT_NE(request, nullptr) << error;

  std::string scrambled = "alice";
  // Scrambling works in place and keeps the length, so the expected value is still five bytes
  // long.
  EGG1_Scramble(scrambled.data(), 5, 1);
  std::vector<std::string> seen;
  FLT1_FILTERINFO* info = nullptr;
  request->ResetFilterInfo();
  // The walk ends at the first non-zero return. Value and length are read together because the
  // value is not taken to be zero-terminated.
  while (request->GetFilterInfo(&info) == 0) {
    std::string value(info->value, info->valueLength);
    if (info->valueType == FLT1_VALUE_INTEGER) {
      int32_t n;
      // An integer term arrives as four binary bytes, not as the client's text. The copy avoids an
      // unaligned read, and the '#' in front keeps the number 10 distinct from the text "10" in
      // the expected list.
      std::memcpy(&n, info->value, 4);
      value = "#" + std::to_string(n);
    }
    seen.push_back(std::string(info->column) + "/" + std::to_string(info->compare) + "/" + value + "/" +
                   std::to_string(info->logical));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"DEPTH/5/#10/6", "CMWUID/1/" + scrambled + "/6", "STATUS/1/RUNNING/7",
                                            "CMWUID/1/" + scrambled + "/6", "QNAME/1/Q.C/7"}));

  {
    // The capture lives only in this block, so the trace of the sampling below is not part of it.
    TraceCapture trace;
    request->DumpThresholds();
    EXPECT_TRUE(trace.contains("threshold DEPTH compare=5 value=10 logical=6")) << trace.text();
    EXPECT_TRUE(trace.contains("threshold QNAME compare=1 value=\"Q.C\" logical=7")) << trace.text();
  }
  std::string failure;
  ASSERT_TRUE(sampleRequest(request, failure)) << failure;
  ASSERT_EQ(consumer->batches.size(), 1u);
  // Q.A passes by the first group. Q.C is a stopped queue with a depth of at least 50, as the
  // parameter test below shows, so it can pass only by the second group; finding it here proves
  // that the groups are alternatives.
  EXPECT_EQ(names(consumer->batches[0]), (std::vector<std::string>{"Q.A", "Q.C"}));
  const auto* row = reinterpret_cast<const ztsqueue_data_t*>(consumer->batches[0][0].data());
  // The row carries the plain name, "alice" and eleven blanks over 16 bytes, although the filter
  // term held the scrambled one.
  EXPECT_EQ(std::string(row->requser, 16), "alice           ");
  closeRequest(request);
}

// A term on a column named STAT_UID reaches the agent scrambled, as the
// requesting user's identifier does, and unscrambles to what the client
// wrote; terms on other columns arrive as written. The agent echoes the
// value as received, which the framework's row filter matches.
TEST_F(Requests, AStatUidTermReachesTheAgentScrambled) {
  // The rows member is both the count of batches and the count of rows: either one batch with one
  // row, or no batch. For "not equal" the row echoes bob, so NAME = bob holds but STAT_UID <> bob
  // does not, and nothing is delivered. Twenty characters fill the column with no blank left over.
  const struct {
    const char* name;
    uint16_t compare;
    const char* user;
    size_t rows;
  } cases[] = {
      {"equal", INTF_EQ, "alice", 1},
      {"not equal", INTF_NE, "bob", 0},
      {"twenty characters", INTF_EQ, "abcdefghij0123456789", 1},
  };
  for (const auto& c : cases) {
    wire::Query query;
    query.table = "ZTSSTATS";
    query.terms = {term("STAT_UID", c.compare, c.user), term("NAME", INTF_EQ, c.user)};
    auto consumer = std::make_shared<Collector>();
    std::string error;
    qnagf* request = openRequest(query, "carol", consumer, error);
    ASSERT_NE(request, nullptr) << c.name << ": " << error;

    std::string scrambled = c.user;
    EGG1_Scramble(scrambled.data(), static_cast<int>(scrambled.size()), 1);
    // Without this check a scrambler that changed nothing would let the comparisons below pass.
    ASSERT_NE(scrambled, c.user);
    std::map<std::string, std::string> seen;
    FLT1_FILTERINFO* info = nullptr;
    request->ResetFilterInfo();
    while (request->GetFilterInfo(&info) == 0) {
      // Kept by column name; a term that did not arrive leaves an empty string at its name, which
      // then fails the comparisons after the loop.
      seen[info->column] = std::string(info->value, info->valueLength);
      const int compare = std::string(info->column) == "STAT_UID" ? c.compare : static_cast<uint16_t>(INTF_EQ);
      EXPECT_EQ(info->compare, compare) << c.name;
    }
    EXPECT_EQ(seen["STAT_UID"], scrambled) << c.name;
    std::string unscrambled = seen["STAT_UID"];
    EXPECT_EQ(EGG1_UnScramble(unscrambled.data(), static_cast<int>(unscrambled.size()), 1), 0);
    EXPECT_EQ(unscrambled, c.user) << c.name;
    EXPECT_EQ(seen["NAME"], c.user) << c.name << ": other columns are untouched";

    std::string failure;
    ASSERT_TRUE(sampleRequest(request, failure)) << c.name << ": " << failure;
    ASSERT_EQ(consumer->batches.size(), c.rows) << c.name << ": the row passes the framework's filter as echoed";
    if (c.rows == 1) {
      ASSERT_EQ(consumer->batches[0].size(), 1u) << c.name;
      const auto* row = reinterpret_cast<const ztsstats_data_t*>(consumer->batches[0][0].data());
      std::string user = c.user;
      // The stored columns are 20 bytes wide and padded with blanks, so the expected text is
      // widened the same way.
      user.resize(20, ' ');
      EXPECT_EQ(std::string(row->statuser, 20), user) << c.name;
      EXPECT_EQ(std::string(row->name, 20), user) << c.name;
    }
    closeRequest(request);
  }
}

// PARMA is no column of the table, so the row filter has to pass over it wherever it stands:
// before a condition, after one or alone. The last case asks for FIRST;ROWS;1 and still gets all
// five queues, which shows that neither the framework nor this test table cuts the rows by it.
TEST_F(Requests, ParameterTermsReachTheAgentButFilterNoRow) {
  const struct {
    const char* name;
    std::vector<wire::Term> terms;
    std::vector<std::string> rows;
  } cases[] = {
      {"parameter and condition", {term("PARMA", INTF_EQ, "FIRST;ROWS;10"), term("STATUS", INTF_EQ, "STOPPED")},
       {"Q.C", "Q.E"}},
      {"condition and parameter", {term("DEPTH", INTF_GE, "50"), term("PARMA", INTF_EQ, "LAST;ROWS;5")},
       {"Q.C", "Q.D"}},
      {"parameter alone", {term("PARMA", INTF_EQ, "FIRST;ROWS;1")}, {"Q.A", "Q.B", "Q.C", "Q.D", "Q.E"}},
  };
  for (const auto& c : cases) {
    wire::Query query;
    query.table = "ZTSQUEUE";
    query.sampleType = 3;
    query.terms = c.terms;
    auto consumer = std::make_shared<Collector>();
    std::string error;
    qnagf* request = openRequest(query, "bob", consumer, error);
    ASSERT_NE(request, nullptr) << c.name << ": " << error;

    // The agent reads the parameter as a text term like any other.
    const wire::Term& given = c.terms[0].column == "PARMA" ? c.terms[0] : c.terms[1];
    // The loop skips the other terms, among them the user term the framework adds, so this flag is
    // what proves that the parameter arrived at all.
    bool found = false;
    FLT1_FILTERINFO* info = nullptr;
    request->ResetFilterInfo();
    while (request->GetFilterInfo(&info) == 0) {
      if (std::string(info->column) != "PARMA") continue;
      found = true;
      EXPECT_EQ(info->valueType, FLT1_VALUE_TEXT) << c.name;
      EXPECT_EQ(std::string(info->value, info->valueLength), given.value) << c.name;
    }
    EXPECT_TRUE(found) << c.name;

    std::string failure;
    ASSERT_TRUE(sampleRequest(request, failure)) << c.name << ": " << failure;
    ASSERT_EQ(consumer->batches.size(), 1u) << c.name;
    EXPECT_EQ(names(consumer->batches[0]), c.rows) << c.name;
    closeRequest(request);
  }
}

TEST_F(Requests, EveryRowPassesWhenNoTermIsGiven) {
  wire::Query query;
  query.table = "ztsevent";  // table names are found without regard to case
  auto consumer = std::make_shared<Collector>();
  std::string error;
  qnagf* request = openRequest(query, "bob", consumer, error);
  ASSERT_NE(request, nullptr) << error;
  FLT1_FILTERINFO* info = nullptr;
  EXPECT_NE(request->GetFilterInfo(&info), 0);  // the table has no user column
  // 36 bytes are one whole ZTSEVENT row. The answer 1 means that the row passes, even one of
  // zeros, as there is no term to fail.
  char row[36] = {};
  EXPECT_EQ(request->CheckForException(row), 1);
  closeRequest(request);
}

// Rows belong to the use on the thread that inserted them, so a push from another thread must
// neither join nor send off the rows of a sample still being built on the same request.
TEST_F(Requests, PushesAndSamplesOnOneRequestAreDeliveredWhole) {
  wire::Query query;
  query.table = "ZTSEVENT";
  auto consumer = std::make_shared<Collector>();
  std::string error;
  qnagf* request = openRequest(query, "bob", consumer, error);
  ASSERT_NE(request, nullptr) << error;
  {
    // A sample is under way on this thread with one row held ...
    UseFrame sample(request->State());
    ztsevent_data_t mine{7, {}};
    ASSERT_EQ(request->InsertRow(reinterpret_cast<char*>(&mine)), 0);
    // ... while another thread pushes two rows: they go out as their own batch.
    std::thread([] {
      // The thread is joined at once, so the push has been delivered in full before the sample's
      // own count is looked at.
      ztsevent_data_t pushed[2] = {{1, {}}, {2, {}}};
      EXPECT_EQ(ztsevent_manager::EventArrived(pushed, 2), 0);
    }).join();
    // Still one: the two pushed rows went into a use of their own.
    EXPECT_EQ(request->NumDataItems(), 1);
    EXPECT_EQ(sample.deliver(), 0);
  }
  ASSERT_EQ(consumer->batches.size(), 2u);
  // The pushed batch comes first, as it was delivered while the sample still held its row.
  EXPECT_EQ(consumer->batches[0].size(), 2u);
  EXPECT_EQ(consumer->batches[1].size(), 1u);
  closeRequest(request);
  EXPECT_EQ(ztsevent_manager::OpenRequests(), 0);
}

// Outside a use there is nowhere to put a row: InsertRow fails and Data gives null. Inside one,
// valid indexes run from 0 to the count less one, so with five rows both 5 and -1 give null.
TEST_F(Requests, RowBuffersBelongToAUse) {
  wire::Query query;
  query.table = "ZTSEVENT";
  std::string error;
  qnagf* request = openRequest(query, "bob", std::make_shared<Collector>(), error);
  ASSERT_NE(request, nullptr) << error;
  ztsevent_data_t row{1, {}};
  EXPECT_NE(request->InsertRow(reinterpret_cast<char*>(&row)), 0);  // outside a use
  EXPECT_EQ(request->Data(0), nullptr);
  {
    UseFrame use(request->State());
    for (int i = 0; i < 5; ++i) {
      // The same variable is changed and inserted again; row 3 reading back as 3 below shows that
      // InsertRow copies the bytes.
      row.seq = i;
      ASSERT_EQ(request->InsertRow(reinterpret_cast<char*>(&row)), 0);
    }
    EXPECT_EQ(request->NumDataItems(), 5);
    EXPECT_GE(request->NumRowsAllocated(), 5);
    EXPECT_EQ(reinterpret_cast<ztsevent_data_t*>(request->Data(3))->seq, 3);
    EXPECT_EQ(request->Data(5), nullptr);
    EXPECT_EQ(request->Data(-1), nullptr);
    request->ClearCount();
    EXPECT_EQ(request->NumDataItems(), 0);
  }
  // Saved in a local so that it can be looked up after the close without touching the request.
  // Drop gives back the use UseHandle took; the last lookup finds nothing, so it has nothing to
  // drop.
  const unsigned long handle = request->Handle();
  EXPECT_EQ(qnagf::UseHandle(handle), request);
  request->Drop();
  closeRequest(request);
  EXPECT_EQ(qnagf::UseHandle(handle), nullptr);
}

// Takes the storage of a use's rows and lets it go, as a requester's connection
// does once it has sent them.
class SendingConsumer : public RowConsumer {
 public:
  int deliver(const char*, size_t, size_t) override { return 0; }
  int take(RowBuffer& rows, size_t) override {
    // The move takes the memory out of the use's buffer, and the local gives it up when the
    // function returns.
    const RowStorage sent = std::move(rows.storage);
    return 0;
  }
};

// Each thread is joined before the next starts, so a sample's memory has been let go by the time
// another asks for it. Keeping spare blocks per thread would not pass, since each thread is gone
// after its sample.
TEST_F(Requests, TheMemoryOfALargeSampleIsKeptForTheNextOnAnyThread) {
  wire::Query query;
  query.table = "ZTSEVENT";
  std::string error;
  qnagf* request = openRequest(query, "bob", std::make_shared<SendingConsumer>(), error);
  ASSERT_NE(request, nullptr) << error;
  // Each sample on a thread of its own, as each requester's connection has one.
  auto sampleOnANewThread = [&] {
    std::thread([&] {
      UseFrame use(request->State());
      // The announced count is what asks for the large buffer; a single inserted row is enough to
      // have something to deliver.
      request->ExpectRows(100000);  // 3.6 MB
      ztsevent_data_t row{1, {}};
      EXPECT_EQ(request->InsertRow(reinterpret_cast<char*>(&row)), 0);
      EXPECT_EQ(use.deliver(), 0);
    }).join();
  };
  sampleOnANewThread();
  // Read after the first sample, which may have to make blocks. Only growth after that point
  // counts, so blocks made by earlier tests do not matter.
  const size_t made = rowBlocksMade();
  for (int i = 0; i < 3; ++i) sampleOnANewThread();
  EXPECT_EQ(rowBlocksMade(), made);
  closeRequest(request);
}

// Counts the rows a use delivers and those it reports refused.
class CountingConsumer : public RowConsumer {
 public:
  // Counts without copying, which keeps a sample of a hundred thousand rows cheap to check.
  int deliver(const char*, size_t count, size_t) override {
    rows += count;
    return 0;
  }
  void refused(size_t, size_t count) override { refusedRows += count; }
  size_t rows = 0, refusedRows = 0;
};

// The count of rows is no bound of a sample: only its bytes are (256 MiB by
// default, far above these 3.6 MB).
TEST_F(Requests, ASampleHoldsAnyCountOfRowsWithinTheByteBound) {
  wire::Query query;
  query.table = "ZTSEVENT";
  std::string error;
  auto consumer = std::make_shared<CountingConsumer>();
  qnagf* request = openRequest(query, "bob", consumer, error);
  ASSERT_NE(request, nullptr) << error;
  {
    UseFrame use(request->State());
    ztsevent_data_t row{1, {}};
    // 100018 rows of 36 bytes are 3,600,648 bytes. No count is announced with ExpectRows, so the
    // buffer has to grow while the rows come in.
    for (int i = 0; i < 100018; ++i) ASSERT_EQ(request->InsertRow(reinterpret_cast<char*>(&row)), 0) << i;
    EXPECT_EQ(use.deliver(), 0);
  }
  EXPECT_EQ(consumer->rows, 100018u);
  EXPECT_EQ(consumer->refusedRows, 0u);
  closeRequest(request);
}

TEST_F(Requests, TheHandleIsKnownInTheConstructorAndUsableWhilePublished) {
  wire::Query query;
  query.table = "ZTSEVENT";
  std::string error;
  // Both are preset to the opposite of what is expected, so values left by an earlier open cannot
  // satisfy the checks; the table's constructor has to overwrite them.
  ztsHandleInConstructor = 0;
  ztsUsableInConstructor = true;
  qnagf* request = openRequest(query, "bob", std::make_shared<Collector>(), error);
  ASSERT_NE(request, nullptr) << error;
  const unsigned long handle = request->Handle();
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(ztsHandleInConstructor.load(), handle);
  EXPECT_FALSE(ztsUsableInConstructor.load());  // not yet published
  EXPECT_EQ(qnagf::UseHandle(handle), request);
  request->Drop();

  // Opened while the first request still exists, so the two handles must differ and the
  // constructor must have seen the new one.
  qnagf* other = openRequest(query, "bob", std::make_shared<Collector>(), error);
  ASSERT_NE(other, nullptr) << error;
  EXPECT_NE(other->Handle(), handle);
  EXPECT_EQ(ztsHandleInConstructor.load(), other->Handle());
  closeRequest(other);
  closeRequest(request);
  EXPECT_EQ(qnagf::UseHandle(handle), nullptr);
}

// The values are built with an explicit length, because a plain literal would end at the first NUL
// and turn "Q.A\0Q.B" into "Q.A". An inner NUL is therefore part of the comparison and matches no
// queue, while NULs at the end count as padding.
TEST_F(Requests, ATextValueIsComparedOverItsWholeStoredLength) {
  const struct {
    const char* name;
    std::string value;
    uint16_t compare;
    std::vector<std::string> rows;
  } cases[] = {
      {"NUL inside the value", std::string("Q.A\0Q.B", 7), INTF_EQ, {}},
      {"NUL inside, not equal", std::string("Q.A\0Q.B", 7), INTF_NE, {"Q.A", "Q.B", "Q.C", "Q.D", "Q.E"}},
      {"trailing NULs are padding", std::string("Q.A\0\0", 5), INTF_EQ, {"Q.A"}},
  };
  for (const auto& c : cases) {
    wire::Query query;
    query.table = "ZTSQUEUE";
    wire::Term t = term("QNAME", c.compare, "");
    // Set after term(), whose const char* parameter would cut the value at its first NUL.
    t.value = c.value;
    query.terms = {t};
    auto consumer = std::make_shared<Collector>();
    std::string error;
    qnagf* request = openRequest(query, "bob", consumer, error);
    ASSERT_NE(request, nullptr) << c.name << ": " << error;
    std::string failure;
    ASSERT_TRUE(sampleRequest(request, failure)) << c.name << ": " << failure;
    std::vector<std::string> rows;
    // Gathers rows over whatever batches came, because a filter that matches nothing may deliver
    // no batch to index.
    for (const auto& batch : consumer->batches) {
      auto got = names(batch);
      rows.insert(rows.end(), got.begin(), got.end());
    }
    EXPECT_EQ(rows, c.rows) << c.name;
    closeRequest(request);
  }
}

// Each term must make openRequest return null with a reason that contains the given fragment; with
// no request opened there is nothing to close. Integer values must be digits in full, with no
// blank before or letter after. 4294967296 is one more than 32 unsigned bits can hold.
TEST_F(Requests, TermsAreCheckedAgainstTheColumns) {
  const struct {
    const char* name;
    wire::Term term;
    const char* message;
  } cases[] = {
      {"unknown column", term("COLOUR", INTF_EQ, "red"), "has no column COLOUR"},
      {"lower-case names are no filter names", term("qname", INTF_EQ, "Q.A"), "has no column qname"},
      {"user column", term("CMWUID", INTF_EQ, "root"), "the framework sets it"},
      {"unknown comparison", term("QNAME", 9, "Q.A"), "unknown comparison 9"},
      {"integer with junk", term("DEPTH", INTF_EQ, "12x"), "takes an integer"},
      {"integer with a blank", term("DEPTH", INTF_EQ, " 12"), "takes an integer"},
      {"negative unsigned", term("MAXDEPTH", INTF_EQ, "-1"), "takes an integer"},
      {"unsigned too large", term("MAXDEPTH", INTF_EQ, "4294967296"), "takes an integer"},
  };
  for (const auto& c : cases) {
    wire::Query query;
    query.table = "ZTSQUEUE";
    query.terms = {c.term};
    std::string error;
    EXPECT_EQ(openRequest(query, "bob", std::make_shared<Collector>(), error), nullptr) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
  }
}

}  // namespace
}  // namespace agf
