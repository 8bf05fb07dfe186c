/*
 * Checks that bounds errors and a refused restore length reach the installed handler, and that a
 * bounds error is still thrown afterwards unless the handler throws first. The fixture installs
 * recordError before each test, which appends to the shared reported vector, and puts the earlier
 * handler back afterwards.
 */
#include "rw/rwerr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rw/collstr.h"
#include "rw/cstring.h"
#include "rw/ordcltn.h"
#include "rw/vstream.h"

namespace {

std::vector<std::string> reported;
void recordError(const RWxmsg& message) { reported.push_back(message.why()); }

struct ThrowingHandler {};

// A stream that holds one stored length and nothing after it.
class LengthOnly : public RWvistream {
 public:
  explicit LengthOnly(uint32_t length) : length_(length) {}
  RWvistream& get(void* bytes, size_t n) override {
    // Serves exactly one read of four bytes; a second read or another size turns good() false and
    // leaves the caller's buffer untouched.
    if (used_ || n != sizeof length_) {
      good_ = false;
    } else {
      std::memcpy(bytes, &length_, n);
      used_ = true;
    }
    return *this;
  }
  bool good() const override { return good_; }

 private:
  uint32_t length_;
  bool used_ = false;
  bool good_ = true;
};
void throwOwnError(const RWxmsg&) { throw ThrowingHandler{}; }

class RWErrHandlerTest : public testing::Test {
 protected:
  void SetUp() override {
    reported.clear();
    previous_ = rwSetErrHandler(recordError);
  }
  void TearDown() override { rwSetErrHandler(previous_); }
  rwErrHandler previous_ = nullptr;
};

TEST_F(RWErrHandlerTest, BoundsErrorsReachHandlerAndStillThrow) {
  RWCString text("abc");
  RWOrdered ordered;
  EXPECT_THROW(text[5u], RWBoundsErr);
  EXPECT_THROW(ordered[0], RWBoundsErr);
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0], "index 5 not below 3");
}

TEST_F(RWErrHandlerTest, HandlerThatThrowsReplacesTheBoundsError) {
  // TearDown restores the handler saved in SetUp, so this second install needs no undo of its own.
  rwSetErrHandler(throwOwnError);
  RWCString text("abc");
  EXPECT_THROW(text[7u], ThrowingHandler);
}

TEST_F(RWErrHandlerTest, RefusedRestoreLengthIsReportedAndLeavesStringUnchanged) {
  // The length claims 2,147,483,647 characters, and the stream has none to give.
  LengthOnly in(0x7FFFFFFF);
  RWCollectableString restored("kept");
  restored.restoreGuts(in);
  EXPECT_EQ(restored, "kept");
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_NE(reported[0].find("refused"), std::string::npos);
}

TEST_F(RWErrHandlerTest, SetReturnsPreviousAndNullRemoves) {
  EXPECT_EQ(rwSetErrHandler(nullptr), recordError);
  RWCString text("abc");
  EXPECT_THROW(text[9u], RWBoundsErr);
  EXPECT_TRUE(reported.empty());
}

}  // namespace
