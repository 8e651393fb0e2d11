// What the binding knows about one Python class: its fixed settings (the row its descriptor
// makes), the member blocks registered for it, its object layout, and the cell that holds its
// type object once built.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace tessaro_python::frame {

struct MemberBlock;

// When a class's type object comes into being.
enum class BuildTime : std::uint8_t {
  StartUp,        // while the module is imported, as a module attribute
  FirstUse,       // when an object of the class is first made or checked
  WithPassEntry,  // while `PyPassEntry` is built, as one of its class attributes
};

struct ClassState;

// The settings a class descriptor may give (`frame::ClassDef<D, "Name", frame::kGuarded>`).
struct ClassFlags {
  bool subclassable = false;
  // Whether the members run inside the panic guard (unless a member block decides otherwise).
  bool guarded = false;
  BuildTime built = BuildTime::StartUp;
};

// The settings most classes have.
inline constexpr ClassFlags kGuarded{.guarded = true};
inline constexpr ClassFlags kSubclassable{.subclassable = true};
inline constexpr ClassFlags kSubclassableGuarded{.subclassable = true, .guarded = true};
inline constexpr ClassFlags kFirstUse{.built = BuildTime::FirstUse};

// The fixed settings of a class, decided when its type object is built; made from its
// descriptor.
struct ClassRow {
  // "builtins." followed by the class name: the type-spec name, which the type keeps, so that
  // the class reports the module "builtins" and its name as its qualified name.
  const char* type_name;
  // Empty, or the constructor's text signature followed by "\n--\n\n".
  const char* doc;
  bool constructor;
  bool subclassable;
  // The base class, or null for `object`.
  ClassState* base;
  BuildTime built;
  bool guarded;

  const char* name() const noexcept { return std::strrchr(type_name, '.') + 1; }
};

// What a class with content supplies: the object layout and its intrinsic member block; for a
// class that takes part in the cyclic garbage collection, its traverse and clear slots (else null).
struct ClassBinding {
  Py_ssize_t basic_size;
  destructor dealloc;
  const MemberBlock* intrinsic;
  traverseproc traverse = nullptr;
  inquiry clear = nullptr;
};

struct ClassState {
  constexpr ClassState(const ClassRow& class_row, const ClassBinding* class_binding) noexcept
      : row(&class_row), binding(class_binding) {}
  ClassState(const ClassState&) = delete;
  ClassState& operator=(const ClassState&) = delete;

  const ClassRow* row;
  // The block registered last; each block links to the one registered before it.
  std::atomic<MemberBlock*> registry{nullptr};
  // Null for a class that is declared but not built yet (it has no content).
  const ClassBinding* binding;

  // The type object once it is complete (built and its class attributes set): one load on the
  // fast path.
  std::atomic<PyTypeObject*> ready{nullptr};
  // The type object from the moment it is built, possibly while its attributes are filled.
  PyTypeObject* type = nullptr;
  bool attributes_filled = false;
};

// The type object for a call that makes or checks an object of the class. A class that cannot
// be built has its error written through the unraisable hook, and the call stops with the fault
// "failed to create type object for `{}`".
PyTypeObject* type_object_slow(ClassState& cls);
inline PyTypeObject* type_object(ClassState& cls) {
  if (PyTypeObject* type = cls.ready.load(std::memory_order_acquire)) [[likely]] return type;
  return type_object_slow(cls);
}

// The type object during module start-up: null with RuntimeError "An error occurred while
// initializing class {}" (its cause the reason) when the class cannot be built.
PyTypeObject* type_object_at_startup(ClassState& cls);

}  // namespace tessaro_python::frame
