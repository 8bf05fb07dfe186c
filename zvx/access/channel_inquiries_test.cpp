// The channel and namelist parsers and walks, on replies built with the PCF
// builders (string lists byte by byte) and placed on a request as the
// collection thread leaves them.
#include "zvx/access/channel_inquiries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zvx/access/testing/inquiry_test_support.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/testing/pcf_test_bytes.h"

namespace zvx {
namespace {

using testing::Padded;
using testing::PCFBytes;

// A namelist reply: name, count, and the names as a string list of stored length each.
std::unique_ptr<PCFMessage> namelistReply(const std::vector<std::string>& names, int each, bool withList = true) {
  PCFBytes b(false);
  // The last number is the parameter count: name, description and count make three, and the list
  // is the fourth.
  b.header(2, 36, withList ? 4 : 3);
  b.string(2010, Padded("NL1", 48)).string(2009, Padded("servers", 64)).integer(19, static_cast<int>(names.size()));
  if (withList) {
    // A PCF string list by hand: type 6, structure length, parameter, character set, then count
    // and string length. These six integers make up the 24 bytes, so 30 names of 48 give 24 + 1440
    // = 1464.
    b.i32(6).i32(24 + static_cast<int>(names.size()) * each).i32(2020).i32(0);
    b.i32(static_cast<int>(names.size())).i32(each);
    for (const std::string& name : names) b.text(Padded(name, static_cast<size_t>(each)));
  }
  VXMessage raw(b.bytes.data(), static_cast<long>(b.bytes.size()));
  return std::make_unique<PCFMessage>(raw);
}

using ChannelInquiriesTest = testing::InquiryTest<25>;

TEST_F(ChannelInquiriesTest, AClusterQueueManagerNameSetsTheTypeUnlessAChannelTypeFollows) {
  struct Case {
    const char* name;
    std::vector<std::pair<long, long>> before, after;  // channel types around the 2031
    int32_t chtype;
  };
  // The parser takes 2031 and 1511 as they come, so the later one decides. The middle case shows
  // 254 replacing a 9 that was already stored.
  const Case cases[] = {
      {"no channel type", {}, {}, 254},
      {"channel type before", {{1511, 9}}, {}, 254},
      {"channel type after", {}, {{1511, 9}}, 9},
  };
  for (const Case& c : cases) {
    auto r = reply([&](PCFMessage& m) {
      m.NewParameter(3501, "TO.QM2");
      for (auto [id, v] : c.before) m.NewParameter(id, v);
      m.NewParameter(2031, "QM2");
      for (auto [id, v] : c.after) m.NewParameter(id, v);
    });
    zvx_qmch_data_data_t row{};
    int accepted = 0;
    ParseChannelInfo(*r, "*", &row, &accepted);
    EXPECT_EQ(accepted, 1) << c.name;
    EXPECT_EQ(row.chtype, c.chtype) << c.name;
    EXPECT_EQ(text(row.clusqmgr, 48), Padded("QM2", 48)) << c.name;
  }
}

TEST_F(ChannelInquiriesTest, ChannelRowsStartFromTheirMarkers) {
  // Without its time half the date is not written, so nothing in this reply counts as filling the
  // row.
  auto r = reply([](PCFMessage& m) { m.NewParameter(2027, "2026-12-13"); });
  zvx_qmch_data_data_t row{};
  // Starts at 1 so that the check below proves the parser itself stores 0.
  int accepted = 1;
  ParseChannelInfo(*r, "*", &row, &accepted);
  EXPECT_EQ(accepted, 0) << "a date alone fills nothing";
  EXPECT_EQ(row.chtype, 0);
  EXPECT_EQ(row.chtrtype, -1);
  EXPECT_EQ(row.clqmtype, 255);
  EXPECT_EQ(row.suspend, 255);
  EXPECT_EQ(text(row.cldat_tim, 16), "0000000000000000");
  EXPECT_EQ(text(row.uchdesc, 256), std::string(256, ' '));
}

TEST_F(ChannelInquiriesTest, ChannelStatusPairsAndColumnsNeverFilled) {
  struct Case {
    const char* name;
    std::vector<long> rates;
    int32_t shortTerm, longTerm;
  };
  // Only a list of exactly two values is split into the short-term and long-term columns; the
  // other two lengths must leave both at -1.
  const Case cases[] = {
      {"one value", {7}, -1, -1},
      {"two values", {7, 9}, 7, 9},
      {"three values", {7, 9, 11}, -1, -1},
  };
  for (const Case& c : cases) {
    auto r = reply([&](PCFMessage& m) {
      m.NewParameter(3501, "TO.QM2");
      m.NewParameterList(1611, static_cast<long>(c.rates.size()), c.rates.data());
      // Placed after the list, so that reading 3 below also shows that a list of the wrong length
      // does not stop the parse.
      m.NewParameter(1527, 3L);
    });
    zvx_qmchan_st_data_t row{};
    ParseChannelStatus(*r, "*", &row);
    EXPECT_EQ(row.stcomprate, c.shortTerm) << c.name;
    EXPECT_EQ(row.ltcomprate, c.longTerm) << c.name;
    EXPECT_EQ(row.status, 3) << c.name;
    // The columns from here on get nothing from this reply and must show their own start values,
    // which are not the same for all: -1, -2, blanks, 1011 or 0.
    EXPECT_EQ(row.maxmsgl, -1) << c.name;
    EXPECT_EQ(row.kaint, -2) << c.name;
    EXPECT_EQ(text(row.sslcertu, 12), std::string(12, ' ')) << c.name;
    EXPECT_EQ(row.chldisp, -2) << c.name;
    EXPECT_EQ(row.chlitype, 1011) << c.name << ": no instance type in the reply";
    EXPECT_EQ(row.bytssent, 0) << c.name;
    EXPECT_EQ(row.hbint, 0) << c.name;
  }
}

TEST_F(ChannelInquiriesTest, ANamelistIsSpreadOverRowsThatEachAdvance) {
  struct Case {
    const char* name;
    int names, each;
    int shortFrom;  // names from this index on are short within their stored length
    std::vector<int> namesPerRow;
  };
  // Twenty names of 48 with 19 separators take 979 of the 1024 characters, and one more would need
  // 49. In the second case the last name is only six characters long, yet it still moves to a new
  // row because its stored 48 are counted. Names of 2000 exceed an empty row and are cut, one to a
  // row.
  const Case cases[] = {
      {"30 names of 48", 30, 48, 30, {20, 10}},
      {"a short name counts its stored length", 21, 48, 20, {20, 1}},
      {"short names", 30, 48, 0, {30}},
      {"no names", 0, 48, 0, {0}},
      {"names longer than a row", 3, 2000, 3, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    for (int i = 0; i < c.names; ++i) {
      const std::string n = "NAME" + std::to_string(i);
      // Long names are filled with x up to the stored length so that trimming takes nothing off
      // them; short ones get trailing blanks from namelistReply.
      names.push_back(i >= c.shortFrom ? n : n + std::string(static_cast<size_t>(c.each) - n.size(), 'x'));
    }
    std::vector<std::unique_ptr<PCFMessage>> replies;
    replies.push_back(namelistReply(names, c.each));
    namelistDataHandle handle;
    // With a request already in the handle, the cursor function goes straight to the replies and
    // makes no inquiry of its own.
    handle.request = answered(std::move(replies));
    zvx_qmnamels_data_t row{};
    std::vector<int> perRow;
    int shown = 0;
    // The limit of ten rows ends the loop if a row should ever fail to advance; the comparison of
    // perRow then reports it.
    while (ZVX_GetNamelistInfo(&row, &handle, name_, qmgr_) == 1 && perRow.size() < 10) {
      const std::string nlnames = text(row.nlnames, 1024);
      const size_t used = nlnames.find_last_not_of(' ');
      int count = 0;
      if (used != std::string::npos) {
        // The names contain no blanks themselves, so the separators up to the last used character,
        // plus one, give the number of names in the row.
        for (size_t i = 0; i <= used; ++i) count += nlnames[i] == ' ' ? 1 : 0;
        ++count;
        // The row must begin with the first name not shown so far, which proves that nothing is
        // skipped or repeated between rows. Names of 2000 are compared over their first 1024
        // characters.
        EXPECT_EQ(nlnames.substr(0, names[shown].size() < 1024 ? names[shown].size() : 1024),
                  names[shown].substr(0, 1024))
            << c.name;
      }
      shown += count;
      perRow.push_back(count);
      // The count comes from the reply and is the total for the namelist, so it is the same on
      // every row.
      EXPECT_EQ(row.nlcount, c.names) << c.name;
      EXPECT_EQ(text(row.namelist, 48), Padded("NL1", 48)) << c.name;
      EXPECT_EQ(text(row.nldesc, 64), Padded("servers", 64)) << c.name;
    }
    EXPECT_EQ(perRow, c.namesPerRow) << c.name;
    EXPECT_EQ(handle.request, nullptr) << c.name;
    EXPECT_EQ(handle.message, nullptr) << c.name;
  }
}

TEST_F(ChannelInquiriesTest, ANamelistReplyWithoutTheListGivesOneBlankRow) {
  std::vector<std::unique_ptr<PCFMessage>> replies;
  // The header announces three parameters and no 2020 follows, so the parser leaves position at 0
  // and the message is finished after a single row.
  replies.push_back(namelistReply({}, 48, false));
  namelistDataHandle handle;
  handle.request = answered(std::move(replies));
  zvx_qmnamels_data_t row{};
  ASSERT_EQ(ZVX_GetNamelistInfo(&row, &handle, name_, qmgr_), 1);
  EXPECT_EQ(text(row.nlnames, 1024), std::string(1024, ' '));
  EXPECT_EQ(text(row.nlaltdttm, 16), "0000000000000000");
  // The second call finds no held message and no further reply, and ends the walk.
  EXPECT_EQ(ZVX_GetNamelistInfo(&row, &handle, name_, qmgr_), 0);
}

TEST_F(ChannelInquiriesTest, TheDetailsWalkKeepsOneRecordAndSkipsUnnamedReplies) {
  std::vector<std::unique_ptr<PCFMessage>> replies;
  replies.push_back(reply([](PCFMessage& m) {
    m.NewParameter(3501, "SVRCONN.1");
    m.NewParameter(1511, 7L);
    m.NewParameter(1501, 2L);
    const long compression[] = {8, 0, 0};
    m.NewParameterList(1575, 3, compression);
  }, 1, 0));
  // Has a type but no 3501, so it is not accepted; the second call below must pass over it and
  // return the third reply.
  replies.push_back(reply([](PCFMessage& m) { m.NewParameter(1511, 1L); }, 2, 0));
  replies.push_back(reply([](PCFMessage& m) {
    m.NewParameter(3501, "TO.QM2");
    m.NewParameter(1511, 9L);
    m.NewParameter(2031, "QM2");
  }, 3, 1));
  chinfoDataHandle handle;
  handle.request = answered(std::move(replies));
  // walkChannels stores the phase only when it makes the request itself, so a request placed by
  // hand needs its phase set too.
  handle.phase = 1;
  ZVX_ChannelDetails* details = nullptr;
  ASSERT_EQ(ZVX_GetChannelDetails(&details, &handle, name_, qmgr_, 1), 1);
  ZVX_ChannelDetails* first = details;
  EXPECT_EQ(text(details->channelName, 20), Padded("SVRCONN.1", 20));
  EXPECT_EQ(details->channelType, 7);
  EXPECT_EQ(details->hdrCompression, 8) << "the first value of the list";
  EXPECT_EQ(details->msgCompression, -1);
  EXPECT_EQ(details->npmSpeed, 255);
  EXPECT_EQ(text(details->clusterName, 48), std::string(48, ' '));
  // No parser branch fills these two fields, so they show the zeroing of the whole record.
  EXPECT_EQ(details->unfilledInteger, 0);
  EXPECT_EQ(text(details->unfilledText, 12), std::string(12, '\0'));
  ASSERT_EQ(ZVX_GetChannelDetails(&details, &handle, name_, qmgr_, 1), 1);
  // Both calls return the same address, so what the first one showed is gone by now; a caller has
  // to copy whatever it wants to keep.
  EXPECT_EQ(details, first) << "one record, refilled";
  // The reply gave 9 ahead of 2031, and the entry type still wins because it is set after the
  // loop.
  EXPECT_EQ(details->channelType, 254) << "a cluster-queue-manager entry";
  EXPECT_EQ(ZVX_GetChannelDetails(&details, &handle, name_, qmgr_, 1), 0) << "kind 1 ends after the channels";
  EXPECT_EQ(handle.request, nullptr);
  // Reaching the end gives up the record as well, so details must not be used after a return of 0.
  EXPECT_EQ(handle.details, nullptr);
}

TEST_F(ChannelInquiriesTest, ExitListsAreJoinedWithCommas) {
  PCFBytes b(false);
  b.header(2, 25, 2).string(3501, Padded("SDR.1", 20));
  const std::string names = Padded("EXIT.A", 16) + Padded("EXIT.B", 16);
  // The same hand-built list layout with two names of 16 bytes, hence 24 + 32. The trailing blanks
  // of each name must be gone from the joined text.
  b.i32(6).i32(24 + 32).i32(3510).i32(0).i32(2).i32(16).text(names);
  VXMessage raw(b.bytes.data(), static_cast<long>(b.bytes.size()));
  PCFMessage r(raw);
  ZVX_ChannelDetails details{};
  int accepted = 0;
  ParseChannelDetails(r, "*", &details, &accepted);
  EXPECT_EQ(accepted, 1);
  // A plain string comparison works because the parser zeroes the record first, which leaves a
  // terminator after the joined names.
  EXPECT_STREQ(details.sendExitNames, "EXIT.A,EXIT.B");
}

TEST_F(ChannelInquiriesTest, WithoutACollectionThreadEveryKindEndsAtOnce) {
  for (int kind : {0, 1, 2}) {
    chinfoDataHandle handle;
    zvx_qmch_data_data_t row{};
    EXPECT_EQ(ZVX_GetChannelInfo(&row, &handle, name_, qmgr_, kind), 0) << kind;
    // Kind 0 would normally go on to cluster queue managers, but a first request that cannot be
    // made returns at once, so the phase stays 1.
    EXPECT_EQ(handle.phase, kind == 2 ? 2 : 1) << kind << ": no second inquiry after a discarded first";
  }
}

}  // namespace
}  // namespace zvx
