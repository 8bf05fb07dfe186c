// The stand-in queue manager's display text of objects whose text values a
// user may set to anything (brackets that do not pair, apostrophes, a full
// description with brackets) reads back through the agent's reader as one
// row with each value as it was set: a legitimate value never makes its
// object unreadable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vx/qm/object_text.h"
#include "zgt/agent/testing/attribute_builders.h"
#include "zgt/agent/vx_translate.h"

namespace zgt {
namespace {

using testing_support::ValueOf;
namespace pcf = vx::pcf;

struct Case {
  vx::qm::Layout layout;
  int type;                        // the agent's resource type
  std::vector<pcf::Parameter> set;  // what the user set
  int id;                          // the attribute looked at
  std::string value;               // its value in the row
};

TEST(StandInDisplayText, ValuesAUserMaySetReadBackAsSet) {
  const std::string fullDescr = "a(b " + std::string(55, 'x') + " c)d)";  // 64 characters
  const Case cases[] = {
      {vx::qm::Layout::Process, 3, {pcf::Parameter::string(2001, "run(a"), pcf::Parameter::string(2007, "x")}, 2001,
       "run(a"},
      {vx::qm::Layout::Process, 3, {pcf::Parameter::string(2001, "a)b"), pcf::Parameter::string(2007, "x")}, 2001,
       "a)b"},
      {vx::qm::Layout::Process, 3, {pcf::Parameter::string(2001, "'q"), pcf::Parameter::string(2007, "x")}, 2001,
       "'q"},
      {vx::qm::Layout::Process, 3, {pcf::Parameter::string(2001, "x) ENVRDATA(y"), pcf::Parameter::string(2007, "e")},
       2007, "e"},
      {vx::qm::Layout::Process, 3, {pcf::Parameter::string(2001, "it's (fine)")}, 2001, "it's (fine)"},
      {vx::qm::Layout::QLocal, 5, {pcf::Parameter::string(2023, "a(b"), pcf::Parameter::integer(15, 7)}, 2023, "a(b"},
      {vx::qm::Layout::QLocal, 5, {pcf::Parameter::string(2023, "a(b"), pcf::Parameter::integer(15, 7)}, 15, "7"},
      {vx::qm::Layout::QLocal, 5, {pcf::Parameter::string(2013, fullDescr), pcf::Parameter::integer(15, 7)}, 2013,
       fullDescr},
      {vx::qm::Layout::QLocal, 5, {pcf::Parameter::string(2013, "a)"), pcf::Parameter::integer(15, 7)}, 2013, "a)"},
      {vx::qm::Layout::Channel, 9,
       {pcf::Parameter::integer(1511, 1), pcf::Parameter::string(3506, "host(1414"),
        pcf::Parameter::string(3501, "C1")},
       3506, "host(1414"},
      {vx::qm::Layout::Channel, 9,
       {pcf::Parameter::integer(1511, 1), pcf::Parameter::string(3506, "host(1414)"),
        pcf::Parameter::string(3501, "C1")},
       3506, "host(1414)"},
  };
  for (const Case& c : cases) {
    pcf::Message reply;
    for (const pcf::Parameter& p : c.set) reply.add(p);
    const std::string text = vx::qm::objectText(c.layout, reply);
    CMVXTranslate translator;
    CMAttributeSet row;
    EXPECT_EQ(translator.TextToCMAttributeSet(CMResourceType(0, static_cast<short>(c.type)), row, text.c_str()), 1)
        << text;
    EXPECT_EQ(ValueOf(row, c.id), c.value) << text;
  }
}

}  // namespace
}  // namespace zgt
