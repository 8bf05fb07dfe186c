/*
 * Keeps the header at the start of a memory block, which records how far the block is filled. Each
 * manager works on a private copy: getHeader loads it from the block, putHeader stamps it and
 * writes it back. Positions are stored as offsets, so they hold wherever a process has the block
 * mapped. The address must be set before a call that reads or writes the block.
 */
#include "zbn/model/zbncmm.h"

#include <cstring>

#include "zbn/model/zbncrept.h"

namespace zbn {

ZBN_Memory_Manager::ZBN_Memory_Manager() { header.marker = 1; }

void ZBN_Memory_Manager::setEyecatcher(const char* text) {
  ZBN_POINT("zbncmm", "ZBN_Memory_Manager::setEyecatcher");
  if (text == nullptr) return;
  size_t n = std::strlen(text);
  // A shorter text replaces only its own characters, and no terminator is stored, hence the %.8s
  // below.
  std::memcpy(header.eyecatcher, text, n < 8 ? n : 8);
  ZBN_TRACE(ZBN_TRACE_FLOW, "Eyecatcher = %.8s", header.eyecatcher);
}

void ZBN_Memory_Manager::getHeader() {
  ZBN_POINT("zbncmm", "ZBN_Memory_Manager::getHeader");
  // Replaces the whole private copy, including a size that was set but not yet written by
  // putHeader.
  std::memcpy(&header, address, sizeof header);
  if (ZBN_TraceOn(&RAS1__EPB_, ZBN_TRACE_DETAIL)) ZBN_DumpMemory(&header, sizeof header, "Header");
}

void ZBN_Memory_Manager::putHeader() {
  header.lastUpdate = ZBN_Timer::nowTime();
  std::memcpy(address, &header, sizeof header);
}

void* ZBN_Memory_Manager::getNextPosition() {
  getHeader();
  return address + header.nextOffset;
}

void* ZBN_Memory_Manager::getLastPosition() {
  getHeader();
  return address + header.lastOffset;
}

void ZBN_Memory_Manager::setNextPosition(const void* position) {
  ZBN_POINT("zbncmm", "ZBN_Memory_Manager::setNextPosition");
  ZBN_TRACE(ZBN_TRACE_FLOW, "Parameter %llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(position)));
  header.nextOffset = static_cast<int32_t>(static_cast<const unsigned char*>(position) - address);
  // lastOffset only grows: positions 500 and then 100 leave next at 100 and last at 500.
  if (header.nextOffset > header.lastOffset) header.lastOffset = header.nextOffset;
  ZBN_TRACE(ZBN_TRACE_FLOW, "Next : %X  Last : %X", header.nextOffset, header.lastOffset);
  putHeader();
}

int ZBN_Memory_Manager::getAvailableBytes() {
  // Must come first: it reloads the header, and with it the size that getLastAvailablePosition
  // uses.
  auto* next = static_cast<unsigned char*>(getNextPosition());
  return static_cast<int>(static_cast<unsigned char*>(getLastAvailablePosition()) - next);
}

int ZBN_Memory_Manager::isEnoughSpace(const void* position, unsigned int n) {
  ZBN_POINT("zbncmm", "ZBN_Memory_Manager::isEnoughSpace");
  ZBN_TRACE(ZBN_TRACE_FLOW, "isEnough %llX %d", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(position)),
            static_cast<int>(n));
  auto at = reinterpret_cast<uintptr_t>(position);
  auto last = reinterpret_cast<uintptr_t>(getLastAvailablePosition());
  // Subtracting n from the end avoids an overflow of position + n; the first test keeps the
  // subtraction from wrapping. In a block of 32768 bytes, 144 bytes fit at offset 32624 but not at
  // 32625.
  if (n > last || at > last - n) {
    ZBN_TRACE(ZBN_TRACE_FLOW, "No more space");
    return 0;
  }
  ZBN_TRACE(ZBN_TRACE_FLOW, "Enough space to write %i bytes in the memory location %llX", static_cast<int>(n),
            static_cast<unsigned long long>(at));
  return 1;
}

// Compares with the last position, not the next one, so a block once written does not become empty
// when the next position is moved back.
int ZBN_Memory_Manager::isEmpty() { return getFirstPosition() == getLastPosition() ? 1 : 0; }

_TimeStamp ZBN_Memory_Manager::getLastUpdate() {
  getHeader();
  return header.lastUpdate;
}

}  // namespace zbn
