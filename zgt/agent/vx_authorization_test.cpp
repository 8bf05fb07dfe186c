// The authorization attribute: parsing and writing its text, the limits per object
// type, ordering, equality and the sorting of texts.
#include "zgt/agent/vx_authorization.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace zgt {
namespace {

using Element = CMVXAuthorizationAttributeElement;

// Application 1, type 5. The attributes read from text in these tests are all built for this type,
// while the limits of other types are checked in LimitsMasksToTheObjectType.
const CMResourceType kLocalQueue(1, 5);

// Returns a std::string copy, so the result outlives the local RWCString and can be compared with
// a literal by value rather than by pointer.
std::string text(const CMVXAuthorizationAttribute& a) {
  RWCString out;
  a.asString(out);
  return out.data();
}

// Each case is parsed and written back, so the expected text shows the normal form. A name is cut
// at "(", an unknown kind such as X becomes U, a missing mask becomes 0, and empty entries and
// empty fields are skipped. Entries come out sorted by name with U before G, and duplicates stay,
// as the two alice entries show.
TEST(CMVXAuthorizationAttribute, ParsesAndWritesTexts) {
  struct Case {
    const char* input;
    const char* written;
  } cases[] = {
      {"", ""},
      {"bob(12),U,22", "bob,U,22"},
      {"carol,X,5", "carol,U,5"},
      {"carol,G", "carol,G,0"},
      {";;dave,G,8;;", "dave,G,8"},
      {"alice,U,1;alice,U,2", "alice,U,1;alice,U,2"},
      {"zed,G,1;amy,U,2;amy,G,4", "amy,U,2;amy,G,4;zed,G,1"},
      {"alice,U,22;staff,G,262144", "alice,U,22;staff,G,262144"},
      // The mask as atoi reads it, held at the end of the 32-bit range;
      // fields after it are ignored.
      {"max,U,2147483647", "max,U,2147483647"},
      {"big,U,99999999999", "big,U,2147483647"},
      {"neg,U,-1", "neg,U,4294967295"},
      {"junk,U,12abc", "junk,U,12"},
      {"plus,U,+12", "plus,U,12"},
      {"blank,U, 12", "blank,U,12"},
      {"hex,U,0x10", "hex,U,0"},
      {"a,,U,,,7,extra", "a,U,7"},
      {"two,U,7,8", "two,U,7"},
  };
  for (const Case& c : cases) {
    // A mask read from text is not limited to the object type: 2147483647 comes back whole for a
    // queue, whereas the element constructor that takes a number cuts its mask to the type's bits.
    CMVXAuthorizationAttribute a(RWCString(c.input), kLocalQueue, 8);
    EXPECT_EQ(text(a), c.written) << c.input;
  }
  // Empty text must give no elements at all. The written text alone would not tell what the list
  // holds, so the count is checked as well.
  CMVXAuthorizationAttribute empty(RWCString(""), kLocalQueue, 8);
  EXPECT_EQ(empty.entries(), 0u);
}

// An update's mask is its whole text read as a decimal number: digits only,
// of any length, up to 2147483647.
TEST(CMVXAuthorizationAttributeElement, ReadsAMaskWhole) {
  struct Case {
    const char* text;
    bool read;
    uint32_t mask;
  } cases[] = {
      {"12", true, 12},          {"0000000000000000000012", true, 12}, {"2147483647", true, 2147483647},
      {"00000000002147483647", true, 2147483647},                       {"2147483648", false, 0},
      {"000000000000000000002147483648", false, 0},                     {"99999999999999999999999", false, 0},
      {"", false, 0},            {"12abc", false, 0},                   {" 5", false, 0},
      {"+5", false, 0},          {"-1", false, 0},                      {"0000000000000000000x", false, 0},
  };
  for (const Case& c : cases) {
    // 99 is a marker. A refused text must leave the caller's variable as it was, so a refusal is
    // expected to show 99 and not 0.
    uint32_t mask = 99;
    EXPECT_EQ(ReadAuthorityMask(c.text, mask), c.read) << "'" << c.text << "'";
    EXPECT_EQ(mask, c.read ? c.mask : 99u) << "'" << c.text << "'";
    Element element;
    element = (std::string("alice,U,") + c.text).c_str();
    // The two readings are compared just for accepted texts, because they differ on the others:
    // "12abc" is refused by ReadAuthorityMask, while the element's own reading takes the leading
    // 12.
    if (c.read) {
      EXPECT_EQ(element.getAuthorities(), c.mask) << "the element reads it the same: " << c.text;
    }
  }
}

// The "(" starts the first field, so nothing is left of the name and ",U,5" is written. Read
// again, the empty first field is skipped and the rest move up one place: U becomes the name, 5 is
// an unknown kind and turns into U, and the mask is missing and so 0.
TEST(CMVXAuthorizationAttribute, AnEmptyNameDoesNotSurviveTheText) {
  CMVXAuthorizationAttribute a(RWCString("(x),U,5"), kLocalQueue, 8);
  EXPECT_EQ(text(a), ",U,5");
  CMVXAuthorizationAttribute again(RWCString(text(a).c_str()), kLocalQueue, 8);
  EXPECT_EQ(text(again), "U,U,0");  // "U" is the name, "5" no kind, no mask
}

// Lookup goes by name and kind and leaves the mask out: the probe with mask 0 finds alice,U,1, the
// first of two equals, and the group probe passes over both to reach mask 4. Removal by the same
// probe takes away just that first match. The probe is a local object, so what gets destroyed has
// to be the stored element.
TEST(CMVXAuthorizationAttribute, FindsTheFirstOfEqualElements) {
  CMVXAuthorizationAttribute a(RWCString("alice,U,1;alice,U,2;alice,G,4"), kLocalQueue, 8);
  ASSERT_EQ(a.entries(), 3u);
  Element probe("alice", Element::Principal, 0, kLocalQueue, 8);
  auto* found = static_cast<Element*>(a.find(&probe));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->getAuthorities(), 1u);
  Element group("alice", Element::Group, 0, kLocalQueue, 8);
  EXPECT_EQ(static_cast<Element*>(a.find(&group))->getAuthorities(), 4u);
  Element nobody("bob", Element::Principal, 0, kLocalQueue, 8);
  EXPECT_EQ(a.find(&nobody), nullptr);
  a.removeAndDestroy(&probe);
  EXPECT_EQ(text(a), "alice,U,2;alice,G,4");
}

// The constructor keeps the bits that the object type can hold, so all 32 bits on type 4 leave
// 0x000F0010. The names vxm and VXM get the full queue mask whatever was asked for, but the mixed
// spelling Vxm does not. Under application 2 the result is 0 even for vxm.
TEST(CMVXAuthorizationAttributeElement, LimitsMasksToTheObjectType) {
  struct Case {
    const char* name;
    short applId, type;
    uint32_t mask, expected;
  } cases[] = {
      {"vxm", 1, 5, 2, 0x001F03FE},        {"VXM", 1, 5, 0, 0x001F03FE},
      {"Vxm", 1, 5, 2, 2},                 {"any", 1, 4, 0xFFFFFFFF, 0x000F0010},
      {"any", 1, 2, 0xFFFFFFFF, 0x006F0000}, {"any", 1, 9, 0xFFFFFFFF, 0x006F0000},
      {"any", 1, 14, 0xFFFFFFFF, 0},       {"any", 1, 21, 0xFFFFFFFF, 0},
      {"any", 1, 19, 0xFFFFFFFF, 0x000F0000}, {"any", 1, 0, 0xFFFFFFFF, 0x000F0731},
      {"any", 1, 22, 0xFFFFFFFF, 0x002F0000}, {"any", 1, 3, 0xFFFFFFFF, 0x000F0030},
      {"any", 1, 20, 0xFFFFFFFF, 0x000F0010}, {"any", 1, 24, 0xFFFFFFFF, 0},
      {"any", 2, 5, 0xFFFFFFFF, 0},        {"vxm", 2, 5, 0xFFFFFFFF, 0},
  };
  for (const Case& c : cases) {
    Element e(c.name, Element::Group, c.mask, CMResourceType(c.applId, c.type), 8);
    EXPECT_EQ(e.getAuthorities(), c.expected) << c.name << " type " << c.applId << "/" << c.type;
  }
  Element e("amy", Element::Principal, 0x2, kLocalQueue, 8);
  // Adding joins bits to those present after the limit is applied: 0x2 with 0x1 and 0x4 gives 0x6,
  // since 0x1 is dropped. Modifying replaces the whole mask instead, so 0 clears it, except for
  // the vxm group below, which keeps its full mask.
  e.addAuthString(kLocalQueue, 0x1 | 0x4);  // connect is not a queue authority
  EXPECT_EQ(e.getAuthorities(), 0x6u);
  e.modifyAuthString(kLocalQueue, 0);
  EXPECT_EQ(e.getAuthorities(), 0u);
  Element admin("vxm", Element::Group, 0, kLocalQueue, 8);
  admin.modifyAuthString(kLocalQueue, 0);
  EXPECT_EQ(admin.getAuthorities(), 0x001F03FEu);
}

// One shared bit is enough: 0x16 and 0x10 have 0x10 in common and give 1, while 0x6 and 0x10 share
// nothing and give 0. A mask of 0 is authorized for nothing, even when all bits are asked for.
TEST(CMVXAuthorizationAttributeElement, AuthorizedForAnyCommonBit) {
  Element e("a", Element::Principal, 0x16, kLocalQueue, 8);
  EXPECT_EQ(e.isAuthorizedFor(0x10), 1);
  Element f("a", Element::Principal, 0x6, kLocalQueue, 8);
  EXPECT_EQ(f.isAuthorizedFor(0x10), 0);
  EXPECT_EQ(f.isAuthorizedFor(0xFFFFFFFF), 1);
  Element none("a", Element::Principal, 0, kLocalQueue, 8);
  EXPECT_EQ(none.isAuthorizedFor(0xFFFFFFFF), 0);
}

// Platforms 8 and 0 compare names exactly, and "Alice" comes first because a capital A has the
// lower character code. Platforms 1 and 10 ignore case, so the same two names compare as 0 and are
// equal.
TEST(CMVXAuthorizationAttributeElement, ComparesNamesByPlatformKind) {
  struct Case {
    _CMPlatformType platform;
    int compare;
  } cases[] = {{8, -1}, {1, 0}, {10, 0}, {0, -1}};
  for (const Case& c : cases) {
    Element upper("Alice,U,1", c.platform), lower("alice,U,1", c.platform);
    EXPECT_EQ(upper.compareTo(&lower), c.compare) << c.platform;
    EXPECT_EQ(upper == lower, c.compare == 0 ? 1 : 0) << c.platform;
  }
  CMVXAuthorizationAttribute both(RWCString("alice,U,1;Alice,U,1"), kLocalQueue, 8);
  EXPECT_EQ(text(both), "Alice,U,1;alice,U,1");
  Element principal("amy,U,1", 8), group("amy,G,1", 8), other("amy,G,7", 8);
  EXPECT_LT(principal.compareTo(&group), 0);
  // Two notions of equality exist side by side: isEqual serves lookup and ignores the mask, while
  // operator== also compares it. Swapping one for the other would make find miss elements whose
  // mask differs.
  EXPECT_TRUE(group.isEqual(&other));  // masks do not take part
  EXPECT_EQ(group == other, 0);
  CMCollectableString notAnElement(RWCString("amy"));
  EXPECT_EQ(principal.compareTo(&notAnElement), -1);
  EXPECT_FALSE(principal.isEqual(&notAnElement));
}

TEST(CMVXAuthorizationAttribute, EqualitySkipsElementsWithoutAuthorities) {
  struct Case {
    const char* left;
    const char* right;
    int equal;
  } cases[] = {
      {"a,U,1;b,G,0", "a,U,1", 1},    {"z,U,0;a,U,1", "a,U,1;c,G,0", 1}, {"a,U,1", "a,U,2", 0},
      {"a,U,1", "a,G,1", 0},          {"a,U,1;b,U,1", "a,U,1", 0},       {"", "x,U,0", 1},
  };
  for (const Case& c : cases) {
    CMVXAuthorizationAttribute l(RWCString(c.left), kLocalQueue, 8), r(RWCString(c.right), kLocalQueue, 8);
    // Both directions are checked because a comparison that walked just the left list would miss
    // an extra element on the right, as with a,U,1 against a,U,1;b,U,1.
    EXPECT_EQ(l == r, c.equal) << c.left << " / " << c.right;
    EXPECT_EQ(r == l, c.equal) << c.right << " / " << c.left;
  }
}

TEST(CMVXAuthorizationAttribute, TakesOnlyTheAuthorizationAttribute) {
  CMAttribute auth(2813, 1);
  auth.setValue("staff,G,262144;alice,U,22");
  CMVXAuthorizationAttribute a(auth, kLocalQueue, 8);
  EXPECT_EQ(text(a), "alice,U,22;staff,G,262144");
  // Key and application must both match 2813 and 1. Assigning an attribute that differs in either
  // one leaves the earlier elements in place and does not clear them.
  CMAttribute other(2814, 1);
  other.setValue("bob,U,1");
  a = other;
  EXPECT_EQ(text(a), "alice,U,22;staff,G,262144");
  CMAttribute otherApplication(2813, 2);
  otherApplication.setValue("bob,U,1");
  a = otherApplication;
  EXPECT_EQ(text(a), "alice,U,22;staff,G,262144");
  CMVXAuthorizationAttribute copy(a);
  EXPECT_EQ(text(copy), text(a));
  copy = RWCString("x,G,1");
  a = copy;
  EXPECT_EQ(text(a), "x,G,1");
}

// Resolving takes over the reference's spelling of a name that matches without regard to case, so
// alice becomes ALICE. A name the reference lacks, here carol, stays as it is. On platform 8 the
// two spellings are different names and nothing changes.
TEST(CMVXAuthorizationAttribute, ResolvesIdsOnCaseBlindPlatformsOnly) {
  CMVXAuthorizationAttribute reference(RWCString("ALICE,U,1;Bob,U,2"), kLocalQueue, 1);
  CMVXAuthorizationAttribute blind(RWCString("alice,U,1;bob,U,2;carol,U,3"), kLocalQueue, 1);
  blind.resolveIDs(reference);
  EXPECT_EQ(text(blind), "ALICE,U,1;Bob,U,2;carol,U,3");
  CMVXAuthorizationAttribute exact(RWCString("alice,U,1"), kLocalQueue, 8);
  exact.resolveIDs(reference);
  EXPECT_EQ(text(exact), "alice,U,1");
}

// Sorting also accepts a comma in place of the semicolon after a complete entry: "a,G,2,c,U,3"
// counts as two entries, while a trailing "c,U" without a mask is dropped. Mode 3 leaves out the
// unresolved account entry that mode 1 keeps.
TEST(CMVXAuthorizationAttribute, SortsTexts) {
  static const std::string longName = std::string(200, 'n').append(",U,1;m,G,2");
  struct Case {
    const char* input;
    int mode;
    const char* sorted;
  } cases[] = {
      {"b,U,1;a,G,2,c,U,3", 1, "a,G,2;b,U,1;c,U,3"},
      {"b,U,1;a,G,2,c,U", 1, "a,G,2;b,U,1"},
      {"b,U,1;FAIL : UNRESOLVED ACCOUNT,U,5", 3, "b,U,1"},
      {"b,U,1;FAIL : UNRESOLVED ACCOUNT,U,5", 1, "FAIL : UNRESOLVED ACCOUNT,U,5;b,U,1"},
      {"a,U,1;a,U,1;A,U,1", 1, "A,U,1;a,U,1;a,U,1"},
      {"", 1, ""},
      {longName.c_str(), 1, nullptr},
  };
  for (const Case& c : cases) {
    RWCString t(c.input);
    EXPECT_EQ(CMVXAuthorizationAttribute::sortAuthorizationAttributes(t, c.mode), 1);
    if (c.sorted != nullptr) EXPECT_EQ(std::string(t.data()), c.sorted) << c.input;
    else EXPECT_EQ(std::string(t.data()), "m,G,2;" + std::string(200, 'n') + ",U,1");  // no length limit
  }
}

TEST(AuthorityTable, EighteenRowsEachEndedAndKnownToTheValidMasks) {
  for (const AuthorityTableRow& row : AuthorityTable) {
    int n = 0;
    // The bound of 25 stops the walk in a row that has no closing -1. Such a row ends with n at 25
    // and fails the check after the loop.
    while (n < 25 && row.types[n] != -1) {
      // The update request sets an authority only where the type can hold it.
      EXPECT_NE(validAuthoritiesFor(CMResourceType(1, static_cast<short>(row.types[n]))) & row.authority, 0u)
          << row.keyword << " type " << row.types[n];
      ++n;
    }
    EXPECT_LE(n, 24) << row.keyword;
  }
}

// Random texts of the form's characters: parsing, writing and sorting never fail, and
// a written text parses back to the same text.
TEST(CMVXAuthorizationAttributeFuzz, RandomTextsRoundTrip) {
  // The fixed seed yields the same 3000 texts on each run, so a failure can be repeated.
  std::mt19937 random(53);
  const char alphabet[] = "ab(),;;,UG0123456789- +x";
  for (int round = 0; round < 3000; ++round) {
    std::string input;
    size_t length = random() % 60;
    // One is taken off the size to leave out the literal's closing zero character.
    for (size_t i = 0; i < length; ++i) input += alphabet[random() % (sizeof alphabet - 1)];
    const _CMPlatformType platform = random() % 2 ? 8 : 1;
    CMVXAuthorizationAttribute a(RWCString(input.c_str()), kLocalQueue, platform);
    std::string written = text(a);
    RWCString sorted(input.c_str());
    CMVXAuthorizationAttribute::sortAuthorizationAttributes(sorted, 3);
    // An element whose name is cut away entirely (a field starting with "(") writes an
    // empty name, which the text form cannot carry: ",U,5" reads back as "U,U,0".
    bool emptyName = false;
    for (size_t i = 0; i < a.entries(); ++i) emptyName = emptyName || a.element(i)->getId().isNull();
    if (emptyName) continue;
    // A negative mask is written unsigned and read back clamped, so the text settles
    // after one more reading.
    CMVXAuthorizationAttribute again(RWCString(written.c_str()), kLocalQueue, platform);
    std::string settled = text(again);
    // A text with a minus sign is left out of the first comparison: "a,U,-1" is written as
    // 4294967295 and read back as 2147483647. From then on it no longer changes, which the third
    // reading confirms for all texts that get this far.
    if (input.find('-') == std::string::npos) {
      EXPECT_EQ(settled, written) << input;
    }
    CMVXAuthorizationAttribute third(RWCString(settled.c_str()), kLocalQueue, platform);
    EXPECT_EQ(text(third), settled) << input;
  }
}

}  // namespace
}  // namespace zgt
