/*
 * Checks the masking of credential attributes through both public functions: a table of texts with
 * their expected results, a length that ends inside a value, and columns masked in place with room
 * to spare and without.
 */
#include "zgt/framework/credential_mask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct MaskCase {
  const char* name;
  // A std::string carries its own length, so the NUL case reaches the function whole; its 14 bytes
  // include the literal's terminator.
  std::string text;
  std::string masked;
};

TEST(CredentialMask, MasksTheValuesOfPasswordAttributes) {
  const MaskCase cases[] = {
      {"password", "<3518;0;1;secret;>", "<3518;0;1;********;>"},
      {"ldap password of another application", "<2048;5;1;pw;>", "<2048;5;1;********;>"},
      {"other attribute kept", "<26;0;1;host;>", "<26;0;1;host;>"},
      {"key that only starts like one", "<35180;0;1;v;>", "<35180;0;1;v;>"},
      {"several values, doubled ';'", "<26;0;1;h;><3518;0;2;a;;b;c;>", "<26;0;1;h;><3518;0;2;********;********;>"},
      {"doubled '>' inside the value", "<3518;0;1;x>>y;>", "<3518;0;1;********;>"},
      {"text cut inside the value", "<3518;0;1;sec", "<3518;0;1;********"},
      {"text cut inside the fields", "<3518;0", "<3518;0"},
      {"no attribute", "plain text", "plain text"},
      {"empty", "", ""},
      {"NUL bytes kept", std::string("a\0<26;0;1;v;>", 14), std::string("a\0<26;0;1;v;>", 14)},
  };
  for (const MaskCase& c : cases) {
    EXPECT_EQ(zgt::MaskAttributeSetText(c.text.data(), c.text.size()), c.masked) << c.name;
  }
}

TEST(CredentialMask, ReadsNothingPastTheLength) {
  const std::string text = "<3518;0;1;secret;>";
  // The first 12 bytes end after "se", and the open value is still masked.
  EXPECT_EQ(zgt::MaskAttributeSetText(text.data(), 12), "<3518;0;1;********");
}

TEST(CredentialMask, ColumnKeepsItsWidth) {
  char column[24];
  std::memcpy(column, "<3518;0;1;ab;>          ", sizeof column);
  zgt::MaskAttributeSetColumn(column, sizeof column);
  // The 14 characters of text grow to 20, leaving 4 blanks in the 24 bytes.
  EXPECT_EQ(std::string(column, sizeof column), "<3518;0;1;********;>    ");
  char narrow[14];
  // The 13 characters and the terminator fill the array exactly; the masked text is then cut to 14
  // bytes, inside the mask.
  std::memcpy(narrow, "<3518;0;1;ab;", sizeof narrow);
  zgt::MaskAttributeSetColumn(narrow, sizeof narrow);
  EXPECT_EQ(std::string(narrow, sizeof narrow), "<3518;0;1;****");
}

}  // namespace
