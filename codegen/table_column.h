// One column of a generated table binding's column list: what GetColumnInfo
// reports and what ColumnIsException looks the filter name up by.
#pragma once

#include <cstdint>

struct AgfTableColumn {
  const char* name;        // lower case: column descriptions and trace dumps
  const char* filterName;  // upper case: the only form filter terms use
  int16_t offset;          // in the row record
  int16_t length;          // bytes; 4 for integer columns
  int16_t type;            // 9 characters, 12 UTF-8, 3 signed, 4 unsigned integer
};
