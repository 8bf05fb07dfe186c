/*
 * Checks how PCF messages are built, walked, searched, grown and converted, and at the end how
 * zdwsprintf lays out its text. Tests of building append structures and then read the raw data
 * back through words and bytesAt at offsets worked out by hand, so a wrong length or pad shows up
 * at once. Tests of reading go the other way: Bytes writes data word by word, well formed or not,
 * and wraps it in a VXMessage that a PCFMessage copies or takes over. Offsets start at 36, the end
 * of the header, and each structure begins where the last one ended.
 */
#include "zgt/agent/pcf_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "vx/vxpcf.h"
#include "zgt/agent/agent_vx_log.h"
#include "zgt/agent/parm_text.h"

namespace zgt {
namespace {

// Copies the words out with memcpy, so they appear in the host's byte order and need no alignment.
// Nothing checks the range: offset + 4 * count must lie inside the buffer.
std::vector<int32_t> words(const PCFMessage& m, int32_t offset, int count) {
  std::vector<int32_t> result(static_cast<size_t>(count));
  std::memcpy(result.data(), m.Address() + offset, 4 * static_cast<size_t>(count));
  return result;
}

// The length is explicit, so zero bytes and trailing blanks stay in the result and count in
// comparisons.
std::string bytesAt(const PCFMessage& m, int32_t offset, size_t length) {
  return std::string(reinterpret_cast<const char*>(m.Address()) + offset, length);
}

// Message data written word by word in either byte order.
class Bytes {
 public:
  explicit Bytes(bool bigEndian = false) : big_(bigEndian) {}
  // Builds the bytes by shifting, so the result depends on big_ and not on the host: 258 gives 02
  // 01 00 00, or 00 00 01 02 when big_ is set. Going through uint32_t keeps the shifts of negative
  // values well defined.
  Bytes& word(int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) data_.push_back(static_cast<uint8_t>(big_ ? v >> (24 - 8 * i) : v >> (8 * i)));
    return *this;
  }
  Bytes& words(std::initializer_list<int32_t> values) {
    for (int32_t v : values) word(v);
    return *this;
  }
  // Adds the bytes as they are, without padding; a caller that wants a well-formed structure
  // passes text already filled to its StrucLength.
  Bytes& text(const std::string& bytes) {
    data_.insert(data_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  // The count is stored as given, not derived from what follows, so it must be kept in step with
  // the structures a test adds. Group members are left out of it.
  Bytes& header(int32_t type, int32_t command, int32_t count) {
    return words({type, 36, 1, command, 1, 1, 0, 0, count});
  }
  // A message holding these bytes, with the encoding and CCSID given.
  VXMessage message(VXLONG encoding = VXENC_NATIVE, VXLONG ccsid = 0) const {
    // Encoding and CCSID only label the message; no byte changes here. The label has to agree with
    // the order the constructor was given, as in the pairing of Bytes(true) with VXENC_NORMAL.
    VXMessage m(data_.data(), static_cast<int32_t>(data_.size()));
    m.SetEncoding(encoding);
    m.SetCodedCharSetId(ccsid);
    return m;
  }
  const std::vector<uint8_t>& data() const { return data_; }

 private:
  // Affects word() alone; text() ignores it.
  bool big_;
  std::vector<uint8_t> data_;
};

// The data length is 36, the header alone, while the buffer has the full 1024 bytes asked for;
// later appends fill the difference before anything grows.
TEST(PCFMessage, ANewCommandHasTheDefaultHeaderAndDescriptor) {
  PCFMessage m(1024, kPCFMaximumSize);
  EXPECT_EQ(m.DataLength(), 36);
  EXPECT_EQ(m.BufferLength(), 1024);
  EXPECT_EQ(words(m, 0, 9), (std::vector<int32_t>{1, 36, 1, 0, 1, 1, 0, 0, 0}));
  const VXMD* md = m.GetMessageDescriptor();
  EXPECT_EQ(md->MsgType, 1);
  EXPECT_EQ(md->Feedback, 0);
  EXPECT_EQ(std::string(md->Format, 8), "VXADMIN ");
  EXPECT_EQ(md->Persistence, 0);
  EXPECT_EQ(md->Encoding, VXENC_NATIVE);
  EXPECT_EQ(md->CodedCharSetId, 0);
  EXPECT_EQ(m.Type(), 1);
  EXPECT_EQ(m.StrucLength(), 36);
  EXPECT_EQ(m.SequenceNumber(), 1);
  EXPECT_EQ(m.Control(), 1);
  EXPECT_EQ(m.NumberParameters(), 0);
}

// SetStrucLength stores 40 unchecked, though the header still takes 36 bytes. The third word and
// the parameter count have no setter and keep their defaults, 1 and 0.
TEST(PCFMessage, HeaderWritersStoreTheirFields) {
  PCFMessage m(1024, kPCFMaximumSize);
  m.SetType(2);
  m.SetCommand(13);
  m.SetStrucLength(40);
  m.SetSeqNumber(7);
  m.SetControl(0);
  m.SetCompCode(2);
  m.SetReasonCode(3008);
  EXPECT_EQ(words(m, 0, 9), (std::vector<int32_t>{2, 40, 1, 13, 7, 0, 2, 3008, 0}));
}

TEST(PCFMessage, AMessageWithoutAHeaderAnswersZeroAndRefusesAppends) {
  // 35 is the largest size that gives no header, one byte short of the 36 needed.
  PCFMessage m(35, kPCFMaximumSize);
  EXPECT_FALSE(m.LengthOK());
  m.SetCommand(13);
  EXPECT_EQ(m.Command(), 0);
  EXPECT_EQ(m.NewParameter(2016, "Q1"), 0);
  VXLONG values[] = {1};
  EXPECT_EQ(m.NewParameterList(1002, 1, values), 0);
  EXPECT_EQ(m.DataLength(), 0);
  EXPECT_TRUE(PCFMessageIterator(&m).IsNull());
  // Without a header the caller's buffer is not written at all, unlike a message with a header but
  // no matching name, which yields an empty string.
  char name[8] = "keep";
  m.ResourceName(name, sizeof name);
  EXPECT_STREQ(name, "keep");
  // Reset needs 36 bytes and the buffer had 35, so it must also make room for the header.
  m.Reset();
  EXPECT_EQ(m.DataLength(), 36);
  EXPECT_EQ(m.NumberParameters(), 0);
}

// A string structure is 20 fixed bytes plus the text rounded up to a multiple of 4: "ABCDE"
// becomes 8 bytes, so StrucLength is 28. The stored string length is the padded 8, not 5, so
// readers get the blanks too.
TEST(PCFMessage, StringsArePaddedToWholeWords) {
  struct Case {
    const char* text;
    int32_t strucLength;
    std::string stored;
  } cases[] = {
      {"Q1", 24, "Q1  "}, {"", 24, "    "}, {"ABCD", 24, "ABCD"}, {"ABCDE", 28, "ABCDE   "},
  };
  for (const Case& c : cases) {
    PCFMessage m(1024, kPCFMaximumSize);
    ASSERT_EQ(m.NewParameter(2016, c.text), 1) << c.text;
    const int32_t n = static_cast<int32_t>(c.stored.size());
    EXPECT_EQ(words(m, 36, 5), (std::vector<int32_t>{4, c.strucLength, 2016, 0, n})) << c.text;
    EXPECT_EQ(bytesAt(m, 56, c.stored.size()), c.stored) << c.text;
    EXPECT_EQ(m.DataLength(), 36 + c.strucLength) << c.text;
    EXPECT_EQ(m.NumberParameters(), 1) << c.text;
  }
  PCFMessage binary(1024, kPCFMaximumSize);
  // Binary data is padded with a blank as well and its length stored as 4, so the original length
  // of 3 can't be recovered from the structure.
  ASSERT_EQ(binary.NewParameter(7006, "\x01\x02\x03", 3, -1000), 1);
  EXPECT_EQ(words(binary, 36, 5), (std::vector<int32_t>{4, 24, 7006, -1000, 4}));
  EXPECT_EQ(bytesAt(binary, 56, 4), std::string("\x01\x02\x03 "));
}

TEST(PCFMessage, IntegersAndIntegerLists) {
  PCFMessage m(1024, kPCFMaximumSize);
  const VXLONG values[] = {5, -1};
  ASSERT_EQ(m.NewParameter(20, -7), 1);
  ASSERT_EQ(m.NewParameterList(1002, 1, values), 1);
  // A null pointer is accepted here because the count is 0; with a count of 2 it is refused. The
  // result is the bare 16 bytes of fixed fields.
  ASSERT_EQ(m.NewParameterList(1002, 0, nullptr), 1);
  ASSERT_EQ(m.NewParameterList(1003, 2, values), 1);
  // Each offset is the previous one plus the structure's length: 36 + 16 = 52, + 20 = 72, + 16 =
  // 88, + 24 = 112, the final data length.
  EXPECT_EQ(words(m, 36, 4), (std::vector<int32_t>{3, 16, 20, -7}));
  EXPECT_EQ(words(m, 52, 5), (std::vector<int32_t>{5, 20, 1002, 1, 5}));
  EXPECT_EQ(words(m, 72, 4), (std::vector<int32_t>{5, 16, 1002, 0}));
  EXPECT_EQ(words(m, 88, 6), (std::vector<int32_t>{5, 24, 1003, 2, 5, -1}));
  EXPECT_EQ(m.DataLength(), 112);
  EXPECT_EQ(m.NumberParameters(), 4);
}

TEST(PCFMessage, StringListsPadEachString) {
  PCFMessage m(1024, kPCFMaximumSize);
  const unsigned char strings[] = "AAAAAABBBBBBCCCCCC";
  ASSERT_EQ(m.NewParameterList(3019, 3, 6, strings, 0), 1);
  // The input strings lie 6 bytes apart but are stored 8 apart, and 8 is the length recorded.
  // StrucLength is 24 + 3 * 8 = 48, which puts the first string at 36 + 24 = 60.
  EXPECT_EQ(words(m, 36, 6), (std::vector<int32_t>{6, 48, 3019, 0, 3, 8}));
  EXPECT_EQ(bytesAt(m, 60, 24), "AAAAAA  BBBBBB  CCCCCC  ");
  EXPECT_EQ(m.DataLength(), 84);
}

TEST(PCFMessage, UnusableArgumentsChangeNothing) {
  PCFMessage m(1024, kPCFMaximumSize);
  EXPECT_EQ(m.NewParameter(1, "x", -1, 0), 0);
  EXPECT_EQ(m.NewParameter(1, nullptr, 4, 0), 0);
  EXPECT_EQ(m.NewParameterList(1, -1, nullptr), 0);
  EXPECT_EQ(m.NewParameterList(1, 2, nullptr), 0);
  EXPECT_EQ(m.NewParameterList(1, -2, 4, reinterpret_cast<const unsigned char*>("abcd"), 0), 0);
  EXPECT_EQ(m.NewParameterList(1, 1, -4, reinterpret_cast<const unsigned char*>("abcd"), 0), 0);
  PCFMessage empty(1024, kPCFMaximumSize);
  // An iterator over a message with no parameters is null, so there is nothing to copy and the
  // append is refused.
  EXPECT_EQ(m.NewParameter(PCFMessageIterator(&empty)), 0);
  EXPECT_EQ(m.DataLength(), 36);
  EXPECT_EQ(m.NumberParameters(), 0);
}

// The first append takes 20 + 944 bytes and brings the data to 1000. The second needs 40 more;
// 1040 exceeds the buffer of 1024, so it grows to 2 * 1040 = 2080. The doubled size is what the
// maximum is held against: 2080 is just allowed, while 2000 refuses the append although 1040 bytes
// would fit. A maximum of 0 sets no limit.
TEST(PCFMessage, GrowsToTwiceTheNeededSizeWithinItsMaximum) {
  const std::string filler(944, 'f');
  struct Case {
    uint32_t maximum;
    int result;
    int32_t buffer;
  } cases[] = {{kPCFMaximumSize, 1, 2080}, {0, 1, 2080}, {2080, 1, 2080}, {2000, 0, 1024}};
  for (const Case& c : cases) {
    CMAgentVXLog log;
    Logger = &log;
    PCFMessage m(1024, c.maximum);
    ASSERT_EQ(m.NewParameter(1, filler.data(), 944, 0), 1);
    ASSERT_EQ(m.DataLength(), 1000);
    ASSERT_EQ(m.BufferLength(), 1024);
    const std::string before = bytesAt(m, 0, 1000);
    // Begins after the first append, so the overflow text can come only from the append under
    // test.
    agf::TraceCapture capture;
    EXPECT_EQ(m.NewParameter(2, std::string(20, 'g').c_str()), c.result) << c.maximum;
    // Has to happen before the iteration ends, because log is local to the loop body and Logger
    // holds its address.
    Logger = nullptr;
    EXPECT_EQ(m.BufferLength(), c.buffer) << c.maximum;
    // The header is skipped because a successful append raises its parameter count from 1 to 2;
    // everything after it must survive the move to a new buffer.
    EXPECT_EQ(bytesAt(m, 0, 1000).substr(36), before.substr(36)) << c.maximum;
    EXPECT_EQ(m.DataLength(), c.result == 1 ? 1040 : 1000) << c.maximum;
    EXPECT_EQ(m.NumberParameters(), c.result == 1 ? 2 : 1) << c.maximum;
    EXPECT_EQ(capture.contains("ZGTRCA025E PCFMessage Overflow Exception Thrown"), c.result == 0) << c.maximum;
  }
}

TEST(PCFMessage, ResourceTypeAndNameByCommand) {
  struct Case {
    VXLONG command;
    VXLONG parameter;
    const char* stored;
    VXLONG capacity;
    VXLONG resourceType;
    const char* name;
  } cases[] = {
      {13, 2016, "QA.B", 49, 2016, "QA.B"},   {2, 2015, "QMGR", 3, 2015, "QM"},
      {25, 3501, "TO.QM2", 49, 3501, "TO.QM2"}, {42, 3501, "CH", 49, 3501, "CH"},
      {36, 2010, "NL", 49, 0, ""},             {13, 2015, "QA.B", 49, 2016, ""},
      {13, 2016, "", 49, 2016, ""},
  };
  for (const Case& c : cases) {
    PCFMessage m(1024, kPCFMaximumSize);
    m.SetCommand(c.command);
    // An unrelated integer comes first, so the search has to step past it to reach the name.
    m.NewParameter(3, 1);
    m.NewParameter(c.parameter, c.stored);
    EXPECT_EQ(m.ResourceType(), c.resourceType) << c.command;
    char name[49];
    // With no terminator left in the buffer, an empty result is seen only if ResourceName writes
    // one itself.
    std::memset(name, 'x', sizeof name);
    EXPECT_STREQ(m.ResourceName(name, c.capacity), c.name) << c.command << " " << c.stored;
    const bool found = c.resourceType == c.parameter;
    // The length is the padded one: "TO.QM2" has 6 characters but answers 8, and the empty name,
    // stored as blanks, answers 4. It is 0 when the command names no resource or its parameter is
    // absent.
    EXPECT_EQ(m.ResourceNameLength(), found ? 4 + (std::strlen(c.stored) > 4 ? 4 : 0) : 0) << c.command;
  }
}

TEST(PCFMessage, TheNameCursorFollowsTheMessageThroughGrowth) {
  // The name structure takes 28 bytes and fills the 64 exactly, so the first integer appended
  // after the cursor is set already forces growth.
  PCFMessage m(64, kPCFMaximumSize);
  m.SetCommand(VXCMD_INQUIRE_Q);
  m.NewParameter(VXCA_Q_NAME, "FIRST.Q");
  ASSERT_EQ(m.FindResourceNameStruc(), 1);
  for (int i = 0; i < 50; ++i) m.NewParameter(1000 + i, i);
  ASSERT_GT(m.BufferLength(), 64);
  char name[49];
  EXPECT_STREQ(m.ResourceName(name, sizeof name), "FIRST.Q");
  // Only 36 bytes of data remain, so the position found earlier must not go on yielding the old
  // name.
  m.Reset();
  EXPECT_STREQ(m.ResourceName(name, sizeof name), "");
}

TEST(PCFMessage, EqualityComparesTheDataOnly) {
  // Buffer size and maximum differ on purpose, and so do the message type and CCSID set below;
  // none of them may count in the comparison.
  PCFMessage a(1024, kPCFMaximumSize), b(64, 0);
  a.NewParameter(2016, "Q1");
  b.NewParameter(2016, "Q1");
  b.SetMsgType(VXMT_REPLY);
  b.SetCodedCharSetId(500);
  EXPECT_TRUE(a == b);
  b.NewParameter(1, 1);
  EXPECT_FALSE(a == b);
  PCFMessage copy(a);
  EXPECT_TRUE(copy == a);
  EXPECT_EQ(copy.MaximumSize(), kPCFMaximumSize);
}

TEST(PCFMessage, AppendsTheStructureUnderAnIteratorEvenFromItself) {
  // The small buffer makes growth fall inside the loop. The list brings the data to 68 and the
  // buffer to 136, the string brings it to 100, and the second append of the first round needs
  // 164, so its source lies in the very buffer being replaced.
  PCFMessage m(64, kPCFMaximumSize);
  const unsigned char strings[] = "ABCDEFGH";
  m.NewParameterList(3019, 2, 4, strings, 0);
  m.NewParameter(2016, "QUEUE.NAME");
  for (int round = 0; round < 3; ++round) {  // the buffer moves while its own structures are copied
    PCFMessageIterator it(&m);
    ASSERT_EQ(m.NewParameter(it), 1);
    ++it;
    ASSERT_EQ(m.NewParameter(it), 1);
  }
  PCFMessageIterator it(&m);
  int walked = 0;
  for (; !it.IsNull(); ++it, ++walked) {
    if (it.Type() == VXCFT_STRING_LIST) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(it.Strings()), 8), "ABCDEFGH");
    } else {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(it.Strings()), 12), "QUEUE.NAME  ");
    }
  }
  // Two structures to begin with and two more from each of three rounds. Appends go to the end, so
  // every round copies the same first two.
  EXPECT_EQ(walked, 8);
  EXPECT_EQ(m.NumberParameters(), 8);
}

TEST(PCFMessageIterator, WalksToTheEndAndStaysNull) {
  PCFMessage m(1024, kPCFMaximumSize);
  const VXLONG values[] = {7, 8, 9};
  m.NewParameter(2016, "Q1");
  m.NewParameter(20, 5);
  m.NewParameterList(1002, 3, values);
  PCFMessageIterator it(&m);
  EXPECT_EQ(it.Type(), VXCFT_STRING);
  EXPECT_EQ(it.Parameter(), 2016);
  EXPECT_EQ(it.StringLength(), 4);
  EXPECT_EQ(it.CodedCharSetId(), 0);
  // A reader that doesn't apply to the current type answers 0 or null rather than reinterpreting
  // the structure's bytes.
  EXPECT_EQ(it.Value(), 0);
  EXPECT_EQ(it.IntValues(), nullptr);
  EXPECT_EQ(++it, VXCFT_INTEGER);
  EXPECT_EQ(it.Value(), 5);
  EXPECT_EQ(it.Strings(), nullptr);
  EXPECT_EQ(it.Length(), 16);
  EXPECT_EQ(++it, VXCFT_INTEGER_LIST);
  EXPECT_EQ(it.Count(), 3);
  EXPECT_EQ(it.IntValues()[2], 9);
  PCFMessageIterator copy = it;
  EXPECT_TRUE(copy == it);
  // Stepping off the end makes the iterator null, and stepping again is harmless. The copy keeps
  // its own position on the list.
  EXPECT_EQ(++it, 0);
  EXPECT_TRUE(it.IsNull());
  EXPECT_EQ(++it, 0);
  EXPECT_TRUE(it.IsNull());
  EXPECT_EQ(it.Type(), 0);
  EXPECT_EQ(static_cast<unsigned char*>(it), nullptr);
  EXPECT_TRUE(it != copy);
  PCFMessageIterator otherNull(&m);
  while (!otherNull.IsNull()) ++otherNull;
  // Two null iterators over one message are equal even though they got there separately.
  EXPECT_TRUE(it == otherNull);
  it.Reset();
  EXPECT_EQ(it.Type(), VXCFT_STRING);
}

// Length() answers 0 for the byte string and the 64-bit types, yet the walk passes them by the
// StrucLength stored in the data. Code that advanced by Length() would stand still on them.
TEST(PCFMessageIterator, StepsOverByteStringsAnd64BitValuesToTheLastStructure) {
  Bytes reply;
  reply.header(VXCFT_RESPONSE, VXCMD_INQUIRE_CONNECTION, 5)
      .words({VXCFT_STRING, 24, 3501, 0, 4}).text("CH1 ")
      .words({VXCFT_BYTE_STRING, 24, 7006, 6}).text(std::string("\x01\x02\x03\x04\x05\x06\0\0", 8))
      .words({VXCFT_INTEGER64, 24, 1234, 0, 5, 0})
      .words({VXCFT_INTEGER64_LIST, 32, 1235, 2, 1, 0, 2, 0})
      .words({VXCFT_STRING, 24, 2016, 0, 4}).text("LAST");
  VXMessage received = reply.message();
  PCFMessage m(received);
  std::vector<VXLONG> types, lengths;
  for (PCFMessageIterator it(&m); !it.IsNull(); ++it) {
    types.push_back(it.Type());
    lengths.push_back(it.Length());
  }
  EXPECT_EQ(types, (std::vector<VXLONG>{4, 9, 23, 25, 4}));
  EXPECT_EQ(lengths, (std::vector<VXLONG>{24, 0, 0, 0, 24}));
  PCFMessageIterator last(&m);
  ASSERT_EQ(m.FindStruc(VXCFT_STRING, 2016, &last), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(last.Strings()), 4), "LAST");
  EXPECT_EQ(m.TestDup(VXCFT_INTEGER64, 1234), 1);
  // Type and parameter must both match; a 64-bit integer doesn't count as an integer with the same
  // parameter.
  EXPECT_EQ(m.TestDup(VXCFT_INTEGER, 1234), 0);
}

// The header counts 2 parameters, the first integer and the group, while four structures follow.
// The group announces 2 members, so the search has to go on for 2 + 2 structures; stopping after
// two would miss parameter 3.
TEST(PCFMessage, SearchesCountTheMembersOfGroups) {
  Bytes reply;
  reply.header(VXCFT_RESPONSE, VXCMD_INQUIRE_CONNECTION, 2)
      .words({VXCFT_INTEGER, 16, 1, 1})
      .words({VXCFT_GROUP, 16, 7000, 2})
      .words({VXCFT_INTEGER, 16, 2, 2})
      .words({VXCFT_INTEGER, 16, 3, 3});
  PCFMessage m(reply.message());
  PCFMessageIterator found(&m);
  ASSERT_EQ(m.FindStruc(VXCFT_INTEGER, 3, &found), 1);
  EXPECT_EQ(found.Value(), 3);
}

TEST(PCFMessageIterator, StopsAtMalformedStructures) {
  struct Case {
    const char* name;
    Bytes second;
  };
  std::vector<Case> cases;
  // A length of 0 must end the walk, since stepping by it would never advance.
  cases.push_back({"length 0", Bytes().words({VXCFT_INTEGER, 0, 2, 2})});
  cases.push_back({"odd length", Bytes().words({VXCFT_INTEGER, 17, 2, 2}).text("x")});
  cases.push_back({"below the minimum", Bytes().words({VXCFT_STRING, 16, 2, 0})});
  cases.push_back({"past the end", Bytes().words({VXCFT_INTEGER, 48, 2, 2})});
  // The structure fits the data, but its 24 bytes leave room for 4 bytes of text and it claims 8.
  cases.push_back({"string past its structure", Bytes().words({VXCFT_STRING, 24, 2, 0, 8}).text("ABCD")});
  cases.push_back({"negative count", Bytes().words({VXCFT_INTEGER_LIST, 16, 2, -1})});
  // 0x40000000 * 0x40000000 is 2 to the 60th, which wraps to 0 in 32 bits, so a size check done in
  // 32 bits would accept this list.
  cases.push_back({"huge list", Bytes().words({VXCFT_STRING_LIST, 32, 2, 0, 0x40000000, 0x40000000, 0, 0})});
  // Only the type is present, so the length is read from the first word of the next structure, its
  // type 3, which is too small.
  cases.push_back({"short", Bytes().words({VXCFT_INTEGER})});
  cases.push_back({"no room for its parameter", Bytes().words({99, 8})});
  for (Case& c : cases) {
    Bytes data;
    data.header(VXCFT_RESPONSE, 13, 3).words({VXCFT_INTEGER, 16, 1, 1}).text(
        std::string(c.second.data().begin(), c.second.data().end()));
    // A sound structure after the bad one shows that the walk ends there and doesn't pick up again
    // later, even though the header promises 3 parameters.
    data.words({VXCFT_INTEGER, 16, 3, 3});
    PCFMessage m(data.message());
    PCFMessageIterator it(&m);
    EXPECT_EQ(it.Value(), 1) << c.name;
    EXPECT_EQ(++it, 0) << c.name;
    EXPECT_TRUE(it.IsNull()) << c.name;
    EXPECT_EQ(m.FindStruc(VXCFT_INTEGER, 3), 0) << c.name;
    m.SetEncoding(VXENC_NORMAL);
    m.Translate();  // stops at the same place
  }
}

// A structure of a type the codec does not know, too short for its Parameter,
// at the very end of the data: no reader looks past the data for it.
TEST(PCFMessageIterator, NeverReadsTheParameterOfAStructureTooShortForIt) {
  Bytes data;
  // The data ends at 36 + 8 = 44, exactly where the Parameter field would start. The search below
  // asks for parameter 0, the value a failed read answers, so it must not match by accident
  // either.
  data.header(VXCFT_RESPONSE, 13, 1).words({99, 8});
  VXMessage received = data.message();
  PCFMessage m(received);
  PCFMessageIterator it(&m);
  EXPECT_TRUE(it.IsNull());
  EXPECT_EQ(it.Parameter(), 0);
  EXPECT_EQ(m.FindStruc(99, 0), 0);
}

TEST(PCFMessage, TranslatesTheOtherByteOrderAndEbcdicToNative) {
  Bytes foreign(true);
  // "QA.B" and "AB" in EBCDIC; a binary string that must stay as it is.
  const std::string qab("\xD8\xC1\x4B\xC2", 4), ab("\xC1\xC2\x40\x40", 4);
  // A string CCSID of 0 means the message's own, here 500; the list names 500 itself, and both end
  // up as 0 after conversion. The string marked -1000 has its header fields swapped but its bytes
  // left alone.
  foreign.header(VXCFT_RESPONSE, VXCMD_INQUIRE_Q, 6)
      .words({VXCFT_INTEGER, 16, 20, 1})
      .words({VXCFT_STRING, 24, 2016, 0, 4}).text(qab)
      .words({VXCFT_INTEGER_LIST, 24, 1002, 2, 258, -2})
      .words({VXCFT_STRING_LIST, 32, 3019, 500, 2, 4}).text(ab).text(ab)
      .words({VXCFT_STRING, 24, 7006, -1000, 4}).text(qab)
      .words({VXCFT_INTEGER64, 24, 1234, 0, 0, 7});
  VXMessage received = foreign.message(VXENC_NORMAL, 500);
  PCFMessage m(16, kPCFMaximumSize);
  m << received;
  // The takeover empties the source, so a caller can't read the received message afterwards.
  EXPECT_EQ(received.DataLength(), 0);
  EXPECT_EQ(m.Encoding(), VXENC_NATIVE);
  EXPECT_EQ(m.CodedCharSetId(), PCFTargetCcsid());
  EXPECT_EQ(words(m, 0, 9), (std::vector<int32_t>{2, 36, 1, 13, 1, 1, 0, 0, 6}));
  PCFMessageIterator it(&m);
  EXPECT_EQ(it.Value(), 1);
  ++it;
  EXPECT_EQ(it.CodedCharSetId(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(it.Strings()), 4), "QA.B");
  ++it;
  EXPECT_EQ(it.IntValues()[0], 258);
  EXPECT_EQ(it.IntValues()[1], -2);
  ++it;
  EXPECT_EQ(it.CodedCharSetId(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(it.Strings()), 8), "AB  AB  ");
  ++it;
  EXPECT_EQ(it.CodedCharSetId(), -1000);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(it.Strings()), 4), qab);
  EXPECT_EQ(++it, VXCFT_INTEGER64);
  int64_t value = 0;
  // The value starts 172 bytes into the data, which is no multiple of 8, hence the memcpy. All 8
  // bytes must be reversed as one unit: swapping the two words separately would leave the 7 in the
  // wrong half.
  std::memcpy(&value, static_cast<unsigned char*>(it) + 16, 8);
  EXPECT_EQ(value, 7);
  char name[49];
  EXPECT_STREQ(m.ResourceName(name, sizeof name), "QA.B");

  const std::vector<uint8_t> before(m.Address(), m.Address() + m.DataLength());
  m.Translate();  // native and in the target character set: nothing to do
  EXPECT_EQ(std::vector<uint8_t>(m.Address(), m.Address() + m.DataLength()), before);
}

TEST(PCFMessage, TakesOverOnlyMessagesWithAHeader) {
  PCFMessage m(1024, kPCFMaximumSize);
  m.NewParameter(1, 1);
  // 10 bytes can't hold a header, so the operator leaves both sides as they were: the target keeps
  // its parameter and the source its data.
  VXMessage shortOne(reinterpret_cast<const uint8_t*>("0123456789"), 10);
  m << shortOne;
  EXPECT_EQ(m.NumberParameters(), 1);
  EXPECT_EQ(shortOne.DataLength(), 10);
}

TEST(zdwsprintf, FormatsBehindParmOrSaysNone) {
  const char* empty = "";
  EXPECT_STREQ(zdwsprintf(empty).get(), " Parm:None\n");
  EXPECT_STREQ(zdwsprintf("Parameter %d Value %d", 2016, -1).get(), " Parm:Parameter 2016 Value -1\n");
  // The formatted part is cut at 1023 characters; the 6 of " Parm:" and the newline come on top,
  // giving 1030.
  EXPECT_EQ(std::strlen(zdwsprintf("%s", std::string(3000, 'a').c_str()).get()), 6u + 1023u + 1u);
}

}  // namespace
}  // namespace zgt
