/*
 * Reports a channel's definition as a list of parameter rows, driven by the table kParameters.
 * ReadChannelFilter turns the request's terms into a filter at construction; TakeSample uses its
 * name and kind for the inquiry and SelectChannelDetails to drop entries that the inquiry returns
 * but the terms exclude. For each remaining channel ForEachChannelParameterRow walks the table,
 * asks ZVX_RowParmForCType whether a parameter applies, and emits one row, or several for a long
 * exit list. ColumnIsException then applies the name terms to finished rows.
 */
#include "zvx_qmch_def_agent.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "zvx/access/channel_inquiries.h"
#include "zvx/access/enumerate.h"
#include "zvx/access/origin_node.h"
#include "zvx/collectors/collector_columns.h"
#include "zvx/collectors/demand_collector.h"

namespace zvx {

namespace {

// All eleven low bits. A parameter with exactly this mask skips the applicability check, so it is
// reported even for a channel type that ZVX_RowParmForCType does not know.
constexpr int kAll = 2047;
// Neither bit belongs to a channel type. 0x800 limits a parameter to transport 100; 0x40 admits it
// there as well as on other transports.
constexpr int kTransportSpecific = 0x800, kTransportUsersBit = 0x40;
constexpr long kSpecialTransport = 100;
constexpr int32_t kClusterReceiverDefinition = 3;
// The most bytes an exit list puts into one row, the "(n) " prefix included.
constexpr int kRowText = 264;
// Serves both as the byte length of a list field and as the mark that isExitList looks for, so an
// ordinary text parameter must not have this length.
constexpr int kExitList = 999;
constexpr int32_t kUtf8Ccsid = 1208;

// One parameter row: its number, the details bytes it shows (offset and
// length; 4 for an integer), the enumeration kind and the applicability mask.
struct ChannelParameter {
  int32_t parameter;
  size_t offset;
  int32_t length;
  int32_t kind;
  int32_t mask;
};

// The length comes from the field itself, so it follows a change of the structure. NAMED and
// NUMBER fix it at 4 and therefore need four-byte fields.
#define TEXT(n, field, mask) \
  ChannelParameter { n, offsetof(ZVX_ChannelDetails, field), sizeof(ZVX_ChannelDetails::field), kEnumText, mask }
#define LIST(n, field, mask) ChannelParameter{n, offsetof(ZVX_ChannelDetails, field), kExitList, kEnumText, mask}
#define NAMED(n, field, mask) ChannelParameter{n, offsetof(ZVX_ChannelDetails, field), 4, kEnumCoded, mask}
#define NUMBER(n, field, mask) ChannelParameter{n, offsetof(ZVX_ChannelDetails, field), 4, kEnumInteger, mask}
// A slice of the queue-manager name field, read by some transport-specific parameters.
#define SLICE(n, at, length, kind, mask) \
  ChannelParameter { n, offsetof(ZVX_ChannelDetails, qmgrName) + (at), length, kind, mask }

// Rows come out in table order, which is not numeric order: 41 follows 4, and 32 follows 20. Some
// fields appear twice under masks that exclude each other: longRetry is parameter 11 with 1932,
// which lacks 0x40 and 0x800, and parameter 35 with 3982, which has 0x800, so transport 100 shows
// 35 and the others show 11. The five slices, 34, 38, 39, 40 and 41, cover the first 28 bytes of
// qmgrName without a gap.
const ChannelParameter kParameters[] = {
    TEXT(1, channelName, 2047),
    NAMED(2, channelType, 2047),
    TEXT(3, connectionName, 2030),
    NAMED(4, transportType, 2047),
    SLICE(41, 20, 8, kEnumText, 2063),
    TEXT(5, description, 1983),
    NUMBER(6, batchSize, 1999),
    NUMBER(7, maxMsgLength, 2047),
    TEXT(8, xmitQName, 76),
    NAMED(9, dataConversion, 1932),
    NUMBER(10, discInterval, 2012),
    NUMBER(11, longRetry, 1932),
    NUMBER(12, longTimer, 1932),
    TEXT(13, mcaName, 1934),
    NAMED(14, mcaType, 1934),
    TEXT(15, mcaUserId, 1951),
    TEXT(16, modeName, 1966),
    LIST(17, msgExitUserData, 1935),
    LIST(18, msgExitNames, 1935),
    TEXT(19, unfilledText, 1326),
    NAMED(20, putAuthority, 723),
    TEXT(32, qmgrName, 32),
    LIST(21, rcvExitUserData, 1983),
    LIST(22, rcvExitNames, 2047),
    TEXT(23, secExitUserData, 1983),
    TEXT(24, secExitName, 2047),
    LIST(25, sendExitUserData, 1983),
    LIST(26, sendExitNames, 2047),
    NUMBER(27, seqNumberWrap, 1999),
    NUMBER(28, shortRetry, 1932),
    NUMBER(29, shortTimer, 1932),
    TEXT(30, tpName, 2046),
    TEXT(31, userId, 1326),
    NAMED(33, unfilledInteger, 2063),
    SLICE(34, 0, 4, kEnumInteger, 2063),
    NUMBER(35, longRetry, 3982),
    NUMBER(36, shortTimer, 3982),
    NUMBER(37, longTimer, 3982),
    SLICE(38, 4, 4, kEnumText, 2062),
    SLICE(39, 8, 4, kEnumText, 2063),
    SLICE(40, 12, 8, kEnumText, 2062),
    NUMBER(42, batchInterval, 1932),
    NUMBER(43, hbInterval, 1983),
    NAMED(48, npmSpeed, 1935),
    TEXT(44, mrExitUserData, 643),
    TEXT(45, mrExitName, 643),
    NUMBER(46, mrCount, 643),
    NUMBER(47, mrInterval, 643),
    TEXT(49, clusterName, 1920),
    TEXT(50, clusterNamelist, 384),
    NUMBER(51, networkPriority, 1664),
    TEXT(52, clusterQmgrName, 1536),
    NAMED(53, qmgrType, 1536),
    NAMED(54, suspend, 1536),
    NAMED(55, qmgrDefType, 1536),
    TEXT(56, qmgrIdentifier, 1536),
    NUMBER(57, batchHeartbeat, 1932),
    TEXT(58, localAddress, 1966),
    NAMED(59, keepAliveInterval, 2047),
    NAMED(60, sslClientAuth, 1691),
    TEXT(61, sslCipherSpec, 1983),
    TEXT(62, sslPeerName, 1983),
    NAMED(63, hdrCompression, 1983),
    NAMED(64, msgCompression, 1983),
    NAMED(65, monitoringChannel, 1951),
    NAMED(66, statisticsChannel, 1935),
    NUMBER(67, clwlChannelPriority, 1920),
    NUMBER(68, clwlChannelWeight, 1920),
    NUMBER(69, clwlChannelRank, 1920),
};
// Adding or dropping a parameter has to be matched here, which catches an entry lost by accident.
static_assert(std::size(kParameters) == 69);

#undef TEXT
#undef LIST
#undef NAMED
#undef NUMBER
#undef SLICE

// The leading text of a blank-padded field equals the given text over its length.
bool beginsWith(const char* field, size_t width, const char* text) {
  // An empty text matches any field, which is how an absent CLUSTER term lets every cluster
  // through. A text longer than the field never matches, and the length test also keeps memcmp
  // inside the field.
  const size_t length = std::strlen(text);
  return length <= width && std::memcmp(field, text, length) == 0;
}

// The request's terms: the three names and the channel type, each cleared
// when given more than once; then the inquiry kind they call for.
void ReadChannelFilter(qnagf& request, ChannelDefinitionFilter& filter) {
  NameFilter channel{"CHNAME", NameRule::kEqualTerms, filter.channelName, sizeof filter.channelName};
  NameFilter cluster{"CLUSTER", NameRule::kEqualTerms, filter.clusterName, sizeof filter.clusterName};
  NameFilter clusterQmgr{"CLUSQMGR", NameRule::kEqualTerms, filter.clusterQmgrName, sizeof filter.clusterQmgrName};
  int typeTerms = 0;
  ReadDemandFilters(request, {&channel, &cluster, &clusterQmgr}, [&](const FLT1_FILTERINFO& term) {
    if (std::strcmp(term.column, "CHLTYPE") != 0) return;
    ++typeTerms;
    filter.channelType = FilterInteger(term);
  });
  // Has to precede the choice of kind, which is made from the type that remains. For example, type
  // 254 gives kind 2, type 7 gives 1, and no type gives 2 with a CLUSQMGR term or 0 without one.
  if (typeTerms > 1) filter.channelType = 0;
  if (filter.channelType != 0) {
    filter.kind = filter.channelType == kClusterQmgrEntry ? 2 : 1;
  } else {
    filter.kind = filter.clusterQmgrName[0] != '\0' ? 2 : 0;
  }
}

bool isExitList(const ChannelParameter& p) { return p.length == kExitList; }

}  // namespace

int ZVX_RowParmForCType(int mask, long channelType, long transportType, long qmgrDefType) {
  // The transport decides first, and a parameter refused here is not saved by its type bit: mask
  // 0x4 fails for type 1 on transport 100, while 0x44 passes.
  if (transportType == kSpecialTransport) {
    if ((mask & (kTransportUsersBit | kTransportSpecific)) == 0) return 0;
  } else if ((mask & kTransportSpecific) != 0) {
    return 0;
  }
  // The bits do not follow the order of the type numbers, so a mask must be read through this
  // switch. Mask 1932 is 0x78C, which covers types 1, 2, 8 and 9 and both sorts of type 254 entry.
  int bit = 0;
  switch (channelType) {
    case 1: bit = 0x4; break;
    case 2: bit = 0x8; break;
    case 3: bit = 0x1; break;
    case 4: bit = 0x2; break;
    case 6: bit = 0x20; break;
    case 7: bit = 0x10; break;
    case 8: bit = 0x80; break;
    case 9: bit = 0x100; break;
    case kClusterQmgrEntry: bit = qmgrDefType == kClusterReceiverDefinition ? 0x200 : 0x400; break;
    default: return 0;
  }
  return (mask & bit) != 0 ? 1 : 0;
}

bool SelectChannelDetails(const ZVX_ChannelDetails& details, const ChannelDefinitionFilter& filter) {
  if (filter.channelType != 0 && details.channelType != filter.channelType) return false;
  // Without a CLUSQMGR term the cluster name is not looked at here. With one, only type 254
  // entries can pass, so combining it with CHLTYPE 7 selects nothing.
  if (filter.clusterQmgrName[0] == '\0') return true;
  return details.channelType == kClusterQmgrEntry &&
         beginsWith(details.clusterName, sizeof details.clusterName, filter.clusterName) &&
         beginsWith(details.clusterQmgrName, sizeof details.clusterQmgrName, filter.clusterQmgrName);
}

std::vector<std::string> ExitListRows(const char* list, int size, int32_t ccsid) {
  int length = size;
  while (length > 0 && (list[length - 1] == '\0' || list[length - 1] == ' ')) --length;
  // A list that fits is returned without a number. An empty one gives one empty text, so its
  // parameter still gets a row.
  if (length <= kRowText) return {std::string(list, static_cast<size_t>(length))};
  std::vector<std::string> rows;
  for (int start = 0, piece = 1; start < length; ++piece) {
    char prefix[16];
    const int prefixLength = std::snprintf(prefix, sizeof prefix, "(%d) ", piece);
    // The prefix grows with the piece number: "(1) " leaves 260 bytes, "(10) " leaves 259.
    const int room = kRowText - prefixLength;
    int end = length;
    int next = length;
    if (length - start > room) {
      // The search starts one byte behind the room, because a comma there is not part of the piece
      // and the text before it just fits. The comma at the cut goes into neither piece.
      int comma = start + room;
      while (comma > start && list[comma] != ',') --comma;
      if (list[comma] == ',') {
        end = comma;
        next = comma + 1;
      } else {
        // No comma to cut at: the piece fills the room, ending before a
        // character that does not fit whole, and the next one starts behind it.
        end = start + room;
        // A byte of the form 10xxxxxx continues a character, so the cut moves back to that
        // character's first byte: a three-byte character at offsets 259 to 261 pulls a cut at 260
        // back to 259. Stopping at start + 1 keeps each piece non-empty, so the loop advances even
        // on malformed text.
        if (ccsid == kUtf8Ccsid) {
          while (end > start + 1 && (static_cast<unsigned char>(list[end]) & 0xC0) == 0x80) --end;
        }
        next = end;
      }
    }
    rows.push_back(std::string(prefix) + std::string(list + start, static_cast<size_t>(end - start)));
    start = next;
  }
  return rows;
}

void ForEachChannelParameterRow(const ZVX_ChannelDetails& details, const ZVX_Originnode_Data& origin,
                                const CollectorTrace& trace, const std::function<void(zvx_qmch_def_data_t&)>& add) {
  // One row object serves all parameters. The channel's own columns are filled once, and emit
  // overwrites the rest, so add must not count on the contents after it returns.
  zvx_qmch_def_data_t row;
  std::memset(&row, 0, sizeof row);
  FillOriginColumns(origin, row.originnode, row.qmname, row.host_name);
  std::memcpy(row.chname, details.channelName, sizeof row.chname);
  std::memcpy(row.cluster, details.clusterName, sizeof row.cluster);
  std::memcpy(row.clusqmgr, details.clusterQmgrName, sizeof row.clusqmgr);
  row.chltype = details.channelType;
  const char* base = reinterpret_cast<const char*>(&details);
  auto emit = [&](const ChannelParameter& p, const char* value, int length) {
    row.parm_name = p.parameter;
    row.parm_desc = p.parameter;
    // The enumeration name is terminated text; cleared first so that no byte
    // of the previous row's longer name follows it.
    std::memset(row.parm_type, 0, sizeof row.parm_type);
    ZVX_Enumerate(row.parm_value, sizeof row.parm_value, value, length, p.kind, kEnumChannelDefinition, p.parameter,
                  row.parm_type);
    // Built from parm_value, so it must follow the enumeration that fills that column.
    FillUtf8Cut(row.uparm_val, sizeof row.uparm_val, row.parm_value, sizeof row.parm_value, origin.ccsid, trace);
    add(row);
  };
  for (const ChannelParameter& p : kParameters) {
    // The comparison with kAll comes first, so these parameters do not depend on the type being
    // known.
    if (p.mask != kAll &&
        ZVX_RowParmForCType(p.mask, details.channelType, details.transportType, details.qmgrDefType) == 0)
      continue;
    if (!isExitList(p)) {
      emit(p, base + p.offset, p.length);
      continue;
    }
    for (const std::string& text : ExitListRows(base + p.offset, p.length, origin.ccsid))
      emit(p, text.data(), static_cast<int>(text.size()));
  }
}

}  // namespace zvx

zvx_qmch_def_agent::zvx_qmch_def_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmch_def_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmch_def_agent::~zvx_qmch_def_agent() { TakeSampleDestructor(); }

void zvx_qmch_def_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmch_def_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
  // The filter's default member values are already in place, since the constructor body runs after
  // member initialisation.
  zvx::ReadChannelFilter(*this, filter);
}

void zvx_qmch_def_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmch_def_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  zvx::AskForEveryObjectWhenEmpty(filter.channelName);
  char qmgrName[49];
  zvx::ManagerNameOf(*originNode, qmgrName);
  zvx::chinfoDataHandle handle;
  zvx::ZVX_ChannelDetails* details = nullptr;
  // The handle keeps the inquiry's place between calls, and 0 ends the loop. A channel that is not
  // selected just moves on to the next fetch.
  while (zvx::ZVX_GetChannelDetails(&details, &handle, filter.channelName, qmgrName, filter.kind) != 0) {
    if (!zvx::SelectChannelDetails(*details, filter)) continue;
    zvx::ForEachChannelParameterRow(*details, *originNode, trace,
                                    [this](zvx_qmch_def_data_t& row) { AddData(&row, 1); });
  }
}

void zvx_qmch_def_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmch_def_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}

int zvx_qmch_def_agent::ColumnIsException(char* row, char* column, _IntfOper op, char* value) {
  const auto& fields = *reinterpret_cast<const zvx_qmch_def_data_t*>(row);
  int decided = zvx::GenericNameTerm(column, "CHNAME", op, value, fields.chname, sizeof fields.chname);
  // With a CLUSQMGR term, SelectChannelDetails accepts names by their beginning, so "QM" lets
  // "QM2" through. The cluster columns are judged the same way here, before the base class is
  // asked, to keep both stages in agreement.
  if (decided < 0 && filter.clusterQmgrName[0] != '\0') {
    decided = zvx::BeginsWithTerm(column, "CLUSQMGR", op, value, fields.clusqmgr, sizeof fields.clusqmgr);
    if (decided < 0) decided = zvx::BeginsWithTerm(column, "CLUSTER", op, value, fields.cluster, sizeof fields.cluster);
  }
  return decided >= 0 ? decided : zvx_qmch_def_base::ColumnIsException(row, column, op, value);
}
