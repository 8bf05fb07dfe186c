/*
 * Keeps the identity, state and attributes of the queue-manager summary. The constructor sets
 * markers, InitNames and Init supply identity and start-up state, and Parse_Mgr_Data walks a reply
 * with a cursor, handing each parameter to storeParameter, which finds the destination field in
 * one of two tables. A field the reply does not name keeps what it held, so a marker stays visible
 * until a value arrives. Values written to character fields are blank-filled to a fixed width
 * rather than terminated. Reset clears only the counters and belongs before each new round of
 * populating them.
 */
#include "zvx/access/manager_summary.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "zvx/access/field_format.h"
#include "zvx/access/origin_node.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/system_facts.h"
#include "zvx/runtime/vx_connection.h"

namespace zvx {

namespace {

using Summary = ZVX_GetManager_Data;

constexpr long kParmCCSID = 2;
constexpr long kParmPlatform = 32;
constexpr long kParmCommandLevel = 31;

struct IntegerParameter {
  long id;
  int32_t Summary::*field;
};

// The character arrays differ in size and so in type, which rules out one common member pointer. A
// captureless lambda per field turns each array into a char*, and width keeps the size lost that
// way.
struct StringParameter {
  long id;
  char* (*field)(Summary&);
  int width;
};

#define ZVX_STRING_FIELD(id, name) \
  {id, [](Summary& s) { return s.name; }, static_cast<int>(sizeof(Summary::name))}

// Parameter 32 is missing on purpose from this table: storeParameter handles the platform before
// the lookup, since it may be taken only from a remote manager. An id found in neither table is
// ignored.
constexpr IntegerParameter kIntegers[] = {
    {2, &Summary::ccsid},      {31, &Summary::cmdlevel},  {11, &Summary::maxhands},  {13, &Summary::maxmsgl},
    {14, &Summary::maxprty},   {30, &Summary::syncpt},    {25, &Summary::trigint},   {33, &Summary::maxumsgs},
    {47, &Summary::authorev},  {48, &Summary::inhibtev},  {49, &Summary::localev},   {53, &Summary::perfmev},
    {50, &Summary::remoteev},  {52, &Summary::strstpev},  {55, &Summary::chad},      {56, &Summary::chadev},
    {34, &Summary::distl},     {58, &Summary::clwllen},   {136, &Summary::acctcono}, {135, &Summary::acctint},
    {133, &Summary::acctvxi},  {134, &Summary::acctq},    {138, &Summary::activrec}, {73, &Summary::chlev},
    {97, &Summary::clwlmruc},  {98, &Summary::clwluseq},  {93, &Summary::ipaddrv},   {94, &Summary::loggerev},
    {124, &Summary::monacls},  {122, &Summary::monchl},   {123, &Summary::monq},     {137, &Summary::routerec},
    {119, &Summary::schinit},  {120, &Summary::scmdserv}, {75, &Summary::sslev},     {92, &Summary::sslfips},
    {76, &Summary::sslrkeyc},  {130, &Summary::statacls}, {129, &Summary::statchl},  {131, &Summary::statint},
    {127, &Summary::statvxi},  {128, &Summary::statq},
};

const StringParameter kStrings[] = {
    ZVX_STRING_FIELD(2003, commandq), ZVX_STRING_FIELD(2006, dlq_name), ZVX_STRING_FIELD(2014, qmdesc),
    ZVX_STRING_FIELD(2026, chadexit), ZVX_STRING_FIELD(2027, altdate),  ZVX_STRING_FIELD(2028, alttime),
    ZVX_STRING_FIELD(2033, clwlexit), ZVX_STRING_FIELD(2034, clwldata), ZVX_STRING_FIELD(2032, qmid),
    ZVX_STRING_FIELD(2035, repos),    ZVX_STRING_FIELD(2036, reposnl),  ZVX_STRING_FIELD(2050, sslcrlnl),
    ZVX_STRING_FIELD(2049, sslkeyr),  ZVX_STRING_FIELD(2051, sslcryp),  ZVX_STRING_FIELD(2025, defxmitq),
};

#undef ZVX_STRING_FIELD

// The platform letter of a remote queue manager's platform code.
char platformLetter(int code) {
  // Code 3 gives U, for example, and a code without a case of its own, such as 99, gives R.
  switch (code) {
    case 1: return 'M';
    case 2: return 'O';
    case 3: return 'U';
    case 4: return '4';
    case 5: return 'W';
    case 11: return 'N';
    case 12: return 'V';
    case 13: return 'K';
    case 27: return 'E';
    default: return 'R';
  }
}

void blank(char* field, size_t width) { std::memset(field, ' ', width); }

// One parameter of an inquire-queue-manager reply into the summary.
void storeParameter(Summary& summary, PCFMessageIterator& parameter) {
  const long id = parameter.Parameter();
  if (parameter.Type() == kPCFInteger) {
    if (id == kParmPlatform) {
      // Only a remote queue manager shows its own platform; a local agent
      // keeps its build's.
      if (FirstManagerIsRemote()) {
        summary.platform = parameter.Value();
        summary.type = platformLetter(summary.platform);
      }
      // The return also covers the local case, where both platform and type stay as InitNames set
      // them.
      return;
    }
    for (const IntegerParameter& entry : kIntegers) {
      if (entry.id != id) continue;
      summary.*entry.field = parameter.Value();
      break;
    }
    // The reply's value has gone into ccsid above; the origin node gets the main connection's
    // CCSID instead, and is skipped if there is no such node.
    if (id == kParmCCSID) {
      if (ZVX_Originnode_Data* origin = ZVX_FindOriginNode(nullptr))
        origin->ccsid = static_cast<int32_t>(MainConnectionCCSID());
    }
  } else if (parameter.Type() == kPCFString) {
    for (const StringParameter& entry : kStrings) {
      if (entry.id != id) continue;
      // The rest of the field is blanked, so a shorter value leaves no tail
      // of the one before.
      const int length = parameter.StringLength();
      FillString(entry.field(summary), parameter.Strings(), entry.width, length);
      break;
    }
  }
}

}  // namespace

// Clearing the object by bytes works only while neither the class nor its base has virtual
// functions or members with constructors of their own, such as std::string; the memset would wipe
// their state.
ZVX_GetManager_Data::ZVX_GetManager_Data() {
  // Every field starts as zero bytes; the fields with other initial values follow.
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  next = nullptr;
  std::memcpy(stdat_tim, kNoTimeStamp, sizeof stdat_tim);
  status = 3;
  blank(version, sizeof version);
  // These markers lie outside the values a plain zero would cover: after a reply chad = 0 is a
  // reported value, while 255 means that none came.
  chad = chadev = distl = 255;
  acctcono = acctint = acctvxi = activrec = chlev = clwlmruc = clwluseq = ipaddrv = loggerev = -1;
  routerec = schinit = scmdserv = sslev = sslfips = sslrkeyc = statint = statvxi = -1;
  acctq = monacls = monchl = monq = statacls = statchl = statq = -10;
  lm_quiesce = lm_suspend = lm_offstat = 255;
}

void ZVX_GetManager_Data::Parse_Mgr_Data(PCFMessage* reply) {
  if (reply == nullptr) return;
  const int count = reply->NumberParameters();
  PCFMessageIterator parameter(reply);
  // The count comes from the reply and may be larger than the structures present, so a parameter
  // id of 0 ends the walk as well.
  for (int i = 0; i < count && parameter.Parameter() != 0; ++i) {
    storeParameter(*this, parameter);
    // A structure the cursor cannot step over holds nothing of the summary:
    // the count's further rounds would read it again and again.
    if (!parameter.Advance()) break;
  }
}

void ZVX_GetManager_Data::setVXVersion(PCFMessage* reply, char* modelVersion, int modelVersionSize) {
  if (reply == nullptr) return;
  PCFMessageIterator found(reply);
  // A result of 0 means that the parameter is absent. Returning here keeps the previous level and
  // version.
  if (reply->FindStruc(kPCFInteger, kParmCommandLevel, &found) == 0) return;
  const int level = found.Value();
  cmdlevel16 = static_cast<int16_t>(level);
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", level);
  const size_t length = std::strlen(digits);
  // Only the first three digits are used, each followed by a dot except the last: 600 becomes
  // 6.0.0. A missing digit becomes 0, so 60 would also give 6.0.0.
  const char text[] = {length > 0 ? digits[0] : '0', '.', length > 1 ? digits[1] : '0', '.',
                       length > 2 ? digits[2] : '0', '\0'};
  FillString(version, text, sizeof version, sizeof version);
  // The model's copy is terminated and cut to its size, unlike version, which is blank-filled to 8
  // bytes.
  if (modelVersion != nullptr && modelVersionSize > 0) std::snprintf(modelVersion, modelVersionSize, "%s", text);
}

void ZVX_GetManager_Data::Init(const char* startDate, const char* startTime, const char* dlqName) {
  // The stamp is preset so that an empty start date leaves it without a time, even when a start
  // time is given.
  std::memcpy(stdat_tim, kNoTimeStamp, sizeof stdat_tim);
  if (startDate != nullptr && startDate[0] != '\0') {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char date[16] = {}, time[16] = {};
    // The widths split 20090108 into 2009, 1 and 8. Parts that cannot be read keep their 0:
    // 2009010 gives day 0 and the text 2009-01-00.
    std::sscanf(startDate, "%4d%2d%2d", &year, &month, &day);
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
    // Without a start time the text stays empty, and the stamp then carries zeros for the time.
    if (startTime != nullptr && startTime[0] != '\0') {
      std::sscanf(startTime, "%2d%2d%2d", &hour, &minute, &second);
      std::snprintf(time, sizeof time, "%02d-%02d-%02d", hour, minute, second);
    }
    ZVX_FormatDateTime(stdat_tim, 0, date, time, nullptr);
  }
  cmdlevel16 = 0;
  status = 1;
  setDozManagerData_dlq_name(dlqName);
  timeout_ct = 0;
  ps_num_pse = ps_na_pset = ps_full_ps = ps_avgusep = ps_hiuse_p = ps_avg_ext = ps_hi_ext = ps_avg_pg = 0;
  blank(sys_name, sizeof sys_name);
  blank(host_jobn, sizeof host_jobn);
}

void ZVX_GetManager_Data::InitNames(const char* systemName, const char* managerName, int messageAccess) {
  FillString(host_name, systemName, sizeof host_name, sizeof host_name);
  FillString(qmname, managerName, sizeof qmname, sizeof qmname);
  // The code starts at 0 so that platform has a defined value even if the call does not set it.
  long code = 0;
  GetVXMPlatform(&code);
  platform = static_cast<int32_t>(code);
  type = static_cast<char>(GetVXMgrType());
  // The level is stored as a number, so level 3 is the byte 3 and not the digit character.
  msgaccess = static_cast<char>(messageAccess);
}

// q_total is cleared too, so SetNum_queue has to be called after this. Zeroing the dead-letter
// depths matters because they are assigned only when a matching queue is found.
void ZVX_GetManager_Data::Reset() {
  q_total = q_local = q_remote = q_alias = q_xmit = q_predef = q_perm_dyn = q_temp_dyn = q_open = q_hidep_c = 0;
  q_get_inh = q_put_inh = q_cluster = q_msgs = dlq_depth = dlq_maxdp = 0;
  ch_tact = ch_tinact = ch_sendact = ch_sendina = ch_servact = ch_servina = ch_tdoubt = ch_recvact = ch_recvina = 0;
  ch_reqact = ch_reqina = ch_autocl = ch_clusesn = ch_clusasn = ch_clusrcv = ch_svrconn = 0;
}

// Parameter 2006 of a reply writes the same field, so whichever of Init, this setter and
// Parse_Mgr_Data runs last decides the name.
void ZVX_GetManager_Data::setDozManagerData_dlq_name(const char* name) {
  FillString(dlq_name, name, sizeof dlq_name, sizeof dlq_name);
}

}  // namespace zvx
