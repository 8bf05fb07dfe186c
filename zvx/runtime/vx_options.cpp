/*
 * Builds the fixed-layout records handed to the middleware calls. Each constructor copies a
 * complete default record and then overwrites just the fields its arguments supply, so the rest
 * keep their default bytes. Names are stored as fixed-size arrays that may have no terminator, and
 * ReturnQueueName turns such an array back into a C string.
 */
#include "zvx/runtime/vx_options.h"

#include <algorithm>
#include <cstring>

namespace zvx {

namespace {

template <size_t N>
void fillBlankPadded(char (&field)[N], const char* text) {
  // The blanks go in first and the text over them, so "QA" in a 48-byte field is followed by 46
  // blanks. A text of N or more characters fills the field and leaves no terminator.
  std::memset(field, ' ', N);
  std::memcpy(field, text, strnlen(text, N));
}

}  // namespace

// The middleware's published default records; references, so that no copy
// depends on the order in which static objects are made.
const VXGMO& GMODefault = VXGMO_DEFAULT;
const VXPMO& MPODefault = VXPMO_DEFAULT;
const VXOD& VXODDefault = VXOD_DEFAULT;

VXGetMessageOptions::VXGetMessageOptions(long options, long waitInterval) : gmo_(GMODefault) {
  gmo_.Options = static_cast<VXLONG>(options);
  gmo_.WaitInterval = static_cast<VXLONG>(waitInterval);
}

VXPutMessageOptions::VXPutMessageOptions(long options, long context) : pmo_(MPODefault) {
  pmo_.Options = static_cast<VXLONG>(options);
  pmo_.Context = static_cast<VXLONG>(context);
}

VXObjectDescriptor::VXObjectDescriptor(long objectType, const char* objectName, const char* queueManagerName,
                                       const char* dynamicQueueName, const char* alternateUserId)
    : od_(VXODDefault) {
  od_.ObjectType = static_cast<VXLONG>(objectType);
  // A null name gives an all-blank field, as an empty one does, while the optional names below
  // keep the default bytes when null.
  fillBlankPadded(od_.ObjectName, objectName != nullptr ? objectName : "");
  if (queueManagerName != nullptr) fillBlankPadded(od_.ObjectQMgrName, queueManagerName);
  if (dynamicQueueName != nullptr) fillBlankPadded(od_.DynamicQName, dynamicQueueName);
  if (alternateUserId != nullptr) fillBlankPadded(od_.AlternateUserId, alternateUserId);
}

void VXObjectDescriptor::ReturnQueueName(char* buffer, int size) const {
  if (size <= 0) return;
  int n = 0;
  // The length bound must come before the character tests, because a full-length name has no
  // terminator in the record.
  while (n < size - 1 && n < VX_Q_NAME_LENGTH && od_.ObjectName[n] != '\0' && od_.ObjectName[n] != ' ') {
    buffer[n] = od_.ObjectName[n];
    ++n;
  }
  buffer[n] = '\0';
}

void VXObjectDescriptor::SetAlternateUserId(const char* id) {
  if (id == nullptr) return;
  // Pads with NULs where the constructor pads with blanks; clearing first also removes the tail of
  // a longer earlier id.
  std::memset(od_.AlternateUserId, 0, sizeof od_.AlternateUserId);
  std::memcpy(od_.AlternateUserId, id, strnlen(id, sizeof od_.AlternateUserId));
}

}  // namespace zvx
