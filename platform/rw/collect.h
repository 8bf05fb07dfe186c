// RWCollectable: the base of objects kept in the collectable collections, with
// a class identifier (isA), equality, ordering, hashing and saving/restoring
// through virtual streams and files. Classes register a creator with the
// factory (rw/factory.h) under their class id and name; the macros below write
// the usual glue.
#pragma once

#include <cstdint>

class RWFile;
class RWvistream;
class RWvostream;

typedef unsigned short RWClassID;

// Class ids from 0x8000 up belong to the library; 0xFFFF is "no class".
inline constexpr RWClassID RWCOLLECTABLE_ID = 0x8000;
inline constexpr RWClassID RWCOLLECTABLESTRING_ID = 0x8001;
inline constexpr RWClassID RWNIL_CLASSID = 0xFFFF;

class RWCollectable {
 public:
  RWCollectable() = default;
  RWCollectable(const RWCollectable&) = default;
  RWCollectable& operator=(const RWCollectable&) = default;
  virtual ~RWCollectable() = default;

  // A new default object of the same class, made by the factory from isA();
  // null when the class is not registered.
  virtual RWCollectable* newSpecies() const;
  // A new copy; the base knows no fields, so it is newSpecies().
  virtual RWCollectable* copy() const;
  virtual RWClassID isA() const { return RWCOLLECTABLE_ID; }
  static RWClassID classIsA() { return RWCOLLECTABLE_ID; }

  // Bytes saveGuts writes; the base writes nothing.
  virtual uint32_t binaryStoreSize() const { return 0; }
  // Default ordering and hash are by address, default equality is identity.
  virtual int compareTo(const RWCollectable* other) const;
  virtual unsigned hash() const;
  virtual bool isEqual(const RWCollectable* other) const { return this == other; }

  virtual void restoreGuts(RWFile&) {}
  virtual void restoreGuts(RWvistream&) {}
  virtual void saveGuts(RWFile&) const {}
  virtual void saveGuts(RWvostream&) const {}

  // Writes the class id and the object's fields (saveGuts); restore reads the
  // id, creates the object through the factory and reads its fields. Restore
  // gives null for a null object, an unregistered class or a short read.
  void recursiveSaveOn(RWvostream& stream) const;
  void recursiveSaveOn(RWFile& file) const;
  static void nilSaveOn(RWvostream& stream);
  static void nilSaveOn(RWFile& file);
  static RWCollectable* recursiveRestoreFrom(RWvistream& stream);
  static RWCollectable* recursiveRestoreFrom(RWFile& file);
};

// Restores a pointer of a given collectable class: null when the stored object
// is null or of another class (which is then deleted).
template <class T, class Source>
T* rwRestoreAs(Source& source) {
  RWCollectable* object = RWCollectable::recursiveRestoreFrom(source);
  if (object == nullptr) return nullptr;
  if (object->isA() == T::classIsA()) return static_cast<T*>(object);
  delete object;
  return nullptr;
}

// In the class body: the class id (static myAtom), classIsA, isA, newSpecies,
// copy and the stream-restore operators.
#define RWDECLARE_COLLECTABLE(className)                              \
 public:                                                              \
  static RWClassID myAtom;                                            \
  static RWClassID classIsA() { return myAtom; }                      \
  RWClassID isA() const override { return myAtom; }                   \
  RWCollectable* newSpecies() const override;                         \
  RWCollectable* copy() const override;                               \
  friend RWvistream& operator>>(RWvistream& s, className*& p) {       \
    p = rwRestoreAs<className>(s);                                    \
    return s;                                                         \
  }                                                                   \
  friend RWFile& operator>>(RWFile& f, className*& p) {               \
    p = rwRestoreAs<className>(f);                                    \
    return f;                                                         \
  }

// In one source file (which includes rw/factory.h): the definitions, the creator rwCreate<class> and the
// static registrar rwDummy<class> (class RWInitCtor<class>), which adds the
// creator to the factory under the id and the class name at program start and
// removes both at exit. copy() uses the copy constructor.
#define RWDEFINE_COLLECTABLE(className, id)                                     \
  RWClassID className::myAtom = (id);                                           \
  RWCollectable* className::newSpecies() const { return new className; }        \
  RWCollectable* className::copy() const { return new className(*this); }       \
  RWCollectable* rwCreate##className() { return new className; }                \
  class RWInitCtor##className {                                                 \
   public:                                                                      \
    RWInitCtor##className() {                                                   \
      getRWFactory()->addFunction(rwCreate##className, (id), #className);       \
    }                                                                           \
    ~RWInitCtor##className() { getRWFactory()->removeFunction(id); }            \
  };                                                                            \
  static RWInitCtor##className rwDummy##className;
