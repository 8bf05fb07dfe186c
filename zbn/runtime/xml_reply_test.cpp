/*
 * Builds replies over hand-made messages and checks their status, the values their getters return
 * and what they log. ReplyMessageTest covers publications, command replies and whole buffers in
 * two encodings; ReplyDocumentTest covers table reads, field names and arrays. Both fixtures open
 * the XML library in SetUp and close it in TearDown, so a reply is kept as a local of its test and
 * is gone before the library closes. The last test uses no fixture, because it needs the library
 * closed at its start.
 */
#include "zbn/runtime/xml_reply.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <xercesc/util/PlatformUtils.hpp>

#include "vx/vxc.h"
#include "zbn/runtime/testing/message_capture.h"
#include "zbn/runtime/testing/rfh2_bytes.h"
#include "zbn/runtime/requests.h"

namespace zbn {
namespace {

using testing::LoggedMessage;
using testing::MessageCapture;
using testing::encodeLong;
using testing::publicationBytes;

// The parameter is the encoding of the header's numbers and also the one set on the message, so
// the two agree.
class ReplyMessageTest : public ::testing::TestWithParam<VXLONG> {
 protected:
  void SetUp() override { ASSERT_EQ(ZBN_XML_ReplyMessage::initXMLParser(), 1); }
  void TearDown() override { ZBN_XML_ReplyMessage::termXMLParser(); }

  // Refills the single message_, so the tests end the scope of one reply before they build the
  // next message. Empty bytes leave a message without data.
  ZBN_VX_Message& message(const std::string& bytes, const char* format = VXFMT_RF_HEADER_2) {
    message_.clearMessage();
    message_.setFormat(format);
    message_.setEncoding(GetParam());
    if (!bytes.empty()) message_.write(bytes.size(), bytes.data());
    message_.setDataOffset(0);  // read from the start, as a message that was got
    return message_;
  }
  ZBN_VX_Message& publication(const std::vector<std::string>& folders, const std::string& body,
                              uint32_t structureLength = 0) {
    return message(publicationBytes(GetParam(), folders, body, structureLength));
  }
  // Joins id and key in logged order, so one comparison checks which messages came, how many and
  // in what order. Entries of earlier replies in the same test stay in the list.
  std::vector<std::string> keys() {
    std::vector<std::string> out;
    for (const LoggedMessage& m : log_.messages()) out.push_back(m.id + " " + m.key);
    return out;
  }

  MessageCapture log_;
  ZBN_VX_Message message_;
};

using Keys = std::vector<std::string>;

TEST_P(ReplyMessageTest, APublicationInAnotherFormatIsRefused) {
  ZBN_XML_ReplyMessage reply(&message("<a/>", VXFMT_STRING), XMLPublication);
  EXPECT_EQ(reply.getStatus(), 308);
  EXPECT_EQ(reply.getXMLHandle(), nullptr);
  EXPECT_EQ(keys(), Keys({"ZBNA093E zbnaxmlr.005"}));
  EXPECT_NE(log_.messages()[0].text.find("VXHRF2   but has format VXSTR"), std::string::npos) << log_.messages()[0].text;
}

// The two bytes of <> are passed over without a log entry, while the eight of <b>x</b> are parsed.
// Status is 0 both times, because the command folder alone makes the publication usable.
TEST_P(ReplyMessageTest, ACommandFolderIsParsedAndABodyOnlyWhenLongerThanTwoBytes) {
  {
    ZBN_XML_ReplyMessage reply(&publication({"<psc><Command>RegSub</Command></psc>"}, "<>"), XMLPublication);
    EXPECT_EQ(reply.getStatus(), 0);
    EXPECT_STREQ(reply.getPublishField("Command", nullptr), "RegSub");
    EXPECT_EQ(reply.getXMLHandle(), nullptr);
  }
  {
    ZBN_XML_ReplyMessage reply(&publication({"<psc><Command>RegSub</Command></psc>"}, "<b>x</b>"), XMLPublication);
    EXPECT_EQ(reply.getStatus(), 0);
    EXPECT_STREQ(reply.getXMLField(nullptr), "x");
    EXPECT_EQ(reply.getOverallCompletionResult(), nullptr);  // a command folder is no response
  }
  EXPECT_TRUE(keys().empty());
}

// With neither a psc nor a pscr folder, status is 307 whatever the body gives. The log shows
// whether a parse failed: <> adds nothing, <b> adds two messages, and the Broker element parses
// and leaves the count at 2.
TEST_P(ReplyMessageTest, WithoutAFolderABodyOfThreeBytesIsParsedAndOneOfTwoIsNot) {
  {
    ZBN_XML_ReplyMessage reply(&publication({"<usr>x</usr>"}, "<>"), XMLPublication);
    EXPECT_EQ(reply.getStatus(), 307);
  }
  EXPECT_TRUE(keys().empty());
  {
    ZBN_XML_ReplyMessage reply(&publication({"<usr>x</usr>"}, "<b>"), XMLPublication);
    EXPECT_EQ(reply.getStatus(), 307);
  }
  EXPECT_EQ(keys(), Keys({"ZBNA091E zbnaxmlr.012", "ZBNA092E zbnaxmlr.013"}));
  EXPECT_NE(log_.messages()[0].text.find("initial message parse: return code 4"), std::string::npos);
  {
    ZBN_XML_ReplyMessage reply(&publication({}, "<Broker uuid='u1'/>"), XMLPublication);
    EXPECT_EQ(reply.getStatus(), 307);
    ASSERT_NE(reply.getXMLHandle(), nullptr);
    EXPECT_STREQ(reply.getXMLHandle()->getTagName().c_str(), "Broker");
    EXPECT_EQ(reply.getXMLField("@uuid"), nullptr);  // status 307: every getter fails at once
  }
  EXPECT_EQ(log_.messages().size(), 2u);
}

// The response folder comes second and still wins: Command is no longer found, and result and
// reason come from Completion and the nested Reason.
TEST_P(ReplyMessageTest, AResponseFolderWinsAndTheBodyIsNotParsed) {
  ZBN_XML_ReplyMessage reply(
      &publication({"<psc><Command>RegSub</Command></psc>",
                    "<pscr><Completion>ok</Completion><Response><Reason>2035</Reason></Response></pscr>"},
                   "<Body/>"),
      XMLPublication);
  EXPECT_EQ(reply.getStatus(), 0);
  EXPECT_EQ(reply.getXMLHandle(), nullptr);
  EXPECT_STREQ(reply.getOverallCompletionResult(), "ok");
  EXPECT_EQ(reply.getOverallCompletionReason(), 2035);
  EXPECT_EQ(reply.getPublishField("Command", nullptr), nullptr);
  EXPECT_TRUE(keys().empty());
}

// A broken body costs only the document: it is not logged and status stays 0. The gap first shows
// in getXMLField, which logs one message.
TEST_P(ReplyMessageTest, ABodyThatDoesNotParseAfterACommandFolderLeavesNoDocument) {
  ZBN_XML_ReplyMessage reply(&publication({"<psc><Command>x</Command></psc>"}, "<b><c></b>"), XMLPublication);
  EXPECT_EQ(reply.getStatus(), 0);
  EXPECT_TRUE(keys().empty());
  EXPECT_EQ(reply.getXMLField("c"), nullptr);
  EXPECT_EQ(keys(), Keys({"ZBNA096E zbnaxmlr.008"}));
  EXPECT_NE(log_.messages()[0].text.find("getXMLField found no"), std::string::npos);
  EXPECT_EQ(reply.getLastError().code, 0u);  // nothing recorded
}

// Unlike a broken body, a broken folder is logged at once, yet status is 0 here too. Status 0 is
// therefore no proof that a tree exists.
TEST_P(ReplyMessageTest, AFolderThatDoesNotParseIsLoggedAndItsGettersFindNoTree) {
  ZBN_XML_ReplyMessage reply(&publication({"<psc><Command>"}, ""), XMLPublication);
  EXPECT_EQ(reply.getStatus(), 0);
  EXPECT_EQ(keys(), Keys({"ZBNA091E zbnaxmlr.012", "ZBNA092E zbnaxmlr.013"}));
  EXPECT_NE(log_.messages()[0].text.find("publish message parse"), std::string::npos);
  EXPECT_EQ(reply.getPublishArrayLength("x"), 0);
  EXPECT_EQ(keys().back(), "ZBNA096E zbnaxmlr.009");
}

// A false length gives 307 even where a whole folder precedes it. In the fifth case the structure
// ends at 36 + 4 + 31 + 2 = 73: header, length field, the 31 bytes of folder and half of a next
// length field. In the fourth it ends at 44, after a length claiming 1000 and the four bytes <psc.
// Both bodies start where the structure ends and are parsed; with a false structure length no body
// is.
TEST_P(ReplyMessageTest, LengthsOutsideTheDataEndTheScanWithoutAFolder) {
  const std::string folder = "<psc><Command>x</Command></psc>";
  struct Case {
    const char* name;
    std::string bytes;
    bool bodyParsed;
  } cases[] = {
      {"structure length beyond the data", publicationBytes(GetParam(), {folder}, "<b/>", 4000), false},
      {"structure length below 36", publicationBytes(GetParam(), {folder}, "<b/>", 20), false},
      {"structure length of all ones", publicationBytes(GetParam(), {folder}, "<b/>", 0xFFFFFFFFu), false},
      {"folder length past the structure",
       publicationBytes(GetParam(), {}, "", 36 + 4 + 4) + encodeLong(1000, GetParam()) + "<psc<b/>", true},
      {"folder length field cut by the structure",
       publicationBytes(GetParam(), {folder}, "", 36 + 4 + 31 + 2) + std::string("\0\0<b/>", 6), true},
      {"data shorter than a header", std::string("RFH ") + encodeLong(2, GetParam()), false},
  };
  for (Case& c : cases) {
    ZBN_XML_ReplyMessage reply(&message(c.bytes), XMLPublication);
    EXPECT_EQ(reply.getStatus(), 307) << c.name;
    EXPECT_EQ(reply.getXMLHandle() != nullptr, c.bodyParsed) << c.name;
  }
}

// A command reply takes its result from the result attribute of OverallCompletionCode and its
// reason from the number of the LogEntry inside. An empty one counts as a failed parse with error
// 7. A whole buffer has no completion result, and type value 3 gives 308 without a parse.
TEST_P(ReplyMessageTest, CommandRepliesAndWholeBuffers) {
  {
    ZBN_XML_ReplyMessage reply(
        &message("<Reply><OverallCompletionCode result='failure'><LogEntry number='2087'/></OverallCompletionCode></Reply>",
                 "xml     "),
        XMLCommandReply);
    EXPECT_EQ(reply.getStatus(), 0);
    EXPECT_STREQ(reply.getOverallCompletionResult(), "failure");
    EXPECT_EQ(reply.getOverallCompletionReason(), 2087);
  }
  {
    ZBN_XML_ReplyMessage reply(&message(""), XMLCommandReply);
    EXPECT_EQ(reply.getStatus(), 307);
    EXPECT_EQ(reply.getLastError().code, 7u);
  }
  EXPECT_EQ(keys(), Keys({"ZBNA091E zbnaxmlr.012", "ZBNA092E zbnaxmlr.013"}));
  EXPECT_NE(log_.messages()[1].text.find("Invalid data length"), std::string::npos);
  {
    ZBN_XML_ReplyMessage reply(&message("<p a='1'/>"), XMLWholeBuffer);
    EXPECT_EQ(reply.getStatus(), 0);
    EXPECT_EQ(reply.getXMLIntField("@a"), 1u);
    EXPECT_EQ(reply.getOverallCompletionResult(), nullptr);
  }
  {
    ZBN_XML_ReplyMessage reply(&message("<p/>"), static_cast<_XMLMessageType>(3));
    EXPECT_EQ(reply.getStatus(), 308);
    EXPECT_EQ(reply.getXMLHandle(), nullptr);
  }
  EXPECT_EQ(keys().back(), "ZBNA094E zbnaxmlr.006");
  EXPECT_NE(log_.messages().back().text.find("type 3 "), std::string::npos);
}

TEST_P(ReplyMessageTest, GettersOfAnUnusableMessageReturnAtOnce) {
  ZBN_XML_ReplyMessage reply(&message(""), XMLCommandReply);
  // The constructor has already logged the failure, so the getters below must add nothing to this
  // count.
  size_t logged = log_.messages().size();
  // The pointer starts non-null and is not followed, so a null afterwards proves that the getter
  // cleared it.
  CZBXNode* out = reinterpret_cast<CZBXNode*>(&reply);
  reply.getArrayHandle(nullptr, "a", 0, &out);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<CZBXNode*>(&reply);
  reply.getPublishArrayHandle("a", 0, &out);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(reply.getXMLField("a"), nullptr);
  EXPECT_EQ(reply.getArrayLength(nullptr, "a"), 0);
  EXPECT_EQ(reply.getArrayIntField("a", nullptr), 0u);
  char buffer[4] = "xyz";
  EXPECT_EQ(reply.getInfoFieldName(nullptr, 0, buffer, 4), 0);
  EXPECT_EQ(log_.messages().size(), logged);
}

INSTANTIATE_TEST_SUITE_P(Encodings, ReplyMessageTest, ::testing::Values(VXLONG{273}, VXLONG{546}),
                         [](const ::testing::TestParamInfo<VXLONG>& info) { return "encoding" + std::to_string(info.param); });

class ReplyDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ZBN_XML_ReplyMessage::initXMLParser(), 1); }
  void TearDown() override { ZBN_XML_ReplyMessage::termXMLParser(); }
  std::unique_ptr<ZBN_XML_ReplyMessage> parse(const std::string& text) {
    buffer_.clearMessage();
    buffer_.write(text.size(), text.data());
    buffer_.setDataOffset(0);
    return std::make_unique<ZBN_XML_ReplyMessage>(&buffer_, XMLCommandReply);
  }
  MessageCapture log_;
  ZBN_VX_Message buffer_;
};

// A text field of 12 keeps 11 characters and a terminator, so c is cut to 12345678901. The
// unparsable 12x gives all ones, 4294967295 in 32 bits, and a missing number gives 0. The 64-bit
// maximum is also what d validly holds, so the value alone does not tell an error. A missing text
// zeroes its 4 bytes, and kind 5 writes nothing.
TEST_F(ReplyDocumentTest, TableValuesFillTheirFields) {
  auto reply = parse("<r><row a='12x' b='7' c='12345678901234567890' d='18446744073709551615' e='zz'/></r>");
  struct Row {
    char chars[12];
    uint32_t bad;
    uint32_t missing;
    uint32_t seven;
    uint64_t big;
    uint64_t bigBad;
    const char* text;
    const char* absent;
    uint32_t untouched;
    char empty[4];
  };
  _XML_Table_Type table[] = {
      {"@c", XMLFieldChars, 12, offsetof(Row, chars)},
      {"@a", XMLFieldULong, 4, offsetof(Row, bad)},
      {"@nothing", XMLFieldULong, 4, offsetof(Row, missing)},
      {"@b", XMLFieldULong, 4, offsetof(Row, seven)},
      {"@d", XMLFieldUInt64, 8, offsetof(Row, big)},
      {"@a", XMLFieldUInt64, 8, offsetof(Row, bigBad)},
      {"@e", XMLFieldTextPointer, sizeof(char*), offsetof(Row, text)},
      {"@nothing", XMLFieldTextPointer, sizeof(char*), offsetof(Row, absent)},
      {"@b", 5, 4, offsetof(Row, untouched)},
      {"@nothing", XMLFieldChars, 4, offsetof(Row, empty)},
      {nullptr, XMLFieldEnd, 0, 0},
  };
  Row row;
  // Without this fill, a field that was not written could pass for a zero or null result.
  std::memset(&row, 0x5A, sizeof row);
  CZBXNode* element = nullptr;
  reply->getArrayHandle(nullptr, "row", 0, &element);
  ASSERT_NE(element, nullptr);
  reply->getTableValues(&element, table, &row);
  EXPECT_STREQ(row.chars, "12345678901");
  EXPECT_EQ(row.bad, 4294967295u);
  EXPECT_EQ(row.missing, 0u);
  EXPECT_EQ(row.seven, 7u);
  EXPECT_EQ(row.big, 18446744073709551615ull);
  EXPECT_EQ(row.bigBad, 18446744073709551615ull);
  EXPECT_STREQ(row.text, "zz");
  EXPECT_EQ(row.absent, nullptr);
  EXPECT_EQ(row.untouched, 0x5A5A5A5Au);
  EXPECT_EQ(std::string(row.empty, 4), std::string(4, '\0'));
  EXPECT_TRUE(log_.messages().empty());
}

// Names run over attributes first and then children, and the two b elements share one place, so c
// is index 2 and index 3 is past the end. A short buffer cuts the name and still succeeds: size 2
// leaves only @ of @k.
TEST_F(ReplyDocumentTest, FieldNamesAndArrays) {
  auto reply = parse("<r k='v'><b/><b n='2'/><c/></r>");
  char buffer[8] = "xxxxxxx";
  EXPECT_EQ(reply->getInfoFieldName(nullptr, 0, buffer, 1), 1);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(reply->getInfoFieldName(nullptr, 0, buffer, 2), 1);
  EXPECT_STREQ(buffer, "@");
  EXPECT_EQ(reply->getInfoFieldName(nullptr, 2, buffer, 8), 1);
  EXPECT_STREQ(buffer, "c");
  EXPECT_EQ(reply->getInfoFieldName(nullptr, 3, buffer, 8), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(reply->getLastError().code, 8u);
  EXPECT_EQ(reply->getArrayLength(nullptr, "b"), 2);
  CZBXNode* second = nullptr;
  reply->getArrayHandle(nullptr, "b", 1, &second);
  EXPECT_EQ(reply->getArrayIntField("@n", &second), 2u);
  // An attribute lookup needs its element: a null parent is logged here, while getArrayLength
  // takes null as the root.
  EXPECT_EQ(reply->getArrayField("@n", nullptr), nullptr);
  EXPECT_EQ(log_.messages().back().key, "zbnaxmlr.010");
  EXPECT_EQ(reply->getArrayLength(nullptr, "zz"), 0);
  EXPECT_EQ(reply->getLastError().code, 9u);
  EXPECT_STREQ(reply->getLastError().text, "The field specified for the get function does not contain a value");
  // The argument 1 adds the text of the last error, here that of the zz lookup.
  reply->logError("looking for zz", 1);
  EXPECT_NE(log_.messages().back().text.find("The field specified"), std::string::npos);
}

// Eight threads open and close 200 pairs each, 1600 in all. The pairs overlap, so one thread's
// close must not take the library from another. A null fgTransService marks the library as closed.
TEST(XmlParserLibrary, InitialisedExactlyWhileAPairIsOpen) {
  ASSERT_EQ(xercesc::XMLPlatformUtils::fgTransService, nullptr);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&failures] {
      for (int i = 0; i < 200; ++i) {
        if (ZBN_XML_ReplyMessage::initXMLParser() != 1) ++failures;
        if (xercesc::XMLPlatformUtils::fgTransService == nullptr) ++failures;
        CZBXNode* root = nullptr;
        if (zbxParseMessage("<a/>", 4, root) != 0) ++failures;
        zbxCloseHandle(root);
        ZBN_XML_ReplyMessage::termXMLParser();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(xercesc::XMLPlatformUtils::fgTransService, nullptr);
}

}  // namespace
}  // namespace zbn
