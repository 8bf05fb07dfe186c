// The frame every request-table collector's TakeSample runs through, written
// once: the component-trace entry, the zeroed row, the filter extraction, the
// echo of the arguments, the table's own work inside a protected region, every
// row added with its dump and trace argument, return code 445 with the
// exception's full code after a raise, and the trace entry saved or deleted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "agf/qnagf.h"
#include "agf/ras1.h"
#include "rw/cstring.h"
#include "zgt/framework/filter_extraction.h"

namespace zgt {

class CMAgentApplication;
class CMAgentFrameworkComponentTraceEntry;

// A text column of the row that carries attribute-set text: masked in dumps.
struct ZDWMaskedColumn {
  size_t offset;
  size_t width;
};

// Return and reason code of a value that is not what its attribute or column
// takes (a term that is no equality on a column that chooses what a request
// acts on): a bad parameter value, as the queue manager answers one.
inline constexpr int32_t kZDWValueError = 2;
inline constexpr int32_t kZDWValueErrorReason = 3035;

class ZDWRequestCollector {
 public:

  // point: the collector module's trace point, which names its unit; row and its
  // size: the collector's row, in which rc and reason lie; addData adds the
  // row to the sample (the binding's AddData(row, 1)).
  ZDWRequestCollector(CMAgentApplication* application, const char* tableName, RAS1_EPB& point, void* row,
                      size_t rowSize, int32_t& rc, int32_t& reason, std::function<int()> addData,
                      std::initializer_list<ZDWMaskedColumn> maskedColumns);
  // Saves the trace entry with the application, or deletes it.
  ~ZDWRequestCollector();
  ZDWRequestCollector(const ZDWRequestCollector&) = delete;
  ZDWRequestCollector& operator=(const ZDWRequestCollector&) = delete;

  // The filter predicates into the strings of the table, every term taken
  // as its value. acting: the columns that choose what the table's request
  // acts on (the queue manager, the object, the command, what it is set to);
  // empty for a table whose requests only read.
  void extract(qnagf& request, const _ZDWFilterTableDef* table, int count,
               std::initializer_list<const char*> acting = {});
  // Runs the table's work in a protected region named function; after a raise
  // RC is 445, REASON the exception's full code, and the row is added. A
  // request with a term that is no equality on one of its acting columns, or
  // whose terms on MGSYS, THRUMGSYS or RESNAME give values that its filter
  // would hide the row of (two values in one group), runs nothing: it is
  // refused with kZDWValueError and its reason.
  void run(const char* function, const std::function<void()>& work);
  // Adds the row: its dump (trace bit 0x04), AddData, the trace argument.
  void addRow();
  // Every refusal of a request goes here: RC and REASON set, one trace line
  // naming the table, the codes and why, and the row inserted past the row
  // filter, whose terms (a name cut in the echo, a term that is no equality)
  // could drop the row that says why. Without an extracted request the row
  // is added as any other.
  void refuse(int32_t rc, int32_t reason, const char* why);

  // The column filled with blanks, then the value's first bytes (at most the
  // width), without a terminator.
  static void echo(char* column, size_t width, const RWCString& value);
  // The value of the number column named column, read as atoi reads it
  // ("12abc" is 12, text without digits 0). One past 32 bits refuses the
  // request before it runs (kZDWValueError): held at the end of the range,
  // or wrapped, it would name a unit of work, correlator, type or row nobody
  // sent (two LUWIDs past it would be one unit of work).
  int32_t number(const char* column, const RWCString& text);

 private:
  // The row as dumps and the trace show it.
  std::vector<char> maskedRow() const;
  // Adds the row by insert, with its dump and trace argument.
  void insertRow(const std::function<int()>& insert);

  CMAgentApplication* application_;
  const char* tableName_;
  RAS1_EPB& point_;
  uint32_t flags_;
  char* row_;
  size_t rowSize_;
  int32_t& rc_;
  int32_t& reason_;
  std::function<int()> addData_;
  std::vector<ZDWMaskedColumn> maskedColumns_;
  CMAgentFrameworkComponentTraceEntry* entry_ = nullptr;
  qnagf* request_ = nullptr;  // the request the filter was extracted from
  std::string refusal_;  // why the request is refused before it runs, empty when it is not
};

}  // namespace zgt
