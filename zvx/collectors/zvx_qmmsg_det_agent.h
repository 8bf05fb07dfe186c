// Collector of QMMSG_DET: one row per field of one message's descriptor and
// of every header located at the start of its data, the message named by the
// four keys of its QMMSG_SUM row and read on the collection thread.
#pragma once

#include <cstdint>
#include <functional>

#include "zvx/collectors/message_keys.h"
#include "zvx_qmmsg_det.h"

namespace zvx {
class ZVX_Originnode_Data;
class VXMessage;

using DetailRowSink = std::function<void(zvx_qmmsg_det_data_t&)>;

// The parameter rows of a message, group by group, each given to emit; row
// holds the key columns. Only bytes the located headers hold are read.
void MessageDetailRows(zvx_qmmsg_det_data_t& row, const VXMessage& message, const DetailRowSink& emit);

// Masks of the three split fields, in row order.
enum class DetailMasks { kReport, kMessageFlags, kPutMsgRecFields };
// One row of key per mask of the list whose bits are set in value, the value masked.
void MaskedDetailRows(zvx_qmmsg_det_data_t& row, int key, int32_t value, DetailMasks masks,
                      const DetailRowSink& emit);
}  // namespace zvx

class zvx_qmmsg_det_agent : public zvx_qmmsg_det_base {
 public:
  zvx_qmmsg_det_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmmsg_det_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  void TakeSampleDestructor();

  // One row per option group, message flag or put-message-record field present in value.
  void ParseReportOptions(zvx_qmmsg_det_data_t& row, int32_t report);
  void ParseMessageFlags(zvx_qmmsg_det_data_t& row, int32_t flags);
  void ParsePMRFields(zvx_qmmsg_det_data_t& row, int32_t fields);

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  zvx::MessageKeys keys;
};
