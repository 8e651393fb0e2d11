// Members that fail in every way a member can: faults, escaping C++ exceptions, library errors
// of each kind and Python callbacks that fail. `PyGuarded` runs them inside the panic guard;
// blocks decide otherwise both ways.
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/rw_lock.hpp"
#include "error/error.hpp"
#include "error/fault.hpp"
#include "hook_classes.hpp"
#include "python/errors/captured.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"
#include "unwind/panic.hpp"

namespace tessaro_hooks {

struct LockedValue {
  tessaro_core::RwLock lock;
  long long value = 0;
};

struct PyGuarded::Content {
  std::shared_ptr<LockedValue> cell = std::make_shared<LockedValue>();
};

namespace {

namespace frame = tessaro_python::frame;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;
using Guarded = frame::Class<PyGuarded>;
using Hook = frame::Class<PyHook>;

constexpr frame::ClassRow guarded_row{"builtins.PyGuarded", "PyGuarded(value=0)\n--\n\n", true, false, -1, 0,
                                      frame::BuildTime::StartUp, true};
constinit ClassState guarded_state{guarded_row};

bool to_long_long(PyObject* object, long long& out) {
  out = PyLong_AsLongLong(object);
  return !(out == -1 && PyErr_Occurred());
}

// The receiver's cell, borrowed for the call.
std::shared_ptr<LockedValue> cell_of(PyObject* self, frame::Borrow& borrow) {
  const PyGuarded::Content* content = Guarded::extract_ref(self, borrow);
  return content != nullptr ? content->cell : nullptr;
}

// ---- creation and the value behind the lock ---------------------------------------------------

constinit frame::Signature<1> new_signature{"PyGuarded", "__new__", {"value"}, 0};

PyObject* guarded_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  frame::Signature<1>::Arguments a;
  if (!new_signature.match(args, kwargs, a)) return nullptr;
  PyGuarded::Content content;
  if (a[0] != nullptr && !frame::convert_argument("value", a[0], content.cell->value, to_long_long)) return nullptr;
  return Guarded::create_of_type(std::move(content), type);
}

PyObject* get_value(PyObject* self) {
  frame::Borrow borrow;
  auto cell = cell_of(self, borrow);
  if (cell == nullptr) return nullptr;
  tessaro_core::ReadGuard<long long> value(cell->lock, cell->value);
  return PyLong_FromLongLong(*value);
}

// A negative value breaks an invariant while the write lock is held.
int set_value(PyObject* self, PyObject* object) {
  frame::Borrow borrow;
  auto cell = cell_of(self, borrow);
  if (cell == nullptr) return -1;
  long long number = 0;
  if (!frame::convert_argument("value", object, number, to_long_long)) return -1;
  tessaro_core::WriteGuard<long long> value(cell->lock, cell->value);
  TESSARO_CHECK(number >= 0, "negative value " + std::to_string(number));
  *value = number;
  return 0;
}

PyObject* negate(PyObject*) { tessaro_error::raise_fault("negation is broken"); }

PyObject* broken(PyObject*) { tessaro_error::raise_fault("a broken getter"); }

// ---- faults -----------------------------------------------------------------------------------

constinit frame::Signature<1> fault_signature{"PyGuarded", "fault", {"message"}, 1};
constinit frame::Signature<1> nested_signature{"PyGuarded", "nested_fault", {"message"}, 1};

// Breaks an invariant with the receiver borrowed exclusively and its write lock held.
PyObject* fault(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!fault_signature.match(args, nargs, kwnames, a)) return nullptr;
  std::string message;
  if (!frame::convert_argument("message", a[0], message, frame::extract_str)) return nullptr;
  frame::Borrow borrow;
  const PyGuarded::Content* content = Guarded::extract_ref_mut(self, borrow);
  if (content == nullptr) return nullptr;
  tessaro_core::WriteGuard<long long> value(content->cell->lock, content->cell->value);
  *value += 1;
  tessaro_error::raise_fault(std::move(message));
}

// A guarded work inside this guarded member.
PyObject* nested_fault(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!nested_signature.match(args, nargs, kwnames, a)) return nullptr;
  std::string message;
  if (!frame::convert_argument("message", a[0], message, frame::extract_str)) return nullptr;
  frame::Borrow borrow;
  if (cell_of(self, borrow) == nullptr) return nullptr;
  return tessaro_unwind::catch_internal_panic([&]() -> PyObject* { tessaro_error::raise_fault(message); });
}

PyObject* out_of_range(PyObject* self) {
  frame::Borrow borrow;
  auto cell = cell_of(self, borrow);
  if (cell == nullptr) return nullptr;
  tessaro_core::WriteGuard<long long> value(cell->lock, cell->value);
  std::vector<long long> none;
  return PyLong_FromLongLong(none.at(static_cast<std::size_t>(*value)));
}

PyObject* foreign_payload(PyObject*) { throw 42; }

PyObject* exhaust(PyObject*) { throw std::bad_alloc(); }

// ---- library errors ---------------------------------------------------------------------------

constinit frame::Signature<4> raise_signature{"PyGuarded", "raise_error", {"kind", "text", "name", "cause"}, 1};

bool find_kind(PyObject* object, ErrorKind& out) {
  std::string name;
  if (!frame::extract_str(object, name)) return false;
  for (std::size_t i = 0; i < tessaro_error::kNumErrorKinds; ++i) {
    if (tessaro_error::kind_name(static_cast<ErrorKind>(i)) == name) {
      out = static_cast<ErrorKind>(i);
      return true;
    }
  }
  PyErr_Format(PyExc_ValueError, "no error kind %R", object);
  return false;
}

// raise_error(kind, text=None, name=None, cause=None): throws the library error of `kind` with
// the text and name its payload takes. With `cause`, calls it first; what it raises makes the
// error the inner error of a `WithCause`.
PyObject* raise_error(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<4>::Arguments a;
  if (!raise_signature.match(args, nargs, kwnames, a)) return nullptr;
  ErrorKind kind;
  std::string text, name;
  if (!frame::convert_argument("kind", a[0], kind, find_kind)) return nullptr;
  if (a[1] != nullptr && !frame::convert_argument("text", a[1], text, frame::extract_str)) return nullptr;
  if (a[2] != nullptr && !frame::convert_argument("name", a[2], name, frame::extract_str)) return nullptr;
  auto error = [&] {
    switch (tessaro_error::kind_payload(kind)) {
      case tessaro_error::Payload::None: return TessaroError(kind);
      case tessaro_error::Payload::NameText: return TessaroError(kind, name, text);
      default: return TessaroError(kind, text);  // a WithCause without its cause is a fault
    }
  };
  if (a[3] == nullptr) throw error();
  PyObject* result = PyObject_CallNoArgs(a[3]);
  if (result != nullptr) return result;
  throw TessaroError::with_cause(error(), tessaro_python::errors::take_python_error());
}

constinit frame::Signature<1> call_signature{"PyGuarded", "call", {"callback"}, 1};

// Calls back into Python, reporting the callback's error the CPython way.
PyObject* call(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  frame::Signature<1>::Arguments a;
  if (!call_signature.match(args, nargs, kwnames, a)) return nullptr;
  frame::Borrow borrow;
  if (cell_of(self, borrow) == nullptr) return nullptr;
  return PyObject_CallNoArgs(a[0]);
}

const frame::MemberEntry guarded_members[] = {
    frame::getter("value", &get_value),
    frame::setter("value", &set_value),
    frame::getter("broken", &broken),
    frame::method<&fault>("fault", "fault($self, message)\n--\n\n"),
    frame::method<&nested_fault>("nested_fault", "nested_fault($self, message)\n--\n\n"),
    frame::method<&out_of_range>("out_of_range", "out_of_range($self)\n--\n\n"),
    frame::method<&foreign_payload>("foreign_payload", "foreign_payload($self)\n--\n\n"),
    frame::method<&exhaust>("exhaust", "exhaust($self)\n--\n\n"),
    frame::static_method<&raise_error>("raise_error", "raise_error(kind, text=None, name=None, cause=None)\n--\n\n"),
    frame::method<&call>("call", "call($self, callback)\n--\n\n"),
};
const frame::SlotEntry guarded_slots[] = {
    frame::slot<Py_tp_new, &guarded_new>(),
    frame::slot<Py_nb_negative, &negate>(),
};
frame::MemberBlock guarded_block{guarded_state, guarded_members, guarded_slots};

// ---- blocks that decide otherwise -------------------------------------------------------------

PyObject* unguarded_fault(PyObject*) { tessaro_error::raise_fault("an unguarded fault"); }
const frame::MemberEntry unguarded_members[] = {
    frame::method<&unguarded_fault>("unguarded_fault", "unguarded_fault($self)\n--\n\n"),
};
frame::MemberBlock unguarded_block{guarded_state, unguarded_members, {}, frame::Guard::Never};

PyObject* guarded_fault(PyObject* self) {
  frame::Borrow borrow;
  if (Hook::extract_ref_mut(self, borrow) == nullptr) return nullptr;
  tessaro_error::raise_fault("a guarded fault");
}
const frame::MemberEntry hook_guarded_members[] = {
    frame::method<&guarded_fault>("guarded_fault", "guarded_fault($self)\n--\n\n"),
};
frame::MemberBlock hook_guarded_block{PyHook::state(), hook_guarded_members, {}, frame::Guard::Always};

const frame::Binding<PyGuarded> guarded_binding;

// ---- a class attribute that faults ------------------------------------------------------------

constexpr frame::ClassRow guarded_broken_row{"builtins.PyGuardedBroken", "", false, false, -1, 0,
                                             frame::BuildTime::FirstUse, true};
constinit ClassState guarded_broken_state{guarded_broken_row};

PyObject* faulty_value() { tessaro_error::raise_fault("no value for Faulty"); }
const frame::MemberEntry guarded_broken_members[] = {frame::class_attribute("Faulty", &faulty_value)};
const frame::MemberBlock guarded_broken_intrinsic{guarded_broken_members, {}};
const frame::Binding<PyGuardedBroken> guarded_broken_binding{guarded_broken_intrinsic};

}  // namespace

ClassState& PyGuarded::state() noexcept { return guarded_state; }
ClassState& PyGuardedBroken::state() noexcept { return guarded_broken_state; }

}  // namespace tessaro_hooks
