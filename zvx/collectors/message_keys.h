// The four keys by which QMMSG_DET and QMMSG_DATA name one message (queue,
// message id, correlation id and tag, as QMMSG_SUM shows them) and the
// requesting user, read from a request's filter terms.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "agf/qnagf.h"
#include "zvx/access/field_format.h"
#include "zvx/collectors/collector_columns.h"

namespace zvx {

class ZVX_Originnode_Data;

struct MessageKeys {
  char queueName[49] = {};
  char msgId[49] = {};
  char correlId[49] = {};
  char tag[9] = {};
  char userField[16];
  int32_t userLength = 0;
  // The first key term longer than its column (DescribeTerm), empty when none:
  // such a request is refused, never served with the key cut.
  std::string refused;
  // The keys as bytes, set by toBytes.
  unsigned char msgIdBytes[24] = {};
  unsigned char correlIdBytes[24] = {};
  char tagBytes[4] = {};

  MessageKeys();
  // Reads QNAME, MSGID, CORRELID, VXMD_CRC (counted only with a value) and
  // CMWUID (only with a value when userNeedsValue); a key given twice is
  // cleared; a key that does not fit its column is noted in refused.
  void read(qnagf& request, bool userNeedsValue);
  // False when a key is missing or not hexadecimal; else the byte forms are set.
  bool toBytes();
};

// The key columns shared by the message tables' rows: origin, queue, ids,
// tag (blank padded) and cmwuid as received.
template <class Row>
void FillMessageKeyColumns(Row& row, const MessageKeys& keys, const ZVX_Originnode_Data& origin) {
  FillOriginColumns(origin, row.originnode, row.qmname, row.host_name);
  FillString(row.qname, keys.queueName, sizeof row.qname, sizeof row.qname);
  FillString(row.msgid, keys.msgId, sizeof row.msgid, sizeof row.msgid);
  FillString(row.correlid, keys.correlId, sizeof row.correlid, sizeof row.correlid);
  FillString(row.vxmd_crc, keys.tag, sizeof row.vxmd_crc, sizeof row.vxmd_crc);
  std::memcpy(row.cmwuid, keys.userField, sizeof row.cmwuid);
}

}  // namespace zvx
