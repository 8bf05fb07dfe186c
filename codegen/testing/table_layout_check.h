// Checks a generated table binding against a layout typed by hand from the
// row record's description: row size, allocation default and every column's
// name, filter name, offset, width and type code.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <string>

#include "codegen/table_column.h"

struct ExpectedColumn {
  const char* name;
  int offset;
  int length;
  int type;
};

struct ExpectedTable {
  const char* table;
  int rowSize;
  int allocation;
  int columnCount;
  const ExpectedColumn* columns;
};

// What the generator wrote for one table.
struct GeneratedTable {
  const char* table;
  const AgfTableColumn* columns;
  int columnCount;
  size_t recordSize;
  unsigned long rowSize;
  unsigned long allocation;
};

#define GENERATED_TABLE(name, n) \
  GeneratedTable { name, n##_columns, n##_column_count, sizeof(n##_data_t), n##_row_size, n##_allocation_default }

inline void ExpectTableLayout(const ExpectedTable& expected, const GeneratedTable& generated) {
  SCOPED_TRACE(expected.table);
  EXPECT_EQ(generated.recordSize, static_cast<size_t>(expected.rowSize));
  EXPECT_EQ(generated.rowSize, static_cast<unsigned long>(expected.rowSize));
  EXPECT_EQ(generated.allocation, static_cast<unsigned long>(expected.allocation));
  ASSERT_EQ(generated.columnCount, expected.columnCount);
  for (int i = 0; i < expected.columnCount; ++i) {
    const ExpectedColumn& want = expected.columns[i];
    const AgfTableColumn& got = generated.columns[i];
    SCOPED_TRACE("column " + std::to_string(i) + " " + want.name);
    std::string filterName = want.name;
    for (char& c : filterName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_STREQ(got.name, want.name);
    EXPECT_EQ(std::string(got.filterName), filterName);
    EXPECT_EQ(got.offset, want.offset);
    EXPECT_EQ(got.length, want.length);
    EXPECT_EQ(got.type, want.type);
  }
  const ExpectedColumn& last = expected.columns[expected.columnCount - 1];
  EXPECT_EQ(last.offset + last.length, expected.rowSize) << "the last column ends the row";
}
