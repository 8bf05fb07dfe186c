// Collector of QMMSG_DATA: one message's data as a dump, one row per chunk of
// at most 16 bytes of whole characters, in hexadecimal and as UTF-8 text, both
// as stored and as read again with data conversion.
#pragma once

#include <cstdint>
#include <functional>

#include "zvx/collectors/message_keys.h"
#include "zvx_qmmsg_data.h"

namespace zvx {
class ZVX_Originnode_Data;

// One copy of the data: its bytes, length and coded character set.
struct DumpedData {
  const unsigned char* bytes = nullptr;
  long length = -1;  // negative: no such copy
  int32_t ccsid = 0;
};

using DataRowSink = std::function<void(zvx_qmmsg_data_data_t&)>;

// The offsets disp can show: four hexadecimal digits. The dump ends with the
// chunk that begins before this offset; the rest of a longer message is not
// shown, and the sample says so with a closing status row.
inline constexpr long kShownDataBytes = 0x10000;
inline constexpr int32_t kDataCutStatus = 2079;  // the middleware's "truncated message accepted"

// The chunk rows of the stored copy, the converted copy's text beside them;
// row holds the constant columns. Every row advances through the stored data.
// True when the data goes on past the last row (the dump was cut).
bool MessageDataRows(zvx_qmmsg_data_data_t& row, const DumpedData& stored, const DumpedData& converted,
                     const DataRowSink& emit);
}  // namespace zvx

class zvx_qmmsg_data_agent : public zvx_qmmsg_data_base {
 public:
  zvx_qmmsg_data_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmmsg_data_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  zvx::MessageKeys keys;
};
