// Random files and lines against the auto-create definition reader and the
// queue-manager environment readers: a fixed seed and a bounded number of
// rounds; ASan and UBSan report what a plain run would not. Each result is
// checked against the rules the readers promise.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>

#include "agf/ras1.h"
#include "zgt/agent/auto_create_definitions.h"
#include "zgt/agent/tdm_vx_env.h"
#include "zgt/agent/testing/private_directory.h"

namespace zgt {
namespace {

using testing_support::PrivateDirectory;
using testing_support::ScopedEnv;

// Text made of pieces the readers look for, separators and stray bytes.
std::string randomText(std::mt19937& random, const std::vector<std::string>& pieces, int most) {
  std::string text;
  // A count of 0 is possible, so empty texts are among the inputs.
  const int count = std::uniform_int_distribution<int>(0, most)(random);
  for (int i = 0; i < count; ++i) {
    // Both bounds are inclusive, so there are three picks beyond the pieces. With 13 pieces, 0 to
    // 12 choose a piece, 13 a run of A, and 14 and 15 a random byte.
    const int pick = std::uniform_int_distribution<int>(0, static_cast<int>(pieces.size()) + 2)(random);
    if (pick < static_cast<int>(pieces.size())) {
      text += pieces[pick];
    } else if (pick == static_cast<int>(pieces.size())) {
      text += std::string(std::uniform_int_distribution<int>(1, 1200)(random), 'A');
    } else {
      // The byte may be 0, so the text can hold a NUL in its middle.
      text += static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
    }
  }
  return text;
}

TEST(FileReadersFuzzTest, AutoCreateDefinitionFiles) {
  const std::vector<std::string> pieces = {"[LocalQueueManager]", "[localQUEUEmanager]", "Name", "BasedOn", "Group",
                                           "Port", "=", " ", "\t", "\r", "\n", "\r\n", "QM1"};
  std::mt19937 random(5701);
  PrivateDirectory directory;
  agf::TraceCapture capture;
  for (int round = 0; round < 400; ++round) {
    const std::string file = randomText(random, pieces, 60);
    // Has to be set before the definitions are constructed, because their constructor is given no
    // path.
    ScopedEnv name("ZGT_AUTO_CREATE_FILENAME", directory.write("auto.txt", file).c_str());
    AutoCreateDefinitions definitions;
    // A loose bound that holds as long as each entry takes at least one byte of the text.
    ASSERT_LE(definitions.entries(), file.size()) << "round " << round;
    for (size_t i = 0; i < definitions.entries(); ++i) {
      const RWCString fields[] = {definitions.definition(i)->getQueueManagerName(),
                                  definitions.definition(i)->getBasedOnPrototype(),
                                  definitions.definition(i)->getConfiguredSystemGroup(),
                                  definitions.definition(i)->getPortNumber()};
      for (const RWCString& field : fields) {
        ASSERT_LE(field.length(), 78u) << "round " << round;
        ASSERT_EQ(field.index("="), RW_NPOS) << "round " << round;
        // The first and last characters exist only in a field that is not empty.
        if (!field.isNull()) {
          ASSERT_TRUE(field(0) != ' ' && field(field.length() - 1) != ' ') << "round " << round;
        }
      }
    }
    // Empties the capture so that traces do not pile up over the 400 rounds.
    capture.clear();
  }
}

bool isEnvSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

TEST(FileReadersFuzzTest, EnvironmentLines) {
  const std::vector<std::string> pieces = {"export ", "add_define ", "PATH", "$PATH", ":", "=", " ", "\t", "#", "\n"};
  std::mt19937 random(5702);
  for (int round = 0; round < 20000; ++round) {
    const std::string line = randomText(random, pieces, 12);
    TdmVXEnvItem item;
    // c_str() makes the parser see the line only up to its first NUL, if a random byte put one
    // there.
    if (!item.parseEnv(line.c_str())) {
      // A refused line must leave nothing behind in the item.
      ASSERT_TRUE(item.isEmpty());
      continue;
    }
    // Copies, taken before stripSymbol() may shorten the value; the checks after it compare
    // against them.
    const std::string symbol = item.Symbol(), value = item.Value();
    ASSERT_FALSE(symbol.empty()) << round;
    ASSERT_FALSE(value.empty()) << round;
    ASSERT_EQ(symbol.find('='), std::string::npos) << round;
    // back() and front() need the two checks for empty strings above.
    ASSERT_FALSE(isEnvSeparator(symbol.back()) || isEnvSeparator(value.front()) || isEnvSeparator(value.back()));
    const int stripped = item.stripSymbol();
    // With the symbol PATH, a reported strip must take exactly 4 + 2 = 6 characters off the value;
    // without one the length must stay the same.
    ASSERT_EQ(std::string(item.Value()).size() + (stripped ? symbol.size() + 2 : 0), value.size()) << round;
    // Value() is read again here, so the pair must show the value as it is after the strip.
    ASSERT_EQ(std::string(item.PairedEnv()), symbol + "=" + item.Value()) << round;
  }
}

TEST(FileReadersFuzzTest, EnvironmentListFiles) {
  PrivateDirectory directory;
  // A fixed, well-formed environment among the pieces, so that a random list can also name a file
  // with usable content.
  const std::string complete = directory.write(
      "ok.env", "VXNSKVARPATH=/v\nVXNSKOPTPATH=/o\n_RLD_LIB_PATH=$_RLD_LIB_PATH:/l\nexport PATH=$PATH:/p\n");
  const std::string randomEnv = directory.path() + "/random.env";
  // The line feed stands twice to double its chance, which breaks the list into more lines.
  const std::vector<std::string> pieces = {"ABC", "Q1", "#", ":", " ", "\t", "\n", "\n", complete, randomEnv, "/none", "-"};
  std::mt19937 random(5703);
  size_t entries = 0;
  for (int round = 0; round < 300; ++round) {
    directory.write("random.env", randomText(random, {"PATH=", "VXNSKVARPATH=", "VXNSKOPTPATH=", "_RLD_LIB_PATH=",
                                                      "$PATH:", "x", "\n", " "}, 40));
    const std::string listFile = directory.write("tdm_vx.cfg", randomText(random, pieces, 40));
    TdmVXEnvList list;
    // The list file was just written, so the result must be 1 however broken its lines are.
    ASSERT_EQ(list.parseFile(listFile.c_str()), 1);
    for (size_t i = 0; i < list.entries(); ++i) {
      const TdmVXEnv* entry = list.at(i);
      const std::string prefix = entry->Prefix();
      ASSERT_FALSE(prefix.empty());
      ASSERT_LE(prefix.size(), 46u);
      // The cast matters because isalnum is undefined for negative char values.
      for (char c : prefix) ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << round;
      ASSERT_FALSE(entry->isEmpty()) << round;
      // Compares addresses, not contents: if two entries had the same prefix, the one lookup
      // result could not equal both.
      ASSERT_EQ(list.findVxEnv(prefix.c_str()), entry) << "prefixes are unique, round " << round;
      ASSERT_EQ(list.findVxEnvbyQmgrName((prefix + ".QM").c_str()), entry) << round;
    }
    entries += list.entries();
  }
  // Without this total the test would also pass if no list ever gave an entry, since the inner
  // loop would then check nothing.
  EXPECT_GT(entries, 0u) << "the rounds should also give entries";
}

}  // namespace
}  // namespace zgt
