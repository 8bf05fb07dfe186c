// The error-log monitor without a locale: date lines, the block grammar and the
// reading cycles over both files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "agf/testing/fifo_call.h"
#include "zvx/streams/errlog_collector.h"
#include "zvx/streams/testing/errlog_test_bed.h"

namespace zvx {
namespace {

using testing::ErrLogBed;
using testing::ManagerSettings;
using testing::plainBlock;
using testing::RecordingRequest;
using testing::SampleText;

// A writable array, because the name is handed on as char*, which a string literal does not
// convert to.
char kName[] = "QM1";
const std::string kDashes(60, '-');

// A timestamp is one century digit, then year, month, day, hour, minute and second with two digits
// each, then 000. So 01/08/2009 06:53:18 PM becomes 1 09 01 08 18 53 18 000, which is 16
// characters.
TEST(ErrLogPlain, DateLines) {
  ErrLogBed bed;
  ErrLogCollector collector(kName);
  ASSERT_FALSE(collector.hasLocale());
  ASSERT_EQ(collector.century(), 1);
  struct Case {
    const char* line;
    const char* timestamp;  // nullptr: no date line
  };
  // The 12-hour rows pin both edges: 12:30 AM gives hour 00 and 12:30 PM stays 12. A PM further
  // along the line still counts, so "queue PM.QUEUE" turns 06 into 18. A two-digit year takes the
  // century digit asserted above, so 99 gives 199. Missing parts, parts with a digit too many, a
  // sign and the year 1500 make the line no date line.
  const Case cases[] = {
      {"01/08/2009 06:53:18 PM", "1090108185318000"},
      {"01/08/2009 12:30:00 AM", "1090108003000000"},
      {"01/08/2009 12:30:00 PM", "1090108123000000"},
      {"01/08/2009 06:53:18", "1090108065318000"},
      {"01/08/09 06:53:18", "1090108065318000"},
      {"12/31/99 23:59:59", "1991231235959000"},
      {"01/08/2009 06:53:18 - Process(7) queue PM.QUEUE", "1090108185318000"},
      {"01/08/2009 06:53:18 - AMBER.QUEUE", "1090108065318000"},
      {"01/08/2009   06:53:18 PM", "1090108185318000"},
      {"01/08/2009 06:53", nullptr},
      {"01/08/2009", nullptr},
      {"001/08/2009 06:53:18", nullptr},
      {"01/008/2009 06:53:18", nullptr},
      {"01/08/12009 06:53:18", nullptr},
      {"01/08/2009 106:53:18", nullptr},
      {"01/08/2009 06:53:118", nullptr},
      {"01/08/1500 06:53:18", nullptr},
      {"-1/08/2009 06:53:18", nullptr},
      {"99999999999999999999/1/1 1:1:1", nullptr},
      {"XYZ0001: Channel 'TO.QM2' ended.", nullptr},
      {"------", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Holds the 16 characters and the terminator. The preset text shows that a rejected line
    // leaves the caller's buffer alone.
    char timestamp[17] = "unchanged";
    int rc = collector.getDateTime(c.line, timestamp);
    EXPECT_EQ(rc, c.timestamp != nullptr ? 0 : 1);
    if (c.timestamp != nullptr) EXPECT_STREQ(timestamp, c.timestamp);
    else EXPECT_STREQ(timestamp, "unchanged");
  }
}

// A collector that has opened an empty file 01 once, so that what is appended next is read.
struct Following {
  // The file is created before the first read, because a file that comes later would have its
  // content skipped as already present.
  explicit Following(ErrLogBed& bed, char* name = kName, const std::string& dir = "QM1") : bed(bed) {
    bed.replace(bed.path("AVXERR01.LOG", dir), "");
    collector = std::make_unique<ErrLogCollector>(name);
    collector->read();
  }
  // Runs exactly one reading cycle and returns what that cycle pushed. Taking the samples also
  // removes them, so a later call does not see them again.
  std::vector<SampleText> readAppended(const std::string& text, const std::string& dir = "QM1") {
    bed.append(bed.path("AVXERR01.LOG", dir), text);
    collector->read();
    return bed.takePushed();
  }
  // Only a reference, so the bed has to be declared before this object and outlive it.
  ErrLogBed& bed;
  // Held by pointer because it is built in the constructor's body, after the file has been put in
  // place.
  std::unique_ptr<ErrLogCollector> collector;
};

// The block is 139 bytes long. Its explanation spans two lines, which the expected sample shows
// joined by one blank.
const std::string kExample =
    "01/08/2009 06:53:18 PM\n"
    "XYZ0001: Channel 'TO.QM2' ended.\n"
    "\n"
    "EXPLANATION:\n"
    "The channel 'TO.QM2' ended\n"
    "because of an error.\n"
    "ACTION:\n"
    "None.\n"
    "------\n";
// The involved object is the text between the first pair of quotes in the message text, without
// the quotes.
const SampleText kExampleSample{"1090108185318000", "XYZ0001", "Channel 'TO.QM2' ended.",
                                "The channel 'TO.QM2' ended because of an error.", "None.", "TO.QM2", "", "", ""};

TEST(ErrLogPlain, BlocksOfTheLog) {
  const std::string longLine(100000, 'x');
  std::string manyLines;
  // The expected text of this case ends in the middle of a word: "start" has 5 characters, each of
  // four continuation lines adds a blank and 26 more, which makes 113, and " continuation l" fills
  // the last 15 up to 128.
  for (int i = 0; i < 20; ++i) manyLines += "continuation line number " + std::to_string(i) + "\n";
  struct Case {
    const char* name;
    std::string text;
    std::vector<SampleText> expected;
  };
  // A block is a date line, a message line with id and colon, continuation lines up to the
  // explanation heading, then explanation, action and a closing line of dashes. Until the
  // explanation heading comes, even dashes and a date line count as message text, which is why a
  // missed heading swallows the start of the next block. The double blank in "EXPLANATION:  why"
  // is the blank behind the heading plus the one that joins the lines. The explanation is searched
  // for a quoted name only if the message text has no quote at all.
  const Case cases[] = {
      {"the example block", kExample, {kExampleSample}},
      {"blank lines and indentation",
       "\n\n   01/08/2009 06:53:18 PM   \n\n\t XYZ0001 :  Channel 'TO.QM2' ended.\n\n\n  EXPLANATION:\n\n"
       "   The channel 'TO.QM2' ended\n\n because of an error.\n\t\tACTION:\n   None.\n\n   ------\n\n",
       {kExampleSample}},
      {"explanation closed by the dashes: no action, not the one of the block before",
       kExample + "01/09/2009 07:00:00 AM\nXYZ0002: Queue 'Q1' full.\nEXPLANATION:\nFull.\n---\n",
       {kExampleSample, {"1090109070000000", "XYZ0002", "Queue 'Q1' full.", "Full.", "", "Q1", "", "", ""}}},
      {"continuation up to 128 characters, the heading still found",
       "01/08/2009 06:53:18 PM\nXYZ0003: start\n" + manyLines + "EXPLANATION:\nx\nACTION:\ny\n---\n",
       {{"1090108185318000", "XYZ0003",
         ("start continuation line number 0 continuation line number 1 continuation line number 2 "
          "continuation line number 3 continuation l"),
         "x", "y", "", "", "", ""}}},
      {"a heading with a blank behind it is text; the block runs into the next one",
       "01/08/2009 06:53:18 PM\nXYZ0004: first\nEXPLANATION: \nwhy\nACTION:\nnone\n---\n" + kExample,
       {{"1090108185318000", "XYZ0004",
         "first EXPLANATION:  why ACTION: none --- 01/08/2009 06:53:18 PM XYZ0001: Channel 'TO.QM2' ended.",
         "The channel 'TO.QM2' ended because of an error.", "None.", "TO.QM2", "", "", ""}}},
      {"a block without explanation heading runs into the next one",
       "01/08/2009 06:53:18 PM\nXYZ0005: no heading\nstill text\n---\n" + kExample,
       {{"1090108185318000", "XYZ0005",
         "no heading still text --- 01/08/2009 06:53:18 PM XYZ0001: Channel 'TO.QM2' ended.",
         "The channel 'TO.QM2' ended because of an error.", "None.", "TO.QM2", "", "", ""}}},
      {"involved object from the explanation",
       plainBlock("01/08/2009 06:53:18 PM", "XYZ0006", "no quote here", "queue 'Q1' is full"),
       {{"1090108185318000", "XYZ0006", "no quote here", "queue 'Q1' is full", "None.", "Q1", "", "", ""}}},
      {"a quote without partner gives no involved object",
       plainBlock("01/08/2009 06:53:18 PM", "XYZ0007", "it's odd", "the 'Q1' queue"),
       {{"1090108185318000", "XYZ0007", "it's odd", "the 'Q1' queue", "None.", "", "", "", ""}}},
      {"an involved object is cut to 64 characters",
       plainBlock("01/08/2009 06:53:18 PM", "XYZ0008", "'" + std::string(70, 'N') + "'", "x"),
       {{"1090108185318000", "XYZ0008", "'" + std::string(70, 'N') + "'", "x", "None.", std::string(64, 'N'), "",
         "", ""}}},
      {"a malformed message line is skipped, the blocks after it are read",
       "01/08/2009 06:53:18 PM\nXYZ0009 has no colon\nEXPLANATION:\nx\nACTION:\ny\n---\n" + kExample + kExample,
       {kExampleSample, kExampleSample}},
      {"a 100,000-character line is cut",
       plainBlock("01/08/2009 06:53:18 PM", "XYZ0010", longLine, longLine),
       {{"1090108185318000", "XYZ0010", std::string(128, 'x'), std::string(512, 'x'), "None.", "", "", "", ""}}},
      {"a 40-character id is cut to 10", plainBlock("01/08/2009 06:53:18 PM", std::string(40, 'I'), "text"),
       {{"1090108185318000", std::string(10, 'I'), "text", "Something happened.", "None.", "", "", "", ""}}},
      {"lines before the first date line are skipped", "garbage\n12345\n" + kExample, {kExampleSample}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own bed and collector, so that no read offset or unfinished block carries
    // over from the case before.
    ErrLogBed bed;
    Following f(bed);
    EXPECT_EQ(f.readAppended(c.text), c.expected);
  }
}

TEST(ErrLogPlain, BlockCutAtTheEndOfTheFileIsReadWholeLater) {
  ErrLogBed bed;
  Following f(bed);
  // The first part is 118 bytes long and ends with the complete explanation, so only the action
  // and the closing dashes are missing.
  size_t cut = kExample.find("ACTION:");
  EXPECT_TRUE(f.readAppended(kExample.substr(0, cut)).empty());
  long before = f.collector->readOffset();
  // The offset stays at the start of the unfinished block, not at the end of what was read. The
  // next cycle therefore reads the block again from its date line, and then the offset moves to
  // 139.
  EXPECT_EQ(before, 0);
  EXPECT_EQ(f.readAppended(kExample.substr(cut)), std::vector<SampleText>{kExampleSample});
  EXPECT_EQ(f.collector->readOffset(), static_cast<long>(kExample.size()));
  EXPECT_TRUE(f.readAppended("").empty()) << "delivered once";
}

// A message line without a colon already spoils the block, but the collector does not step over it
// until the closing dashes are there. Skipping it earlier would leave the rest of the block to be
// read as something else.
TEST(ErrLogPlain, MalformedBlockNotYetClosedIsWaitedFor) {
  ErrLogBed bed;
  Following f(bed);
  EXPECT_TRUE(f.readAppended("01/08/2009 06:53:18 PM\nXYZ0009 has no colon\nEXPLANATION:\n").empty());
  EXPECT_EQ(f.collector->readOffset(), 0);
  // The dashes close the malformed block, which yields no sample, and the example behind it is
  // read in the same cycle.
  EXPECT_EQ(f.readAppended("x\n---\n" + kExample), std::vector<SampleText>{kExampleSample});
}

TEST(ErrLogMonitor, KeptSamples) {
  struct Case {
    int max;
    int blocks;
    std::vector<std::string> reported;  // message ids
  };
  // With a limit of 3, the fourth and fifth insert each drop the oldest sample first, so B1 and B2
  // go and B3 to B5 remain. A limit of 0 keeps nothing.
  const Case cases[] = {{0, 2, {}}, {3, 5, {"B3", "B4", "B5"}}, {100, 3, {"B1", "B2", "B3"}}, {1, 1, {"B1"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("ERRLOGMAX " + std::to_string(c.max));
    ErrLogBed bed({.max = c.max});
    Following f(bed);
    std::string text;
    for (int i = 1; i <= c.blocks; ++i) text += plainBlock("01/08/2009 06:53:18 PM", "B" + std::to_string(i), "t");
    // The limit applies to the kept samples only: every block is pushed, even with a limit of 0.
    EXPECT_EQ(f.readAppended(text).size(), static_cast<size_t>(c.blocks));
    RecordingRequest request;
    f.collector->ReportAll(&request);
    std::vector<std::string> ids;
    for (const SampleText& row : request.rows) ids.push_back(row.id);
    EXPECT_EQ(ids, c.reported);
  }
}

TEST(ErrLogMonitor, ContentPresentAtStartIsNeverDelivered) {
  ErrLogBed bed;
  bed.replace(bed.path("AVXERR01.LOG"), kExample + kExample);
  ErrLogCollector collector(kName);
  collector.read();
  collector.read();
  EXPECT_TRUE(bed.takePushed().empty());
  // The first read moves the offset to the end of the file, 278 bytes, without a sample, and the
  // second finds nothing new.
  EXPECT_EQ(collector.readOffset(), static_cast<long>(2 * kExample.size()));
}

// No file 01, or a FIFO with no writer in its place (not waited for), is a
// file that cannot be opened, each cycle, until a file comes.
TEST(ErrLogMonitor, FileOneMissingOrAFifoThenCreated) {
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "FIFO" : "missing");
    ErrLogBed bed;
    const std::string file01 = bed.path("AVXERR01.LOG");
    if (fifo) {
      bed.replace(file01, "");  // makes the folder
      ASSERT_TRUE(agf::testing::makeFifo(file01));
    }
    ErrLogCollector collector(kName);
    for (int cycle = 0; cycle < 2; ++cycle) {
      ::testing::internal::CaptureStdout();
      // A blocking open of a FIFO for reading waits until a writer comes, so a plain call could
      // hang the whole test.
      const bool ended = agf::testing::endsWithin(file01, [&] { collector.read(); });
      std::string out = ::testing::internal::GetCapturedStdout();
      // Checked only after the capture has ended, because a failing ASSERT returns from the test
      // at once and would leave stdout captured.
      ASSERT_TRUE(ended);
      EXPECT_NE(out.find("ZVXMI184E Error in opening /var/vxm/qmgrs/QM1/errors/AVXERR01.LOG file"), std::string::npos)
          << out;
    }
    // Has to go before the append, which would otherwise open the FIFO instead of creating a
    // regular file.
    if (fifo) ::unlink(file01.c_str());
    bed.append(file01, kExample);
    collector.read();
    EXPECT_TRUE(bed.takePushed().empty()) << "content at the first open is skipped";
    bed.append(file01, kExample);
    collector.read();
    EXPECT_EQ(bed.takePushed(), std::vector<SampleText>{kExampleSample});
  }
}

// The two examples bring the offset to 278. A file 01 shorter than the offset is the sign that a
// new file was begun, and the offset then still marks the place reached in the old file, now file
// 02.
TEST(ErrLogMonitor, NewShorterFileOneReadsTheRestOfFileTwoFirst) {
  ErrLogBed bed;
  Following f(bed);
  bed.append(bed.path("AVXERR01.LOG"), kExample + kExample);
  f.collector->read();
  ASSERT_EQ(bed.takePushed().size(), 2u);
  // The queue manager writes one more block, then starts a new file 01.
  const std::string older = plainBlock("01/08/2009 06:00:00 AM", "OLD1", "in file 02");
  // No read may come between this append and the rename, or the block would be delivered from file
  // 01 and the way through file 02 would not be tested.
  bed.append(bed.path("AVXERR01.LOG"), older);
  std::filesystem::rename(bed.path("AVXERR01.LOG"), bed.path("AVXERR02.LOG"));
  bed.replace(bed.path("AVXERR01.LOG"), plainBlock("01/08/2009 07:00:00 AM", "NEW1", "in file 01"));
  f.collector->read();
  std::vector<std::string> ids;
  for (const SampleText& s : bed.takePushed()) ids.push_back(s.id);
  // The order counts as well: the rest of the older file is delivered before the new file.
  EXPECT_EQ(ids, (std::vector<std::string>{"OLD1", "NEW1"}));
}

TEST(ErrLogMonitor, FileTwoMissingAfterAChangeOfFile) {
  ErrLogBed bed;
  Following f(bed);
  bed.append(bed.path("AVXERR01.LOG"), kExample + kExample);
  f.collector->read();
  // Drops the two example samples, so that the count below covers only the cycle after the change.
  bed.takePushed();
  // File 01 is replaced in place and no file 02 exists. The collector has to report the failed
  // open and still go on to read the new file from its start.
  bed.replace(bed.path("AVXERR01.LOG"), plainBlock("01/08/2009 07:00:00 AM", "NEW1", "x"));
  ::testing::internal::CaptureStdout();
  f.collector->read();
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("ZVXMI184E Error in opening /var/vxm/qmgrs/QM1/errors/AVXERR02.LOG file"), std::string::npos)
      << out;
  std::vector<SampleText> pushed = bed.takePushed();
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_EQ(pushed[0].id, "NEW1");
}

TEST(ErrLogMonitor, FileNames) {
  struct Case {
    const char* name;
    ManagerSettings settings;
    // Room for a name of 48 characters and its terminator. It is an array and the cases are not
    // const, because the collector takes the name as char*.
    char qmgr[49];
    const char* file01;
  };
  // In the folder name a dot becomes '!' and a slash becomes '&', so QM.A/1 gives QM!A&1, and a
  // blank ends the name. A remote manager has no folder of its own: its files lie in the common
  // errors folder.
  Case cases[] = {
      {"dots and slashes", {}, "QM.A/1", "/var/vxm/qmgrs/QM!A&1/errors/AVXERR01.LOG"},
      {"up to the first blank", {}, "QM1 extra", "/var/vxm/qmgrs/QM1/errors/AVXERR01.LOG"},
      {"REMOTE(YES)", {.remote = true}, "QM.A/1", "/var/vxm/errors/AVXERR01.LOG"},
      {"no SET MANAGER entry", {.present = false}, "QM1", "/var/vxm/qmgrs/QM1/errors/AVXERR01.LOG"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ErrLogBed bed(c.settings);
    ErrLogCollector collector(c.qmgr);
    EXPECT_STREQ(collector.errorLog01(), c.file01);
    std::string file02 = c.file01;
    // The last six characters are "01.LOG", so this replaces just the two digits.
    file02.replace(file02.size() - 6, 2, "02");
    EXPECT_EQ(collector.errorLog02(), file02);
  }
  // The files are read below the root prefix.
  ErrLogBed bed({.remote = true});
  char name[] = "QM.A/1";
  // The empty folder name makes the bed write to the common errors folder, where the collector
  // looks for a remote manager's files.
  Following f(bed, name, "");
  EXPECT_EQ(f.readAppended(kExample, ""), std::vector<SampleText>{kExampleSample});
}

}  // namespace
}  // namespace zvx
