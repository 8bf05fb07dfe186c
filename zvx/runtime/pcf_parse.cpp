// The reading half of PCFMessage: lookups, take-over and conversion of received messages.
#include <algorithm>
#include <cstring>

#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/pcf_structure.h"
#include "zvx/runtime/system_facts.h"
#include "zvx/runtime/vx_connection.h"

namespace zvx {

namespace {

constexpr int kClassPCFMessageIterator = 21;

// Without a main interface the target CCSID is 0.
long connectionCcsid() { return pMainInterface != nullptr ? pMainInterface->CodedCharSetId() : 0; }

}  // namespace

int PCFMessage::FindStruc(long type, long id, PCFMessageIterator* found) {
  PCFMessageIterator cursor(this);
  const int count = NumberParameters();
  // The count from the header and the end of the cursor both bound the walk, so a count larger
  // than the structures present does no harm. When nothing matches, *found stays untouched.
  for (int i = 0; i < count && !cursor.IsNull(); ++i) {
    if (cursor.Type() == type && cursor.Parameter() == id) {
      if (found != nullptr) *found = cursor;
      return 1;
    }
    if (!cursor.Advance()) break;
  }
  return 0;
}

// Several commands share one parameter id, as 13 and 17 do with 2016. The 0 for other commands
// makes FindResourceNameStruc give up without a search.
int PCFMessage::ResourceType() const {
  switch (Command()) {
    case 2:
      return 2015;
    case 13:
    case 17:
      return 2016;
    case 25:
    case 42:
    case 70:
      return 3501;
    case 36:
      return 2010;
  }
  return 0;
}

int PCFMessage::FindResourceNameStruc() {
  const int id = ResourceType();
  if (id == 0) return 0;
  PCFMessageIterator found(this);
  // The name is looked for as a character string first and as a byte string only if that fails.
  if (!FindStruc(kPCFString, id, &found) && !FindStruc(kPCFByteString, id, &found)) return 0;
  if (pResourceNameStruct != nullptr) {
    *pResourceNameStruct = found;
    return 1;
  }
  pResourceNameStruct = new PCFMessageIterator(found);
  MAGFExceptionHandler* errors = MAGFExceptionHandler::Get();
  // A failed allocation is read from the error state. Any registered error gives 0, but only
  // ExpNoMemory goes to HandleAndKeep.
  if (!errors->IsOK()) {
    if (errors->GetExpType() == ExpNoMemory) errors->HandleAndKeep(kClassPCFMessageIterator);
    return 0;
  }
  return pResourceNameStruct != nullptr ? 1 : 0;
}

void PCFMessage::ResourceName(char* dst, long capacity) {
  // Terminated first, so each early return below leaves an empty string.
  dst[0] = '\0';
  if (!LengthOK()) return;
  // The search runs once; later calls reuse the cursor until Reset or operator<< drops it.
  if (pResourceNameStruct == nullptr && FindResourceNameStruc() == 0) return;
  if (pResourceNameStruct == nullptr) return;
  const int type = pResourceNameStruct->Type();
  if (type != kPCFString && type != kPCFByteString) return;
  const char* text = pResourceNameStruct->Strings();
  if (text != nullptr) CopyString(dst, text, static_cast<int>(capacity), pResourceNameStruct->StringLength());
}

char* PCFMessage::EscapeText() {
  PCFMessageIterator found(this);
  if (!FindStruc(kPCFString, kPCFEscapeText, &found) && !FindStruc(kPCFByteString, kPCFEscapeText, &found))
    return nullptr;
  const char* text = found.Strings();
  const int length = found.StringLength();
  if (text == nullptr) return nullptr;
  // The caller owns the copy and must release it with delete[]. Unlike ResourceName, this does not
  // trim, so blank padding stays in the text.
  char* copy = new (std::nothrow) char[length + 1];
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, static_cast<size_t>(length));
  copy[length] = '\0';
  return copy;
}

int PCFMessage::IsPCFEventMessage() const {
  // Only the first message of a sequence counts, and it must hold more than the bare header:
  // exactly 36 bytes give 0.
  return Type() == VXCFT_EVENT && SequenceNumber() == 1 && static_cast<unsigned long>(DataLength()) > 36 ? 1 : 0;
}

PCFMessage& PCFMessage::operator<<(VXMessage& received) {
  if (static_cast<unsigned long>(received.DataLength()) > 35) {
    received.ReAssignMessage(*this);
    ClearHeaders();
    ClearUserData();
    Translate();
  }
  // Dropped even when the received message was too short to take over, so the next name lookup
  // searches afresh.
  dropResourceNameCursor();
  return *this;
}

int PCFMessage::Translate() {
  const long target = connectionCcsid();
  if (Encoding() == kNativeEncoding && CodedCharSetId() == target) return 1;
  // The data length may exceed the buffer, so the smaller of the two bounds the walk.
  const long end = std::min(DataLength(), Size());
  if (end >= kPCFHeaderLength) {
    const long encoding = Encoding();
    if (encoding != kNativeEncoding) {
      // The header goes first, because the parameter count read below must already be in native
      // order.
      for (size_t offset = 0; offset < sizeof(VXCFH); offset += 4) {
        int32_t v = pcf::read32(Address() + offset);
        zvx::Translate(v, encoding);
        pcf::write32(Address() + offset, v);
      }
    }
    // One flat pass: a group's members follow its header, so each structure is
    // converted once, members included.
    MAGFExceptionHandler* errors = MAGFExceptionHandler::Get();
    // With a header count of 2, for a group of 3 members and then an integer, this runs 2, 4, 3,
    // 2, 1, 0: five structures converted.
    long long remaining = NumberParameters();
    long position = kPCFHeaderLength;
    while (remaining > 0 && position < end) {
      unsigned char* p = Address() + position;
      const long length = pcf::translateStructure(p, end - position, encoding, CodedCharSetId());
      if (errors->GetExpType() == ExpTranslation) {
        errors->HandleAndRemove(0);
        break;
      }
      // Without a usable length the start of the next structure is unknown, so the walk ends.
      if (length == 0) break;
      if (pcf::read32(p) == kPCFGroup) remaining += pcf::read32(p + 12);
      --remaining;
      position += length;
    }
  }
  // Set after an early break too, so a later call does not reverse the already converted fields
  // again.
  SetEncoding(kNativeEncoding);
  SetCodedCharSetId(target);
  return 1;
}

}  // namespace zvx
