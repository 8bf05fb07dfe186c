// The ten display commands: the bytes of each PCF inquiry, each description,
// and the connection-id conversion.
#include "zvx/requests/demand_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zvx/model/testing/model_test_support.h"
#include "zvx/runtime/pcf_message.h"

namespace zvx {
namespace {

// The expected message, written structure by structure in this machine's byte order.
class Golden {
 public:
  // The nine words form a 36-byte header (9 x 4). The parameter count is given by the caller and
  // never checked against the structures chained afterwards, so a new expectation must keep the
  // two in step.
  Golden(int32_t command, int32_t parameters) { words({1, 36, 1, command, 1, 1, 0, 0, parameters}); }
  Golden& integer(int32_t id, int32_t value) { return words({3, 16, id, value}); }
  // A list of exactly one value: type, length, id, count 1 and the value are five words, hence 20
  // bytes.
  Golden& list(int32_t id, int32_t value) { return words({5, 20, id, 1, value}); }
  // The length covers the padded text, not the text itself: "TO.QM2" has 6 characters, is stored
  // in 8 and gives 20 + 8 = 28.
  Golden& string(int32_t id, const std::string& text) {
    const int32_t stored = padded(text.size());
    words({4, 20 + stored, id, 0, stored});
    return bytes(text, stored, ' ');
  }
  // Has one word less before the data than string, so the fixed part is 16 bytes. A 24-byte
  // connection id gives 40, and empty data gives 16 with nothing after the header.
  Golden& byteString(int32_t id, const std::string& data) {
    const int32_t stored = padded(data.size());
    words({9, 16 + stored, id, stored});
    return bytes(data, stored, ' ');
  }
  const std::vector<unsigned char>& data() const { return data_; }

 private:
  // Rounds up to a multiple of four: 0 stays 0, 6 becomes 8 and 48 stays 48.
  static int32_t padded(size_t n) { return static_cast<int32_t>((n + 3) / 4 * 4); }
  Golden& words(std::initializer_list<int32_t> values) {
    for (int32_t v : values) {
      unsigned char b[4];
      std::memcpy(b, &v, 4);
      data_.insert(data_.end(), b, b + 4);
    }
    return *this;
  }
  // stored must not be smaller than the text, because the subtraction is unsigned and would wrap
  // to a huge fill count.
  Golden& bytes(const std::string& text, int32_t stored, char pad) {
    data_.insert(data_.end(), text.begin(), text.end());
    data_.insert(data_.end(), static_cast<size_t>(stored) - text.size(), static_cast<unsigned char>(pad));
    return *this;
  }
  std::vector<unsigned char> data_;
};

// The message belongs to the caller, so it is held here and its bytes are copied out before it is
// deleted. A null message becomes an empty vector, which can't match an expectation since each of
// those has at least the 36 header bytes.
std::vector<unsigned char> bytesOf(const DemandCommand& command) {
  std::unique_ptr<PCFMessage> message(command.PCFCommand());
  if (message == nullptr) return {};
  return std::vector<unsigned char>(message->Address(), message->Address() + message->DataLength());
}

// The text comes from array new and needs the array form of unique_ptr. Null gets its own marker
// so that it can't pass for the empty description expected from an unknown connection kind.
std::string describe(const DemandCommand& command) {
  std::unique_ptr<char[]> text(command.GetCommandDescription());
  return text != nullptr ? std::string(text.get()) : std::string("<null>");
}

// Several commands take a non-const char* and keep the pointer rather than the text, so the names
// are writable arrays that live as long as the test.
class DemandCommandsTest : public ::testing::Test {
 protected:
  testing::ModelTestEnvironment environment_;
  char channel_[21] = "TO.QM2";
  char queue_[49] = "APP.*";
  char namelist_[49] = "NL1";
};

TEST_F(DemandCommandsTest, EachCommandSendsItsInquiryAndNamesItself) {
  const std::string id48 = "000102030405060708090A0B0C0D0E0F1011121314151617";
  std::string idBytes;
  // The binary form of id48: its last pair, 17 hexadecimal, is 23. The bytes are appended one by
  // one because the first is zero and would end a C string at once.
  for (int i = 0; i < 24; ++i) idBytes.push_back(static_cast<char>(i));
  struct Case {
    const char* name;
    std::unique_ptr<DemandCommand> command;
    Golden golden;
    const char* description;
  };
  // Queue status types 2 and 7 expect the same message, since every value but 1 asks for handles.
  // Connection kinds 1 and 3 expect parameter 7007 with empty data, while kind 2 expects 7006 with
  // the 24 converted bytes. Kind 9 expects only the closing list, so its header counts one
  // parameter, and an empty description.
  Case cases[] = {
      {"channel", std::make_unique<DisplayChannelDemandCmd>(channel_, 2, 60),
       Golden(25, 3).string(3501, "TO.QM2").integer(1511, 5).list(1015, 1009), "DISPLAY CHANNEL(TO.QM2) ALL"},
      {"cluster queue manager", std::make_unique<DisplayClusqmgrDemandCmd>(channel_, 1, 60),
       Golden(70, 3).string(2031, "*").string(3501, "TO.QM2").list(1093, 1009),
       "DISPLAY CLUSQMGR(*) CHANNEL(TO.QM2) ALL"},
      {"channel status", std::make_unique<DisplayChStatusCommand>(channel_, 60),
       Golden(42, 2).string(3501, "TO.QM2").list(1524, 1009), "DISPLAY CHSTATUS(TO.QM2) ALL"},
      {"namelist", std::make_unique<DisplayNamelistDemandCmd>(namelist_, 60),
       Golden(36, 2).string(2010, "NL1").list(1004, 1009), "DISPLAY NAMELIST(NL1) ALL"},
      {"queue status", std::make_unique<DisplayQStatusCommand>(queue_, 1, 60),
       Golden(41, 3).string(2016, "APP.*").integer(1103, 1105).list(1026, 1009),
       "DISPLAY QSTATUS(APP.*) TYPE(QUEUE) ALL"},
      {"handle status", std::make_unique<DisplayQStatusCommand>(queue_, 2, 60),
       Golden(41, 3).string(2016, "APP.*").integer(1103, 1104).list(1026, 1009),
       "DISPLAY QSTATUS(APP.*) TYPE(HANDLE) ALL"},
      {"handle status of another type", std::make_unique<DisplayQStatusCommand>(queue_, 7, 60),
       Golden(41, 3).string(2016, "APP.*").integer(1103, 1104).list(1026, 1009),
       "DISPLAY QSTATUS(APP.*) TYPE(HANDLE) ALL"},
      {"queue", std::make_unique<DisplayQueueDemandCmd>(queue_, 2, 60),
       Golden(13, 4).string(2016, "APP.*").integer(20, 1001).integer(1083, 0).list(1002, 1009),
       "DISPLAY QUEUE(APP.*) ALL"},
      {"connections", std::make_unique<DisplayConnAppCommand>("*", 1, 60),
       Golden(85, 3).byteString(7007, "").integer(1110, 1111).list(1107, 1009), "DISPLAY CONN(*) TYPE(CONN) ALL"},
      {"handles of one connection", std::make_unique<DisplayConnAppCommand>(id48.c_str(), 2, 60),
       Golden(85, 3).byteString(7006, idBytes).integer(1110, 1112).list(1107, 1009),
       "DISPLAY CONN(000102030405060708090A0B0C0D0E0F1011121314151617) TYPE(HANDLE) ALL"},
      {"handles of every connection", std::make_unique<DisplayConnAppCommand>("*", 3, 60),
       Golden(85, 3).byteString(7007, "").integer(1110, 1112).list(1107, 1009),
       "DISPLAY CONN(*) TYPE(HANDLE) ALL"},
      {"connection of an unknown kind", std::make_unique<DisplayConnAppCommand>("*", 9, 60),
       Golden(85, 1).list(1107, 1009), ""},
      {"queue-manager status", std::make_unique<DisplayCurrentQMStatusCommand>(60), Golden(161, 1).list(1229, 1009),
       "DISPLAY QMSTATUS ALL"},
      {"listener status", std::make_unique<DisplayLSStatusCommand>("*", 60),
       Golden(98, 2).string(3554, "*").list(1223, 1009), "DISPLAY LSSTATUS(*) ALL"},
      {"listener", std::make_unique<DisplayListenerCommand>("*", 60), Golden(97, 2).string(3554, "*").list(1222, 1009),
       "DISPLAY LISTENER(*) ALL"},
  };
  // Taken by reference because each case owns its command through a unique_ptr and can't be
  // copied.
  for (Case& c : cases) {
    EXPECT_EQ(bytesOf(*c.command), c.golden.data()) << c.name;
    EXPECT_EQ(describe(*c.command), c.description) << c.name;
  }
}

// Compares types 1 and 2 for the two commands documented as tracing the type only; what reaches
// the trace isn't asserted.
TEST_F(DemandCommandsTest, TheTypeArgumentChangesOnlyTheTrace) {
  DisplayQueueDemandCmd rows(queue_, 1, 60), details(queue_, 2, 60);
  EXPECT_EQ(bytesOf(rows), bytesOf(details));
  DisplayChannelDemandCmd channelRows(channel_, 1, 60), channelDetails(channel_, 2, 60);
  EXPECT_EQ(bytesOf(channelRows), bytesOf(channelDetails));
}

// The name is kept in a 49-character array, which leaves 48 for text and one for the terminator,
// so 60 letters are expected back as 48. The description is expected to show * whatever name was
// given.
TEST_F(DemandCommandsTest, AListenerNameIsCutTo48Characters) {
  const std::string longName(60, 'L');
  DisplayListenerCommand command(longName.c_str(), 60);
  EXPECT_EQ(bytesOf(command), Golden(97, 2).string(3554, std::string(48, 'L')).list(1222, 1009).data());
  EXPECT_EQ(describe(command), "DISPLAY LISTENER(*) ALL");
}

TEST_F(DemandCommandsTest, ConnectionIdsConvertTwoCharactersPerByte) {
  std::string upper = "00112233445566778899AABBCCDDEEFF0123456789ABCDEF";
  std::string lower = "00112233445566778899aabbccddeeff0123456789abcdef";
  std::vector<unsigned char> full = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB,
                                     0xCC, 0xDD, 0xEE, 0xFF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  // Fills the expected value up to 24 bytes with zeros, as a short id must still produce a whole
  // connection id.
  auto withZeros = [](std::vector<unsigned char> head) {
    head.resize(24, 0);
    return head;
  };
  struct Case {
    std::string id;
    std::vector<unsigned char> bytes;
  };
  // In "1g-2" the characters g and - count as 0, so the pairs give 0x10 and 0x02. In "abc" the
  // last byte has no low character and becomes 0xC0. The id of 52 characters must convert as its
  // first 48 do.
  const Case cases[] = {
      {"0aFf", withZeros({0x0A, 0xFF})},
      {"1g-2", withZeros({0x10, 0x02})},
      {"abc", withZeros({0xAB, 0xC0})},
      {upper, full},
      {lower, full},
      {upper + "FFFF", full},
  };
  for (const Case& c : cases) {
    DisplayConnAppCommand command(c.id.c_str(), 2, 60);
    // Filled with a non-zero pattern so that a byte the conversion failed to write would show up
    // where a zero is expected.
    std::vector<unsigned char> out(24, 0x5A);
    command.convertConnectionID(out.data());
    EXPECT_EQ(out, c.bytes) << "id \"" << c.id << "\"";
  }
}

}  // namespace
}  // namespace zvx
