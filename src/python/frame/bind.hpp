// Typed members: a member is its descriptor and a C++ function; matching, conversion, the
// receiver's borrow and the result's Python form are generated from them.
//
//   double get_linear(const ExprContent& e, const VarRef& var) { return e.access<Use::Read>()->linear(var.id()); }
//   std::uint64_t id(const ArcEnv& env) { return env.id(); }
//
//   const frame::Block<PyExpression,
//                      frame::Method<"get_linear($self, var)", &get_linear, args::PyVarArg>,
//                      frame::Getter<"id", &id>,
//                      frame::Slot<Py_tp_hash, &hash>>
//       block;
//
// A slot is given in its C calling form, or as a typed function of the receiver like a method's:
// for the one-object slots like a getter's (`Slot<Py_nb_negative, &negated>`), and for length,
// hash, next, item, contains and item assignment as `Slot` below shows, with the converters of
// its arguments (`Slot<Py_mp_subscript, &get, frame::Arg<"key", args::StrView>>`).
//
// The function's parameters follow the text signature: first the receiver (left out for a
// static method and a constructor; for "$cls", the class as PyObject*), then one value per
// parameter, converted by the converter at its place. A required parameter arrives as the
// converter's payload, an optional one as std::optional of it (empty when left out, and for a
// "=None" parameter also when None is given). The receiver arrives as
//   const Content&   borrowed shared for the call (a read-only class: only type-checked),
//   Content&         borrowed exclusively,
//   PyObject*        the object itself.
// Arguments are converted before the receiver is borrowed; the borrow ends before the result is
// made into a Python object (see to_python.hpp). A function reports failure by throwing a
// library error or an exception result; a function that returns PyObject* may also return null
// with the Python error set.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "python/frame/arguments.hpp"
#include "python/frame/converter.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "python/frame/py_ref.hpp"
#include "python/frame/signature.hpp"
#include "python/frame/text_slots.hpp"
#include "python/frame/to_python.hpp"

namespace tessaro_python::frame {

// The argument itself, borrowed for the call: for a member that works on the object.
struct Object {
  using Payload = PyObject*;
  static bool extract(PyObject* object, std::optional<Payload>& out) {
    out.emplace(object);
    return true;
  }
};

namespace bind_detail {

template <class F>
struct FunctionTraits;
template <class R, class... P>
struct FunctionTraits<R (*)(P...)> {
  using Result = R;
  using Parameters = std::tuple<P...>;
  static constexpr std::size_t arity = sizeof...(P);
};
template <class R, class... P>
struct FunctionTraits<R (*)(P...) noexcept> : FunctionTraits<R (*)(P...)> {};

template <auto Body>
using Traits = FunctionTraits<decltype(Body)>;

template <auto Body>
using FirstRaw = std::tuple_element_t<0, typename Traits<Body>::Parameters>;

// Runs `make()` and turns its result into a new reference (None for void).
template <class Make>
PyObject* result_of(Make&& make) {
  using R = std::decay_t<decltype(make())>;
  if constexpr (std::is_void_v<R>) {
    make();
    Py_RETURN_NONE;
  } else {
    return to_python(R(make()));
  }
}

// Makes a function's result into a new reference: None for none.
struct ToPython {
  PyObject* operator()() const { Py_RETURN_NONE; }
  template <class R>
  PyObject* operator()(R&& result) const {
    return to_python(std::forward<R>(result));
  }
};

// Runs `use(receiver)` with the receiver as the function takes it (its content borrowed for the
// call); once the borrow has ended, `finish(result)` (`finish()` when there is none) makes the
// slot's result, and then the result is released. `error` with the error set when the receiver
// cannot be borrowed.
template <class D, class Parameter, class Result, class Use, class Finish>
Result on_receiver(PyObject* self, Result error, Use&& use, Finish&& finish) {
  using P = std::remove_cvref_t<Parameter>;
  using R = std::decay_t<decltype(use(std::declval<Parameter>()))>;
  if constexpr (std::is_same_v<P, PyObject*> || std::is_same_v<P, PyTypeObject*>) {
    if constexpr (std::is_void_v<R>) {
      use(reinterpret_cast<P>(self));
      return finish();
    } else {
      return finish(R(use(reinterpret_cast<P>(self))));
    }
  } else {
    static_assert(std::is_same_v<P, typename D::Content>,
                  "a member's receiver is the class's content, or PyObject* for the object itself");
    constexpr bool shared = std::is_const_v<std::remove_reference_t<Parameter>>;
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result{};
    {
      Borrow borrow;
      auto* content = [&] {
        if constexpr (shared) {
          return Class<D>::extract_ref(self, borrow);
        } else {
          return Class<D>::extract_ref_mut(self, borrow);
        }
      }();
      if (content == nullptr) return error;
      if constexpr (std::is_void_v<R>) {
        use(*content);
      } else {
        result.emplace(use(*content));
      }
    }
    if constexpr (std::is_void_v<R>) {
      return finish();
    } else {
      return finish(std::move(*result));
    }
  }
}

// The same for a member whose result is the Python object of the function's result.
template <class D, class Parameter, class Use>
PyObject* with_receiver(PyObject* self, Use&& use) {
  return on_receiver<D, Parameter>(self, static_cast<PyObject*>(nullptr), std::forward<Use>(use), ToPython{});
}

// The converted arguments: one optional payload per parameter.
template <class... C>
using Converted = std::tuple<std::optional<typename C::Payload>...>;

template <class Def, std::size_t I, class C>
bool convert_one(PyObject* object, std::optional<typename C::Payload>& out) {
  if (object == nullptr) return true;  // an optional parameter left out
  if constexpr (I >= Def::required) {
    if (Def::none_default(I) && object == Py_None) return true;
  }
  return convert<C>(Def::names[I], object, out);
}

template <class Def, class... C, std::size_t... I>
bool convert_all(PyObject* const* objects, Converted<C...>& out, std::index_sequence<I...>) {
  return (convert_one<Def, I, C>(objects[I], std::get<I>(out)) && ...);
}

// The value passed for parameter I: the payload, or the optional payload of an optional one.
template <class Def, std::size_t I, class T>
decltype(auto) pass(std::optional<T>& value) {
  if constexpr (I < Def::required) {
    return std::move(*value);
  } else {
    return std::move(value);
  }
}

// Calls `Body(receiver..., arguments...)` and converts its result.
template <class Def, auto Body, class... C, class... Receiver, std::size_t... I>
decltype(auto) invoke(Converted<C...>& values, std::index_sequence<I...>, Receiver&&... receiver) {
  return std::invoke(Body, std::forward<Receiver>(receiver)..., pass<Def, I>(std::get<I>(values))...);
}

template <class D>
constexpr const char* class_name() {
  if constexpr (std::is_void_v<D>) {
    return "";
  } else {
    return D::name;
  }
}

// The matcher's view of a member of class `D` (void: a module function).
template <class D, class Def, bool Constructor>
inline constinit ArgumentDescription description{class_name<D>(), Constructor ? "__new__" : Def::name, Def::names,
                                                 Def::interned, Def::count, Def::required};

template <class Def, class... C>
constexpr void check_signature() {
  static_assert(!Def::variadic, "a member with *args or **kwargs matches its arguments itself");
  static_assert(sizeof...(C) == Def::count, "one converter per parameter of the text signature");
}

// The body of a method of class `D`: matching, conversion, the receiver, the call.
template <class D, class Def, auto Body, class... C>
PyObject* call_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  check_signature<Def, C...>();
  std::array<PyObject*, Def::count == 0 ? 1 : Def::count> objects;
  if (!match_arguments(description<D, Def, false>, args, nargs, kwnames, objects.data())) return nullptr;
  Converted<C...> values;
  if (!convert_all<Def, C...>(objects.data(), values, std::index_sequence_for<C...>{})) return nullptr;
  constexpr bool has_receiver = Traits<Body>::arity == sizeof...(C) + 1;
  static_assert(has_receiver || Traits<Body>::arity == sizeof...(C),
                "the function takes the receiver (or not) and one value per parameter");
  constexpr auto indices = std::index_sequence_for<C...>{};
  if constexpr (has_receiver) {
    static_assert(Def::receiver != Receiver::None, "a static method's function takes no receiver");
    return with_receiver<D, FirstRaw<Body>>(self, [&](auto&& receiver) -> decltype(auto) {
      return invoke<Def, Body, C...>(values, indices, std::forward<decltype(receiver)>(receiver));
    });
  } else {
    return result_of([&]() -> decltype(auto) { return invoke<Def, Body, C...>(values, indices); });
  }
}

// The body of a member without parameters: a method, a getter.
template <class D, auto Body>
PyObject* call_no_args(PyObject* self) {
  if constexpr (Traits<Body>::arity == 1) {
    return with_receiver<D, FirstRaw<Body>>(self, [&](auto&& receiver) -> decltype(auto) {
      return Body(std::forward<decltype(receiver)>(receiver));
    });
  } else {
    static_assert(Traits<Body>::arity == 0, "the function takes the receiver (or not) and one value per parameter");
    return result_of([&]() -> decltype(auto) { return Body(); });
  }
}

}  // namespace bind_detail

// ---- the entries of a block ----------------------------------------------------------------------

namespace bind_detail {

// The entry of a method described by `Def`.
template <class Def, auto Body, class... C>
struct MethodOf {
  static constexpr bool is_slot = false;

  template <class D>
  static MemberEntry entry() noexcept {
    constexpr MemberKind kind = Def::receiver == Receiver::Self    ? MemberKind::Method
                                : Def::receiver == Receiver::Class ? MemberKind::ClassMethod
                                                                   : MemberKind::StaticMethod;
    constexpr int flags = Def::receiver == Receiver::Self    ? 0
                          : Def::receiver == Receiver::Class ? METH_CLASS
                                                             : METH_STATIC;
    if constexpr (Def::count == 0 && !Def::variadic) {
      return method_entry<&call_no_args<D, Body>>(kind, flags, Def::name, Def::doc);
    } else {
      return method_entry<&call_method<D, Def, Body, C...>>(kind, flags, Def::name, Def::doc);
    }
  }
};

}  // namespace bind_detail

// A method, class method or static method, as the text signature's receiver says.
template <FixedString Text, auto Body, class... C>
struct Method : bind_detail::MethodOf<frame::Def<Text>, Body, C...> {};

// The same with a docstring, which `__doc__` shows after the text signature.
template <FixedString Text, FixedString Doc, auto Body, class... C>
struct DocumentedMethod : bind_detail::MethodOf<frame::Def<Text, Doc>, Body, C...> {};

// A read-only property: `Body(receiver)`.
template <FixedString Name, auto Body, FixedString Doc = "">
struct Getter {
  static constexpr bool is_slot = false;

  template <class D>
  static MemberEntry entry() noexcept {
    return getter(Name.text, &bind_detail::call_no_args<D, Body>, Doc.text);
  }
};

// The setting half of a property: `Body(receiver, value)`, the value converted by `C`; its
// conversion errors name it `Argument` (by default the property's name).
template <FixedString Name, auto Body, class C, FixedString Argument = Name, FixedString Doc = "">
struct Setter {
  static constexpr bool is_slot = false;

  template <class D>
  static int set(PyObject* self, PyObject* value) {
    std::optional<typename C::Payload> converted;
    if (!convert<C>(Argument.text, value, converted)) return -1;
    PyObject* done = bind_detail::with_receiver<D, bind_detail::FirstRaw<Body>>(
        self, [&](auto&& receiver) { return Body(std::forward<decltype(receiver)>(receiver), std::move(*converted)); });
    if (done == nullptr) return -1;
    python_code::drop(done);
    return 0;
  }
  template <class D>
  static MemberEntry entry() noexcept {
    return setter(Name.text, &set<D>, Doc.text);
  }
};

// The constructor of a class: its text signature is the class's `Constructor`; `Body` makes the
// content (or, returning PyObject*, the object), taking the type first if it wants it.
template <auto Body, class... C>
struct Constructor {
  static constexpr bool is_slot = true;

  template <class D>
  static PyObject* make(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    using Def = typename D::Constructor;
    bind_detail::check_signature<Def, C...>();
    std::array<PyObject*, Def::count == 0 ? 1 : Def::count> objects;
    if (!match_arguments(bind_detail::description<D, Def, true>, args, kwargs, objects.data())) return nullptr;
    bind_detail::Converted<C...> values;
    if (!bind_detail::convert_all<Def, C...>(objects.data(), values, std::index_sequence_for<C...>{})) {
      return nullptr;
    }
    constexpr std::size_t arity = bind_detail::Traits<Body>::arity;
    static_assert(arity == sizeof...(C) || arity == sizeof...(C) + 1,
                  "the function takes the type (or not) and one value per parameter");
    auto made = [&]() -> decltype(auto) {
      if constexpr (arity == sizeof...(C) + 1) {
        return bind_detail::invoke<Def, Body, C...>(values, std::index_sequence_for<C...>{}, type);
      } else {
        return bind_detail::invoke<Def, Body, C...>(values, std::index_sequence_for<C...>{});
      }
    };
    if constexpr (std::is_same_v<decltype(made()), PyObject*>) {
      return made();
    } else {
      return Class<D>::create_of_type(made(), type);
    }
  }
  template <class D>
  static SlotEntry entry() noexcept {
    return slot<Py_tp_new, &make<D>>();
  }
};

// An argument of a typed slot whose conversion errors name it: a TypeError of `C` becomes
// "argument '{Name}': {}", as a method's argument's does. A converter given without a name keeps
// its errors as they are.
template <FixedString Name, Converter C>
struct Arg {
  using Payload = typename C::Payload;
  static bool extract(PyObject* object, std::optional<Payload>& out) { return convert<C>(Name.text, object, out); }
};

namespace bind_detail {

// A typed slot function `W`: its receiver as a method's, then one value per argument object,
// each converted by its converter in `A...` before the receiver is borrowed (a slot that borrows
// first takes its objects through `frame::Object` and converts them itself). The value of an
// argument the interpreter leaves out (the value of a deletion) arrives as an empty optional to a
// function that takes one.
template <class D, auto W, class... A>
struct TypedSlot {
  using Parameters = typename Traits<W>::Parameters;
  template <std::size_t I>
  using Parameter = std::remove_cvref_t<std::tuple_element_t<I + 1, Parameters>>;
  static_assert(Traits<W>::arity == sizeof...(A) + 1, "a slot function takes the receiver and one value per argument");

  template <std::size_t I, class T>
  static decltype(auto) value(std::optional<T>& converted) {
    if constexpr (std::is_same_v<Parameter<I>, std::optional<T>>) {
      return std::move(converted);
    } else {
      return std::move(*converted);
    }
  }

  template <class Result, class Finish, std::size_t... I>
  static Result run(PyObject* self, const std::array<PyObject*, sizeof...(A)>& objects, Result error, Finish&& finish,
                    std::index_sequence<I...>) {
    std::tuple<std::optional<typename A::Payload>...> values;
    const bool converted = ((objects[I] == nullptr || A::extract(objects[I], std::get<I>(values))) && ...);
    if (!converted) return error;
    return on_receiver<D, FirstRaw<W>>(
        self, error,
        [&](auto&& receiver) -> decltype(auto) {
          return W(std::forward<decltype(receiver)>(receiver), value<I>(std::get<I>(values))...);
        },
        std::forward<Finish>(finish));
  }
  template <class Result, class Finish>
  static Result run(PyObject* self, const std::array<PyObject*, sizeof...(A)>& objects, Result error, Finish&& finish) {
    return run(self, objects, error, std::forward<Finish>(finish), std::index_sequence_for<A...>{});
  }

  // len(): a size.
  static std::optional<std::size_t> length(PyObject* self) {
    return run(self, {}, std::optional<std::size_t>(), [](std::size_t n) { return std::optional<std::size_t>(n); });
  }
  // hash(): 64 bits read as a signed integer; -1, which the interpreter reserves for errors, gives -2.
  static Py_hash_t hash(PyObject* self) {
    return run(self, {}, Py_hash_t{-1}, [](auto value) {
      const auto hash = static_cast<Py_hash_t>(static_cast<std::int64_t>(value));
      return hash == -1 ? Py_hash_t{-2} : hash;
    });
  }
  // next(): an optional value, whose absence ends the iteration (no error set).
  static PyObject* next(PyObject* self) {
    return run(self, {}, static_cast<PyObject*>(nullptr), [](auto&& item) -> PyObject* {
      if (!item) return nullptr;
      return to_python(std::move(*item));
    });
  }
  // `self[key]`: the value's object.
  static PyObject* item(PyObject* self, PyObject* key) {
    return run(self, {key}, static_cast<PyObject*>(nullptr), ToPython{});
  }
  // `item in self`: a bool.
  static int contains(PyObject* self, PyObject* item) {
    return run(self, {item}, -1, [](bool found) { return found ? 1 : 0; });
  }
  // `self[key] = value` (and `del self[key]`, where the function takes the value as an optional);
  // a result the function returns is released once the borrow has ended.
  static int assign(PyObject* self, PyObject* key, PyObject* value) {
    return run(self, {key, value}, -1, [](auto&&...) { return 0; });
  }
  // Whether the function takes the value as an optional: a deletion gives none.
  static constexpr bool deletes() {
    if constexpr (sizeof...(A) == 2) {
      return to_python_detail::is_optional<Parameter<1>>;
    } else {
      return false;
    }
  }
};

template <auto W>
constexpr bool is_typed_slot() {
  if constexpr (Traits<W>::arity == 0) {
    return false;
  } else {
    using First = FirstRaw<W>;
    return !std::is_same_v<First, PyObject*> && !std::is_same_v<First, PyTypeObject*>;
  }
}

}  // namespace bind_detail

// A slot. Its function either has the slot's calling form (see `slot`), or is typed like a
// method's, taking the receiver as its content and the slot's arguments converted by `A...`:
//
//   std::size_t length(const Content&)                      Py_mp_length, Py_sq_length
//   std::uint64_t hash(const Content&)                      Py_tp_hash (-1 gives -2)
//   std::optional<T> next(Content&)                         Py_tp_iternext (empty: the end)
//   T get(const Content&, key)                              Py_mp_subscript, one converter
//   bool has(const Content&, item)                          Py_sq_contains, one converter
//   void set(Content&, key, value)                          Py_mp_ass_subscript, two converters; a
//                                                           value taken as std::optional is empty
//                                                           for a deletion, else deletion is refused
//   T text(const Content&)                                  the one-object slots (Py_tp_str, ...)
//
//   frame::Slot<Py_mp_subscript, &get_item, frame::Arg<"key", args::StrView>>
template <int Id, auto W, class... A>
struct Slot {
  static constexpr bool is_slot = true;
  template <class D>
  static SlotEntry entry() noexcept {
    using Typed = bind_detail::TypedSlot<D, W, A...>;
    if constexpr (!bind_detail::is_typed_slot<W>()) {
      static_assert(sizeof...(A) == 0, "a slot function of the calling form converts its arguments itself");
      return slot<Id, W>();
    } else if constexpr (Id == Py_mp_length || Id == Py_sq_length) {
      return slot<Id, &Typed::length>();
    } else if constexpr (Id == Py_tp_hash) {
      return slot<Id, &Typed::hash>();
    } else if constexpr (Id == Py_tp_iternext) {
      return slot<Id, &Typed::next>();
    } else if constexpr (Id == Py_mp_subscript) {
      return slot<Id, &Typed::item>();
    } else if constexpr (Id == Py_sq_contains) {
      return slot<Id, &Typed::contains>();
    } else if constexpr (Id == Py_mp_ass_subscript) {
      if constexpr (Typed::deletes()) {
        return slot_entry(Id, &entry::assign_or_delete_item<&Typed::assign, false>,
                          &entry::assign_or_delete_item<&Typed::assign, true>);
      } else {
        return slot<Id, &Typed::assign>();
      }
    } else {
      static_assert(bind_detail::Traits<W>::arity == 1 && sizeof...(A) == 0, "a slot of the one-object form");
      return slot<Id, &bind_detail::call_no_args<D, W>>();
    }
  }
};

// iter() of an iterator class: the object itself, once its shared borrow (every member's first
// check) succeeds.
struct IterSelf {
  static constexpr bool is_slot = true;
  template <class D>
  static PyObject* self(PyObject* object) {
    return bind_detail::with_receiver<D, const typename D::Content&>(
        object, [&](const typename D::Content&) { return PyRef::borrow(object); });
  }
  template <class D>
  static SlotEntry entry() noexcept {
    return slot<Py_tp_iter, &self<D>>();
  }
};

// str() and repr(): the content printed by its one formatter, in plain and in debug form, with
// what the descriptor's `printable(content)` holds meanwhile (text_slots.hpp).
struct Str {
  static constexpr bool is_slot = true;
  template <class D>
  static SlotEntry entry() noexcept {
    return slot<Py_tp_str, &text_slot<D, TextForm::Plain>>();
  }
};
struct Repr {
  static constexpr bool is_slot = true;
  template <class D>
  static SlotEntry entry() noexcept {
    return slot<Py_tp_repr, &text_slot<D, TextForm::Debug>>();
  }
};

// A class attribute made by `Factory()` when the type is built.
template <FixedString Name, ClassAttributeFactory Factory>
struct Attribute {
  static constexpr bool is_slot = false;
  template <class D>
  static MemberEntry entry() noexcept {
    return class_attribute(Name.text, Factory);
  }
};

// A module function: `Body(arguments...)`, added to the module with `module_add_function`.
template <FixedString Text, auto Body, class... C>
struct Function {
  using Def = frame::Def<Text>;
  static_assert(Def::receiver == Receiver::None, "a module function has no receiver");

  static PyObject* call(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return trampoline<PyObject*>(
        nullptr, [&] { return bind_detail::call_method<void, Def, Body, C...>(nullptr, args, nargs, kwnames); });
  }
  static inline PyMethodDef definition{Def::name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&call)),
                                       METH_FASTCALL | METH_KEYWORDS, Def::doc};
};

// ---- blocks --------------------------------------------------------------------------------------

// The members and slots of `Entries`, registered with class `D` at load.
template <class D, class... Entries>
class Block {
  static constexpr std::size_t kSlots = (std::size_t{0} + ... + (Entries::is_slot ? 1 : 0));
  static constexpr std::size_t kMembers = sizeof...(Entries) - kSlots;

 public:
  explicit Block(Guard guard = Guard::AsClass)
      : members_(collect<false, MemberEntry, kMembers>()),
        slots_(collect<true, SlotEntry, kSlots>()),
        block_(D::state(), members_, slots_, guard) {}
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

 private:
  template <bool Slots, class Entry, std::size_t N>
  static std::array<Entry, N> collect() {
    std::array<Entry, N> out{};
    std::size_t at = 0;
    (
        [&] {
          if constexpr (Entries::is_slot == Slots) out[at++] = Entries::template entry<D>();
        }(),
        ...);
    return out;
  }

  std::array<MemberEntry, kMembers> members_;
  std::array<SlotEntry, kSlots> slots_;
  MemberBlock block_;
};

}  // namespace tessaro_python::frame
