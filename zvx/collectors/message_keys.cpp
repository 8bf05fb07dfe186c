/*
 * Collects the keys of one message and the requesting user from a request's terms, then converts
 * the ids and the tag to bytes. read must run before toBytes, which works on the texts it left.
 * Both a refused key and a key given twice can end up empty, and toBytes then returns false;
 * refused tells the first case apart.
 */
#include "zvx/collectors/message_keys.h"

#include <algorithm>
#include <cstring>

#include "agf/agf.h"
#include "zvx/access/hex_format.h"
#include "zvx/collectors/collector_frame.h"
#include "zvx/collectors/request_user.h"

namespace zvx {

MessageKeys::MessageKeys() { std::memset(userField, ' ', sizeof userField); }

void MessageKeys::read(qnagf& request, bool userNeedsValue) {
  struct Key {
    const char* column;
    char* member;
    int width;
    int count = 0;
  };
  Key keys[] = {{"QNAME", queueName, 48}, {"MSGID", msgId, 48}, {"CORRELID", correlId, 48}, {"VXMD_CRC", tag, 8}};
  request.ResetFilterInfo();
  FLT1_FILTERINFO* term = nullptr;
  while (request.GetFilterInfo(&term) == 0) {
    if (term->column == nullptr || term->valueType != FLT1_VALUE_TEXT || term->value == nullptr) continue;
    if (std::strcmp(term->column, "CMWUID") == 0) {
      if (userNeedsValue && term->valueLength < 1) continue;
      userLength = std::min<int32_t>(term->valueLength, kRequestUserWidth);
      std::memcpy(userField, term->value, static_cast<size_t>(userLength));
      continue;
    }
    for (Key& key : keys) {
      // A term with an empty value is not counted, so it cannot make a key with one real value
      // look like a duplicate.
      if (std::strcmp(term->column, key.column) != 0 || term->valueLength < 1) continue;
      ++key.count;
      if (!TermFits(*term, key.width)) {
        // Not copied: the refusal row leaves the column blank.
        if (refused.empty()) refused = DescribeTerm(*term);
        continue;
      }
      AGF_CopyUnpad(key.member, term->value, std::min<int>(term->valueLength, key.width));
    }
  }
  for (Key& key : keys)
    if (key.count > 1) key.member[0] = '\0';
}

bool MessageKeys::toBytes() {
  if (queueName[0] == '\0' || msgId[0] == '\0' || correlId[0] == '\0' || tag[0] == '\0') return false;
  // Stops at the first key that fails; the byte arrays after it keep their earlier contents, so
  // they are valid as a set when this returns true.
  return ZVX_CharsToHex(msgIdBytes, msgId, sizeof msgIdBytes, static_cast<int>(std::strlen(msgId))) == 1 &&
         ZVX_CharsToHex(correlIdBytes, correlId, sizeof correlIdBytes, static_cast<int>(std::strlen(correlId))) == 1 &&
         ZVX_CharsToHex(reinterpret_cast<unsigned char*>(tagBytes), tag, sizeof tagBytes,
                        static_cast<int>(std::strlen(tag))) == 1;
}

}  // namespace zvx
