/*
 * Feeds command text and hand-built PCF messages to MaskCredentials and compares the whole result,
 * so bytes outside the credential values are checked too. The helper masked() carries the bytes in
 * a std::string, which keeps the NUL bytes of a PCF message. The PCF rows get their input from
 * pcfWithString(), which lays out a header, one string structure and its value.
 */
#include "zgt/agent/message_mask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vx/vxc.h"
#include "vx/vxpcf.h"

namespace zgt {
namespace {

std::string masked(const std::string& text) {
  std::vector<uint8_t> out = MaskCredentials(text.data(), text.size());
  return std::string(out.begin(), out.end());
}

TEST(MessageMask, CommandTextClauses) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"ALTER AUTHINFO(A) LDAPPWD('secret') DESCR('x')", "ALTER AUTHINFO(A) LDAPPWD('******') DESCR('x')"},
      {"DEFINE CHANNEL(C) password('it''s')", "DEFINE CHANNEL(C) password('*****')"},
      {"PASSWORD('unterminated", "PASSWORD('************"},
      {"DISPLAY QLOCAL(*)", "DISPLAY QLOCAL(*)"},
      {"", ""},
      // Every form the command language reads as the value of the bracket:
      // blanks around the bracket or the literal, an unquoted value, nested
      // brackets, text stuck to the literal, a bracket that never closes.
      {"DEFINE CHANNEL(C) PASSWORD( 'secret' ) DESCR('x')", "DEFINE CHANNEL(C) PASSWORD( '******' ) DESCR('x')"},
      {"DEFINE CHANNEL(C) PASSWORD ('secret')", "DEFINE CHANNEL(C) PASSWORD ('******')"},
      {"ALTER AUTHINFO(A) ldappwd\t(\n'a''b')", "ALTER AUTHINFO(A) ldappwd\t(\n'****')"},
      {"DEFINE CHANNEL(C) PASSWORD(secret) DESCR(x)", "DEFINE CHANNEL(C) PASSWORD(******) DESCR(x)"},
      {"DEFINE CHANNEL(C) PASSWORD(se(cr)et) MAXMSGL(5)", "DEFINE CHANNEL(C) PASSWORD(********) MAXMSGL(5)"},
      {"DEFINE CHANNEL(C) PASSWORD('se')cret) X(1)", "DEFINE CHANNEL(C) PASSWORD('**')***** X(1)"},
      {"DEFINE CHANNEL(C) PASSWORD('se' cret) X(1)", "DEFINE CHANNEL(C) PASSWORD('**' ****) X(1)"},
      {"DEFINE CHANNEL(C) PASSWORD(se)cret X(1)", "DEFINE CHANNEL(C) PASSWORD(**)**** X(1)"},
      {"DEFINE CHANNEL(C) PASSWORD(se(cret", "DEFINE CHANNEL(C) PASSWORD(*******"},
      {"PASSWORD(", "PASSWORD("},
      {"PASSWORD", "PASSWORD"},
  };
  // Each masked byte gives one asterisk, so the length never changes: it''s takes five bytes
  // between its outer apostrophes and gives five. In PASSWORD('se')cret) the bracket closes after
  // the literal, and the cret) stuck to it gives five more.
  for (const Case& c : cases) EXPECT_EQ(masked(c.in), c.out) << c.in;
}

// A PCF message with one string parameter of the given number.
std::string pcfWithString(VXLONG parameter, const std::string& value, VXLONG lengthOverride = 0) {
  VXCFH header{};
  header.Type = VXCFT_COMMAND;
  header.StrucLength = sizeof header;
  header.ParameterCount = 1;
  VXCFST st{};
  st.Type = VXCFT_STRING;
  // An override of 0 means the true length, 20 + 8 = 28 for a value of eight characters; another
  // number lets the structure claim more than the message holds.
  st.StrucLength = lengthOverride != 0 ? lengthOverride : static_cast<VXLONG>(sizeof st + value.size());
  st.Parameter = parameter;
  st.StringLength = static_cast<VXLONG>(value.size());
  // The explicit size is needed because the header contains zero bytes, which would end a C
  // string.
  std::string out(reinterpret_cast<const char*>(&header), sizeof header);
  out.append(reinterpret_cast<const char*>(&st), sizeof st);
  return out + value;
}

TEST(MessageMask, PcfCredentialParameters) {
  struct Case {
    const char* name;
    std::string in;
    std::string expectedTail;
  } cases[] = {
      {"password", pcfWithString(3518, "secretpw"), "********"},
      {"ldap password", pcfWithString(2048, "ldapsecr"), "********"},
      {"other", pcfWithString(2016, "Q.NAME.1"), "Q.NAME.1"},
      {"length past the end", pcfWithString(3518, "secretpw", 4000), "secretpw"},
  };
  for (const Case& c : cases) {
    std::string out = masked(c.in);
    // Has to stop the test on a mismatch, since the offsets below are counted back from the end.
    ASSERT_EQ(out.size(), c.in.size()) << c.name;
    // Every value in the table is eight characters long, so the last eight bytes are the value.
    // With a claimed length of 4000 the PCF walk stops before the structure, and the value comes
    // back as it was.
    EXPECT_EQ(out.substr(out.size() - 8), c.expectedTail) << c.name;
    EXPECT_EQ(out.substr(0, out.size() - 8), c.in.substr(0, c.in.size() - 8)) << c.name;
  }
}

}  // namespace
}  // namespace zgt
