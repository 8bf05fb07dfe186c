/*
 * Turns a binding's column list into the framework's column descriptions and evaluates filter
 * terms against a row: the term's column is found by name, its field read at the column's offset
 * and compared by the column's type.
 */
#include "codegen/table_binding.h"

#include <cstring>

void agfDescribeColumn(const AgfTableColumn& column, ColumnInfo* info) {
  info->name = column.name;
  info->offset = column.offset;
  info->length = column.length;
  info->type = column.type;
}

int agfColumnTerm(const AgfTableColumn* columns, int count, char* row, const char* filterName,
                  _IntfOper op, char* value) {
  for (int i = 0; i < count; ++i) {
    const AgfTableColumn& column = columns[i];
    if (std::strcmp(column.filterName, filterName) != 0) continue;
    char* field = row + column.offset;
    switch (column.type) {
      case AGF_COLUMN_INTEGER: {
        // Copied rather than read through a cast pointer, since a field's offset need not suit the
        // alignment of a 32-bit integer.
        int32_t number;
        std::memcpy(&number, field, sizeof number);
        return qnagf::IsException(op, static_cast<int>(number), value);
      }
      case AGF_COLUMN_UNSIGNED: {
        uint32_t number;
        std::memcpy(&number, field, sizeof number);
        return qnagf::IsException(op, static_cast<unsigned int>(number), value);
      }
      default:
        return qnagf::IsException(op, field, value, column.length);
    }
  }
  return 0;
}
