/*
 * Turns one queue manager summary into a series of attribute rows, one for each entry of a
 * parameter table. TakeSample fetches the summary for the origin node's queue manager;
 * ForEachManagerParameterRow then finds each field by its offset, has it formatted and passes the
 * row to a callback, which here is AddData. A single row buffer serves the whole walk, so a
 * callback must take what it needs before it returns. The origin node is looked up once, at
 * construction, and without it a sample adds nothing.
 */
#include "zvx_qman_def_agent.h"

#include <cstddef>
#include <cstring>
#include <span>

#include "zvx/access/enumerate.h"
#include "zvx/access/field_format.h"
#include "zvx/access/free_data.h"
#include "zvx/access/get_manager.h"
#include "zvx/access/origin_node.h"
#include "zvx/collectors/collector_columns.h"

namespace zvx {

namespace {

// The summary's command level that carries the two further mainframe names.
constexpr int32_t kCommandLevelWithNames = 110;
// Selector of the QMAN_DEF enumeration names.
constexpr int kManagerSelector = 2;

// One attribute row: parameter number, the summary field (offset and length;
// 4 for an integer) and the enumeration kind (0 text, 1 named integer, 2 integer).
struct ManagerParameter {
  int32_t parameter;
  size_t offset;
  int length;
  int kind;
};

// TEXT takes its length from the field, so a resized field needs no change in the table. NAMED and
// NUMBER fix the length at 4 and therefore need four-byte fields.
#define TEXT(n, field) ManagerParameter{n, offsetof(ZVX_GetManager_Data, field), sizeof(ZVX_GetManager_Data::field), 0}
#define NAMED(n, field) ManagerParameter{n, offsetof(ZVX_GetManager_Data, field), 4, 1}
#define NUMBER(n, field) ManagerParameter{n, offsetof(ZVX_GetManager_Data, field), 4, 2}

// The two mainframe names first, then the parameters of every command level.
const ManagerParameter kParameters[] = {
    TEXT(25, mfname1),    TEXT(26, mfname2),     TEXT(1, qmname),      NAMED(2, authorev),  NUMBER(3, ccsid),
    TEXT(4, commandq),    NUMBER(5, cmdlevel),   TEXT(6, dlq_name),    TEXT(7, qmdesc),     NAMED(8, inhibtev),
    NAMED(9, localev),    NUMBER(10, maxhands),  NUMBER(11, maxmsgl),  NUMBER(12, maxprty), NUMBER(13, maxumsgs),
    NAMED(14, perfmev),   NAMED(15, platform),   NAMED(16, remoteev),  NAMED(17, strstpev), NAMED(18, syncpt),
    NUMBER(19, trigint),  TEXT(20, defxmitq),    NAMED(21, chad),      NAMED(22, chadev),   TEXT(23, chadexit),
    NAMED(24, distl),     TEXT(27, clwlexit),    TEXT(28, clwldata),   NAMED(29, clwllen),  TEXT(30, qmid),
    TEXT(31, repos),      TEXT(32, reposnl),     TEXT(36, sslcrlnl),   TEXT(37, sslkeyr),   TEXT(38, sslcryp),
    NAMED(96, acctcono),  NUMBER(97, acctint),   NAMED(98, acctvxi),   NAMED(99, acctq),    NAMED(101, activrec),
    NAMED(107, chlev),    NUMBER(108, clwlmruc), NAMED(109, clwluseq), NAMED(113, ipaddrv), NAMED(114, loggerev),
    NAMED(121, monacls),  NAMED(122, monchl),    NAMED(123, monq),     NAMED(129, routerec), NAMED(130, schinit),
    NAMED(131, scmdserv), NAMED(133, sslev),     NAMED(134, sslfips),  NUMBER(135, sslrkeyc), NAMED(136, statacls),
    NAMED(137, statchl),  NUMBER(138, statint),  NAMED(139, statvxi),  NAMED(140, statq),
};
// An entry added or removed must be matched here.
static_assert(std::size(kParameters) == 59);

#undef TEXT
#undef NAMED
#undef NUMBER

// Leaves out the first two table entries unless the level is exactly 110, so that level gives 59
// rows and another, such as 111, gives 57. This depends on the two mainframe names staying at the
// front of the table.
std::span<const ManagerParameter> ParametersFor(int32_t commandLevel) {
  std::span<const ManagerParameter> all(kParameters);
  return commandLevel == kCommandLevelWithNames ? all : all.subspan(2);
}

}  // namespace

// The limits are tested in ascending order and the first match decides: 43 gives group 1, 44 gives
// 2, 70 gives 3, 96 gives 1 again and 147 gives 0. The parameters in the table above are 1 to 38
// and 96 to 140, so their rows all get group 1.
int32_t ManagerParameterGroup(int32_t parameter) {
  if (parameter <= 43) return 1;
  if (parameter <= 69) return 2;
  if (parameter <= 95) return 3;
  if (parameter <= 146) return 1;
  return 0;
}

void ForEachManagerParameterRow(const ZVX_GetManager_Data& summary, const ZVX_Originnode_Data& origin,
                                const CollectorTrace& trace, const std::function<void(zvx_qman_def_data_t&)>& add) {
  zvx_qman_def_data_t row;
  // Zeroed once, so that a column not filled below goes out as zeros. The origin and name columns
  // are set before the loop and stay the same in every row.
  std::memset(&row, 0, sizeof row);
  std::memcpy(row.originnode, origin.originnode, sizeof row.originnode);
  FillString(row.qmname, summary.qmname, sizeof row.qmname, sizeof summary.qmname);
  FillString(row.host_name, summary.host_name, sizeof row.host_name, sizeof summary.host_name);
  FillString(row.reposnl, summary.reposnl, sizeof row.reposnl, sizeof summary.reposnl);
  // A byte pointer, because the table's offsets count bytes from the start of the summary.
  const char* base = reinterpret_cast<const char*>(&summary);
  for (const ManagerParameter& p : ParametersFor(summary.cmdlevel)) {
    // The name and description columns both carry the parameter number; the readable name goes to
    // parm_type.
    row.parm_name = p.parameter;
    row.parm_desc = p.parameter;
    row.grouptype = ManagerParameterGroup(p.parameter);
    // The enumeration name is terminated text; cleared first so that no byte
    // of the previous row's longer name follows it.
    std::memset(row.parm_type, 0, sizeof row.parm_type);
    ZVX_Enumerate(row.parm_value, sizeof row.parm_value, base + p.offset, p.length, p.kind, kManagerSelector,
                  p.parameter, row.parm_type);
    // Has to follow ZVX_Enumerate, since it converts the parm_value just written, using the origin
    // node's character set.
    FillUtf8Column(row.uparm_val, sizeof row.uparm_val, row.parm_value, sizeof row.parm_value, origin.ccsid, trace);
    add(row);
  }
}

}  // namespace zvx

zvx_qman_def_agent::zvx_qman_def_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qman_def_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qman_def_agent::~zvx_qman_def_agent() { TakeSampleDestructor(); }

void zvx_qman_def_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qman_def_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
}

void zvx_qman_def_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qman_def_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  // Starts as null, so a call that supplies no summary leads to no rows.
  zvx::ZVX_GetManager_Data* summary = nullptr;
  zvx::ZVX_GetManager(originNode->qmname, &summary, 1);
  if (summary != nullptr) {
    zvx::ForEachManagerParameterRow(*summary, *originNode, trace, [this](zvx_qman_def_data_t& row) { AddData(&row, 1); });
  }
  // Freed after the walk, because every row is filled from the summary's own fields.
  zvx::ZVX_FreeData(summary);
}

void zvx_qman_def_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qman_def_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}
