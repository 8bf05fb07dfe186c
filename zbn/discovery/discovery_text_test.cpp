/*
 * Runs the text readers on literal inputs and compares both the result and the values handed out.
 * The larger groups are tables walked by one loop, with SCOPED_TRACE naming the case that failed.
 * Output strings start out empty for each case, so an expected empty string also shows that a
 * failed call left them alone. A new case needs just a new table row.
 */
#include "zbn/discovery/discovery_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zbn {
namespace {

// command and start are compared when parsed is true; for the other rows they are fillers.
struct StatCase {
  const char* name;
  std::string text;
  bool parsed;
  const char* command;
  unsigned long long start;
};

// Fields 4 to 21 hold their own numbers after the state in field 3, so a reader that miscounts
// returns a small number such as 21 instead of start.
std::string statLine(const std::string& command, unsigned long long start) {
  std::string text = "1234 (" + command + ") S";
  for (int field = 4; field < 22; ++field) text += " " + std::to_string(field);
  return text + " " + std::to_string(start) + " 23 24\n";
}

TEST(DiscoveryTextTest, ProcStat) {
  const StatCase cases[] = {
      {"plain", statLine("qfnbroker", 98765), true, "qfnbroker", 98765},
      {"blank in the name", statLine("a b", 5), true, "a", 5},
      {"parenthesis in the name", statLine("x) 1 2 (y", 7), true, "x", 7},
      {"cut short", "1234 (qfnbroker) S 1 2 3", false, "", 0},
      {"no parentheses", "1234 qfnbroker S", false, "", 0},
      {"not a number", "1 (a) S 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 x", false, "", 0},
  };
  for (const StatCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string command;
    unsigned long long start = 0;
    EXPECT_EQ(parseProcStat(c.text, &command, &start), c.parsed);
    // A failed parse may already have stored the command name, so the outputs are not checked.
    if (!c.parsed) continue;
    EXPECT_EQ(command, c.command);
    EXPECT_EQ(start, c.start);
  }
  // The malformed second line is skipped, and the first good one wins over the later 5.
  EXPECT_EQ(parseBootTime("cpu 1 2\nbtime x\nbtime 1700000000\nbtime 5\n"), 1700000000u);
  EXPECT_EQ(parseBootTime("cpu 1 2\n"), 0u);
}

// word selects the lines of the query and extraction narrows them; queried is the expected result,
// which can be true with an empty version.
struct PackageCase {
  const char* name;
  const char* output;
  const char* word;
  const char* extraction;
  bool queried;
  const char* version;
};

TEST(DiscoveryTextTest, PackageLines) {
  const PackageCase cases[] = {
      {"version 6.0", "a-1-1\nvxsi60-6.0.0.3-1.x86_64\n", "vxsi60", "vxsi6", true, "6.0.0.3"},
      {"cut to 8", "vxsi.ib.core-5.0.0.1234-1\n", "vxsi.ib.core", "vxsi.ib.core", true, "5.0.0.12"},
      {"dot matches any character", "vxsi_ib_core-5.1-1\n", "vxsi.ib.core", "vxsi.ib.core", true, "5.1"},
      {"query ignores case, extraction does not", "VXSI60-6.0-1\n", "vxsi60", "vxsi6", true, ""},
      {"first line with a field", "vxsi60\nvxsi60-6.0.1-2\n", "vxsi60", "vxsi6", true, "6.0.1"},
      {"no line", "other-1.0-1\n", "vxsi60", "vxsi6", false, ""},
      {"empty output", "", "vxsi61", "vxsi6", false, ""},
  };
  for (const PackageCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string version;
    EXPECT_EQ(selectPackageVersion(c.output, c.word, c.extraction, &version), c.queried);
    EXPECT_EQ(version, c.version);
  }
}

TEST(DiscoveryTextTest, Markers) {
  // In the last case 1020 filler characters let the opening marker end exactly at byte 1024, so it
  // is the closing marker that is cut off.
  struct MarkerCase {
    const char* name;
    std::string output;
    bool found;
    const char* text;
  } cases[] = {
      {"plain", "@@**/opt/reg**@@\n", true, "/opt/reg"},
      {"text around", "hello\n@@**/r**@@ tail", true, "/r"},
      {"empty registry", "@@****@@", false, ""},
      {"no closing marker", "@@**/r", false, ""},
      {"beyond 1024 bytes", std::string(1020, 'x') + "@@**/r**@@", false, ""},
  };
  for (const MarkerCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    EXPECT_EQ(extractBetweenMarkers(c.output, &text), c.found);
    EXPECT_EQ(text, c.text);
  }
}

TEST(DiscoveryTextTest, InstallerFiles) {
  EXPECT_EQ(installDirectoryFromProperties("x=6.1\nhome/opt/v60=6.0.0\nhome/opt/v61=6.1.2\n", "=6.0"), "/opt/v60");
  EXPECT_EQ(installDirectoryFromProperties("home/opt/v61=6.1.2\n", "=6.0"), "");
  // The tag is found here, but a line without "/" holds no directory.
  EXPECT_EQ(installDirectoryFromProperties("no slash=6.1\n", "=6.1"), "");
  std::string value;
  EXPECT_TRUE(lineValue("a=b\nlocation=/opt/inst\nlocation=/other\n", "location=", &value));
  EXPECT_EQ(value, "/opt/inst");
  // A prefix with nothing after it is not a value.
  EXPECT_FALSE(lineValue("location=\n", "location=", &value));
  std::string version;
  EXPECT_EQ(scanInstalledXml("<offering id='plovane.toolkit' cic.info.version value='6.1.0'/>", &version), 1);
  EXPECT_EQ(version, "6.1.0");
  // Emptied so that the next check cannot pass on the version of the previous scan.
  version.clear();
  // The version stands on a line after the offering, and its 40 digits must be cut to 21.
  EXPECT_EQ(scanInstalledXml("<offering plovane.toolkit>\n<p cic.info.version value='" + std::string(40, '9') + "'/>",
                             &version),
            1);
  EXPECT_EQ(version, std::string(21, '9'));
  EXPECT_EQ(firstWord("  \t one two", 2), "on");
}

}  // namespace
}  // namespace zbn
