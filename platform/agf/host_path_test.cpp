/*
 * Runs a table of roots and paths through AGF_HostPath, setting or unsetting the real environment
 * variable for each row and restoring it at the end.
 */
#include "agf/host_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(HostPath, PrefixesAbsolutePathsOnly) {
  struct Case {
    const char* root;
    const char* path;
    const char* expected;
  } cases[] = {
      {nullptr, "/var/vxm/vxs.ini", "/var/vxm/vxs.ini"},
      {"", "/var/vxm/vxs.ini", "/var/vxm/vxs.ini"},
      {"/tmp/r", "/var/vxm/vxs.ini", "/tmp/r/var/vxm/vxs.ini"},
      {"/tmp/r/", "/var/vxm", "/tmp/r/var/vxm"},
      {"/tmp/r", "relative/file", "relative/file"},
      {"/tmp/r", "", ""},
  };
  const char* saved = std::getenv("AGF_HOST_ROOT");
  // Copied before the loop, because setenv and unsetenv may invalidate the text that getenv
  // returned.
  std::string keep = saved ? saved : "";
  for (const Case& c : cases) {
    if (c.root) setenv("AGF_HOST_ROOT", c.root, 1); else unsetenv("AGF_HOST_ROOT");
    EXPECT_EQ(AGF_HostPath(c.path), c.expected) << "root=" << (c.root ? c.root : "(unset)")
                                                 << " path=" << c.path;
  }
  // Tests saved, not keep, so a variable that was set but empty is not left unset.
  if (saved) setenv("AGF_HOST_ROOT", keep.c_str(), 1); else unsetenv("AGF_HOST_ROOT");
}

}  // namespace
