// RWFactory: the process-wide registry of collectable creators, by class id
// and by class name (string id). Thread-safe.
#pragma once

#include <string>

#include "rw/collect.h"

typedef RWCollectable* (*RWuserCreator)();

// A class name as the factory knows it.
class RWStringID {
 public:
  RWStringID() = default;
  RWStringID(const char* name) : name_(name ? name : "") {}  // NOLINT: implicit
  const char* data() const { return name_.c_str(); }
  bool operator==(const RWStringID& other) const { return name_ == other.name_; }
  bool operator<(const RWStringID& other) const { return name_ < other.name_; }

 private:
  std::string name_;
};

class RWFactory {
 public:
  // Registers a creator; false (and nothing changed) when the id, or the
  // name, is already registered.
  bool addFunction(RWuserCreator creator, RWClassID id);
  bool addFunction(RWuserCreator creator, RWClassID id, const RWStringID& name);
  // Removes the creator of an id and its name.
  void removeFunction(RWClassID id);

  RWuserCreator getFunction(RWClassID id) const;
  RWuserCreator getFunction(const RWStringID& name) const;
  // A new default object of the class; null when it is not registered.
  RWCollectable* create(RWClassID id) const;
  RWCollectable* create(const RWStringID& name) const;
  // RWNIL_CLASSID when the name is not registered; an empty name when the id
  // has none.
  RWClassID classID(const RWStringID& name) const;
  RWStringID stringID(RWClassID id) const;
};

// The one factory; usable from static initialisation on.
RWFactory* getRWFactory();
