// Authority information sources: authority files read as record pairs, captured lines
// read as "-s" records or as record pairs, and the merge rule.
#include "zgt/agent/auth_info_source.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "agf/testing/fifo_call.h"

namespace zgt {
namespace {

const CMResourceType kLocalQueue(1, 5);
const CMResourceType kQueue(1, 1);

// Elements read as name, kind and mask in decimal, joined by semicolons: G is a group, U a
// principal, and 0x00040000 shows as 262144.
std::string text(const CMVXAuthorizationAttribute& a) {
  RWCString out;
  a.asString(out);
  return out.data();
}

class AuthFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char pattern[] = "/tmp/zgtauth.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (const std::string& f : files_) unlink(f.c_str());
    rmdir(dir_.c_str());
  }
  std::string file(const std::string& content) {
    std::string path = dir_ + "/f" + std::to_string(files_.size());
    // The unnamed stream closes at the end of this statement, so the content is written out before
    // a source opens the path.
    std::ofstream(path) << content;
    files_.push_back(path);
    return path;
  }
  // Reads the files in order as Part of one object's authorities; the last result.
  int read(const std::vector<std::string>& contents, CMVXAuthorizationAttribute& a,
           const CMResourceType& type = kLocalQueue) {
    int rc = 0;
    for (const std::string& c : contents) {
      // A new source for each file, but one attribute for all of them; the first non-zero result
      // ends the loop and keeps what was merged before it.
      CMAgentAuthInfoSourceFile source(file(c).c_str());
      if ((rc = source.getAuthAttribute(a, type)) != 0) break;
    }
    return rc;
  }

  std::string dir_;
  std::vector<std::string> files_;
};

TEST_F(AuthFiles, RecordPairs) {
  struct Case {
    const char* name;
    // Several files for one attribute show that bits add up: 0x2 with 0x00040004 makes 0x00040006,
    // which is 262150.
    std::vector<std::string> files;
    // 737 comes from "0x6", which is three characters instead of ten. Holder a was merged before
    // it, and c is never read.
    int result;
    // Bits outside the type are missing from the expected text: of 0x403 only 0x2 belongs to a
    // local queue, and 0x1 alone leaves no element.
    const char* attribute;
  } cases[] = {
      {"group with an indented value", {"grp:\n  Authority=0x00000006\n"}, 0, "grp,G,6"},
      {"name line without colon", {"grp\n  Authority=0x00000006\n"}, 0, ""},
      {"name line starting with a blank", {" grp:\n  Authority=0x00000006\n"}, 0, ""},
      {"value after a non-name belongs to the last name",
       {"grp:\nnot a name\n  Authority=0x00000006\n"}, 0, "grp,G,6"},
      {"value after a non-name with no pending name", {"grp:\n  Authority=0x00000002\n other\n  Authority=0x00000004\n"},
       0, "grp,G,2"},
      {"second value line ignored", {"grp:\n  Authority=0x00000002\n  Authority=0x00000004\n"}, 0, "grp,G,2"},
      {"short value stops reading", {"a:\n  Authority=0x00000002\nb:\n  Authority=0x6\nc:\n  Authority=0x00000004\n"},
       737, "a,G,2"},
      {"blanks after the value", {"grp:\n  Authority=0x00000006   \n"}, 0, "grp,G,6"},
      // Ten characters read as hexadecimal text, up to the first other character.
      {"junk after the digits", {"a:\n  Authority=0x00000002\nb:\n  Authority=0x0000006g\n"}, 0, "a,G,2;b,G,6"},
      {"no 0x", {"grp:\n  Authority=0000000006\n"}, 0, "grp,G,6"},
      {"no digits", {"grp:\n  Authority=0xzzzzzzzz\n"}, 0, ""},
      {"upper-case digits", {"grp:\n  Authority=0x0000000A\n"}, 0, "grp,G,10"},
      {"value in column 0 not seen", {"grp:\nAuthority=0x00000006\n"}, 0, ""},
      {"two files add up", {"grp:\n  Authority=0x00000002\n", "grp:\n  Authority=0x00040004\n"}, 0, "grp,G,262150"},
      {"bits outside the type", {"grp:\n  Authority=0x00000001\n"}, 0, ""},
      {"outside bits dropped", {"grp:\n  Authority=0x00000403\n"}, 0, "grp,G,2"},
      {"vxm gets the whole type", {"vxm:\n  Authority=0x00000002\n"}, 0, "vxm,G,2032638"},
      {"zero value", {"grp:\n  Authority=0x00000000\n"}, 0, ""},
      {"name keeps inner blanks", {"  \nmy group  :\n  Authority=0x00000008\n"}, 0, "my group,G,8"},
      {"carriage returns", {"grp:\r\n  Authority=0x00000004\r\n"}, 0, "grp,G,4"},
      {"principal lines of the stand-in pass unseen",
       {"staff:\n  Authority=0x00040000\n principal=alice:\n  Authority=0x00000016\n"}, 0, "staff,G,262144"},
  };
  for (const Case& c : cases) {
    CMVXAuthorizationAttribute a(kLocalQueue, 8);
    EXPECT_EQ(read(c.files, a), c.result) << c.name;
    EXPECT_EQ(text(a), c.attribute) << c.name;
  }
}

TEST_F(AuthFiles, MissingFileAndLongLines) {
  CMVXAuthorizationAttribute a(kLocalQueue, 8);
  RWCString line;
  // No file, and a FIFO with no writer (not waited for), are both no file.
  const std::string fifo = file("");
  // file() has already listed this path, so TearDown unlinks the FIFO as well.
  ASSERT_TRUE(agf::testing::makeFifo(fifo));
  for (const std::string& path : {dir_ + "/none", fifo}) {
    SCOPED_TRACE(path);
    CMAgentAuthInfoSourceFile missing(path.c_str());
    int results[2] = {};
    // A plain blocking open of a FIFO for reading waits for a writer, so both reads run inside
    // endsWithin, whose result is asserted before theirs.
    ASSERT_TRUE(agf::testing::endsWithin(path, [&] {
      results[0] = missing.getAuthAttribute(a, kLocalQueue);
      results[1] = missing.getNextMessage(line);
    }));
    EXPECT_EQ(results[0], 735);
    EXPECT_EQ(results[1], 735);
  }
  // A line longer than 999 characters comes back in pieces.
  std::string path = file(std::string(1500, 'x') + "\nend\n");
  CMAgentAuthInfoSourceFile source(path.c_str());
  std::vector<size_t> lengths;
  while (source.getNextMessage(line) == 0) lengths.push_back(line.length());
  // fgets fills 999 of the 1500 characters, the remaining 501 arrive with the newline, which is
  // stripped, and "end" gives 3.
  EXPECT_EQ(lengths, (std::vector<size_t>{999, 501, 3}));
  source.reset();
  ASSERT_EQ(source.getNextMessage(line), 0);
  EXPECT_EQ(line.length(), 999u);
}

TEST(CMAgentAuthInfoSource, BareSourceEndsAtOnce) {
  CMAgentAuthInfoSource bare;
  CMVXAuthorizationAttribute a(kLocalQueue, 8);
  EXPECT_EQ(bare.getAuthAttribute(a, kLocalQueue), 1);
  EXPECT_EQ(bare.getAuthAttributeNew(a, kLocalQueue), 1);
  EXPECT_EQ(bare.isA(), 0x8FFA);
}

// Captured lines: the list owns its strings.
struct Lines {
  RWSlistCollectables list;
  explicit Lines(const std::vector<std::string>& lines) {
    // c_str() ends the text at its first NUL, so a fuzz line with a NUL in it is captured only up
    // to there.
    for (const std::string& l : lines) list.insert(new CMCollectableString(RWCString(l.c_str())));
  }
  ~Lines() { list.clearAndDestroy(); }
};

TEST(CMAgentAuthInfoSourceMessages, DumpLines) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    // Masks are sums of keyword bits: +browse +get +inq is 2 + 4 + 16 = 22 and +get +put is 4 + 8
    // = 12. The same name as principal and as group makes two elements.
    const char* attribute;
  } cases[] = {
      {"principal with a domain", {"setvxaut -m QM -t queue -n Q -p alice@dom +browse +get +inq "}, "alice,U,22"},
      {"unknown word ignored", {"setvxaut -m QM -t queue -n Q -g staff +dsp +foo "}, "staff,G,262144"},
      {"Message not valid", {"setvxaut -g staff +dsp Message not valid "}, ""},
      {"both -g and -p: a group", {"setvxaut -p alice -g staff +get "}, "staff,G,4"},
      {"name ends at its first blank", {"setvxaut -g my group +get "}, "my,G,4"},
      {"last word without a blank counts", {"setvxaut -g staff +get +put"}, "staff,G,12"},
      {"no blank after the name", {"-g staff"}, ""},
      {"no holder", {"+get +put "}, ""},
      {"plus inside a name", {"setvxaut -g a+get +browse "}, "a+get,G,6"},
      {"lines add up", {"-g staff +get ", "-g staff +put ", "", "-p staff +browse "}, "staff,U,2;staff,G,12"},
      {"authorities outside the type", {"-g staff +connect "}, ""},
      {"vxm", {"-g vxm +get "}, "vxm,G,2032638"},
  };
  for (const Case& c : cases) {
    Lines lines(c.lines);
    CMAgentAuthInfoSourceMessages source(lines.list);
    CMVXAuthorizationAttribute a(kQueue, 8);
    EXPECT_EQ(source.getAuthAttributeNew(a, kQueue), 0) << c.name;
    EXPECT_EQ(text(a), c.attribute) << c.name;
  }
}

TEST(CMAgentAuthInfoSourceMessages, RecordPairsOverCapturedLines) {
  // The four lines are in turn the resource type, the object name, the holder and its value; no
  // colon is needed after the holder here, unlike in authority files.
  Lines pairs({"Queue", "APP.Q1", "grp", "  Authority=0x00000002"});
  CMAgentAuthInfoSourceMessages source(pairs.list);
  CMVXAuthorizationAttribute a(kQueue, 8);
  EXPECT_EQ(source.getAuthAttribute(a, kQueue), 0);
  EXPECT_EQ(text(a), "grp,G,2");
  // Read again after reset: the same result, nothing new merged.
  source.reset();
  // The attribute still holds the first pass, and adding the same bit again changes nothing.
  EXPECT_EQ(source.getAuthAttribute(a, kQueue), 0);
  EXPECT_EQ(text(a), "grp,G,2");
  // Unindented, the authority line is taken as a name.
  Lines flat({"queue", "APP.Q1", "grp", "Authority=0x00000002"});
  CMAgentAuthInfoSourceMessages flatSource(flat.list);
  CMVXAuthorizationAttribute b(kQueue, 8);
  EXPECT_EQ(flatSource.getAuthAttribute(b, kQueue), 0);
  // That line replaces grp as the pending name, and no value line follows it.
  EXPECT_EQ(text(b), "");
}

// Random files and lines built from the forms' pieces never crash a parser.
TEST(CMAgentAuthInfoSourceFuzz, RandomRecordsAndDumpLines) {
  // The fixed seed gives the same inputs on each run, so a failure can be repeated.
  std::mt19937 random(5301);
  // The NUL piece needs the count constructor, since a literal would end at it, and the 1200
  // characters exceed what one read of a file line returns.
  const std::vector<std::string> pieces = {"grp:", "  Authority=", "0x00000006", "0x6", " ", "\n", "\r", ":",
                                           "-g ", "-p ", "+get", "+put ", "@dom", "Message not valid", "vxm",
                                           "Queue", std::string(1, '\0'), std::string(1200, 'y')};
  char pattern[] = "/tmp/zgtauthfuzz.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string path = std::string(pattern) + "/f";
  for (int round = 0; round < 400; ++round) {
    std::string content;
    for (int n = random() % 20; n > 0; --n) content += pieces[random() % pieces.size()];
    std::ofstream(path, std::ios::binary) << content;
    CMVXAuthorizationAttribute a(kLocalQueue, 8);
    CMAgentAuthInfoSourceFile file(path.c_str());
    int rc = file.getAuthAttribute(a, kLocalQueue);
    // The file is written in each round, so 735 is not expected; 737 comes from a value that is
    // not ten characters long.
    EXPECT_TRUE(rc == 0 || rc == 737) << rc;
    std::vector<std::string> lines;
    for (int n = random() % 6; n > 0; --n) {
      std::string line;
      for (int k = random() % 8; k > 0; --k) line += pieces[random() % pieces.size()];
      lines.push_back(line);
    }
    Lines captured(lines);
    CMAgentAuthInfoSourceMessages dump(captured.list);
    // The list source returns only Ok or NoMoreLines, and the "-s" parser adds no error of its
    // own, so the result is 0 whatever the lines hold.
    EXPECT_EQ(dump.getAuthAttributeNew(a, kLocalQueue), 0);
    dump.reset();
    rc = dump.getAuthAttribute(a, kLocalQueue);
    EXPECT_TRUE(rc == 0 || rc == 737) << rc;
    // 0x001F03FE is the whole local queue type, the 2032638 that vxm gets; no parser may let
    // another bit through.
    for (size_t i = 0; i < a.entries(); ++i) EXPECT_EQ(a.element(i)->getAuthorities() & ~0x001F03FEu, 0u);
  }
  unlink(path.c_str());
  rmdir(pattern);
}

}  // namespace
}  // namespace zgt
