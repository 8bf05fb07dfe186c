// The ways the broker agent's queue-manager tests reach the queue manager: the
// link in the test's own process, or through a zbnaqmux child. A way prints and
// names its cases by its name, so that test names, listings and failure messages
// read the same in every build.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace zbn {

struct Way {
  const char* name;
  bool inProcess;
};

inline void PrintTo(const Way& way, std::ostream* out) { *out << way.name; }

inline std::string WayName(const ::testing::TestParamInfo<Way>& info) { return info.param.name; }

}  // namespace zbn
