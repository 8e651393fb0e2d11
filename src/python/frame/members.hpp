// Member blocks: the members of a class, declared per concern in the source file of that concern.
//
// A block is either a class's intrinsic block (made with the class's definition, gathered first)
// or registered with its class at load:
//
//   const MemberEntry entries[] = {frame::getter("value", &get_value, "The value.")};
//   const SlotEntry slots[] = {frame::slot<Py_tp_repr, &repr>()};
//   MemberBlock block{PyHook::state(), entries, slots};
//
// These are the machinery's own entries; a class's members are declared with the typed entries
// of bind.hpp (`frame::Block`), which make them from a text signature and a C++ function.
//
// Wrappers are written the CPython way (a Python error is set and the form's error value
// returned), or throw a library error or another exception result; the entry points made here run
// them inside the call trampoline. The members of a guarded class (its row says so) run their
// wrapper inside the panic guard too; a block can decide otherwise for its own members:
//
//   MemberBlock capsule_block{PyVtype::state(), capsule_entries, {}, Guard::Always};
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <optional>
#include <span>
#include <type_traits>

#include "python/frame/class_state.hpp"
#include "python/frame/trampoline.hpp"

namespace tessaro_python::frame {

enum class MemberKind : std::uint8_t {
  ClassMethod,
  StaticMethod,
  Method,
  ClassAttribute,
  Getter,
  Setter,
  Deferred,  // produces an entry of another kind when the type is built
};

using AnyFunction = void (*)();

struct MemberEntry {
  MemberKind kind;
  const char* name;
  const char* doc;
  int flags;             // methods: the interpreter's method flags
  AnyFunction function;  // the C entry point (methods), the factory, getter, setter or producer
  AnyFunction guarded = nullptr;  // methods: the C entry point that runs the wrapper guarded
};

// A class-attribute factory: a new reference to the value, or null with the error set.
using ClassAttributeFactory = PyObject* (*)();
// A property getter: a new reference, or null with the error set.
using GetterFunction = PyObject* (*)(PyObject* self);
// A property setter: 0, or -1 with the error set. Never called for a deletion.
using SetterFunction = int (*)(PyObject* self, PyObject* value);
using DeferredFunction = MemberEntry (*)();

struct SlotEntry {
  int slot;
  AnyFunction function;
  AnyFunction guarded = nullptr;  // the C entry point that runs the wrapper guarded
};

// Whether the members of a block run inside the panic guard.
enum class Guard : std::uint8_t {
  AsClass,  // as the class's row says
  Always,
  Never,
};

struct MemberBlock {
  // An intrinsic block.
  constexpr MemberBlock(std::span<const MemberEntry> member_entries, std::span<const SlotEntry> slot_entries,
                        Guard guard_setting = Guard::AsClass) noexcept
      : members(member_entries), slots(slot_entries), guard(guard_setting) {}
  // A block registered with `cls`: pushed at the front of its registry.
  MemberBlock(ClassState& cls, std::span<const MemberEntry> member_entries, std::span<const SlotEntry> slot_entries,
              Guard guard_setting = Guard::AsClass) noexcept;
  MemberBlock(const MemberBlock&) = delete;
  MemberBlock& operator=(const MemberBlock&) = delete;

  // Whether the block's members run guarded in `cls`.
  bool guarded(const ClassState& cls) const noexcept {
    return guard == Guard::AsClass ? cls.row->guarded : guard == Guard::Always;
  }

  std::span<const MemberEntry> members;
  std::span<const SlotEntry> slots;
  Guard guard;
  const MemberBlock* next = nullptr;
};

// The empty intrinsic block of most classes.
extern const MemberBlock empty_block;

// ---- entry points of the calling forms -------------------------------------------------------

using NoArgsWrapper = PyObject* (*)(PyObject* self);
using FastCallWrapper = PyObject* (*)(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

namespace entry {

// Each entry point comes in two forms: `G` runs the wrapper inside the panic guard. None is
// `noexcept`: a forced unwind passes (see trampoline.hpp).
template <bool G, class Result, class Wrapper>
inline Result call(Result error_value, Wrapper&& wrapper) {
  if constexpr (G) {
    return guarded_trampoline<Result>(error_value, wrapper);
  } else {
    return trampoline<Result>(error_value, wrapper);
  }
}

template <NoArgsWrapper W, bool G>
PyObject* no_args(PyObject* self, PyObject*) {
  return call<G, PyObject*>(nullptr, [&] { return W(self); });
}

template <FastCallWrapper W, bool G>
PyObject* fast_call(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return call<G, PyObject*>(nullptr, [&] { return W(self, args, nargs, kwnames); });
}

template <PyObject* (*W)(PyObject*), bool G>
PyObject* unary(PyObject* a) {
  return call<G, PyObject*>(nullptr, [&] { return W(a); });
}

template <PyObject* (*W)(PyObject*, PyObject*), bool G>
PyObject* binary(PyObject* a, PyObject* b) {
  return call<G, PyObject*>(nullptr, [&] { return W(a, b); });
}

template <PyObject* (*W)(PyObject*, PyObject*, PyObject*), bool G>
PyObject* ternary(PyObject* a, PyObject* b, PyObject* c) {
  return call<G, PyObject*>(nullptr, [&] { return W(a, b, c); });
}

template <PyObject* (*W)(PyTypeObject*, PyObject*, PyObject*), bool G>
PyObject* new_object(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return call<G, PyObject*>(nullptr, [&] { return W(type, args, kwargs); });
}

template <PyObject* (*W)(PyObject*, PyObject*, int), bool G>
PyObject* richcompare(PyObject* self, PyObject* other, int op) {
  return call<G, PyObject*>(nullptr, [&] { return W(self, other, op); });
}

// A hash wrapper returns -1 only with an error set.
template <Py_hash_t (*W)(PyObject*), bool G>
Py_hash_t hash(PyObject* self) {
  return call<G, Py_hash_t>(-1, [&] { return W(self); });
}

// A length wrapper reports its error as an empty optional.
Py_ssize_t length_result(std::optional<std::size_t> length);

template <std::optional<std::size_t> (*W)(PyObject*), bool G>
Py_ssize_t length(PyObject* self) {
  return call<G, Py_ssize_t>(-1, [&] { return length_result(W(self)); });
}

template <int (*W)(PyObject*, PyObject*), bool G>
int contains(PyObject* self, PyObject* item) {
  return call<G, int>(-1, [&] { return W(self, item); });
}

int refuse_item_deletion();

// Item assignment of a class without item deletion.
template <int (*W)(PyObject*, PyObject*, PyObject*), bool G>
int assign_item(PyObject* self, PyObject* key, PyObject* value) {
  if (value == nullptr) return refuse_item_deletion();
  return call<G, int>(-1, [&] { return W(self, key, value); });
}

// Item assignment and deletion (`value` null) in one wrapper.
template <int (*W)(PyObject*, PyObject*, PyObject*), bool G>
int assign_or_delete_item(PyObject* self, PyObject* key, PyObject* value) {
  return call<G, int>(-1, [&] { return W(self, key, value); });
}

}  // namespace entry

// ---- entries -----------------------------------------------------------------------------------

template <class F>
AnyFunction any_function(F* function) noexcept {
  return reinterpret_cast<AnyFunction>(function);
}

// A method whose wrapper takes only the receiver uses METH_NOARGS; one that takes arguments uses
// METH_FASTCALL | METH_KEYWORDS.
template <auto W>
MemberEntry method_entry(MemberKind kind, int extra_flags, const char* name, const char* doc) noexcept {
  if constexpr (std::is_same_v<decltype(W), NoArgsWrapper>) {
    return {kind, name, doc, METH_NOARGS | extra_flags, any_function(&entry::no_args<W, false>),
            any_function(&entry::no_args<W, true>)};
  } else {
    static_assert(std::is_same_v<decltype(W), FastCallWrapper>, "a method wrapper of the no-argument or fast-call form");
    return {kind, name, doc, METH_FASTCALL | METH_KEYWORDS | extra_flags, any_function(&entry::fast_call<W, false>),
            any_function(&entry::fast_call<W, true>)};
  }
}

inline MemberEntry class_attribute(const char* name, ClassAttributeFactory factory) noexcept {
  return {MemberKind::ClassAttribute, name, nullptr, 0, any_function(factory)};
}
inline MemberEntry getter(const char* name, GetterFunction function, const char* doc = "") noexcept {
  return {MemberKind::Getter, name, doc, 0, any_function(function)};
}
inline MemberEntry setter(const char* name, SetterFunction function, const char* doc = "") noexcept {
  return {MemberKind::Setter, name, doc, 0, any_function(function)};
}
inline MemberEntry deferred(DeferredFunction producer) noexcept {
  return {MemberKind::Deferred, nullptr, nullptr, 0, any_function(producer)};
}

template <class F>
SlotEntry slot_entry(int slot, F* unguarded, F* guarded) noexcept {
  return {slot, any_function(unguarded), any_function(guarded)};
}

// The slot entry of slot `Slot`, whose wrapper has the signature of the slot's calling form.
template <int Slot, auto W>
SlotEntry slot() noexcept {
  if constexpr (Slot == Py_tp_new) {
    return slot_entry(Slot, &entry::new_object<W, false>, &entry::new_object<W, true>);
  } else if constexpr (Slot == Py_tp_richcompare) {
    return slot_entry(Slot, &entry::richcompare<W, false>, &entry::richcompare<W, true>);
  } else if constexpr (Slot == Py_tp_hash) {
    return slot_entry(Slot, &entry::hash<W, false>, &entry::hash<W, true>);
  } else if constexpr (Slot == Py_mp_length || Slot == Py_sq_length) {
    return slot_entry(Slot, &entry::length<W, false>, &entry::length<W, true>);
  } else if constexpr (Slot == Py_sq_contains) {
    return slot_entry(Slot, &entry::contains<W, false>, &entry::contains<W, true>);
  } else if constexpr (Slot == Py_mp_ass_subscript) {
    return slot_entry(Slot, &entry::assign_item<W, false>, &entry::assign_item<W, true>);
  } else if constexpr (Slot == Py_nb_power || Slot == Py_nb_inplace_power) {
    return slot_entry(Slot, &entry::ternary<W, false>, &entry::ternary<W, true>);
  } else if constexpr (Slot == Py_tp_repr || Slot == Py_tp_str || Slot == Py_tp_iter || Slot == Py_tp_iternext ||
                       Slot == Py_nb_negative || Slot == Py_nb_positive || Slot == Py_nb_invert ||
                       Slot == Py_nb_int || Slot == Py_nb_float || Slot == Py_nb_index ||
                       Slot == Py_nb_absolute) {
    return slot_entry(Slot, &entry::unary<W, false>, &entry::unary<W, true>);
  } else {
    static_assert(Slot == Py_nb_add || Slot == Py_nb_subtract || Slot == Py_nb_multiply ||
                      Slot == Py_nb_true_divide || Slot == Py_nb_inplace_add || Slot == Py_nb_inplace_subtract ||
                      Slot == Py_nb_inplace_multiply || Slot == Py_mp_subscript,
                  "a slot of the binary form");
    return slot_entry(Slot, &entry::binary<W, false>, &entry::binary<W, true>);
  }
}

}  // namespace tessaro_python::frame
