// Framework-side helpers shared by every generated table binding, so that the
// generated code per table stays its column list and its names.
#pragma once

#include "agf/qnagf.h"
#include "codegen/table_column.h"

// Fills the framework's column description from one column of a binding.
void agfDescribeColumn(const AgfTableColumn& column, ColumnInfo* info);

// Applies one filter term to the column whose filter name is `filterName`
// (exact, case-sensitive, first match in column order). `value` is the term's
// value as the framework hands it over: the 4 bytes of a 32-bit integer in
// host order for an integer column, terminated text otherwise. Text columns
// compare over their full width. 0 when no column has the name.
int agfColumnTerm(const AgfTableColumn* columns, int count, char* row, const char* filterName,
                  _IntfOper op, char* value);
