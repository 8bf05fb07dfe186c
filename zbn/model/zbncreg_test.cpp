/*
 * Checks value lookup, the area-size clamps, the temporary directory, the install-directory parse
 * and the configuration search against real files planted below one test root. The tests share
 * that root, so those that change its configuration set it back to empty before they end. Lookups
 * that take a path get a file of their own under cases/, which keeps them apart from the shared
 * configuration. Results that the process caches need other means: the temporary directory is
 * compared before and after a configuration change, and the kept path is checked in a program
 * started anew.
 */
#include "zbn/model/zbncreg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "zbn/model/testing/model_root.h"

namespace zbn {
namespace {

using testing::ModelRoot;

// Makes results comparable by their characters. A null pointer becomes "<null>", because
// std::string must not be built from null and because a test that expects "" should then fail
// instead of passing.
std::string text(ZBN_String value) { return value.getcValue() != nullptr ? value.getcValue() : "<null>"; }

class Registry : public ::testing::Test {
 protected:
  void SetUp() override { root_ = &ModelRoot::get(); }
  // Plants content below cases/ and returns the full path to hand to the function under test. The
  // name may contain directories, as the registry test's names do.
  std::string file(const std::string& name, const std::string& content) {
    std::string path = root_->root() + "/cases/" + name;
    ModelRoot::writeFile(path, content);
    return path;
  }
  // Borrowed from ModelRoot::get(), not owned. What one test leaves in the root is still there for
  // the next test of the same process.
  ModelRoot* root_ = nullptr;
};

// Each row is a whole file, a key and the value expected from it. The key is matched as a prefix:
// for "ZBNMemorySizeX 5" the text after ZBNMemorySize is "X 5", whose first word is "X". A line
// with the key but no word after it does not end the search, so "key alone" takes On from the
// second line.
TEST_F(Registry, ValuesOfTheConfigurationFile) {
  struct Case {
    const char* name;
    const char* content;
    const char* key;
    const char* expected;
  };
  // Puts a line of 600 characters before the key's line, to show that a long line does not hide
  // the one after it. The string is a named local because its row keeps a pointer into it.
  const std::string overlong = std::string(600, 'x') + "\nZBNNodeTrace On\n";
  const Case cases[] = {
      {"for-broker before general", "ZBNActivateNodeForBRK1 No\nZBNActivateNode Yes\n", "ZBNActivateNode", "Yes"},
      {"for-broker key", "ZBNActivateNodeForBRK1 No\nZBNActivateNode Yes\n", "ZBNActivateNodeForBRK1", "No"},
      // Matched by prefix, the BRK10 line gives the rest of its key's word.
      {"BRK10 matches BRK1 by prefix", "ZBNActivateNodeForBRK10 Yes\nZBNActivateNodeForBRK1 No\n",
       "ZBNActivateNodeForBRK1", "0"},
      {"blank", "ZBNMemorySize 65536\n", "ZBNMemorySize", "65536"},
      {"equals", "ZBNMemorySize=65536\n", "ZBNMemorySize", "65536"},
      {"blank equals blank", "ZBNMemorySize = 65536\n", "ZBNMemorySize", ""},
      {"blanks and tabs", "ZBNMemorySize \t  4097 \t \r\n", "ZBNMemorySize", "4097"},
      // The value is one word: what follows it on the line is not read.
      {"a word after the value", "ZBNMemorySize \t  4097   trailing\n", "ZBNMemorySize", "4097"},
      {"two numbers", "ZBNMemorySize 65536 99\n", "ZBNMemorySize", "65536"},
      {"two numbers after '='", "ZBNMemorySize=65536 99\n", "ZBNMemorySize", "65536"},
      {"a path with a blank", "ZBNTempDirectory /var/my keys\n", "ZBNTempDirectory", "/var/my"},
      {"two words, then one", "ZBNNodeTrace On Off\nZBNNodeTrace Off\n", "ZBNNodeTrace", "On"},
      {"prefix match", "ZBNMemorySizeX 5\n", "ZBNMemorySize", "X"},
      {"prefix match, one word", "ZBNMemorySizeX\n", "ZBNMemorySize", "X"},
      {"letter case", "zbnmemorysize 65536\n", "ZBNMemorySize", ""},
      {"empty first line", "\n# comment\nZBNNodeTrace On\n", "ZBNNodeTrace", "On"},
      {"leading blanks", "   ZBNNodeTrace On\n", "ZBNNodeTrace", "On"},
      {"first line wins", "ZBNNodeTrace Off\nZBNNodeTrace On\n", "ZBNNodeTrace", "Off"},
      {"key alone", "ZBNNodeTrace\nZBNNodeTrace On\n", "ZBNNodeTrace", "On"},
      {"no newline at end", "ZBNNodeTrace On", "ZBNNodeTrace", "On"},
      {"absent", "ZBNOther 1\n", "ZBNNodeTrace", ""},
      {"overlong line", overlong.c_str(), "ZBNNodeTrace", "On"},
  };
  // Numbers the files cfg0, cfg1 and so on, so that no row reads what another row wrote.
  int n = 0;
  for (const Case& c : cases) {
    std::string path = file("cfg" + std::to_string(n++), c.content);
    EXPECT_EQ(text(ZBN_GetRegistryValue(path.c_str(), c.key)), c.expected) << c.name;
  }
  // A null path, a null key and a missing file give an empty string, not a null one, which text()
  // would show as "<null>".
  EXPECT_EQ(text(ZBN_GetRegistryValue(nullptr, "ZBNNodeTrace")), "");
  EXPECT_EQ(text(ZBN_GetRegistryValue(root_->configurationFile().c_str(), nullptr)), "");
  EXPECT_EQ(text(ZBN_GetRegistryValue((root_->root() + "/missing").c_str(), "ZBNNodeTrace")), "");
  EXPECT_EQ(text(ZBN_FindRegistryValue(nullptr, "", "ZBNNodeTrace")), "");
}

// In a directory the key is the name of a file. A file of blanks and a file that does not exist
// both give "", so a caller cannot tell the two apart by the value.
TEST_F(Registry, RegistryDirectoryGivesTheFirstWordOfTheValueFile) {
  file("registry/BRK1/CurrentVersion/BrokerUUID", "  1234-abcd  other\n");
  file("registry/BRK1/CurrentVersion/Lines", "  1234-abcd  \nother\n");
  file("registry/BRK1/CurrentVersion/Blank", "   \n  \n");
  std::string directory = root_->root() + "/cases/registry/BRK1/CurrentVersion";
  EXPECT_EQ(text(ZBN_GetRegistryValue(directory.c_str(), "BrokerUUID")), "1234-abcd") << "two words";
  EXPECT_EQ(text(ZBN_GetRegistryValue(directory.c_str(), "Lines")), "1234-abcd") << "two lines";
  EXPECT_EQ(text(ZBN_GetRegistryValue(directory.c_str(), "Blank")), "");
  EXPECT_EQ(text(ZBN_GetRegistryValue(directory.c_str(), "Missing")), "");
}

TEST_F(Registry, AreaSizeClamps) {
  struct Case {
    const char* value;
    uint32_t expected;
  };
  // Read as a base-10 number (no number gives 0), compared as unsigned: up
  // to 4096 gives 4096, above 2147483647 (every negative) 2147483647. A
  // number past 32 bits is never wrapped to a small size.
  const Case cases[] = {{"4096", 4096},          {"4097", 4097},          {"100", 4096},
                        {"0", 4096},             {"", 32768},             {"2147483647", 2147483647},
                        {"2147483648", 2147483647}, {"4294967295", 2147483647}, {"-5", 2147483647},
                        {"abc", 4096},           {"12abc", 4096},         {"65536x", 65536},
                        {"+65536", 65536},       {"0x10000", 4096},       {"4294967296", 2147483647},
                        {"4294967396", 2147483647}, {"99999999999", 2147483647},
                        {"-4294967295", 2147483647}, {"99999999999999999999999", 2147483647}};
  // Worked rows: "4294967396" is 100 more than 2 to the power 32, so a wrapped value would be 100
  // and end as 4096, where 2147483647 is expected. "0x10000" stops at the x with 0 and "12abc"
  // with 12, and both are raised to 4096.
  for (const Case& c : cases) EXPECT_EQ(ZBN_AreaSizeOf(ZBN_String(c.value)), c.expected) << c.value;
  root_->setConfiguration("ZBNMemorySize 65536\n");
  EXPECT_EQ(ZBN_AreaSize(), 65536u) << "read again at every call";
  // Covers the absent key and also removes the size set above, so that later tests meet the
  // default.
  root_->setConfiguration("");
  EXPECT_EQ(ZBN_AreaSize(), 32768u) << "an absent key";
}

// A ZBNMemorySize line with a second value gives its first: the rest of the
// line is not read.
TEST_F(Registry, AreaSizeOfALineWithTwoValuesIsItsFirst) {
  root_->setConfiguration("ZBNMemorySize 65536 99\n");
  EXPECT_EQ(ZBN_AreaSize(), 65536u);
  root_->setConfiguration("");
}

TEST_F(Registry, TemporaryDirectory) {
  struct Case {
    const char* content;
    std::string expected;
  };
  // The slash is appended when it is missing, so the first two rows agree on "/var/keys/". In the
  // third row the key is absent and the default directory lies under the test root, which is why
  // the expected text is built at run time.
  const Case cases[] = {{"ZBNTempDirectory /var/keys\n", "/var/keys/"},
                        {"ZBNTempDirectory /var/keys/\n", "/var/keys/"},
                        {"ZBNOther 1\n", root_->root() + "/tmp/"}};
  int n = 0;
  for (const Case& c : cases) {
    std::string path = file("temp" + std::to_string(n++), c.content);
    EXPECT_EQ(text(ZBN_TempDirectoryFrom(path.c_str())), c.expected) << c.content;
  }
  // The process's own directory is computed once.
  EXPECT_EQ(text(ZBN_TempDirectory()), root_->tempDirectory());
  // The call above has filled the cache by now. If the file were read again, the next call would
  // give "/elsewhere/".
  root_->setConfiguration("ZBNTempDirectory /elsewhere\n");
  EXPECT_EQ(text(ZBN_TempDirectory()), root_->tempDirectory());
  root_->setConfiguration("");
}

TEST_F(Registry, InstallDirectoryFromTheProperties) {
  // For "=6.0" the second line from the end matches, and the text from its first "/" up to the "="
  // is "/opt/brk60". The letters before the slash are dropped.
  std::string properties = file("install.properties",
                                "version=5.0\ninst_dir_a/opt/brk5=5.0.1\nvxsi/opt/brk60=6.0.0\nx/opt/brk61=6.1.2\n");
  EXPECT_EQ(text(ZBN_InstallDirectory(properties.c_str(), "=6.0")), "/opt/brk60");
  EXPECT_EQ(text(ZBN_InstallDirectory(properties.c_str(), "=6.1")), "/opt/brk61");
  EXPECT_EQ(text(ZBN_InstallDirectory(properties.c_str(), "=7.0")), "");
  // The pattern is found here, but with no "/" in the line there is no directory to cut out, so
  // the result is empty.
  std::string noSlash = file("noslash.properties", "version=6.0\n");
  EXPECT_EQ(text(ZBN_InstallDirectory(noSlash.c_str(), "=6.0")), "");
}

// The search runs in children: each case plants its files under the root.
TEST_F(Registry, SearchOrderOfTheConfigurationFile) {
  const std::string& r = root_->root();
  // /opt/fvxi is the test's own configuration file: it comes first.
  ModelRoot::writeFile(r + "/opt/vxsi/lil/zbnpnode.cfg", "");
  // Both fixed places hold a file at this moment, so the answer shows their order and not just
  // which one exists.
  EXPECT_EQ(text(ZBN_SearchConfigurationFile()), root_->configurationFile());
  // Takes away the preferred file step by step. The return values 1, 2 and 3 name the step that
  // failed, and 0 means the whole order held.
  int status = testing::runInChild([&] {
    std::remove(root_->configurationFile().c_str());
    if (text(ZBN_SearchConfigurationFile()) != r + "/opt/vxsi/lil/zbnpnode.cfg") return 1;
    std::remove((r + "/opt/vxsi/lil/zbnpnode.cfg").c_str());
    // The 6.1 line is written before the 6.0 line on purpose. With a file in b61 alone the search
    // falls through to it, and once b60 has one too, b60 wins, so the order follows the patterns
    // and not the lines.
    ModelRoot::writeFile(r + "/var/vxsi/install.properties", "a/opt/b61=6.1\nz/opt/b60=6.0\n");
    ModelRoot::writeFile(r + "/opt/b61/lil/zbnpnode.cfg", "");
    if (text(ZBN_SearchConfigurationFile()) != r + "/opt/b61/lil/zbnpnode.cfg") return 2;
    ModelRoot::writeFile(r + "/opt/b60/lil/zbnpnode.cfg", "");
    if (text(ZBN_SearchConfigurationFile()) != r + "/opt/b60/lil/zbnpnode.cfg") return 3;
    return 0;
  });
  EXPECT_EQ(status, 0);
  // The child's deletions happened on disk and outlast it, so the configuration file is put back
  // for later tests.
  root_->setConfiguration("");
}

// The path of the process's first call is kept. An earlier test of this
// program may have made that call, so the check runs in a process started
// afresh (gtest's "threadsafe" style executes the program again).
TEST_F(Registry, ThePathOfTheFirstCallIsKept) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The second call passes null, which without the kept path would have to start a search. The
  // result travels out as the exit code, 0 when both calls gave the first path.
  EXPECT_EXIT(
      {
        char given[] = "/given/path.cfg";
        bool kept = std::string(ZBN_Environment_Registry(given)) == "/given/path.cfg" &&
                    std::string(ZBN_Environment_Registry(nullptr)) == "/given/path.cfg";
        std::_Exit(kept ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zbn
