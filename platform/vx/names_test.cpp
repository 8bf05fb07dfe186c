/*
 * Checks the name helpers on literal values, then the reading of vxs.ini against a configuration
 * written into a temporary directory. The last test redirects the middleware's paths there through
 * AGF_HOST_ROOT, which has to be set before the file is read, and it clears the variable and the
 * directory at its end.
 */
#include "vx/names.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "vx/installation.h"

namespace {

TEST(VxNames, DirectoryFormRoundTrip) {
  EXPECT_EQ(vx::toDirectoryForm("QM.A/1"), "QM!A&1");
  EXPECT_EQ(vx::fromDirectoryForm("QM!A&1"), "QM.A/1");
}

TEST(VxNames, FixedFields) {
  char field[8];
  vx::setField(field, "abc");
  EXPECT_EQ(std::string(field, 8), "abc     ");
  vx::setField(field, "much too long");
  EXPECT_EQ(std::string(field, 8), "much too");
  // The NUL ends the text although "xy" follows, and the blank before it is then trimmed.
  const char withNul[6] = {'a', 'b', ' ', '\0', 'x', 'y'};
  EXPECT_EQ(vx::fieldText(withNul, 6), "ab");
  struct {
    std::string name;
    bool valid;
  } cases[] = {{"QM.A/1", true}, {"", false}, {"a b", false}, {"x;rm", false}, {std::string(49, 'Q'), false}};
  for (const auto& c : cases) EXPECT_EQ(vx::isValidName(c.name), c.valid) << c.name;
}

TEST(VxInstallation, ReadsStanzasCommentsAndDefault) {
  char pattern[] = "/tmp/vxnames.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  setenv("AGF_HOST_ROOT", pattern, 1);
  std::string dir = std::string(pattern) + "/var/vxm";
  system(("mkdir -p " + dir).c_str());
  std::ofstream(dir + "/vxs.ini") << "# comment\n\nDefaultQueueManager:\n   Name=QM.A/1\n"
                                  << "QueueManager:\n\tName=QM.A/1\n   Prefix=/srv/data\n"
                                  << "QueueManager:\n   Name=QM2\n   Prefix=/var/vxm\n";
  vx::Installation inst = vx::readInstallation();
  ASSERT_EQ(inst.qmgrs.size(), 2u);
  EXPECT_EQ(inst.qmgrs[0].directory, "QM!A&1");
  EXPECT_EQ(inst.defaultQMgr, "QM.A/1");
  // An empty name selects the default queue manager, QM.A/1, whose directory is made of the root,
  // its Prefix, "qmgrs" and the directory form of its name.
  auto chosen = vx::lookupQMgr("");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(vx::filesFor(*chosen).dir, std::string(pattern) + "/srv/data/qmgrs/QM!A&1");
  EXPECT_FALSE(vx::lookupQMgr("QM3"));
  system(("rm -rf " + std::string(pattern)).c_str());
  unsetenv("AGF_HOST_ROOT");
}

}  // namespace
