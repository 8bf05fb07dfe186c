// What the message-action collectors (QMMSG_DEL, QMMSG_RET) share: the keys
// and options read from the request's terms, the row they return, the acting
// user and the action-log sample of the action.
#pragma once

#include <cstdint>
#include <string>

#include "agf/qnagf.h"
#include "zvx/collectors/collector_frame.h"

namespace zvx {

class ZVX_Originnode_Data;

struct MessageActionTerms {
  char queueName[49] = {};
  char msgId[49] = {};
  char correlId[49] = {};
  char tag[9] = {};
  char userField[16];
  int32_t userLength = 0;
  char realUser[16];
  int32_t realUserLength = 0;
  // QMMSG_RET only.
  char forwardQueue[49] = {};
  char forwardQMgr[49] = {};
  char actionType[16];
  int32_t actionTypeLength = 0;
  // The first term naming what to act on (a key, "FWDQNAME:", "FWDQMGR:")
  // that does not fit its column (DescribeTerm), empty when none: such a
  // request is refused; the value is not copied.
  std::string refused;

  MessageActionTerms();
};

// Reads QNAME, MSGID, CORRELID, VXMD_CRC, CMWUID and the "PARMA" values
// ("REALUID:", and with forwarding "FWDQNAME:", "FWDQMGR:", "ACTTYPE:"). A key
// given by more than one term is cleared again; a name longer than its column
// is noted in refused.
void ReadMessageActionTerms(qnagf& request, MessageActionTerms& terms, bool forwarding);

// The identity of the message as bytes: 1 when every key given is hexadecimal.
struct MessageIdentity {
  unsigned char msgId[24];
  unsigned char correlId[24];
  unsigned char tag[4];
};
bool ReadMessageIdentity(const MessageActionTerms& terms, MessageIdentity& identity);

// The columns both tables share (412-byte rows of the same layout): origin
// columns, the keys blank padded, cmwuid as received, cmwpwd blank, status 0.
template <class Row>
void FillMessageActionRow(Row& row, const ZVX_Originnode_Data& origin, const MessageActionTerms& terms);

// The refusal of a request with a term that does not fit: message 60 and the
// one row, status 9100, inserted as it is. No action is taken or logged.
template <class Row>
void RefuseMessageAction(qnagf& request, Row& row, const MessageActionTerms& terms, const char* component) {
  LogRefusedTerm(component, terms.refused);
  row.status = kRefusedTermStatus;
  request.InsertRow(reinterpret_cast<char*>(&row));
}

// The acting user: the request user prepared from CMWUID (17 bytes). A
// "REALUID:" value is traced, never used: the framework authenticated CMWUID.
void ActingUser(const MessageActionTerms& terms, char (&user)[17], const char* component);

// Writes one QMACTLOG row for the action when the action log exists.
struct MessageActionLog {
  const char* originnode;  // 128 characters
  const char* qmname;      // 48
  const char* host_name;   // 48
  const char* user;        // acting user, terminated
  int32_t type;
  const char* command;     // terminated, may be empty
  const char* msgid;       // the row's 48-character columns
  const char* correlid;
  const char* vxmd_crc;    // 8
  const char* srcqname;    // terminated
  const char* tgtqmname;   // terminated
  const char* tgtqname;    // terminated
  int32_t reason;
};
void LogMessageAction(const MessageActionLog& action);

// The monitored queue manager's name without trailing blanks.
void OriginManagerName(const ZVX_Originnode_Data& origin, char (&name)[49]);
// 48 upper-case hexadecimal characters of a group id, terminated.
void GroupIdText(const unsigned char* groupId, char (&text)[49]);
bool InGroup(const unsigned char* groupId);

}  // namespace zvx
