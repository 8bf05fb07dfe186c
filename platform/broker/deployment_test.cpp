/*
 * Tests the deployment reader and writer through their public functions. One test reads a sample
 * and sends it through writeDeployment and back, one runs a table of malformed texts against the
 * expected messages, one steps just past two count limits, and the last feeds randomly edited
 * text. The refusal tests compare the line number too, so moving a check between the reader's two
 * passes can change what they expect.
 */
#include "broker/deployment.h"

#include <gtest/gtest.h>

#include <random>

namespace broker {
namespace {

TEST(DeploymentTest, ReadsGroupsFlowsNodesAndKeepsEveryAttribute) {
  std::string error;
  auto d = readDeployment(
      "# sample\n"
      "group EG1\n"
      "  bits=64\n"
      "  colour=blue\n"
      "flow F1 0123abcd-0000-4000-8000-000000000001\n"
      "  state=stopped\n"
      "  additionalInstances=2\n"
      "node IN\n"
      "  class=ComOrvComputeNode\n"
      "  note=a = b\n",
      &error);
  ASSERT_TRUE(d) << error;
  ASSERT_EQ(d->groups.size(), 1u);
  const DeployGroup& g = d->groups[0];
  EXPECT_EQ(g.bits(), 64);
  EXPECT_EQ(g.value("colour"), "blue");
  // The group has no uuid in the sample, so this is a generated one: 32 digits and 4 dashes.
  EXPECT_EQ(g.uuid.size(), 36u);
  ASSERT_EQ(g.flows.size(), 1u);
  EXPECT_EQ(g.flows[0].uuid, "0123abcd-0000-4000-8000-000000000001");
  EXPECT_FALSE(g.flows[0].started());
  // additionalInstances=2 comes on top of the first instance.
  EXPECT_EQ(g.flows[0].instances(), 3);
  ASSERT_EQ(g.flows[0].nodes.size(), 1u);
  EXPECT_EQ(g.flows[0].nodes[0].value("note"), "a = b");
  // Written and read again: the same deployment, uuids included.
  auto again = readDeployment(writeDeployment(*d), &error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(again->groups[0].flows, d->groups[0].flows);
  EXPECT_EQ(again->groups[0].uuid, g.uuid);
}

TEST(DeploymentTest, RefusesMalformedTextNamingTheLine) {
  struct Case {
    const char* name;
    std::string text;
    // The expected start of the message, so a case may leave out the end of a long text.
    const char* error;
  };
  const Case cases[] = {
      {"attribute first", "bits=64\n", "line 1: an attribute before the first object"},
      {"flow outside group", "flow F\n", "line 1: a flow outside a group"},
      {"node outside flow", "group G\nnode N\n", "line 2: a node outside a flow"},
      {"unknown kind", "group G\nwidget W\n", "line 2: unknown kind widget"},
      {"bad bits", "group G\n  bits=16\n", "line 1: group G: bits must be 32 or 64"},
      {"bad state", "group G\nflow F\n state=paused\n", "line 2: flow F: state must be started or stopped"},
      {"too many instances", "group G\nflow F\n additionalInstances=64\n", "line 2: flow F: additionalInstances"},
      {"negative instances", "group G\nflow F\n additionalInstances=-1\n", "line 2: flow F: additionalInstances"},
      {"node without class", "group G\nflow F\nnode N\n", "line 3: node N has no class"},
      {"twice", "group G\ngroup G\n", "line 2: group G twice"},
      {"dot label", "group ..\n", "line 1: label not valid"},
      {"slash label", "group a/b\n", "line 1: label not valid"},
      {"long label", "group " + std::string(256, 'x') + "\n", "line 1: label not valid"},
      {"bad uuid", "group G zz\n", "line 1: uuid not valid"},
      {"extra word", "group G 1234 more\n", "line 1: expected KIND LABEL"},
      {"long line", "group G\n x=" + std::string(9000, 'v') + "\n", "line 2: line longer than 8192 bytes"},
      {"control character", "group G\n x=a\tb\n", "line 2: attribute x: value"},
      {"unknown switch", "group G\n test.explode=yes\n", "line 1: group G: unknown test switch test.explode"},
      {"short bit stream", "group G\nflow F\nnode N\n class=C\n test.shortBitstream=364\n",
       "line 3: node N: test.shortBitstream must be 0 to 363"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(readDeployment(c.text, &error)) << c.name;
    // rfind with position 0 can match at the very start only, which makes it a prefix test.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.name << ": " << error;
  }
}

TEST(DeploymentTest, CountsAreBounded) {
  std::string text;
  for (int i = 0; i <= 64; ++i) text += "group G" + std::to_string(i) + "\n";
  std::string error;
  EXPECT_FALSE(readDeployment(text, &error));
  EXPECT_EQ(error, "line 65: more than 64 groups");
  text = "group G\n";
  for (int i = 0; i <= 256; ++i) text += " a" + std::to_string(i) + "=1\n";
  EXPECT_FALSE(readDeployment(text, &error));
  EXPECT_EQ(error, "line 258: more than 256 attributes");
}

// Random changes of a valid deployment: the reader accepts or refuses each with a
// line number, and never reads outside the text (the sanitizers watch).
TEST(DeploymentTest, FuzzedTextIsReadOrRefusedCleanly) {
  const std::string base =
      "group EG1\n  bits=64\n  test.refuseClass=no\nflow F1\n  state=started\n  additionalInstances=1\n"
      "node N1\n  class=ComOrvComputeNode\n  delay=5\nnode N2\n  class=ComOrvThrowNode\n  every=3\n";
  // The fixed seed gives the same edits on each run, so a failing round can be repeated by its
  // number.
  std::mt19937 random(33);
  // Holds the characters the format gives meaning to, plus a control byte and a non-ASCII byte, so
  // that edits often hit the parser's decisions. The picks below use sizeof minus 1 to leave out
  // the closing NUL.
  const char alphabet[] = "=# \t\n\r/.ab01-groupflownode\x01\xff";
  for (int round = 0; round < 3000; ++round) {
    std::string text = base;
    int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits; ++e) {
      // The position may equal the text's size: an insertion then appends, while erasing and
      // replacing are skipped.
      size_t at = random() % (text.size() + 1);
      switch (random() % 3) {
        case 0: text.insert(at, 1, alphabet[random() % (sizeof alphabet - 1)]); break;
        case 1: if (at < text.size()) text.erase(at, 1 + random() % 4); break;
        default: if (at < text.size()) text[at] = alphabet[random() % (sizeof alphabet - 1)]; break;
      }
    }
    std::string error;
    auto d = readDeployment(text, &error);
    if (!d) {
      EXPECT_EQ(error.rfind("line ", 0), 0u) << "round " << round << ": " << error;
    } else {
      // Whatever the reader accepts must survive being written and read again; the content is not
      // compared here.
      EXPECT_TRUE(readDeployment(writeDeployment(*d), &error)) << "round " << round << ": " << error;
    }
  }
}

}  // namespace
}  // namespace broker
