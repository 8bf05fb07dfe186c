/*
 * Pins down how codes are packed, which text belongs to which error, what an exception loses when
 * it passes through a plain return code, and how recovery elements are identified. The tables give
 * the expected results as literals, so a change to the packing or to a text shows up here.
 */
#include "zgt/framework/exception.h"

#include <gtest/gtest.h>

#include "rw/factory.h"

namespace zgt {
namespace {

// 66 is 0x42 and 6006 is 0x1776, hence 0x421776. Zero must stay 0 and not become 0x420000, since 0
// means success. Construction and assignment from a number are both checked, as each does its own
// packing.
TEST(CMReturnCode, FullCodesPackagesAndErrorNumbers) {
  struct Case { unsigned number, full, package, error; } cases[] = {
      {0, 0, 0, 0},
      {6006, 0x421776, 66, 6006},
      {6157, 0x42180D, 66, 6157},
      {6158, 0x42180E, 66, 6158},
      {6159, 0x42180F, 66, 6159},
      {6165, 0x421815, 66, 6165},
      {6712, 0x421A38, 66, 6712},
  };
  for (const Case& c : cases) {
    CMReturnCode code(c.number);
    EXPECT_EQ(static_cast<unsigned>(code), c.full) << c.number;
    EXPECT_EQ(code.getPackageId(), c.package) << c.number;
    EXPECT_EQ(code.getErrorCode(), c.error) << c.number;
    CMReturnCode assigned;
    assigned = c.number;
    EXPECT_EQ(static_cast<unsigned>(assigned), c.full) << c.number;
  }
}

// 6165 and 6712 are framework errors without a text of their own, so they share the default with
// code 0.
TEST(CMException, TypeTexts) {
  struct Case { CMException exception; const char* type; } cases[] = {
      {CMException(0, 0, 0), "Unknown Exception"},
      {CMException(6006, 0, 0), "Program exception caught"},
      {CMException(6157, 1, 0), "Deadlock condition averted"},
      {CMException(6158, 1, 0), "Ran out of main storage"},
      {CMException(6159, 1, 0), "Rogue Wave ran out of main storage"},
      {CMException(6165, 0, 0), "Unknown Exception"},
      {CMException(6712, 0, 0), "Unknown Exception"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.exception.getExceptionType(), c.type) << static_cast<unsigned>(c.exception);
  }
  // An error number beyond 16 bits lands in another package: 67 with 6006.
  CMException foreign(0x10000 + 6006, 0, 0);
  EXPECT_EQ(foreign.getPackageId(), 67u);
  EXPECT_EQ(foreign.getErrorCode(), 6006u);
  EXPECT_STREQ(foreign.getExceptionType(), "Unknown Exception");
}

TEST(CMException, FromReturnCodeIsNotRecoverableNotDisplayedFaultZero) {
  CMException original(6157, 1, 77);
  // Sets the displayed mark, so that all three extra fields are non-zero before the conversion.
  original.logExceptionMessage(nullptr);
  // The cast selects the constructor from a return code; without it the copy constructor would run
  // and keep every field.
  CMException fromCode(static_cast<const CMReturnCode&>(original));
  EXPECT_EQ(static_cast<unsigned>(fromCode), 0x42180Du);
  EXPECT_EQ(fromCode.isRecoverable(), 0);
  EXPECT_EQ(fromCode.displayOK(), 0);
  EXPECT_EQ(fromCode.getFault(), 0u);
  CMException copy(original);
  EXPECT_EQ(copy.isRecoverable(), 1);
  EXPECT_EQ(copy.displayOK(), 1);
  EXPECT_EQ(copy.getFault(), 77u);
  // Here the cast selects the assignment that clears the fields; copy held 1 in both before.
  copy = static_cast<const CMReturnCode&>(CMException(6006, 1, 5));
  EXPECT_EQ(copy.isRecoverable(), 0);
  EXPECT_EQ(copy.displayOK(), 0);
}

TEST(CMThreadRecoveryEnvironmentElement, ClassIdFactoryAndIdentity) {
  CMThreadRecoveryEnvironmentElement a("UNIT", "fn");
  CMThreadRecoveryEnvironmentElement b(a);
  EXPECT_EQ(a.isA(), 0x7FE2);
  EXPECT_TRUE(a == a);
  // Equality is identity: a copy with the same unit and function is still a different element.
  EXPECT_FALSE(a == b);
  EXPECT_STREQ(b.getUnit(), "UNIT");
  EXPECT_EQ(static_cast<unsigned>(*b.getCurrentException()), 0u);
  EXPECT_EQ(getRWFactory()->classID("CMThreadRecoveryEnvironmentElement"), 0x7FE2);
}

}  // namespace
}  // namespace zgt
