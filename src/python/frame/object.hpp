// Objects of the module's classes: one generic layout and its operations.
//
// A class is a descriptor (see `ClassDef` below) with its content type:
//
//   struct PySense : frame::ClassDef<PySense, "PySense"> { using Content = Sense; };
//
// and `Class<PySense>` gives creation, type checks and borrows. A read-only class (its content
// never changes after creation) declares `static constexpr bool read_only = true;` and has no
// borrow flag: its members only check the receiver's type.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "python/frame/at_exit.hpp"
#include "python/frame/block_pool.hpp"
#include "python/frame/class_state.hpp"
#include "python/frame/collect.hpp"
#include "python/frame/fixed_name.hpp"
#include "python/frame/members.hpp"
#include "python/frame/py_ref.hpp"
#include "python/frame/python_errors.hpp"
#include "python/frame/signature.hpp"
#include "python/frame/into_python.hpp"
#include "util/undo.hpp"

namespace tessaro_python::frame {

// 0: free; n: n shared borrows; all bits set: one exclusive borrow.
using BorrowFlag = std::atomic<std::uint64_t>;
inline constexpr std::uint64_t kExclusive = ~std::uint64_t{0};

// The interpreter's header, the content stored inline, then the borrow flag.
template <class Content, bool HasFlag>
struct ObjectLayout {
  PyObject header;
  [[no_unique_address]] Content content;
  BorrowFlag flag;
};

template <class Content>
struct ObjectLayout<Content, false> {
  PyObject header;
  [[no_unique_address]] Content content;
};

// One borrow of one object, held for a call and released on every way out of it. Flags change
// only in calls, which all hold the interpreter lock (its hand-over orders them between threads): a
// borrow reads and writes its flag without a locked instruction.
class Borrow {
 public:
  Borrow() noexcept = default;
  Borrow(const Borrow&) = delete;
  Borrow& operator=(const Borrow&) = delete;
  ~Borrow() { release(); }

  // RuntimeError "Already mutably borrowed" when the object is borrowed exclusively.
  bool share(BorrowFlag& flag) {
    const std::uint64_t seen = flag.load(std::memory_order_relaxed);
    if (seen == kExclusive) return fail("Already mutably borrowed");
    flag.store(seen + 1, std::memory_order_relaxed);
    hold(flag, false);
    return true;
  }

  // RuntimeError "Already borrowed" when the object is borrowed at all.
  bool exclusive(BorrowFlag& flag) { return try_exclusive(flag) || fail("Already borrowed"); }

  // The same without an error: false when the object is borrowed at all.
  bool try_exclusive(BorrowFlag& flag) noexcept {
    if (flag.load(std::memory_order_relaxed) != 0) return false;
    flag.store(kExclusive, std::memory_order_relaxed);
    hold(flag, true);
    return true;
  }

  void release() noexcept {
    if (flag_ == nullptr) return;
    flag_->store(exclusive_ ? 0 : flag_->load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    flag_ = nullptr;
  }

 private:
  void hold(BorrowFlag& flag, bool exclusive) noexcept {
    release();
    flag_ = &flag;
    exclusive_ = exclusive;
  }
  static bool fail(const char* text) {
    PyErr_SetString(PyExc_RuntimeError, text);
    return false;
  }

  BorrowFlag* flag_ = nullptr;
  bool exclusive_ = false;
};

template <class D>
concept ReadOnlyClass = D::read_only;

// A class whose objects are made and dropped at a high rate (the intermediate results of
// arithmetic) declares `static constexpr bool pooled = true;`: the memory of its own objects (not
// of Python subclasses) is kept in a BlockPool when they are released, for the next ones.
template <class D>
concept PooledClass = D::pooled;

// Runs the release of an object's content, which may throw; an exception of the module's there is
// written through the unraisable hook and the release goes on. It may run Python code through
// frames of the module, so it may throw itself: the forced unwind of a thread passes.
void release_content(void (*destroy)(PyObject*), PyObject* self);
// Frees an object through its own type's free slot and drops the object's reference to the type.
void free_object(PyObject* self) noexcept;

template <class D>
struct Class {
  using Content = typename D::Content;
  static constexpr bool kHasFlag = !ReadOnlyClass<D>;
  using Layout = ObjectLayout<Content, kHasFlag>;
  static constexpr bool kPooled = PooledClass<D>;
  using Objects = BlockPool<sizeof(Layout), &PyObject_Malloc, &PyObject_Free>;

  // The class's type object; a class that cannot be built is a fault.
  static PyTypeObject* type() { return type_object(D::state()); }
  static const char* name() noexcept { return D::state().row->name(); }

  static Layout* layout(PyObject* object) noexcept { return reinterpret_cast<Layout*>(object); }
  // The content of an object known to be of the class.
  static Content& content(PyObject* object) noexcept { return layout(object)->content; }

  // Whether `object` is of the class or of a Python subclass; sets no error.
  static bool is_instance(PyObject* object) {
    PyTypeObject* cls = type();
    if (Py_TYPE(object) == cls) return true;
    // A class that Python cannot subclass has no instances of other types; the operators ask this
    // of every operand.
    return D::state().row->subclassable && PyType_IsSubtype(Py_TYPE(object), cls);
  }

  // The type check of a receiver or argument: TypeError "'{}' object cannot be cast as '{}'".
  static bool downcast(PyObject* object) {
    if (is_instance(object)) return true;
    set_cast_error(object, name());
    return false;
  }

  // A new object of the class holding `value`, or null with the error set.
  static PyObject* create(Content value) { return emplace(std::move(value), type()); }

  // The same, allocated as `type`: the class or a Python subclass of it (as `__new__` receives).
  static PyObject* create_of_type(Content value, PyTypeObject* type) { return emplace(std::move(value), type); }

  // A new object of the class whose content is the result of `make()`, made in its place; an
  // exception of `make` passes, and the object is given back.
  template <class Make>
  static PyObject* create_with(Make&& make) {
    PyTypeObject* cls = type();
    PyObject* object = allocate(cls);
    if (object == nullptr) {
      ensure_error_set();
      return nullptr;
    }
    Layout* fields = layout(object);
    tessaro_util::Undo give_back([object] { give_back_unmade(object); });
    ::new (static_cast<void*>(&fields->content)) Content(make());
    give_back.keep();
    return complete(object, cls);
  }

  // Shared access for the length of `borrow`, or null with the cast or borrow error set.
  static const Content* extract_ref(PyObject* object, Borrow& borrow) {
    if (!downcast(object)) return nullptr;
    if constexpr (kHasFlag) {
      if (!borrow.share(layout(object)->flag)) return nullptr;
    }
    return &content(object);
  }

  // Exclusive access for the length of `borrow`, or null with the cast or borrow error set.
  static Content* extract_ref_mut(PyObject* object, Borrow& borrow)
    requires(kHasFlag)
  {
    if (!downcast(object)) return nullptr;
    if (!borrow.exclusive(layout(object)->flag)) return nullptr;
    return &content(object);
  }

  // The quiet forms, for operators that answer NotImplemented: null with no error set when the
  // object is not of the class or cannot be borrowed.
  static const Content* try_ref(PyObject* object, Borrow& borrow) {
    if (!is_instance(object)) return nullptr;
    if constexpr (kHasFlag) {
      if (!borrow.share(layout(object)->flag)) {
        PyErr_Clear();
        return nullptr;
      }
    }
    return &content(object);
  }
  static Content* try_ref_mut(PyObject* object, Borrow& borrow)
    requires(kHasFlag)
  {
    if (!is_instance(object) || !borrow.try_exclusive(layout(object)->flag)) return nullptr;
    return &content(object);
  }

  static void destroy_content(PyObject* self) { std::destroy_at(&layout(self)->content); }

 private:
  // The memory of a new object, its header set, not tracked by the collector. An object of the
  // class itself carries no items and no instance dictionary, and `emplace` writes every field, so
  // it skips the zeroing of the generic allocation; a Python subclass (whose own fields start
  // zeroed) or a type with an allocator of its own goes through that allocator.
  [[gnu::always_inline]] static PyObject* allocate(PyTypeObject* type) {
    allocfunc generic = type->tp_alloc != nullptr ? type->tp_alloc : PyType_GenericAlloc;
    if (type == Class::type() && generic == PyType_GenericAlloc && type->tp_itemsize == 0 &&
        !PyType_HasFeature(type, Py_TPFLAGS_MANAGED_DICT)) {
      if (PyType_IS_GC(type)) return PyObject_GC_New(PyObject, type);
      void* memory = kPooled ? Objects::take() : PyObject_Malloc(static_cast<std::size_t>(type->tp_basicsize));
      if (memory == nullptr) return PyErr_NoMemory();
      // What `PyObject_Init` does, without its call: the type (referenced by each object of a heap
      // type), then the first reference, which also tells a tracing allocator of the object. Against
      // `PyObject_Init`: 24 instructions per term of quicksum of products, 23 of `+=`, 1 % of a chain.
      PyObject* object = static_cast<PyObject*>(memory);
      Py_SET_TYPE(object, type);
      if (PyType_HasFeature(type, Py_TPFLAGS_HEAPTYPE)) Py_INCREF(type);
      _Py_NewReference(object);
      return object;
    }
    PyObject* object = generic(type, 0);
    // The collector must not see the object before its content exists.
    if (object != nullptr && PyType_IS_GC(type)) PyObject_GC_UnTrack(object);
    return object;
  }

  // The object made from `value`, moved in once; `value` stays with the caller (and is released
  // there) when the object cannot be made.
  static PyObject* emplace(Content&& value, PyTypeObject* type) {
    PyObject* object = allocate(type);
    if (object == nullptr) {
      ensure_error_set();
      return nullptr;
    }
    std::construct_at(&layout(object)->content, std::move(value));
    return complete(object, type);
  }

  // Gives back the memory of an object without content (to the pool, for an object of a pooled
  // class itself, whose memory is the pool's size) and drops the object's reference to its type.
  static void free_memory(PyObject* self) noexcept {
    if constexpr (kPooled) {
      PyTypeObject* type = Py_TYPE(self);
      if (type == Class::type() && !PyType_IS_GC(type)) {
        Objects::give(self);
        python_code::drop_own(reinterpret_cast<PyObject*>(type));  // heap types are referenced by each of their objects
        return;
      }
    }
    free_object(self);
  }

  // The memory of an object whose content could not be made, given back as the exception passes;
  // not by a thread that the interpreter ends at exit, which may touch no object (py_ref.hpp). Out
  // of the frame of the object's making, which it would make larger.
  [[gnu::cold, gnu::noinline]] static void give_back_unmade(PyObject* self) noexcept {
    if (!ended_at_exit()) free_memory(self);
  }

  // The object once its content exists: the borrow flag set, tracked by the collector.
  static PyObject* complete(PyObject* object, PyTypeObject* type) noexcept {
    if constexpr (kHasFlag) std::construct_at(&layout(object)->flag, 0);
    if (PyType_IS_GC(type)) PyObject_GC_Track(object);
    return object;
  }

 public:
  // Untracked first: releasing the content may run Python code and so the collector, which must
  // not see a content being released. Python code runs here only in the final drops of the
  // content's references and the release of a content that may throw, each an entry of its own
  // (`parking`, at_exit.hpp; `release_content`): nothing to mark on the way of every other release.
  static void dealloc(PyObject* self) noexcept(std::is_nothrow_destructible_v<Content>) {
    if (PyType_IS_GC(Py_TYPE(self))) PyObject_GC_UnTrack(self);
    // A content whose release cannot throw is released in place.
    if constexpr (std::is_nothrow_destructible_v<Content>) {
      destroy_content(self);
    } else {
      release_content(&destroy_content, self);
    }
    free_memory(self);
  }

  // ---- the collector's slots of a class that takes part (collect.hpp) ----

  static constexpr bool kCollected = CollectedClass<D>;

  // The type (which each object of a heap type references), then the content's objects, unless a
  // call changes the content meanwhile.
  static int traverse(PyObject* self, visitproc visit, void* arg) noexcept {
    Py_VISIT(Py_TYPE(self));
    if constexpr (kHasFlag) {
      if (layout(self)->flag.load(std::memory_order_acquire) == kExclusive) return 0;
    }
    return D::traverse(std::as_const(content(self)), Visitor(visit, arg));
  }

  // Takes the content's handles out while no call uses the object, then releases them (which may
  // run Python code that uses the object again). Nothing is cleared when the empty values cannot
  // be made.
  // The handles' release runs Python code only in their final drops (`parking`, at_exit.hpp).
  static int clear(PyObject* self) noexcept {
    using Dropped = decltype(D::clear(std::declval<Content&>()));
    std::optional<Dropped> dropped;
    try {
      Borrow borrow;
      if constexpr (kHasFlag) {
        if (!borrow.try_exclusive(layout(self)->flag)) return 0;
      }
      dropped.emplace(D::clear(content(self)));
    } catch (const std::bad_alloc&) {
      return 0;
    }
    return 0;
  }
};

// A shared borrow of an object of the class for the length of a call, or the cast or borrow error:
//
//   frame::SharedRef<PyEnvironment> env(self);
//   if (!env) return nullptr;
template <class D>
class SharedRef {
 public:
  explicit SharedRef(PyObject* object) : content_(Class<D>::extract_ref(object, borrow_)) {}

  explicit operator bool() const noexcept { return content_ != nullptr; }
  const typename D::Content& operator*() const noexcept { return *content_; }
  const typename D::Content* operator->() const noexcept { return content_; }

 private:
  Borrow borrow_;
  const typename D::Content* content_;
};

// ---- class descriptors -------------------------------------------------------------------------

namespace class_detail {

template <class D>
struct StateOf {
  static constinit ClassState state;
};

template <class D>
constexpr const MemberBlock* intrinsic_of() {
  if constexpr (requires { D::intrinsic; }) {
    return &D::intrinsic;
  } else {
    return &empty_block;
  }
}

template <class D>
consteval ClassBinding make_binding() {
  ClassBinding binding{static_cast<Py_ssize_t>(sizeof(typename Class<D>::Layout)), &Class<D>::dealloc,
                       intrinsic_of<D>()};
  if constexpr (Class<D>::kCollected) {
    binding.traverse = &Class<D>::traverse;
    binding.clear = &Class<D>::clear;
  }
  return binding;
}

template <class D>
struct BindingOf {
  static constexpr ClassBinding binding = make_binding<D>();
};

template <class D>
consteval ClassRow make_row() {
  ClassRow row{D::type_name, "", false, D::flags.subclassable, nullptr, D::flags.built, D::flags.guarded};
  if constexpr (requires { typename D::Constructor; }) {
    static_assert(same_text(D::Constructor::name, D::name),
                  "a constructor's text signature starts with its class's name");
    static_assert(D::Constructor::receiver == Receiver::None, "a constructor's text signature has no receiver");
    row.doc = D::Constructor::doc;
    row.constructor = true;
  }
  if constexpr (requires { typename D::Base; }) row.base = &StateOf<typename D::Base>::state;
  return row;
}

template <class D>
inline constexpr ClassRow row_of = make_row<D>();

template <class D>
constexpr const ClassBinding* binding_of() {
  if constexpr (requires { typename D::Content; }) {
    return &BindingOf<D>::binding;
  } else {
    return nullptr;  // declared, not built yet
  }
}

// Constant-initialised, so that the member blocks that register with a class at load find its
// state ready whatever the order of the static initialisers.
template <class D>
constinit ClassState StateOf<D>::state{row_of<D>, binding_of<D>()};

}  // namespace class_detail

// The base of a class descriptor: the class's name, and its state made from what the descriptor
// declares. Everything but the name is optional:
//
//   struct PyVariable : frame::ClassDef<PyVariable, "PyVariable", frame::kGuarded> {
//     using Content = tessaro_core::VarRef;    // what an object holds inline
//     using Constructor = frame::Def<"PyVariable(name, vtype, bounds=None, env=None)">;
//     using Base = ...;                        // a base class of the module
//     static constexpr bool read_only = true;  // no borrow flag
//     static int traverse(const Content&, frame::Visitor) noexcept;  // holds Python objects:
//     static auto clear(Content&);                                   //   see collect.hpp
//   };
//
// The flags (`ClassFlags`) say whether Python may subclass the class, whether its members run
// guarded, and when its type object is built.
//
// A class without content is declared only: it has its row, but no type object can be built.
template <class D, FixedString Name, ClassFlags Flags = ClassFlags{}>
struct ClassDef {
  static constexpr const char* name = Name.text;
  static constexpr ClassFlags flags = Flags;
  static constexpr const char* type_name = joined<"builtins.", Name>.data();
  static constexpr ClassState& state() noexcept { return class_detail::StateOf<D>::state; }
};

// The states of several classes, in the order given.
template <class... D>
inline constexpr std::array<ClassState*, sizeof...(D)> class_list = {&D::state()...};

// Whether objects of class D hold a content of type T.
template <class D, class T>
concept Holds = requires { typename D::Content; } && std::is_same_v<typename D::Content, T>;

// A list of classes: their states in the order given, and the classes by the content they hold.
template <class... D>
struct ClassList {
  static constexpr const auto& states = class_list<D...>;

  template <class C>
  static constexpr bool has = (std::is_same_v<C, D> || ...);
  // How many of the classes hold a content of type T.
  template <class T>
  static constexpr std::size_t holding = (std::size_t{0} + ... + Holds<D, T>);
  // The first of them.
  template <class T>
  using class_holding = std::tuple_element_t<[] {
    std::size_t i = 0;
    (void)((Holds<D, T> || (++i, false)) || ...);
    return i;
  }(), std::tuple<D...>>;
};

}  // namespace tessaro_python::frame
