// CMCollectable and CMCollectableString: the class library's collectable and
// collectable string, allocated through the memory manager so that every
// collectable counts in the agent's figures. CMCollectable is registered with
// the factory under id 0 and the name "CMCollectable".
#pragma once

#include <cstddef>

#include "rw/collect.h"
#include "rw/collstr.h"
#include "zgt/framework/class_ids.h"
#include "zgt/framework/memory_manager.h"

namespace zgt {

class CMCollectable : public RWCollectable {
 public:
  CMCollectable() = default;
  CMCollectable(const CMCollectable& other) : RWCollectable(other) {}
  CMCollectable& operator=(const CMCollectable&) = default;
  ~CMCollectable() override = default;

  RWCollectable* newSpecies() const override;
  RWCollectable* copy() const override;
  RWClassID isA() const override { return myAtom; }
  static RWClassID classIsA() { return myAtom; }

  static void* operator new(std::size_t size) { return CMMemoryManager::operator new(size); }
  static void operator delete(void* block, std::size_t size) noexcept {
    CMMemoryManager::operator delete(block, size);
  }

  static RWClassID myAtom;
};

RWCollectable* rwCreateCMCollectable();
// Restore through the class library's recursive restore; the pointer is
// stored even when the restore throws.
RWvistream& operator>>(RWvistream& stream, CMCollectable*& object);
RWFile& operator>>(RWFile& file, CMCollectable*& object);

class CMCollectableString : public RWCollectableString {
 public:
  CMCollectableString() = default;
  CMCollectableString(const RWCString& text) : RWCollectableString(text) {}  // NOLINT: implicit
  CMCollectableString(const CMCollectableString& other) = default;
  ~CMCollectableString() override = default;

  static void* operator new(std::size_t size) { return CMMemoryManager::operator new(size); }
  static void operator delete(void* block, std::size_t size) noexcept {
    CMMemoryManager::operator delete(block, size);
  }
};

}  // namespace zgt
