/*
 * Runs the XML access functions on small documents written in the code and compares return codes
 * together with what a call leaves in its result argument. The tests that need a tree share a
 * fixture holding one root handle: it parses into that handle and reads texts through it, so a new
 * document replaces the previous one. Several tests walk a table of path, expected code and
 * expected value. Result variables are often preset to a value that cannot be right, which shows
 * whether a failing call wrote to them.
 */
#include "zbn/xml/zbnxprsr.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

namespace zbn {
namespace {

// Every test runs between one initialisation and its termination.
class ZbxTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(zbxInitialize(), 0u); }
  // The tree is closed while the library is still initialised; zbxTerminate comes last.
  void TearDown() override {
    if (root_ != nullptr) zbxCloseHandle(root_);
    zbxTerminate();
  }
  // The old tree must be closed first: zbxParseMessage refuses a handle that is not null with code
  // 5. A successful close sets root_ back to null, so the same handle can be passed again.
  CZBXNode* parse(const std::string& text) {
    if (root_ != nullptr) zbxCloseHandle(root_);
    EXPECT_EQ(zbxParseMessage(text.data(), static_cast<unsigned>(text.size()), root_), 0u) << text;
    return root_;
  }
  // Turns a null result into the word "(null)", so tables can compare plain strings. The preset
  // "unset" would come through if zbxGetString returned without writing its result.
  std::string text(const char* path, uint32_t expectedCode = 0) {
    const char* value = "unset";
    EXPECT_EQ(zbxGetString(root_, path, &value), expectedCode) << (path != nullptr ? path : "(null)");
    return value != nullptr ? value : "(null)";
  }
  CZBXNode* root_ = nullptr;
};

// Uses no fixture, so the texts must be available without zbxInitialize.
TEST(ZbxErrors, EveryCodeHasItsTextAndCodesAboveFourteenHaveNone) {
  const char* texts[] = {
      "Successful",
      "Failed in ZORVEK lib init",
      "Failed in ZORVEK lib terminate",
      "Error number not exist",
      "The library failed to parse the input message data",
      "One of the pointers passed to the function is either null or invalid",
      "The message handle passed to the function is null or invalid",
      "Invalid data length",
      "The index is out of bounds",
      "The field specified for the get function does not contain a value",
      "The field name is invalid",
      "The message does not contain the specified field",
      "Data conversion failed",
      "The field is not an array, but an array-access function was called for it",
      "An application attempted to get the parent field for the root field",
  };
  for (uint32_t code = 0; code <= 14; ++code) {
    ZBXERROR error{};
    EXPECT_EQ(zbxGetLastError(code, error), 0u) << code;
    EXPECT_EQ(error.code, code);
    EXPECT_STREQ(error.text, texts[code]) << code;
  }
  // Unknown codes give 3, and the structure then holds code 255 with an empty text. The preset
  // "old" proves that the text is really emptied.
  for (uint32_t code : {15u, 255u, 4294967295u}) {
    ZBXERROR error{};
    std::strcpy(error.text, "old");
    EXPECT_EQ(zbxGetLastError(code, error), 3u) << code;
    EXPECT_EQ(error.code, 255u);
    EXPECT_STREQ(error.text, "");
  }
  EXPECT_EQ(zbxSucc(0), 1);
  EXPECT_EQ(zbxSucc(9), 0);
}

// ZBXERROR::text has 400 bytes, so 500 characters are cut to 399 and the terminating zero.
TEST(ZbxErrors, CopyErrorMsgKeepsAtMost399Characters) {
  ZBXERROR error{};
  std::string longText(500, 'x');
  zbxCopyErrorMsg(longText.c_str(), error);
  EXPECT_EQ(std::strlen(error.text), 399u);
}

// The handle is passed as a copy, so the comparison with other shows that the refused call neither
// replaced nor cleared it. The length 4 counts "<a/>" without its terminating zero.
TEST_F(ZbxTest, ParseRefusesASetRootNullDataAndLengthZero) {
  const char doc[] = "<a/>";
  CZBXNode* other = parse(doc);
  CZBXNode* handle = other;
  EXPECT_EQ(zbxParseMessage(doc, 4, handle), 5u);
  EXPECT_EQ(handle, other);
  CZBXNode* empty = nullptr;
  EXPECT_EQ(zbxParseMessage(nullptr, 4, empty), 5u);
  EXPECT_EQ(zbxParseMessage(doc, 0, empty), 7u);
  EXPECT_EQ(empty, nullptr);
}

// The five inputs are crossed tags, a tag cut short, text without a root element, a second root
// and a repeated attribute. The handle has to stay null, because a caller has nothing to close
// after code 4.
TEST_F(ZbxTest, ADocumentThatIsNotWellFormedGivesFourAndNoTree) {
  for (const char* doc : {"<a><b></a>", "<a", "text only", "<a></a><b/>", "<a x='1' x='2'/>"}) {
    CZBXNode* tree = nullptr;
    EXPECT_EQ(zbxParseMessage(doc, static_cast<unsigned>(std::strlen(doc)), tree), 4u) << doc;
    EXPECT_EQ(tree, nullptr) << doc;
  }
}

// Line breaks and blanks around a chunk are dropped, so "\n  t1\n  " adds just "t1". A null path
// and a path of blanks both mean the start element itself.
TEST_F(ZbxTest, AnElementsTextIsItsOwnChunksFollowedByItsChildrensTexts) {
  parse("<root>\n  t1\n  <child>t2</child>\n  t3\n</root>");
  EXPECT_EQ(text(nullptr), "t1t2t3");
  EXPECT_EQ(text("   "), "t1t2t3");
  EXPECT_EQ(text("child"), "t2");
  parse("<r>a<x>b<y>c</y>d</x>e</r>");
  EXPECT_EQ(text(nullptr), "abcde");  // chunks and children's whole texts in document order
  EXPECT_EQ(text("x"), "bcd");
}

// The leading blank is neither a digit nor a sign, so the conversion gives 12. The preset 7
// turning into 0 shows that a failed read overwrites the caller's variable.
TEST_F(ZbxTest, AttributeValuesAreKeptUntrimmedSoALeadingBlankIsNoNumber) {
  parse("<r n=' 12' m='12'/>");
  EXPECT_EQ(text("@n"), " 12");
  uint32_t value = 7;
  EXPECT_EQ(zbxGetULong(root_, "@n", &value), 12u);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(zbxGetULong(root_, "@m", &value), 0u);
  EXPECT_EQ(value, 12u);
}

// Only the root can be closed, since it stands for the whole tree; an inner element gives 6 and
// the handle keeps its value. The last check also shows that an existing element without text
// reads as an empty string with code 0, whereas a missing one gives 9.
TEST_F(ZbxTest, CloseHandleRefusesAnInnerElementAndNull) {
  parse("<r><c/></r>");
  CZBXNode* inner = nullptr;
  ASSERT_EQ(zbxGetField(root_, "c", -1, &inner), 0u);
  CZBXNode* handle = inner;
  EXPECT_EQ(zbxCloseHandle(handle), 6u);
  EXPECT_EQ(handle, inner);
  CZBXNode* none = nullptr;
  EXPECT_EQ(zbxCloseHandle(none), 6u);
  EXPECT_EQ(text("c"), "");  // the tree is still whole
}

// The whole text is made of 1 and 2 from the two a, e from v, 1 and 2 from the w elements, 3, 4
// and 5 from the f elements, and deep from z, which gives "12e12345deep".
TEST_F(ZbxTest, StringLookups) {
  parse("<r uuid='U1'><a><x>1</x></a><a><b>2</b></a><v k=''>e</v><w k='p'>1</w><w k='q'>2</w>"
        "<f a=' v'>3</f><f a=''>4</f><f>5</f><z><d><t id='i'>deep</t></d></z></r>");
  // The value is what the text helper returns, so "(null)" stands for a null result pointer.
  struct Case {
    const char* path;
    uint32_t code;
    const char* value;
  } cases[] = {
      {nullptr, 0, "12e12345deep"},
      {"", 0, "12e12345deep"},
      {"@uuid", 0, "U1"},
      {"nothing", 9, "(null)"},
      {"@nothing", 9, "(null)"},
      {"a.@x", 11, "(null)"},  // the element has no attributes at all
      {"a.b", 9, "(null)"},    // the first a has no b: the search commits to it
      {"a.x", 0, "1"},
      {"a[1].b", 0, "2"},
      {"'a' [ 1 ] . 'b'", 0, "2"},
      {" a . x ", 0, "1"},
      {"w[@k=q]", 0, "2"},
      {"w[@k=]", 0, "1"},       // an empty filter value matches like the plain name
      {"w[@k =q]", 9, "(null)"},  // the blank belongs to the attribute name
      {"w[@k= q]", 9, "(null)"},  // ... or to the value
      {"f[@a= v]", 0, "3"},
      {"*.t", 0, "deep"},
      {"*.@id", 0, "i"},
      {"*.d.t.@id", 0, "i"},
      {"a.", 10, "(null)"},
      {"*", 10, "(null)"},
      {"@uuid.a", 10, "(null)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(c.path, c.code), c.value) << (c.path != nullptr ? c.path : "(null)");
  }
  const char* value = nullptr;
  EXPECT_EQ(zbxGetString(nullptr, "a", &value), 6u);
  EXPECT_EQ(zbxGetString(nullptr, "a", nullptr), 5u);  // the result pointer is tested first
}

// The numbers are put in attributes because these keep their blanks, so "1 " reaches the
// conversion with the blank still there. 4294967295 is the largest value accepted and one more
// gives 12. A lone "+" has no digits and counts as 0.
TEST_F(ZbxTest, UnsignedNumbers) {
  struct Case {
    const char* text;
    uint32_t code;
    uint32_t value;
  } cases[] = {
      {"4294967295", 0, 4294967295u}, {"4294967296", 12, 0}, {"+", 0, 0},   {"-1", 12, 0},
      {"+007", 0, 7},                 {"", 12, 0},           {"1 ", 12, 0}, {"0x10", 12, 0},
  };
  for (const Case& c : cases) {
    parse(std::string("<r v='") + c.text + "'/>");
    uint32_t value = 99;
    EXPECT_EQ(zbxGetULong(root_, "@v", &value), c.code) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  // Tries the 64-bit limit and the value just above it, then the decimal forms. For doubles "." is
  // 0, but a lone "+" fails, unlike in the unsigned conversion; a second point and an exponent
  // fail too.
  parse("<r a='18446744073709551615' b='18446744073709551616' c='-2.5' d='.' e='+' f='1.2.3' g='1e3'/>");
  uint64_t big = 0;
  EXPECT_EQ(zbxGetUInt64(root_, "@a", &big), 0u);
  EXPECT_EQ(big, 18446744073709551615ull);
  EXPECT_EQ(zbxGetUInt64(root_, "@b", &big), 12u);
  double real = 1;
  EXPECT_EQ(zbxGetDouble(root_, "@c", &real), 0u);
  EXPECT_DOUBLE_EQ(real, -2.5);
  EXPECT_EQ(zbxGetDouble(root_, "@d", &real), 0u);
  EXPECT_DOUBLE_EQ(real, 0.0);
  for (const char* path : {"@e", "@f", "@g"}) EXPECT_EQ(zbxGetDouble(root_, path, &real), 12u) << path;
  EXPECT_EQ(zbxGetULong(root_, "@a", nullptr), 5u);
}

// From 0 upwards the index counts the elements that match the last step, and a filter narrows that
// count: a.b[@k=x] at 0 is the second b. With -1 the element itself is returned and with -3 its
// parent, while -2 and -4 give 8. The parent of the root is refused with 14.
TEST_F(ZbxTest, FieldsByIndex) {
  parse("<r><a><b>1</b><b k='x'>2</b><b>3</b></a><a><b>4</b></a></r>");
  CZBXNode* a = nullptr;
  // This inner element is the start node of one row, where -3 with an empty path has to climb to
  // the root and give "1234".
  ASSERT_EQ(zbxGetField(root_, "a", -1, &a), 0u);
  struct Case {
    CZBXNode* node;
    const char* path;
    int index;
    uint32_t code;
    const char* text;  // of the element given, or null
  } cases[] = {
      {root_, "a.b", 0, 0, "1"},
      {root_, "a.b", 2, 0, "3"},
      {root_, "a.b", 3, 11, nullptr},
      {root_, "a.b[@k=x]", 0, 0, "2"},
      {root_, "a.b[@k=x]", 1, 11, nullptr},
      {root_, "a.b", -2, 8, nullptr},
      {root_, "a.b", -4, 8, nullptr},
      {root_, "a.b[1]", 0, 9, nullptr},  // an indexed last step is no array
      {root_, "a.b[1]", -1, 0, "2"},
      {root_, "a.b", -3, 0, "123"},
      {root_, "", -3, 14, nullptr},
      {root_, nullptr, -1, 0, "1234"},
      {root_, "", 0, 11, nullptr},
      {a, "", -3, 0, "1234"},
      {root_, "a.@k", 0, 13, nullptr},
      {root_, "a.@k", -3, 0, "123"},  // the element that would hold the attribute
      {root_, "c", 0, 9, nullptr},
      {root_, "a..b", 0, 10, nullptr},
  };
  for (const Case& c : cases) {
    // Starts as null for each row, so the failing rows also prove that no element is handed out
    // along with an error code.
    CZBXNode* field = nullptr;
    std::string name = c.path != nullptr ? c.path : "(null)";
    EXPECT_EQ(zbxGetField(c.node, c.path, c.index, &field), c.code) << name << " " << c.index;
    if (c.text != nullptr) {
      ASSERT_NE(field, nullptr) << name;
      EXPECT_STREQ(field->getText().c_str(), c.text) << name << " " << c.index;
    } else {
      EXPECT_EQ(field, nullptr) << name << " " << c.index;
    }
  }
  CZBXNode* field = nullptr;
  EXPECT_EQ(zbxGetField(nullptr, "a", 0, &field), 6u);
  EXPECT_EQ(zbxGetField(root_, "a", 0, nullptr), 5u);
}

// Indexed access goes on from the element found before: the answers must be
// those of a count from the first child whatever the order of the requests,
// with interleaved arrays, filters and another document in between.
TEST_F(ZbxTest, IndexedElementsInAnyOrder) {
  parse("<r><a>0</a><b>x</b><a k='y'>1</a><a>2</a><b>z</b><a k='y'>3</a><a>4</a></r>");
  struct Step {
    const char* path;
    int index;
    // The order mixes steps forward, steps back, repeats and requests past the end. After "a" at 5
    // fails, "a" at 4 must still be found, and a[@k=y] at 1 is the same element as plain "a" at 3.
    const char* text;  // null: no such element (11)
  } steps[] = {
      {"a", 0, "0"}, {"a", 1, "1"}, {"a", 2, "2"}, {"b", 1, "z"}, {"a", 3, "3"}, {"a", 1, "1"},
      {"a", 4, "4"}, {"a", 5, nullptr}, {"a", 4, "4"}, {"a[@k=y]", 0, "1"}, {"a[@k=y]", 1, "3"},
      {"a", 2, "2"}, {"a[@k=y]", 2, nullptr}, {"a", 0, "0"}, {"b", 0, "x"}, {"b", 2, nullptr},
  };
  // The second pass repeats the walk on a freshly parsed tree, after the first tree with its
  // elements has been closed.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Step& step : steps) {
      CZBXNode* field = nullptr;
      const uint32_t code = zbxGetField(root_, step.path, step.index, &field);
      if (step.text == nullptr) {
        EXPECT_EQ(code, 11u) << step.path << " " << step.index;
        EXPECT_EQ(field, nullptr);
      } else {
        ASSERT_EQ(code, 0u) << step.path << " " << step.index;
        EXPECT_STREQ(field->getText().c_str(), step.text) << step.path << " " << step.index;
      }
    }
    // The same walk over a new document of other texts.
    parse("<r><a>0</a><b>x</b><a k='y'>1</a><a>2</a><b>z</b><a k='y'>3</a><a>4</a></r>");
  }
  // A position remembered from the closed tree would show here as an old text or as a second a
  // that this document does not have.
  parse("<r><a>other</a></r>");
  CZBXNode* field = nullptr;
  ASSERT_EQ(zbxGetField(root_, "a", 0, &field), 0u);
  EXPECT_STREQ(field->getText().c_str(), "other");
  EXPECT_EQ(zbxGetField(root_, "a", 1, &field), 11u);
}

// a.b has no length although the second a holds two b, because the search commits to the first a.
// Attributes, an indexed step and the empty path are no arrays and give 13. The preset 77 must
// become 0 on failure.
TEST_F(ZbxTest, ArrayLengths) {
  parse("<r><a><x/></a><a><b/><b/></a><c k='1'/><c k='2'/><c k='1'/></r>");
  struct Case {
    const char* path;
    uint32_t code;
    uint32_t length;
  } cases[] = {
      {"a", 0, 2},   {"a.b", 9, 0},  {"c", 0, 3},       {"c[@k=1]", 0, 2}, {"nothing", 9, 0},
      {"", 13, 0},   {"c.@k", 13, 0}, {"c[0]", 13, 0},  {"a.", 10, 0},
  };
  for (const Case& c : cases) {
    uint32_t length = 77;
    EXPECT_EQ(zbxGetArrayLength(root_, c.path, &length), c.code) << c.path;
    EXPECT_EQ(length, c.length) << c.path;
  }
  uint32_t length = 0;
  // The node is tested before the result pointer here, so two nulls give 6; zbxGetString tests in
  // the opposite order and gives 5.
  EXPECT_EQ(zbxGetArrayLength(nullptr, "a", nullptr), 6u);
  EXPECT_EQ(zbxGetArrayLength(root_, "a", nullptr), 5u);
  EXPECT_EQ(zbxGetArrayLength(nullptr, "a", &length), 6u);
}

// Attributes come first and carry an "@", then each child name once: the second b adds no entry,
// so index 4 is already out of bounds. Index -1 gives the element's own name.
TEST_F(ZbxTest, FieldInfoNamesAttributesThenDistinctChildren) {
  parse("<e x='1' y='2'><b/><c/><b/></e>");
  const char* expected[] = {"@x", "@y", "b", "c"};
  ZBXFIELDINFO info{};
  for (long i = 0; i < 4; ++i) {
    ASSERT_EQ(zbxGetFieldInfo(root_, i, info), 0u) << i;
    EXPECT_STREQ(info.name, expected[i]);
  }
  EXPECT_EQ(zbxGetFieldInfo(root_, 4, info), 8u);
  EXPECT_EQ(zbxGetFieldInfo(root_, -2, info), 8u);
  ASSERT_EQ(zbxGetFieldInfo(root_, -1, info), 0u);
  EXPECT_STREQ(info.name, "e");
  EXPECT_EQ(zbxGetFieldInfo(nullptr, 0, info), 6u);
  parse("<leaf a='1'/>");
  EXPECT_EQ(zbxGetFieldInfo(root_, 1, info), 8u);
}

// The value has 10002 bytes, more than the 4096-byte stack buffer of CZBXString::transFrom, and
// its last character would show a cut at the end. The 300-character name is shortened to 256 in
// the field info, whose name array has 257 bytes.
TEST_F(ZbxTest, LongNamesAndTextsConvertWhole) {
  std::string name(300, 'n');
  std::string value(10000, 'v');
  value += "\xc3\xa9";  // a two-byte character at the end
  parse("<" + name + " a='" + value + "'>" + value + "</" + name + ">");
  EXPECT_EQ(text(nullptr), value);
  EXPECT_EQ(text("@a"), value);
  ZBXFIELDINFO info{};
  ASSERT_EQ(zbxGetFieldInfo(root_, -1, info), 0u);
  EXPECT_EQ(std::strlen(info.name), 256u);
}

// Freeing with one call per level would need 30000 nested stack frames. The handle is null after
// the close, so TearDown does not close it again.
TEST_F(ZbxTest, DeeplyNestedDocumentsAreFreedWithoutRecursion) {
  std::string doc;
  for (int i = 0; i < 30000; ++i) doc += "<a>";
  for (int i = 0; i < 30000; ++i) doc += "</a>";
  parse(doc);
  EXPECT_EQ(zbxCloseHandle(root_), 0u);
  EXPECT_EQ(root_, nullptr);
}

// Adds a temporary file with a known content that must not turn up in any text read from a tree.
class ZbxEntityTest : public ZbxTest {
 protected:
  void SetUp() override {
    ZbxTest::SetUp();
    char pattern[] = "/tmp/zbnxml.XXXXXX";
    // mkdtemp replaces the X characters in the array itself, so the array must be writable and is
    // copied to dir_ only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    secret_ = dir_ + "/secret.txt";
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the test body runs.
    std::ofstream(secret_) << "SECRET";
  }
  // The file goes first, because rmdir removes only an empty directory.
  void TearDown() override {
    unlink(secret_.c_str());
    rmdir(dir_.c_str());
    ZbxTest::TearDown();
  }
  std::string dir_;
  std::string secret_;
};

// The reference to the external entity adds nothing, so "a&e;b" reads as "ab". Naming an external
// DTD does not make the parse fail.
TEST_F(ZbxEntityTest, ExternalEntitiesAndDtdsAreNotRead) {
  parse("<!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + secret_ + "\">]><r>a&e;b</r>");
  EXPECT_EQ(text(nullptr), "ab");
  parse("<!DOCTYPE r SYSTEM \"file://" + secret_ + "\"><r>x</r>");
  EXPECT_EQ(text(nullptr), "x");
}

// Each level repeats the one below ten times, so e9 would expand to 10^9 copies of the 12
// characters of e0. The parse must end with code 4 and leave no tree.
TEST_F(ZbxTest, AnEntityExpansionBombIsRefused) {
  std::string doc = "<!DOCTYPE r [<!ENTITY e0 \"lollollollol\">";
  for (int i = 1; i <= 9; ++i) {
    doc += "<!ENTITY e" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) doc += "&e" + std::to_string(i - 1) + ";";
    doc += "\">";
  }
  doc += "]><r>&e9;</r>";
  CZBXNode* tree = nullptr;
  EXPECT_EQ(zbxParseMessage(doc.data(), static_cast<unsigned>(doc.size()), tree), 4u);
  EXPECT_EQ(tree, nullptr);
  // Ordinary internal entities still expand.
  parse("<!DOCTYPE r [<!ENTITY e \"v\">]><r>&e;&e;</r>");
  EXPECT_EQ(text(nullptr), "vv");
}

}  // namespace
}  // namespace zbn
