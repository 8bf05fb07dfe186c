/*
 * Carries a message action from request terms to result row and action-log sample.
 * ReadMessageActionTerms fills the terms structure first; ReadMessageIdentity turns its text keys
 * into bytes, ActingUser derives the user from it, and FillMessageActionRow copies it into the
 * row. A key or forward name that does not fit is noted in refused and not copied. The structure
 * mixes terminated texts with blank-padded 16-byte fields that have no terminator, and the code
 * treats the two kinds differently.
 */
#include "zvx/collectors/message_actions.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "zvx/access/field_format.h"
#include "zvx/access/hex_format.h"
#include "zvx/access/origin_node.h"
#include "zvx/collectors/collector_frame.h"
#include "zvx/collectors/request_user.h"
#include "zvx/requests/action_log.h"
#include "zvx/runtime/trace.h"
#include "zvx_qmmsg_del_data.h"
#include "zvx_qmmsg_ret_data.h"

namespace zvx {

namespace {

TracePoint kUserTrace = RAS1_POINT("zvxmsgac", "ActingUser");

// The text of a term's value from byte skip on, at most maximum characters,
// trailing blanks removed, into a terminated destination of size bytes.
void copyValueFrom(char* destination, size_t size, const FLT1_FILTERINFO& term, int skip, int maximum) {
  std::memset(destination, 0, size);
  // The smallest of three limits wins. "FWDQNAME:APP.Q" is 14 long, so skip 9 leaves 5 characters.
  // Nothing left after the prefix leaves the destination all zeros.
  const int length = std::min({static_cast<int>(term.valueLength) - skip, maximum, static_cast<int>(size) - 1});
  if (length <= 0) return;
  std::memcpy(destination, term.value + skip, static_cast<size_t>(length));
  for (int i = length - 1; i >= 0 && destination[i] == ' '; --i) destination[i] = '\0';
}

// Whether the value after its prefix fits width; when not, the term is noted
// as the first refused one.
bool fitsAfter(const FLT1_FILTERINFO& term, int skip, int width, std::string& refused) {
  // The copy keeps the column and operator and moves just the value, so the fit is judged without
  // the prefix while the refusal describes the whole term. The value must be at least skip bytes
  // long, or the 16-bit length would wrap; the callers check this first.
  FLT1_FILTERINFO rest = term;
  rest.value = term.value + skip;
  rest.valueLength = static_cast<uint16_t>(term.valueLength - skip);
  if (TermFits(rest, width)) return true;
  if (refused.empty()) refused = DescribeTerm(term);
  return false;
}

bool startsWith(const FLT1_FILTERINFO& term, const char* prefix) {
  const size_t length = std::strlen(prefix);
  // The length is tested first because the value is bounded by valueLength, not by a terminator.
  return term.valueLength >= length && std::strncmp(term.value, prefix, length) == 0;
}

}  // namespace

// These three fields have no initializer in the structure. Blanks make an absent term look like an
// empty fixed-width column.
MessageActionTerms::MessageActionTerms() {
  std::memset(userField, ' ', sizeof userField);
  std::memset(realUser, ' ', sizeof realUser);
  std::memset(actionType, ' ', sizeof actionType);
}

void ReadMessageActionTerms(qnagf& request, MessageActionTerms& terms, bool forwarding) {
  struct Key {
    const char* column;
    char* member;
    int size;
    int count;
  } keys[] = {{"QNAME", terms.queueName, 49, 0},
              {"MSGID", terms.msgId, 49, 0},
              {"CORRELID", terms.correlId, 49, 0},
              {"VXMD_CRC", terms.tag, 9, 0}};
  request.ResetFilterInfo();
  FLT1_FILTERINFO* term = nullptr;
  while (request.GetFilterInfo(&term) == 0) {
    if (term->valueType != FLT1_VALUE_TEXT || term->value == nullptr) continue;
    bool matched = false;
    for (Key& key : keys) {
      if (std::strcmp(term->column, key.column) != 0) continue;
      // Counted even when the value is then refused, so one good and one overlong QNAME still
      // clear the key.
      ++key.count;
      matched = true;
      if (!TermFits(*term, key.size - 1)) {
        if (terms.refused.empty()) terms.refused = DescribeTerm(*term);
        continue;
      }
      CopyFilterText(key.member, key.size, *term);
    }
    if (matched) continue;
    if (std::strcmp(term->column, "CMWUID") == 0) {
      // Blanked again so that a shorter second CMWUID leaves no tail of the first.
      std::memset(terms.userField, ' ', sizeof terms.userField);
      terms.userLength = std::clamp<int32_t>(term->valueLength, 0, kRequestUserWidth);
      std::memcpy(terms.userField, term->value, static_cast<size_t>(terms.userLength));
    } else if (std::strcmp(term->column, "PARMA") == 0) {
      if (startsWith(*term, "REALUID:")) {
        // The length is kept uncut while the copy stops at 16: a 30-byte value gives length 22 and
        // 16 characters. It cannot be negative, since the 8-character prefix has matched.
        terms.realUserLength = static_cast<int32_t>(term->valueLength) - 8;
        std::memset(terms.realUser, ' ', sizeof terms.realUser);
        std::memcpy(terms.realUser, term->value + 8, static_cast<size_t>(std::min(terms.realUserLength, 16)));
      } else if (forwarding && startsWith(*term, "FWDQNAME:") && term->valueLength >= 10) {
        if (fitsAfter(*term, 9, 48, terms.refused))
          copyValueFrom(terms.forwardQueue, sizeof terms.forwardQueue, *term, 9, 48);
      } else if (forwarding && startsWith(*term, "FWDQMGR:") && term->valueLength >= 9) {
        if (fitsAfter(*term, 8, 48, terms.refused))
          copyValueFrom(terms.forwardQMgr, sizeof terms.forwardQMgr, *term, 8, 48);
      } else if (forwarding && startsWith(*term, "ACTTYPE:")) {
        terms.actionTypeLength = static_cast<int32_t>(term->valueLength) - 8;
        std::memset(terms.actionType, ' ', sizeof terms.actionType);
        std::memcpy(terms.actionType, term->value + 8, static_cast<size_t>(std::min(terms.actionTypeLength, 16)));
      }
    }
  }
  for (Key& key : keys) {
    // Runs after the loop because a duplicate may come last. The "PARMA" options are not counted:
    // a later one replaces an earlier one.
    if (key.count > 1) std::memset(key.member, 0, static_cast<size_t>(key.size));
  }
}

// All three keys are converted before the results are tested, so identity may be partly filled
// when this returns false and must not be used then. A full id of 48 characters gives 24 bytes, a
// full tag of 8 gives 4.
bool ReadMessageIdentity(const MessageActionTerms& terms, MessageIdentity& identity) {
  const int msgId = ZVX_CharsToHex(identity.msgId, terms.msgId, 24, static_cast<int>(std::strlen(terms.msgId)));
  const int correlId =
      ZVX_CharsToHex(identity.correlId, terms.correlId, 24, static_cast<int>(std::strlen(terms.correlId)));
  const int tag = ZVX_CharsToHex(identity.tag, terms.tag, 4, static_cast<int>(std::strlen(terms.tag)));
  return msgId != 0 && correlId != 0 && tag != 0;
}

template <class Row>
void FillMessageActionRow(Row& row, const ZVX_Originnode_Data& origin, const MessageActionTerms& terms) {
  std::memset(&row, ' ', sizeof row);
  // Must follow the blank fill, which would otherwise leave 0x20202020 in this integer.
  row.status = 0;
  std::memcpy(row.originnode, origin.originnode, sizeof row.originnode);
  std::memcpy(row.qmname, origin.qmname, sizeof row.qmname);
  std::memcpy(row.host_name, origin.host_name, sizeof row.host_name);
  FillString(row.qname, terms.queueName, sizeof row.qname, sizeof row.qname);
  FillString(row.msgid, terms.msgId, sizeof row.msgid, sizeof row.msgid);
  FillString(row.correlid, terms.correlId, sizeof row.correlid, sizeof row.correlid);
  FillString(row.vxmd_crc, terms.tag, sizeof row.vxmd_crc, sizeof row.vxmd_crc);
  std::memcpy(row.cmwuid, terms.userField, sizeof row.cmwuid);
}

// The template body is in this source file, so a further row type needs its own instantiation here
// or its callers will not link.
template void FillMessageActionRow(zvx_qmmsg_del_data_t&, const ZVX_Originnode_Data&, const MessageActionTerms&);
template void FillMessageActionRow(zvx_qmmsg_ret_data_t&, const ZVX_Originnode_Data&, const MessageActionTerms&);

void ActingUser(const MessageActionTerms& terms, char (&user)[17], const char* component) {
  ZVX_RequestUser(terms.userField, terms.userLength, user);
  if (terms.realUserLength != 0) {
    // The precision of 16 is needed because realUser has no terminator.
    TracePrintf(kUserTrace, RAS1_DETAIL, "%s: REALUID %.16s ignored; acting user %s\n", component, terms.realUser,
                user);
  }
}

void LogMessageAction(const MessageActionLog& action) {
  ActiontLogCollector* collector = ActiontLogCollector::getInstance();
  if (collector == nullptr) return;
  auto sample = std::make_unique<ActionLogSample>();
  std::memset(sample.get(), 0, sizeof(ActionLogSample));
  // The memcpy calls read the sample's full column width, so the caller's pointers must reach that
  // many bytes; a short terminated string would be read past its end. The SetSampleText calls take
  // terminated strings.
  std::memcpy(sample->originnode, action.originnode, sizeof sample->originnode);
  std::memcpy(sample->qmname, action.qmname, sizeof sample->qmname);
  std::memcpy(sample->host_name, action.host_name, sizeof sample->host_name);
  char stamp[17];
  SetSampleText(sample->log_dttm, sizeof sample->log_dttm, ActiontLogCollector::getTimeStamp(stamp));
  SetSampleText(sample->userid, sizeof sample->userid, action.user);
  sample->acttype = action.type;
  SetSampleText(sample->actcmd, sizeof sample->actcmd, action.command);
  std::memcpy(sample->msgid, action.msgid, sizeof sample->msgid);
  std::memcpy(sample->correlid, action.correlid, sizeof sample->correlid);
  std::memcpy(sample->vxmd_crc, action.vxmd_crc, sizeof sample->vxmd_crc);
  SetSampleText(sample->srcqname, sizeof sample->srcqname, action.srcqname);
  SetSampleText(sample->tgtqmname, sizeof sample->tgtqmname, action.tgtqmname);
  SetSampleText(sample->tgtqname, sizeof sample->tgtqname, action.tgtqname);
  sample->vxrsncode = action.reason;
  collector->emitSample(*sample);
}

void OriginManagerName(const ZVX_Originnode_Data& origin, char (&name)[49]) {
  std::memcpy(name, origin.qmname, 48);
  name[48] = '\0';
  // Stops at the first character from the end that is neither blank nor NUL, so "QM1" with 45
  // blanks becomes "QM1" and blanks inside a name stay. A blank column gives an empty name.
  for (int i = 47; i >= 0 && (name[i] == ' ' || name[i] == '\0'); --i) name[i] = '\0';
}

void GroupIdText(const unsigned char* groupId, char (&text)[49]) {
  ZVX_HexToChars(text, groupId, 48, 24, 1);
  text[48] = '\0';
}

bool InGroup(const unsigned char* groupId) { return groupId != nullptr && groupId[0] != 0; }

}  // namespace zvx
