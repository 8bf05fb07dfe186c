// The code page main takes from the process locale.
#include "zbn/agent/agent_start.h"

#include <gtest/gtest.h>

#include "agf/nls2.h"

namespace zbn {
namespace {

TEST(AgentStart, Codepage5488IsTakenAs1392) {
  int rc = 0;
  NLS2_LOCALE* locale = NLS2_GetLocale("zh_CN.GB18030", nullptr, 0, &rc);
  ASSERT_NE(locale, nullptr) << rc;
  // The locale's code set may come as 5488 or already as 1392; either way 1392.
  EXPECT_EQ(ZBN_AgentCodepage(NLS2_GetLocaleCodepageId(locale)), 1392);
  EXPECT_EQ(ZBN_AgentCodepage(5488), 1392);
  NLS2_ReleaseLocale(locale);
  EXPECT_EQ(ZBN_AgentCodepage(1208), 1208);
}

}  // namespace
}  // namespace zbn
