/*
 * Keeps two maps behind one mutex: id to creator and name, and name to id. Lookups by name first
 * turn the name into an id and then take the id path, so the maps have to change together.
 */
#include "rw/factory.h"

#include <map>
#include <mutex>

namespace {

struct Registry {
  std::mutex mutex;
  std::map<RWClassID, std::pair<RWuserCreator, RWStringID>> byId;
  std::map<RWStringID, RWClassID> byName;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

bool RWFactory::addFunction(RWuserCreator creator, RWClassID id) {
  return addFunction(creator, id, RWStringID());
}

bool RWFactory::addFunction(RWuserCreator creator, RWClassID id, const RWStringID& name) {
  if (creator == nullptr || id == RWNIL_CLASSID) return false;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // An empty name means unnamed and stays out of byName, so many ids can be registered without
  // one.
  bool named = *name.data() != '\0';
  // Both keys are checked before either map is written, so a refusal leaves no half-made entry.
  if (r.byId.count(id) || (named && r.byName.count(name))) return false;
  r.byId[id] = {creator, name};
  if (named) r.byName[name] = id;
  return true;
}

void RWFactory::removeFunction(RWClassID id) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.byId.find(id);
  if (it == r.byId.end()) return;
  // For an unnamed class this erases nothing, because byName never holds the empty name.
  r.byName.erase(it->second.second);
  r.byId.erase(it);
}

RWuserCreator RWFactory::getFunction(RWClassID id) const {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.byId.find(id);
  return it == r.byId.end() ? nullptr : it->second.first;
}

RWuserCreator RWFactory::getFunction(const RWStringID& name) const {
  // classID() has released the non-recursive mutex before getFunction() locks it again. An unknown
  // name becomes RWNIL_CLASSID, which addFunction() refuses, so the result is null.
  return getFunction(classID(name));
}

RWCollectable* RWFactory::create(RWClassID id) const {
  // The creator runs after the lock is released, so it may call the factory itself.
  RWuserCreator creator = getFunction(id);
  return creator ? creator() : nullptr;
}

RWCollectable* RWFactory::create(const RWStringID& name) const {
  RWuserCreator creator = getFunction(name);
  return creator ? creator() : nullptr;
}

RWClassID RWFactory::classID(const RWStringID& name) const {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.byName.find(name);
  return it == r.byName.end() ? RWNIL_CLASSID : it->second;
}

RWStringID RWFactory::stringID(RWClassID id) const {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.byId.find(id);
  return it == r.byId.end() ? RWStringID() : it->second.second;
}

RWFactory* getRWFactory() {
  // The registry is built on first use, so registrars of any translation unit
  // may run during static initialisation; it outlives them at exit.
  registry();
  static RWFactory factory;
  return &factory;
}
