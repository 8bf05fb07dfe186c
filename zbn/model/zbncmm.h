// ZBN_Memory_Manager: one process's handle on a block of the segment (the
// segment itself or an area) that begins with the 32-byte header.
#pragma once

#include <cstdint>

#include "zbn/model/zbncglbl.h"

namespace zbn {

// The header at offset 0 of the segment and of every area, host byte order.
struct ZBN_MemoryHeader {
  char eyecatcher[8];
  int32_t marker;
  uint32_t size;
  int32_t nextOffset;
  int32_t lastOffset;
  _TimeStamp lastUpdate;
};
static_assert(sizeof(ZBN_MemoryHeader) == 32);
inline constexpr int kHeaderSize = 32;

class ZBN_Memory_Manager {
 public:
  ZBN_Memory_Manager();
  ~ZBN_Memory_Manager() { cleanup(); }

  void cleanup() { status = 301; }
  int OK() const { return status == 0; }
  int getStatus() const { return status; }

  void setAddress(void* block) { address = static_cast<unsigned char*>(block); }
  void* getAddress() const { return address; }
  void setSize(unsigned int size) { header.size = size; }
  int getSize() const { return static_cast<int>(header.size); }
  void setEyecatcher(const char* text);
  const void* getEyecatcher() const { return header.eyecatcher; }
  const ZBN_MemoryHeader& headerCopy() const { return header; }

  void getHeader();
  void putHeader();
  void* getFirstPosition() const { return address + kHeaderSize; }
  void* getNextPosition();
  void* getLastPosition();
  void setNextPosition(const void* position);
  void* getLastAvailablePosition() const { return address + header.size; }
  int getAvailableBytes();
  int isEnoughSpace(const void* position, unsigned int n);
  int isEmpty();
  _TimeStamp getLastUpdate();

 protected:
  int32_t status = 0;
  unsigned char* address = nullptr;
  ZBN_MemoryHeader header{};
};

}  // namespace zbn
