// Bounded fuzz loops with a fixed seed over the readers of self-discovery:
// random and mutated texts must give an answer and never touch memory
// outside their input (the sanitizers watch).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "agf/ras1.h"
#include "zbn/discovery/discovery_text.h"
#include "zbn/discovery/testing/discovery_root.h"
#include "zbn/discovery/self_discovery.h"

namespace zbn {
namespace {

// A text made of pieces that the readers look for and random bytes.
std::string randomText(std::mt19937& random) {
  static const char* const pieces[] = {"(", ")", " ", "\n", "-", "@@**", "**@@", "=6.0", "=6.1", "/",
                                       "btime ", "vxsi6", "vxsi.ib.core", "offering", "plovane.toolkit",
                                       "cic.info.version", "value='", "'", "location=", "12345"};
  std::string text;
  int parts = static_cast<int>(random() % 40);
  for (int i = 0; i < parts; ++i) {
    if (random() % 2 == 0)
      text += pieces[random() % (sizeof pieces / sizeof pieces[0])];
    else
      text += static_cast<char>(random() % 256);
  }
  return text;
}

TEST(DiscoveryFuzzTest, TextReaders) {
  std::mt19937 random(20261214);
  for (int i = 0; i < 20000; ++i) {
    const std::string text = randomText(random);
    std::string out;
    unsigned long long ticks = 0;
    parseProcStat(text, &out, &ticks);
    parseBootTime(text);
    out.clear();
    selectPackageVersion(text, "vxsi.ib.core", "vxsi.ib.core", &out);
    EXPECT_LE(out.size(), 8u);
    out.clear();
    extractBetweenMarkers(text, &out);
    EXPECT_LE(out.size(), 1024u);
    installDirectoryFromProperties(text, "=6.0");
    lineValue(text, "location=", &out);
    out.clear();
    scanInstalledXml(text, &out);
    EXPECT_LE(out.size(), 21u);
  }
}

TEST(DiscoveryFuzzTest, RegistryValueReader) {
  RAS1_Configure("*:0");
  testing::DiscoveryRoot root;
  std::mt19937 random(7);
  ZBN_SelfDiscovery discovery;
  const std::string directory = root.path("/values");
  for (int i = 0; i < 500; ++i) {
    std::string text = randomText(random);
    if (i % 50 == 0) text = std::string(70000, ' ') + "late";
    testing::DiscoveryRoot::writeFile(directory + "/v", text);
    char output[16];
    EXPECT_EQ(discovery.lookupRegistryValue(directory.c_str(), "v", output, sizeof output, 0), 1);
    EXPECT_LT(std::string(output).size(), sizeof output);
  }
  RAS1_Configure("*:0x80");
}

}  // namespace
}  // namespace zbn
