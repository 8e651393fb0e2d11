// Capsules: handing the shared handle inside an object to another native module, and back.
//
// A capsule's pointer is a record that the capsule owns: one counted reference to the handle,
// then the capsule's name, which the record keeps alive as long as the capsule. The name is the
// type tag of the hand-over and the only check a reader makes. Reading a capsule takes a
// reference of its own; the capsule keeps its reference until the interpreter destroys it.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <memory>
#include <optional>
#include <string>

#include "python/frame/converter.hpp"
#include "python/frame/py_ref.hpp"
#include "python/frame/python_errors.hpp"

namespace tessaro_python::ffi {

template <class Handle>
struct CapsuleRecord {
  Handle handle;
  std::string name;
};

// The capsule's destructor: the handle's release runs Python code only in final drops (`parking`,
// at_exit.hpp).
template <class Handle>
void destroy_capsule(PyObject* capsule) noexcept {
  delete static_cast<CapsuleRecord<Handle>*>(PyCapsule_GetPointer(capsule, PyCapsule_GetName(capsule)));
}

// A new capsule named `name` holding a new reference to `handle`, or null with the error set.
template <class Handle>
PyObject* make_capsule(const Handle& handle, const char* name) {
  auto record = std::make_unique<CapsuleRecord<Handle>>(CapsuleRecord<Handle>{handle, name});
  PyObject* capsule = PyCapsule_New(record.get(), record->name.c_str(), &destroy_capsule<Handle>);
  if (capsule == nullptr) {
    frame::ensure_error_set();
    return nullptr;
  }
  record.release();
  return capsule;
}

// A new reference to the handle in a capsule named `name`; empty with the interpreter's
// ValueError when the capsule bears another name.
template <class Handle>
std::optional<Handle> read_capsule(PyObject* capsule, const char* name) {
  void* record = PyCapsule_GetPointer(capsule, name);
  if (record == nullptr) {
    frame::ensure_error_set();
    return std::nullopt;
  }
  return static_cast<const CapsuleRecord<Handle>*>(record)->handle;
}

// An argument that must be exactly a capsule.
struct Capsule {
  using Payload = frame::PyRef;
  static bool extract(PyObject* object, std::optional<Payload>& out);
};

}  // namespace tessaro_python::ffi
