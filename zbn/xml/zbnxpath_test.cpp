/*
 * Checks the path parser by two tables, one of texts it must accept and one of texts it must
 * refuse. Accepted paths are turned back into text from their steps and compared with the expected
 * form, which shows outer blanks dropped, quotes removed and neighbouring wildcards merged.
 */
#include "zbn/xml/zbnxpath.h"

#include <gtest/gtest.h>

#include <string>

namespace zbn {
namespace {

// A parsed path written back as text: steps joined by '.', attributes with
// '@', the wildcard as '*', an index as [n], a filter as [@name=value].
std::string describe(const CZBXPath& path) {
  std::string out;
  for (CZBXPathItem* step = path.begin(); step != nullptr; step = step->next) {
    // An empty out means this is the first step, which gets no dot before it.
    if (!out.empty()) out += ".";
    if (step->type == CZBXPathItem::AnyElement) out += "*";
    if (step->isAttribute()) out += "@";
    out += step->name.c_str();
    if (step->index != -1) out += "[" + std::to_string(step->index) + "]";
    // Either string is enough to print the filter, so a[@k=] with its empty value still shows in
    // the result.
    if (!step->filterName.isEmpty() || !step->filterValue.isEmpty())
      out += std::string("[@") + step->filterName.c_str() + "=" + step->filterValue.c_str() + "]";
  }
  return out;
}

TEST(ZbxPath, ValidPaths) {
  struct Case {
    const char* text;
    const char* parsed;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"a", "a"},
      {"OverallCompletionCode.@result", "OverallCompletionCode.@result"},
      {"@uuid", "@uuid"},
      {" a . b ", "a.b"},
      {"a[3]", "a[3]"},
      {"a[ 3 ]", "a[3]"},
      {"a [0].b", "a[0].b"},
      {"a[@k=v]", "a[@k=v]"},
      {"a[ @k=v]", "a[@k=v]"},
      {"a[@k = v ]", "a[@k = v ]"},
      {"a[@k=]", "a[@k=]"},
      {"a[@k=x\\]y\\\\z]", "a[@k=x]y\\z]"},
      {"'a.b c[d'.x", "a.b c[d.x"},
      {"'@at'", "@at"},
      {"'it\\'s'", "it\\'s"},
      {"*.a", "*.a"},
      {"*.*.a", "*.a"},
      {"a.*.@x", "a.*.@x"},
      {"n:a.x-y", "n:a.x-y"},
      {"a[2147483646]", "a[2147483646]"},
  };
  for (const Case& c : cases) {
    CZBXPath path;
    EXPECT_TRUE(path.parse(c.text)) << c.text;
    EXPECT_EQ(describe(path), c.parsed) << c.text;
  }
  CZBXPath path;
  EXPECT_TRUE(path.parse(nullptr));
  EXPECT_EQ(path.size(), 0);
}

// Pairs with the accepted table at the limit: index 2147483646 passes there, while 2147483647
// fails here. Other entries leave a quote or bracket open, stack two selectors or put a step after
// an attribute.
TEST(ZbxPath, InvalidPaths) {
  const char* cases[] = {
      ".a",     "a..b",    "a.",      "a b",   "'a",       "@",       "''",       "'@'",     "*[1]",
      "@a[1]",  "a[]",     "a[ ]",    "a[1x]", "a[1",      "a[k=v]",  "a[@kv]",   "a[@=v]",  "a[1][2]",
      "a[@k=v][1]", "@a.b", "@a.@b",  "*",      "a.*",     "a[@k=v",  "a[@k=v\\", "a[4294967296]",
      "a[2147483647]", "a[-1]", "a.  .b", "a[ 1 2]",
  };
  for (const char* text : cases) {
    CZBXPath path;
    EXPECT_FALSE(path.parse(text)) << text;
  }
}

}  // namespace
}  // namespace zbn
