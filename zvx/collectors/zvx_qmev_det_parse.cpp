// The parameter rows of QMEV_DET: one row per value of every parameter of an
// event message, integers and coded values shown through the event-detail
// enumerations, UTF-8 strings in the queue manager's code page.
#include <algorithm>
#include <cstring>

#include "zvx/access/enumerate.h"
#include "zvx/collectors/collector_trace.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/utf8_conversion.h"
#include "zvx_qmev_det_agent.h"

namespace {

constexpr int kMsgUnexpectedValue = 62;
constexpr int kParmValueWidth = 264;

// Parameters whose integer is shown as eight hexadecimal digits.
bool isHexInteger(int parameter) { return parameter == 1013 || parameter == 1070 || parameter == 1071; }

// The last 264 bytes of a longer UTF-8 string, from the first byte that begins
// a character; the whole string when it fits.
struct Utf8Tail {
  int start = 0;
  int cutOff = 0;
};
Utf8Tail keptTail(const char* text, int length) {
  Utf8Tail tail;
  if (length <= kParmValueWidth) return tail;
  tail.cutOff = length - kParmValueWidth;
  // findFirstUTF8 looks at one byte more than it is given: give it one less.
  const int boundary = std::min(zvx::findFirstUTF8(text + tail.cutOff, kParmValueWidth - 1), kParmValueWidth);
  tail.start = tail.cutOff + boundary;
  return tail;
}

}  // namespace

void zvx_qmev_det_agent::ParseEventDetails(zvx_qmev_det_data_t& row, zvx::PCFMessage& message) {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmev_det_agent::ParseEventDetails");
  zvx::CollectorTrace trace(point, __LINE__);
  const int count = message.NumberParameters();
  zvx::PCFMessageIterator cursor(&message);
  // Length() is 0 for a structure that does not lie whole within the data
  // (or whose type the reader does not know): the walk ends there.
  for (int index = 0; index < count && !cursor.IsNull() && cursor.Length() > 0; ++index, ++cursor) {
    const int id = cursor.Parameter();
    row.parm_name = id;
    if (trace.detail()) RAS1_Printf(&trace.point(), __LINE__, "Processing PCF Parm[%d]...\n", id);
    switch (cursor.Type()) {
      case zvx::kPCFInteger: {
        const int32_t value = cursor.Value();
        zvx::ZVX_Enumerate(row.parm_value, kParmValueWidth, &value, sizeof value,
                           isHexInteger(id) ? zvx::kEnumHexInteger : zvx::kEnumCoded, zvx::kEnumEventDetail, id,
                           row.parm_type);
        AddData(&row, 1);
        break;
      }
      case zvx::kPCFString: {
        const char* text = cursor.Strings();
        const int length = cursor.StringLength();
        if (isUTF8Parm(id) == 0) {
          if (trace.detail()) {
            RAS1_Printf(&trace.point(), __LINE__, "PCF Parm[%d] is NOT in UTF8\n", id);
            RAS1_Dump(&trace.point(), __LINE__, text, length, "PCF Parm Value");
          }
          zvx::ZVX_Enumerate(row.parm_value, kParmValueWidth, text, length, zvx::kEnumText, zvx::kEnumEventDetail, id,
                             row.parm_type);
          AddData(&row, 1);
          break;
        }
        if (trace.detail()) RAS1_Printf(&trace.point(), __LINE__, "PCF Parm[%d] is in UTF8\n", id);
        if (length < 1) {
          std::memset(row.parm_value, ' ', sizeof row.parm_value);
          std::memset(row.parm_type, 0, sizeof row.parm_type);
          AddData(&row, 1);
          break;
        }
        const Utf8Tail tail = keptTail(text, length);
        const int kept = length - tail.start;
        if (trace.detail()) {
          RAS1_Printf(&trace.point(), __LINE__,
                      "PCF Actual StringLength = %d, length of parm_value buffer=%d, length of CutOff=%d, "
                      "startPos=%d\n",
                      length, kParmValueWidth, tail.cutOff, tail.start);
          RAS1_Printf(&trace.point(), __LINE__, "PCF Globalized Parm Value = %.*s,PCF CCSID=%d\n", kept,
                      text + tail.start, cursor.CodedCharSetId());
          RAS1_Dump(&trace.point(), __LINE__, text + tail.start, kept, "PCF Globalized Parm Value");
        }
        char converted[kParmValueWidth] = {};
        zvx::ConvertStringToUTF8(1, converted, kParmValueWidth, text + tail.start, kept, cursor.CodedCharSetId());
        if (trace.detail()) {
          const int shown = static_cast<int>(strnlen(converted, sizeof converted));
          RAS1_Printf(&trace.point(), __LINE__, "PCF Deglobalized Parm Value = %.*s\n", shown, converted);
          RAS1_Dump(&trace.point(), __LINE__, converted, shown, "PCF Deglobalized Parm Value");
        }
        std::memset(row.parm_value, 0, sizeof row.parm_value);
        zvx::ZVX_Enumerate(row.parm_value, std::min(length, kParmValueWidth), converted, kParmValueWidth,
                           zvx::kEnumText, zvx::kEnumEventDetail, id, row.parm_type);
        AddData(&row, 1);
        break;
      }
      case zvx::kPCFIntegerList: {
        const int32_t* values = cursor.IntValues();
        for (int i = 0; values != nullptr && i < cursor.Count(); ++i) {
          int32_t value;
          std::memcpy(&value, values + i, sizeof value);
          zvx::ZVX_Enumerate(row.parm_value, kParmValueWidth, &value, sizeof value, zvx::kEnumHexInteger,
                             zvx::kEnumEventDetail, id, row.parm_type);
          AddData(&row, 1);
        }
        break;
      }
      case zvx::kPCFStringList: {
        const char* strings = cursor.Strings();
        const int length = cursor.StringLength();
        // Strings of length 0 take no bytes, so their count is not bounded by
        // the data: such a list gives no rows.
        const int elements = length > 0 ? cursor.Count() : 0;
        for (int i = 0; strings != nullptr && i < elements; ++i) {
          zvx::ZVX_Enumerate(row.parm_value, kParmValueWidth, strings + static_cast<long>(i) * length, length,
                             zvx::kEnumText, zvx::kEnumEventDetail, id, row.parm_type);
          AddData(&row, 1);
        }
        break;
      }
      case zvx::kPCFByteString:
        zvx::ZVX_Enumerate(row.parm_value, kParmValueWidth, cursor.Strings(), cursor.StringLength(),
                           zvx::kEnumHexBytes, zvx::kEnumEventDetail, id, row.parm_type);
        AddData(&row, 1);
        break;
      default:
        if (zvx::Logger != nullptr) zvx::Logger->LogError(kMsgUnexpectedValue, "zvx_qmev_det_agent", cursor.Type());
        break;
    }
  }
}
