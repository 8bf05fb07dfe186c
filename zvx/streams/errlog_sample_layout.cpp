// The sample is laid out byte for byte like the generated QMERRLOG row.
#include <cstddef>

#include "zvx/streams/errlog_sample.h"
#include "zvx_qmerrlog_data.h"

namespace zvx {

// The widths add up to 3772 with no padding, as char arrays need no alignment.
static_assert(sizeof(ErrorLogSample) == sizeof(zvx_qmerrlog_data_t) && sizeof(ErrorLogSample) == 3772);
// Checks position as well as size, because two neighbours of equal width, such as explan and
// userAction, could be swapped without changing any size. A new field needs its own line below.
#define ZVX_SAME_FIELD(sample, row)                                          \
  static_assert(offsetof(ErrorLogSample, sample) == offsetof(zvx_qmerrlog_data_t, row) && \
                sizeof(ErrorLogSample::sample) == sizeof(zvx_qmerrlog_data_t::row))
ZVX_SAME_FIELD(originNode, originnode);
ZVX_SAME_FIELD(qmgrName, qmname);
ZVX_SAME_FIELD(hostName, host_name);
ZVX_SAME_FIELD(logDateTime, log_dttm);
ZVX_SAME_FIELD(msgId, msg_id);
ZVX_SAME_FIELD(msgText, msg_text);
ZVX_SAME_FIELD(explan, explan);
ZVX_SAME_FIELD(userAction, user_act);
ZVX_SAME_FIELD(involvedObj, inv_obj);
ZVX_SAME_FIELD(uMsgText, umsg_text);
ZVX_SAME_FIELD(uExplan, uexplan);
ZVX_SAME_FIELD(uUserAction, uuser_act);
#undef ZVX_SAME_FIELD

}  // namespace zvx
