/*
 * Saves and restores collectables over virtual streams and files, and holds the base class's
 * default copying, ordering and hash. One pair of templates serves both media; the small overloads
 * for ids and for the state of the source hide the difference. Restoring goes through the factory,
 * so a class has to be registered before its objects can be read back.
 */
#include "rw/collect.h"

#include <cstdint>

#include "rw/factory.h"
#include "rw/rwfile.h"
#include "rw/vstream.h"

namespace {

// A saved object starts with a marker: 0 for a null object, 1 before a class id.
constexpr uint16_t kNilMarker = 0;
constexpr uint16_t kObjectMarker = 1;

void writeId(RWvostream& s, uint16_t v) { s << v; }
void writeId(RWFile& f, uint16_t v) { f.Write(&v, sizeof v); }
bool readId(RWvistream& s, uint16_t* v) { return (s >> *v).good(); }
bool readId(RWFile& f, uint16_t* v) { return f.Read(v, sizeof *v); }
bool sourceGood(RWvistream& s) { return s.good(); }
bool sourceGood(RWFile& f) { return f.isValid(); }

// Marker, class id, then fields: restoreFrom reads in this order, so the two must change together.
template <class Sink>
void saveOn(const RWCollectable& object, Sink& sink) {
  writeId(sink, kObjectMarker);
  writeId(sink, object.isA());
  object.saveGuts(sink);
}

// The caller owns the object returned.
template <class Source>
RWCollectable* restoreFrom(Source& source) {
  uint16_t marker = kNilMarker;
  uint16_t id = RWNIL_CLASSID;
  if (!readId(source, &marker) || marker != kObjectMarker || !readId(source, &id)) return nullptr;
  RWCollectable* object = getRWFactory()->create(id);
  if (object == nullptr) return nullptr;
  object->restoreGuts(source);
  // restoreGuts returns nothing, so a short read shows only in the state of the source; the
  // half-filled object is deleted here.
  if (!sourceGood(source)) {
    delete object;
    return nullptr;
  }
  return object;
}

}  // namespace

RWCollectable* RWCollectable::newSpecies() const { return getRWFactory()->create(isA()); }

RWCollectable* RWCollectable::copy() const { return newSpecies(); }

int RWCollectable::compareTo(const RWCollectable* other) const {
  // Compared as integers, because < on pointers to unrelated objects has no specified order.
  auto a = reinterpret_cast<uintptr_t>(this);
  auto b = reinterpret_cast<uintptr_t>(other);
  return a == b ? 0 : (a < b ? -1 : 1);
}

unsigned RWCollectable::hash() const {
  // In 64 bits: the address's high half folded in.
  auto a = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this));
  // The shift by 4 drops the low bits, which alignment tends to make alike: address 0x1230 hashes
  // to 0x123.
  return static_cast<unsigned>(a >> 4) ^ static_cast<unsigned>(a >> 36);
}

void RWCollectable::recursiveSaveOn(RWvostream& stream) const { saveOn(*this, stream); }
void RWCollectable::recursiveSaveOn(RWFile& file) const { saveOn(*this, file); }
void RWCollectable::nilSaveOn(RWvostream& stream) { writeId(stream, kNilMarker); }
void RWCollectable::nilSaveOn(RWFile& file) { writeId(file, kNilMarker); }
RWCollectable* RWCollectable::recursiveRestoreFrom(RWvistream& stream) { return restoreFrom(stream); }
RWCollectable* RWCollectable::recursiveRestoreFrom(RWFile& file) { return restoreFrom(file); }
