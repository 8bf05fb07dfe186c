/*
 * Runs the overloads of qnagf::IsException on tables of column value, operator and term value,
 * expecting 1 where the condition holds and 0 elsewhere. Character columns come with a width,
 * while integer terms arrive as four raw bytes in host order.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "agf/qnagf.h"

namespace {

// The cast only satisfies the char* parameters; the comparison reads the literals and never writes
// to them.
char* text(const char* value) { return const_cast<char*>(value); }

TEST(IsException, ComparesCharacterColumnsWithoutTheirPadding) {
  const struct {
    const char* name;
    const char* field;
    // Bounds the column only; the value's length is found separately, here up to its terminator,
    // as no CheckForException is running.
    int width;
    _IntfOper op;
    const char* value;
    int expected;
  } cases[] = {
      {"equal, blank padded", "Q.A     ", 8, INTF_EQ, "Q.A", 1},
      {"equal, value padded", "Q.A     ", 8, INTF_EQ, "Q.A  ", 1},
      {"equal, zero padded", "Q.A\0\0\0\0\0", 8, INTF_EQ, "Q.A", 1},
      {"equal needs the whole value", "Q.AB    ", 8, INTF_EQ, "Q.A", 0},
      {"value longer than the column", "Q.A", 3, INTF_EQ, "Q.AB", 0},
      {"not equal", "Q.A     ", 8, INTF_NE, "Q.B", 1},
      {"not equal, same", "Q.A     ", 8, INTF_NE, "Q.A", 0},
      {"lower bound", "Q.B     ", 8, INTF_GE, "Q.B", 1},
      {"lower bound fails", "Q.A     ", 8, INTF_GE, "Q.B", 0},
      {"upper bound", "Q.B     ", 8, INTF_LE, "Q.C", 1},
      {"less than", "Q.B     ", 8, INTF_LT, "Q.B", 0},
      {"greater than", "Q.C     ", 8, INTF_GT, "Q.B", 1},
      {"bytes compare unsigned", "\xc3\xa9      ", 8, INTF_GT, "z", 1},
      {"empty column equals empty value", "        ", 8, INTF_EQ, "", 1},
      {"unknown operator holds for nothing", "Q.A     ", 8, static_cast<_IntfOper>(9), "Q.A", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qnagf::IsException(c.op, text(c.field), text(c.value), c.width), c.expected) << c.name;
  }
  EXPECT_EQ(qnagf::IsException(INTF_EQ, nullptr, text("x"), 1), 0);
}

TEST(IsException, ComparesIntegerColumnsWithTheTermsInteger) {
  const struct {
    const char* name;
    int32_t field;
    _IntfOper op;
    int32_t value;
    int expected;
  } cases[] = {
      {"equal", 5, INTF_EQ, 5, 1},          {"not equal", 5, INTF_NE, 5, 0},
      {"lower bound", 5, INTF_GE, 5, 1},    {"upper bound", 5, INTF_LE, 4, 0},
      {"negative below", -3, INTF_LT, 0, 1}, {"greater", 7, INTF_GT, -7, 1},
  };
  for (const auto& c : cases) {
    // Copied bytewise because the comparison reads the integer back with memcpy, so the array
    // needs no alignment.
    char value[4];
    std::memcpy(value, &c.value, 4);
    // The long overload narrows to 32 bits and hands over to the int one, so both calls must
    // agree.
    EXPECT_EQ(qnagf::IsException(c.op, static_cast<long>(c.field), value), c.expected) << c.name;
    EXPECT_EQ(qnagf::IsException(c.op, c.field, value), c.expected) << c.name;
  }
  // Unsigned columns compare as unsigned: 4000000000 is above 1.
  uint32_t one = 1;
  char value[4];
  std::memcpy(value, &one, 4);
  // Read as a signed 32-bit number the column would be -294967296, and the greater-than test would
  // fail.
  EXPECT_EQ(qnagf::IsException(INTF_GT, 4000000000ul, value), 1);
  // The long overload passes the null value on; the int overload answers 0 before reading it.
  EXPECT_EQ(qnagf::IsException(INTF_EQ, 5L, nullptr), 0);
}

}  // namespace
