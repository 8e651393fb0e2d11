// The interpreter's cyclic garbage collection of the module's objects.
//
// A class whose content holds Python objects says, in its descriptor, how the collector sees them:
//
//   struct PyModel : frame::ClassDef<PyModel, "PyModel", frame::kGuarded> {
//     using Content = ModelContent;
//     // visit(object) for each Python object the content owns; the first non-zero result ends the
//     // traversal and is returned.
//     static int traverse(const ModelContent& model, frame::Visitor visit) noexcept;
//     // Replaces the content's own handles by empty values and returns what it took out, which the
//     // frame releases once the object is no longer borrowed.
//     static MetadataHandle clear(ModelContent& model);
//   };
//
// and the frame gives the class the collector's flag, its traverse and clear slots (which also
// visit the type, skip an object borrowed exclusively, and clear only an object not borrowed at
// all), tracks an object once its content is made and untracks it before the content is released.
// A Python subclass's slots call the class's.
//
// The rules a class's two functions follow:
// - Each Python object is visited once per owning reference. An object behind a shared handle (a
//   cell, a step's pass, a condition) is visited only through a handle that is the only one:
//   visits from two holders would make the collector count one reference twice and free a live
//   object. A cycle through a handle held several times therefore stays.
// - `clear` drops the object's own handles; it never empties a map or list that another holder
//   shares, and leaves the object usable.
// - Neither waits for a lock (the collector runs inside any allocation, also one made while this
//   thread holds the lock): a lock that cannot be had at once skips the visit.
//
// A library value that holds Python objects behind an interface (the adapter of a pass written in
// Python, the condition of an if-else pass) implements `ReferenceHolder` besides its interface;
// the walks over step lists find it there (python/transform/references.hpp).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <concepts>

namespace tessaro_python::frame {

// One traversal of the collector: `visit(object)` reports one owned reference (null is skipped).
class Visitor {
 public:
  Visitor(visitproc visit, void* arg) noexcept : visit_(visit), arg_(arg) {}

  int operator()(PyObject* object) const { return object != nullptr ? visit_(object, arg_) : 0; }

 private:
  visitproc visit_;
  void* arg_;
};

// A value of the library's interfaces that holds Python objects. `traverse` visits the objects the
// value itself owns; whoever reaches the value decides whether it may be visited at all (only
// through handles that are the only ones).
class ReferenceHolder {
 public:
  virtual int traverse(Visitor visit) const noexcept = 0;
  virtual ~ReferenceHolder() = default;
};

// The holder behind an object of one of the library's interfaces, or null when it holds no Python
// object.
template <class Interface>
const ReferenceHolder* reference_holder(const Interface* object) noexcept {
  return dynamic_cast<const ReferenceHolder*>(object);
}

// A class that takes part in the collection (see above).
template <class D>
concept CollectedClass = requires(const typename D::Content& content, typename D::Content& changed, Visitor visit) {
  { D::traverse(content, visit) } noexcept -> std::same_as<int>;
  D::clear(changed);
};

}  // namespace tessaro_python::frame
