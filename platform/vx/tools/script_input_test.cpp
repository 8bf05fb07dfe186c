// The statements runvxsc reads from its input: comments, blank lines and the two
// continuation marks, as a table of scripts and the statements each gives.
#include "vx/tools/script_input.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// One script and the statements it must give, in order; the name is printed when the case fails.
struct ScriptCase {
  const char* name;
  const char* script;
  std::vector<std::string> statements;
};

// In the two continuation cases the blank before the mark stays. With "-" it joins the next line's
// three blanks to make four; with "+" those three are dropped and one is left. The case that ends
// in a continuation keeps its leading blanks too, because the input ends before they are cut off.
const ScriptCase kCases[] = {
    {"one statement", "DEFINE QLOCAL(A)\n", {"DEFINE QLOCAL(A)"}},
    {"comments and blank lines", "* a comment\n\n   \nDISPLAY QMGR\n*\n", {"DISPLAY QMGR"}},
    {"leading blanks dropped, trailing blanks, tabs and returns too", "   DISPLAY QMGR \t\r\n", {"DISPLAY QMGR"}},
    {"minus keeps the next line's blanks", "DEFINE QLOCAL(A) -\n   DESCR('x')\n", {"DEFINE QLOCAL(A)    DESCR('x')"}},
    {"plus drops the next line's blanks", "DEFINE QLOCAL(A) +\n   DESCR('x')\n", {"DEFINE QLOCAL(A) DESCR('x')"}},
    {"a comment inside a continued statement is text", "DEFINE -\n* not a comment\n", {"DEFINE * not a comment"}},
    {"continuations of blanks only make no statement", "   -\n   \nDISPLAY QMGR\n", {"DISPLAY QMGR"}},
    {"a last line without its newline", "DISPLAY QMGR", {"DISPLAY QMGR"}},
    {"input ending in a continuation gives what it holds", "  DISPLAY -", {"  DISPLAY "}},
    {"a lone plus, then a comment after blanks", "+\n   * skipped\nDISPLAY QMGR\n", {"DISPLAY QMGR"}},
    {"two statements", "DISPLAY QMGR\nDISPLAY QUEUE(*)\n", {"DISPLAY QMGR", "DISPLAY QUEUE(*)"}},
    {"nothing", "", {}},
};

TEST(ScriptInput, StatementsAsRunvxscReadsThem) {
  for (const ScriptCase& c : kCases) {
    std::istringstream in(c.script);
    std::vector<std::string> got;
    // Reads until nextStatement returns false, so a statement too many fails the comparison just
    // as a missing one does.
    for (std::string statement; vx::control::nextStatement(in, statement);) got.push_back(statement);
    EXPECT_EQ(got, c.statements) << c.name;
  }
}

}  // namespace
