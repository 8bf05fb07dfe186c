/*
 * Gives CMCollectable its virtual creation and copying, and registers it with the class library's
 * factory through a static object, so that a restore can build one from its stored id. Both
 * extraction operators share one template.
 */
#include "zgt/framework/collectable.h"

#include "rw/factory.h"

namespace zgt {

RWClassID CMCollectable::myAtom = CMCollectableID;

RWCollectable* CMCollectable::newSpecies() const { return new CMCollectable; }
RWCollectable* CMCollectable::copy() const { return new CMCollectable(*this); }

RWCollectable* rwCreateCMCollectable() { return new CMCollectable; }

namespace {

template <class Source>
Source& restoreInto(Source& source, CMCollectable*& object) {
  // Cleared first, so that a restore that throws leaves null and not a stale pointer.
  object = nullptr;
  RWCollectable* restored = RWCollectable::recursiveRestoreFrom(source);
  // A stored object of a class that is no CMCollectable is not handed out.
  object = dynamic_cast<CMCollectable*>(restored);
  // The caller sees only null, so a rejected object would leak.
  if (object == nullptr) delete restored;
  return source;
}

class RWInitCtorCMCollectable {
 public:
  RWInitCtorCMCollectable() { getRWFactory()->addFunction(rwCreateCMCollectable, CMCollectableID, "CMCollectable"); }
  ~RWInitCtorCMCollectable() { getRWFactory()->removeFunction(CMCollectableID); }
};
RWInitCtorCMCollectable rwDummyCMCollectable;

}  // namespace

RWvistream& operator>>(RWvistream& stream, CMCollectable*& object) { return restoreInto(stream, object); }
RWFile& operator>>(RWFile& file, CMCollectable*& object) { return restoreInto(file, object); }

}  // namespace zgt
