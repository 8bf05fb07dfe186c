/*
 * Builds PCF messages byte by byte or with NewParameter and checks what the iterator and the
 * message's lookups read back. Most tests go through received, which performs the same take-over
 * as a real reply, including conversion to this machine's byte order. The rest fill a message
 * directly, to test the reader without that step. Later tests feed unknown, malformed and
 * truncated structures, where the walk has to stop or stay rather than read on.
 */
#include "zvx/runtime/pcf_iterator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/testing/pcf_test_bytes.h"

namespace zvx {
namespace {

using testing::PCFBytes;

// A received message holding the bytes, in the given encoding and CCSID.
std::unique_ptr<PCFMessage> received(const PCFBytes& b, long encoding = 546, long ccsid = 0) {
  // The declared encoding must suit the bytes: 546 for those built with PCFBytes(false), 273 for
  // PCFBytes(true).
  VXMessage raw(b.bytes.data(), static_cast<long>(b.bytes.size()));
  raw.SetEncoding(encoding);
  raw.SetCodedCharSetId(ccsid);
  auto m = std::make_unique<PCFMessage>(0, kPCFSizeLimit);
  *m << raw;
  // The take-over empties its source, so a message cannot be taken over twice.
  EXPECT_EQ(raw.DataLength(), 0);
  return m;
}

class PCFReadTest : public ::testing::Test {
 protected:
  // The exception handler is shared, so an error provoked by one test is removed before the next
  // one runs.
  void TearDown() override { MAGFExceptionHandler::Get()->Remove(); }
};

TEST_F(PCFReadTest, EmptyCommandIsNullAtOnce) {
  PCFMessage m(1024, kPCFSizeLimit);
  PCFMessageIterator it(&m);
  EXPECT_TRUE(it.IsNull());
  EXPECT_EQ(it.Type(), 0);
  // Incrementing a null cursor is allowed and leaves it null.
  EXPECT_EQ(++it, 0);
  PCFMessage receiver(0, kPCFSizeLimit);
  PCFMessageIterator none(&receiver);
  EXPECT_TRUE(none.IsNull());
  EXPECT_EQ(receiver.FindStruc(3, 1, nullptr), 0);
}

TEST_F(PCFReadTest, AStructureCutAfterItsLengthHasNoParameter) {
  PCFMessage built(1024, kPCFSizeLimit);
  built.NewParameter(kPCFEscapeText, "text");
  // Header and the string's Type and StrucLength only: its parameter id is missing.
  VXMessage raw(built.Address(), kPCFHeaderLength + 8);
  auto m = std::make_unique<PCFMessage>(0, kPCFSizeLimit);
  *m << raw;
  MAGFExceptionHandler::Get()->Remove();
  PCFMessageIterator it(m.get());
  // The cursor is not null, since Type and StrucLength fit. The id would end at offset 48, past
  // the 44 bytes of data.
  EXPECT_EQ(it.Parameter(), 0);
  EXPECT_EQ(m->FindStruc(4, kPCFEscapeText, nullptr), 0);
  EXPECT_EQ(m->EscapeText(), nullptr);
}

TEST_F(PCFReadTest, IntegerThenString) {
  PCFMessage m(1024, kPCFSizeLimit);
  m.NewParameter(1, 7L);
  m.NewParameter(2, std::string(48, 'S').c_str());
  PCFMessageIterator it(&m);
  EXPECT_EQ(it.Value(), 7);
  EXPECT_EQ(++it, 4);
  // A string has 20 bytes of fixed fields before its text: 20 + 48 = 68.
  EXPECT_EQ(it.Length(), 68);
  EXPECT_EQ(it.Value(), 0);
  EXPECT_EQ(it.Strings(), reinterpret_cast<char*>(static_cast<unsigned char*>(it)) + 20);
  EXPECT_EQ(it.StringLength(), 48);
  EXPECT_EQ(++it, 0);
}

TEST_F(PCFReadTest, GroupsAreWalkedOneLevelAtATime) {
  PCFBytes b(false);
  b.header(2, 13, 2).group(8000, 2).integer(1, 10).integer(2, 20).integer(3, 30);
  auto m = received(b);
  PCFMessageIterator top(m.get());
  EXPECT_EQ(top.Type(), 20);
  // The group header takes 16 bytes and its two integers 16 each. The third integer lies outside,
  // at offset 36 + 48 = 84.
  EXPECT_EQ(top.Length(), 48);
  // The copy goes inside while top stays on the group and can later step over it.
  PCFMessageIterator inner(top);
  EXPECT_EQ(inner.Count(), 2);
  inner.MapInnerGroup();
  EXPECT_EQ(inner.Type(), 3);
  EXPECT_EQ(inner.Value(), 10);
  EXPECT_EQ(++inner, 3);
  EXPECT_EQ(inner.Value(), 20);
  // The bytes after the second member hold a valid integer, so only the group window makes this
  // return 0.
  EXPECT_EQ(++inner, 0);
  EXPECT_TRUE(inner.IsNull());
  EXPECT_EQ(++top, 3);
  EXPECT_EQ(top.Value(), 30);
  EXPECT_EQ(m->FindStruc(3, 3, nullptr), 1);
  EXPECT_EQ(m->FindStruc(3, 1, nullptr), 0);  // members of groups are never found
}

// A parameter given twice is no reason to refuse a reply: of the top-level
// structures that match, the first one wins.
TEST_F(PCFReadTest, OfTwoMatchingStructuresTheFirstWins) {
  const struct {
    const char* name;
    PCFBytes bytes;
    long type;
    long id;
    long value;
  } cases[] = {
      {"integer twice", PCFBytes(false).header(2, 13, 3).integer(1, 1).integer(2, 2).integer(1, 3), 3, 1, 1},
      {"one id as string, then as integer", PCFBytes(false).header(2, 13, 2).string(7, "XXXX").integer(7, 9), 3, 7, 9},
      {"a member of a group first", PCFBytes(false).header(2, 13, 2).group(8000, 1).integer(1, 5).integer(1, 6), 3, 1,
       6},
  };
  // Type and id must both match, which is why the string with id 7 is passed over for the integer.
  // The group case yields 6, as members do not take part in the search.
  for (const auto& c : cases) {
    auto m = received(c.bytes);
    PCFMessageIterator found(m.get());
    ASSERT_EQ(m->FindStruc(c.type, c.id, &found), 1) << c.name;
    EXPECT_EQ(found.Value(), c.value) << c.name;
  }
  auto strings = received(PCFBytes(false).header(2, 13, 2).string(2016, "AAAA").string(2016, "BBBB"));
  PCFMessageIterator found(strings.get());
  ASSERT_EQ(strings->FindStruc(4, 2016, &found), 1);
  EXPECT_EQ(std::string(found.Strings(), 4), "AAAA");
}

TEST_F(PCFReadTest, NestedAndEmptyGroups) {
  PCFBytes b(false);
  // Outer group 1 holds group 2, with integer 3 in it, and integer 4; the empty group 5 follows at
  // the top level.
  b.header(2, 13, 2).group(1, 2).group(2, 1).integer(3, 1).integer(4, 2).group(5, 0);
  auto m = received(b);
  PCFMessageIterator it(m.get());
  // Two group headers and two integers of 16 bytes each make 64. Passing the iterator itself
  // converts it to the address of its current structure.
  EXPECT_EQ(it.GetPCFGroupLength(it), 64);
  EXPECT_EQ(++it, 20);
  PCFMessageIterator empty(it);
  empty.MapInnerGroup();
  EXPECT_TRUE(empty.IsNull());
  PCFMessageIterator notGroup(m.get());
  ++notGroup;
  // The address skips the message header and both group headers and so points at integer 3, which
  // is not a group.
  EXPECT_EQ(notGroup.GetPCFGroupLength(m->Address() + 36 + 16 + 16), 0);
}

TEST_F(PCFReadTest, ResourceNameAndLookups) {
  PCFBytes b(false);
  // The name is padded with 28 blanks to the 48 characters of its field; ResourceName is expected
  // to drop them.
  b.header(2, 13, 3).integer(20, 1).string(2016, "QUEUE.NAME.OF.20CHAR" + std::string(28, ' ')).string(3014, "esc ");
  auto m = received(b);
  EXPECT_EQ(m->ResourceType(), 2016);
  // One byte more than the length passed, for the terminator.
  char name[49];
  m->ResourceName(name, 48);
  EXPECT_STREQ(name, "QUEUE.NAME.OF.20CHAR");
  // Asked twice because a repeated lookup must give the same name as the first.
  m->ResourceName(name, 48);
  EXPECT_STREQ(name, "QUEUE.NAME.OF.20CHAR");
  EXPECT_EQ(m->FindStruc(3, 20, nullptr), 1);
  // The id exists, but as an integer, so a search for a string misses it.
  EXPECT_EQ(m->FindStruc(4, 20, nullptr), 0);
  // The returned text is an array the caller has to release.
  std::unique_ptr<char[]> escape(m->EscapeText());
  ASSERT_NE(escape, nullptr);
  EXPECT_STREQ(escape.get(), "esc ");
  m->SetCommand(99);
  // With the command changed to 99, a copy of the message no longer yields a resource name, and
  // the earlier text in the buffer must be replaced by an empty one.
  PCFMessage other(*m);
  other.ResourceName(name, 48);
  EXPECT_STREQ(name, "");
}

// An event needs both header type 7 and at least one parameter; each of the other two messages
// fails one of these conditions.
TEST_F(PCFReadTest, EventTest) {
  PCFBytes event(false), bare(false), reply(false);
  event.header(7, 44, 1).integer(1, 1);
  bare.header(7, 44, 0);
  reply.header(2, 44, 1).integer(1, 1);
  EXPECT_EQ(received(event)->IsPCFEventMessage(), 1);
  EXPECT_EQ(received(bare)->IsPCFEventMessage(), 0);
  EXPECT_EQ(received(reply)->IsPCFEventMessage(), 0);
}

TEST_F(PCFReadTest, TakeOverOfShortAndNativeMessages) {
  PCFMessage receiver(0, kPCFSizeLimit);
  // 20 bytes cannot hold the 36-byte header, so the receiver stays empty.
  VXMessage shortOne(std::string(20, 'x').data(), 20);
  receiver << shortOne;
  EXPECT_EQ(receiver.DataLength(), 0);
  PCFBytes b(false);
  b.header(2, 13, 4).integer(1, 1).integer(2, 2).integer(3, 3).integer(4, 4).text(std::string(0, ' '));
  auto m = received(b);
  // The 36-byte header plus four integers of 16 bytes; in native order the bytes arrive unchanged.
  EXPECT_EQ(m->DataLength(), 100);
  EXPECT_EQ(std::memcmp(m->Address(), b.bytes.data(), 100), 0);
}

// A reply in the other byte order, with every kind of structure, converted to this machine's.
TEST_F(PCFReadTest, ForeignEncodingConvertsEveryStructure) {
  // The header counts 7 because a group counts as one parameter; its two members are counted by
  // the group alone.
  PCFBytes b(true);
  b.header(2, 13, 7).integer(1, 0x01020304).string(2016, "NAME");
  // Lengths cover the fixed fields and the values: 16 + 2 * 4 = 24 for the integer list. The
  // string list has 24 fixed bytes, so two strings of 4 make 32.
  b.i32(5).i32(24).i32(3).i32(2).i32(100).i32(-2);                         // integer list
  b.i32(9).i32(20).i32(4).i32(4).text("\x01\x02\x03\x04");               // byte string
  b.group(5, 2).integer(6, 66).i32(23).i32(24).i32(7).i32(0).i64(0x0102030405060708LL);
  b.i32(25).i32(32).i32(8).i32(2).i64(-1).i64(1LL << 40);                 // 64-bit list
  b.i32(6).i32(32).i32(9).i32(0).i32(2).i32(4).text("ABCDWXYZ");          // string list
  auto m = received(b, 273, 819);
  EXPECT_EQ(m->Encoding(), 546);
  EXPECT_EQ(m->Type(), 2);
  EXPECT_EQ(m->NumberParameters(), 7);
  PCFMessageIterator it(m.get());
  EXPECT_EQ(it.Value(), 0x01020304);
  ++it;
  EXPECT_EQ(std::string(it.Strings(), it.StringLength()), "NAME");
  ++it;
  ASSERT_EQ(it.Count(), 2);
  EXPECT_EQ(it.IntValues()[0], 100);
  EXPECT_EQ(it.IntValues()[1], -2);
  ++it;
  EXPECT_EQ(it.StringLength(), 4);
  // Byte strings are opaque: only the fields before them are swapped, not their content.
  EXPECT_EQ(std::string(it.Strings(), 4), "\x01\x02\x03\x04");
  ++it;
  PCFMessageIterator group(it);
  EXPECT_EQ(group.Count(), 2);
  // Members must have been converted along with the group, or its integer would read back in the
  // wrong byte order.
  group.MapInnerGroup();
  EXPECT_EQ(group.Value(), 66);
  ++group;
  EXPECT_EQ(group.Int64Value(), 0x0102030405060708LL);
  ++it;
  EXPECT_EQ(it.Count(), 2);
  EXPECT_EQ(it.Int64At(0), -1);
  EXPECT_EQ(it.Int64At(1), 1LL << 40);
  ++it;
  EXPECT_EQ(it.Count(), 2);
  EXPECT_EQ(it.StringLength(), 4);
  EXPECT_EQ(std::string(it.Strings(), 8), "ABCDWXYZ");
  EXPECT_EQ(++it, 0);
}

TEST_F(PCFReadTest, SeveralIntegersAreAllConverted) {
  // Several counts are tried so that a conversion stopping after the first structure, or one short
  // of the last, shows up.
  for (int n : {1, 2, 3}) {
    PCFBytes b(true);
    b.header(2, 13, n);
    for (int i = 0; i < n; ++i) b.integer(i + 1, 1000 + i);
    auto m = received(b, 273, 0);
    PCFMessageIterator it(m.get());
    for (int i = 0; i < n; ++i, ++it) EXPECT_EQ(it.Value(), 1000 + i) << n << " parameters";
  }
}

TEST_F(PCFReadTest, UnknownStructureStopsConversion) {
  PCFBytes b(true);
  b.header(2, 13, 3).integer(1, 5).i32(77).i32(16).i32(2).i32(3).integer(3, 9);
  auto m = received(b, 273, 0);
  PCFMessageIterator it(m.get());
  EXPECT_EQ(it.Value(), 5);
  EXPECT_EQ(++it, 77);
  EXPECT_EQ(++it, 77);  // an unknown structure has no length: the cursor stays
  // Integer 3 is present in the data but lies behind the unknown structure, so the search cannot
  // reach it.
  EXPECT_EQ(m->FindStruc(3, 3, nullptr), 0);
}

// Advance is operator++ that says whether the cursor moved: a counted walk
// stops on a structure it cannot step over instead of reading it for every
// remaining round of the header's count.
TEST_F(PCFReadTest, AdvanceSaysWhetherTheCursorMoved) {
  PCFBytes b(false);
  // The header announces 2147483647 structures and the data holds two. A search trusting the count
  // alone would read the unknown one about two billion times.
  b.header(2, 13, 0x7fffffff).integer(1, 5).i32(77).i32(16).i32(2).i32(3);
  auto m = received(b, 546, 0);
  PCFMessageIterator it(m.get());
  EXPECT_TRUE(it.Advance()) << "from the integer onto the unknown structure";
  EXPECT_EQ(it.Type(), 77);
  EXPECT_FALSE(it.Advance()) << "the unknown structure has no length";
  EXPECT_EQ(it.Type(), 77) << "the cursor stays on it";
  EXPECT_EQ(m->FindStruc(3, 3, nullptr), 0);

  PCFBytes last(false);
  last.header(2, 13, 1).integer(1, 5);
  auto single = received(last, 546, 0);
  PCFMessageIterator end(single.get());
  EXPECT_TRUE(end.Advance()) << "past the last structure";
  EXPECT_TRUE(end.IsNull());
  EXPECT_FALSE(end.Advance()) << "a null cursor does not move";
}

TEST_F(PCFReadTest, EbcdicStringsAreTranslated) {
  PCFBytes b(true);
  // "Q1  " in EBCDIC (code page 500) with the message's CCSID, and binary data left alone.
  b.header(2, 13, 2).string(2016, "\xD8\xF1\x40\x40").string(3, "\xD8\xF1\x40\x40", -1000);
  auto m = received(b, 273, 500);
  PCFMessageIterator it(m.get());
  EXPECT_EQ(std::string(it.Strings(), 4), "Q1  ");
  // The translated string, which was given no CCSID of its own, reports 0; the one marked -1000
  // keeps both its bytes and its mark.
  EXPECT_EQ(it.CodedCharSetId(), 0);
  ++it;
  EXPECT_EQ(std::string(it.Strings(), 4), "\xD8\xF1\x40\x40");
  EXPECT_EQ(it.CodedCharSetId(), -1000);
  char name[49];
  m->ResourceName(name, 48);
  EXPECT_STREQ(name, "Q1");
}

TEST_F(PCFReadTest, UnsupportedCcsidIsLoggedAndRemoved) {
  PCFBytes b(false);
  b.header(2, 13, 2).string(1, "ABCD", 1208).integer(2, 3);
  auto m = received(b, 546, 0);
  // Checked before TearDown runs, so the take-over itself must have left no error behind.
  EXPECT_TRUE(MAGFExceptionHandler::Get()->IsOK());
  EXPECT_EQ(m->Encoding(), 546);
}

TEST_F(PCFReadTest, MalformedLengthsEndTheWalk) {
  struct Case {
    const char* name;
    PCFBytes bytes;
  };
  auto make = [](auto fill) {
    PCFBytes b(false);
    fill(b);
    return b;
  };
  // Each case breaks one rule: a length of 0 would never advance, 18 is no multiple of 4, and 64
  // exceeds the 16 bytes present. The others hold inner counts that do not fit, such as 400
  // characters in a 24-byte string or 50 members announced where one follows.
  Case cases[] = {
      {"zero length", make([](PCFBytes& b) { b.header(2, 13, 2).i32(3).i32(0).i32(1).i32(1).integer(2, 2); })},
      {"odd length", make([](PCFBytes& b) { b.header(2, 13, 2).i32(3).i32(18).i32(1).i32(1).integer(2, 2); })},
      {"past the end", make([](PCFBytes& b) { b.header(2, 13, 1).i32(3).i32(64).i32(1).i32(1); })},
      {"string too long", make([](PCFBytes& b) { b.header(2, 13, 1).i32(4).i32(24).i32(1).i32(0).i32(400).i32(0); })},
      {"list count", make([](PCFBytes& b) { b.header(2, 13, 1).i32(5).i32(20).i32(1).i32(1000000).i32(0); })},
      {"group count", make([](PCFBytes& b) { b.header(2, 13, 1).group(1, 50).integer(2, 2); })},
      {"negative count", make([](PCFBytes& b) { b.header(2, 13, 1).i32(6).i32(24).i32(1).i32(0).i32(-1).i32(4); })},
  };
  for (Case& c : cases) {
    // With 273 the same bytes are declared foreign, so the conversion meets the bad lengths too,
    // with every field swapped.
    for (long encoding : {546L, 273L}) {
      PCFBytes copy = c.bytes;
      auto m = received(copy, encoding, 0);
      PCFMessageIterator it(m.get());
      // The bound is needed because the cursor stays put on an unknown type and would never become
      // null.
      for (int i = 0; i < 10 && !it.IsNull(); ++i) {
        (void)it.Strings();
        (void)it.IntValues();
        // A copy enters the group, so the outer walk keeps its place and window.
        PCFMessageIterator inner(it);
        inner.MapInnerGroup();
        ++it;
      }
      // Where an integer with id 2 exists, it sits behind or inside the malformed structure and
      // must not be found.
      EXPECT_EQ(m->FindStruc(3, 2, nullptr), 0) << c.name << " encoding " << encoding;
    }
  }
}


// A structure whose length ends before the fields its type needs, at the very
// end of the data: no field past its length is read (AddressSanitizer checks
// the exact buffer).
TEST_F(PCFReadTest, AStructureShorterThanItsFixedPartIsNotRead) {
  for (int type : {kPCFString, kPCFIntegerList, kPCFByteString, kPCFInteger64List}) {
    for (int length : {8, 12, 16}) {
      PCFBytes b(false);
      b.header(7, 44, 1).i32(type).i32(length).i32(1);
      while (static_cast<int>(b.bytes.size()) < kPCFHeaderLength + length) b.i32(0);
      // The message is filled in place, with a buffer exactly as long as the data, so that reading
      // even one field too many leaves the allocation.
      PCFMessage m(static_cast<long>(b.bytes.size()), kPCFSizeLimit);
      std::memcpy(m.Address(), b.bytes.data(), b.bytes.size());
      m.SetDataLength(static_cast<long>(b.bytes.size()));
      PCFMessageIterator it(&m);
      // Three of the types have 16 fixed bytes and are complete at length 16 with a count or
      // length of 0. A string needs 20, so none of the lengths tried is enough for it.
      const bool fits = (type == kPCFIntegerList || type == kPCFByteString || type == kPCFInteger64List) && length >= 16;
      EXPECT_EQ(it.Length() > 0, fits) << "type " << type << " length " << length;
    }
  }
}

}  // namespace
}  // namespace zvx
