/*
 * Gives the collectable string its comparison, persistence and creation by class ID. Static
 * initialization registers a creator with the factory, and static destruction takes it out again.
 * Saving writes the length and then the bytes, and restoring reads them in that order, so the save
 * and restore methods must change together.
 */
#include "rw/collstr.h"

#include <cstdint>
#include <string>
#include <vector>

#include "rw/factory.h"
#include "rw/rwerr.h"
#include "rw/rwfile.h"
#include "rw/vstream.h"

namespace {

RWCollectable* rwCreateRWCollectableString() { return new RWCollectableString; }

struct RWInitCtorRWCollectableString {
  RWInitCtorRWCollectableString() {
    getRWFactory()->addFunction(rwCreateRWCollectableString, RWCOLLECTABLESTRING_ID,
                                "RWCollectableString");
  }
  ~RWInitCtorRWCollectableString() { getRWFactory()->removeFunction(RWCOLLECTABLESTRING_ID); }
};
RWInitCtorRWCollectableString rwDummyRWCollectableString;

// Saved strings are a 32-bit length and the bytes; a restore accepts at most
// this many bytes, so a damaged length cannot make it allocate without bound.
constexpr uint32_t kMaxRestoredLength = 16u * 1024 * 1024;

// A stored length above the limit is a storage request the library refuses.
bool refuseLength(uint32_t n) {
  // The limit itself passes: 16777216 is accepted, 16777217 is refused.
  if (n <= kMaxRestoredLength) return false;
  rw_detail::reportError(RWxmsg("restored string of " + std::to_string(n) + " bytes refused"));
  return true;
}

}  // namespace

int RWCollectableString::compareTo(const RWCollectable* other) const {
  // The class check must precede the cast, which is undefined for an object of another class.
  // Naming RWCString reaches its overloads, which this override hides.
  if (other == nullptr || other->isA() != RWCOLLECTABLESTRING_ID) return RWCollectable::compareTo(other);
  return RWCString::compareTo(*static_cast<const RWCollectableString*>(other));
}

bool RWCollectableString::isEqual(const RWCollectable* other) const {
  return other != nullptr && other->isA() == RWCOLLECTABLESTRING_ID &&
         RWCString::compareTo(*static_cast<const RWCollectableString*>(other)) == 0;
}

uint32_t RWCollectableString::binaryStoreSize() const {
  // For "abc" this is 4 + 3 = 7, the byte count saveGuts passes to a file.
  return static_cast<uint32_t>(sizeof(uint32_t) + length());
}

void RWCollectableString::saveGuts(RWvostream& stream) const {
  stream << static_cast<uint32_t>(length());
  stream.put(data(), length());
}

void RWCollectableString::saveGuts(RWFile& file) const {
  uint32_t n = static_cast<uint32_t>(length());
  file.Write(&n, sizeof n);
  file.Write(data(), length());
}

void RWCollectableString::restoreGuts(RWvistream& stream) {
  uint32_t n = 0;
  // The length is checked before the buffer is allocated, and the string is assigned only after
  // the bytes are read, so a failed restore keeps the old value.
  if (!(stream >> n).good() || refuseLength(n)) return;
  std::vector<char> bytes(n);
  if (stream.get(bytes.data(), n).good()) RWCString::operator=(RWCString(bytes.data(), n));
}

void RWCollectableString::restoreGuts(RWFile& file) {
  uint32_t n = 0;
  if (!file.Read(&n, sizeof n) || refuseLength(n)) return;
  std::vector<char> bytes(n);
  if (file.Read(bytes.data(), n)) RWCString::operator=(RWCString(bytes.data(), n));
}
