// Members that fail in every way a member can: faults, escaping C++ exceptions, library errors
// of each kind and Python callbacks that fail. `PyGuarded` runs them inside the panic guard;
// blocks decide otherwise both ways.
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/rw_lock.hpp"
#include "error/error.hpp"
#include "error/fault.hpp"
#include "hook_classes.hpp"
#include "python/errors/captured.hpp"
#include "python/frame/frame.hpp"
#include "unwind/panic.hpp"

namespace tessaro_hooks {

struct LockedValue {
  tessaro_util::RwLock lock;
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


bool to_long_long(PyObject* object, long long& out) {
  out = PyLong_AsLongLong(object);
  return !(out == -1 && PyErr_Occurred());
}

using Content = PyGuarded::Content;
using Number = Via<long long, &to_long_long>;
using Text = Via<std::string, &frame::extract_str>;

// ---- creation and the value behind the lock ---------------------------------------------------

Content guarded_new(std::optional<long long> value) {
  Content content;
  content.cell->value = value.value_or(0);
  return content;
}

long long get_value(const Content& content) {
  tessaro_util::ReadGuard<long long> value(content.cell->lock, content.cell->value);
  return *value;
}

// A negative value breaks an invariant while the write lock is held.
void set_value(const Content& content, long long number) {
  tessaro_util::WriteGuard<long long> value(content.cell->lock, content.cell->value);
  TESSARO_CHECK(number >= 0, "negative value " + std::to_string(number));
  *value = number;
}

PyObject* negate(PyObject*) { tessaro_error::raise_fault("negation is broken"); }

[[noreturn]] PyObject* broken(PyObject*) { tessaro_error::raise_fault("a broken getter"); }

// ---- faults -----------------------------------------------------------------------------------

// Breaks an invariant with the receiver borrowed exclusively and its write lock held.
[[noreturn]] void fault(Content& content, std::string message) {
  tessaro_util::WriteGuard<long long> value(content.cell->lock, content.cell->value);
  *value += 1;
  tessaro_error::raise_fault(std::move(message));
}

// A guarded work inside this guarded member.
PyObject* nested_fault(const Content&, std::string message) {
  return tessaro_unwind::catch_internal_panic([&]() -> PyObject* { tessaro_error::raise_fault(message); });
}

long long out_of_range(const Content& content) {
  tessaro_util::WriteGuard<long long> value(content.cell->lock, content.cell->value);
  std::vector<long long> none;
  return none.at(static_cast<std::size_t>(*value));
}

[[noreturn]] void foreign_payload(const Content&) { throw 42; }

// A vector that asks for more than it can hold, with the write lock held.
long long too_long(const Content& content) {
  tessaro_util::WriteGuard<long long> value(content.cell->lock, content.cell->value);
  std::vector<long long> none;
  none.reserve(none.max_size() + static_cast<std::size_t>(*value));
  return *value;
}

[[noreturn]] void exhaust(const Content&) { throw std::bad_alloc(); }

// ---- library errors ---------------------------------------------------------------------------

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

// `PyGuarded.error_kinds`: the names of the library's error kinds, a tuple in the kinds' order.
PyObject* error_kinds() {
  frame::PyRef names = frame::PyRef::steal(PyTuple_New(static_cast<Py_ssize_t>(tessaro_error::kNumErrorKinds)));
  if (!names) return nullptr;
  for (std::size_t i = 0; i < tessaro_error::kNumErrorKinds; ++i) {
    const std::string_view name = tessaro_error::kind_name(static_cast<ErrorKind>(i));
    PyObject* text = PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size()));
    if (text == nullptr) return nullptr;
    PyTuple_SET_ITEM(names.get(), static_cast<Py_ssize_t>(i), text);
  }
  return names.release();
}

// raise_error(kind, text=None, name=None, cause=None): throws the library error of `kind` with
// the text and name its payload takes. With `cause`, calls it first; what it raises makes the
// error the inner error of a `WithCause`.
PyObject* raise_error(ErrorKind kind, std::optional<std::string> text, std::optional<std::string> name,
                      std::optional<PyObject*> cause) {
  auto error = [&] {
    switch (tessaro_error::kind_payload(kind)) {
      case tessaro_error::Payload::None: return TessaroError(kind);
      case tessaro_error::Payload::NameText: return TessaroError(kind, name.value_or(""), text.value_or(""));
      default: return TessaroError(kind, text.value_or(""));  // a WithCause without its cause is a fault
    }
  };
  if (!cause) throw error();
  PyObject* result = PyObject_CallNoArgs(*cause);
  if (result != nullptr) return result;
  throw TessaroError::with_cause(error(), tessaro_python::errors::take_python_error());
}

// Calls back into Python, reporting the callback's error the CPython way.
PyObject* call(const Content&, PyObject* callback) { return PyObject_CallNoArgs(callback); }

using frame::Object;
const frame::Block<PyGuarded,
                   frame::Constructor<&guarded_new, Number>,
                   frame::Getter<"value", &get_value>,
                   frame::Setter<"value", &set_value, Number>,
                   frame::Getter<"broken", &broken>,
                   frame::Method<"fault($self, message)", &fault, Text>,
                   frame::Method<"nested_fault($self, message)", &nested_fault, Text>,
                   frame::Method<"out_of_range($self)", &out_of_range>,
                   frame::Method<"foreign_payload($self)", &foreign_payload>,
                   frame::Method<"too_long($self)", &too_long>,
                   frame::Method<"exhaust($self)", &exhaust>,
                   frame::Method<"raise_error(kind, text=None, name=None, cause=None)", &raise_error,
                                 Via<ErrorKind, &find_kind>, Text, Text, Object>,
                   frame::Method<"call($self, callback)", &call, Object>,
                   frame::Attribute<"error_kinds", &error_kinds>,
                   frame::Slot<Py_nb_negative, &negate>>
    guarded_block;

// ---- blocks that decide otherwise -------------------------------------------------------------

[[noreturn]] void unguarded_fault(const Content&) { tessaro_error::raise_fault("an unguarded fault"); }
const frame::Block<PyGuarded, frame::Method<"unguarded_fault($self)", &unguarded_fault>> unguarded_block{
    frame::Guard::Never};

[[noreturn]] void guarded_fault(HookContent&) { tessaro_error::raise_fault("a guarded fault"); }
const frame::Block<PyHook, frame::Method<"guarded_fault($self)", &guarded_fault>> hook_guarded_block{
    frame::Guard::Always};

// ---- a class attribute that faults ------------------------------------------------------------


PyObject* faulty_value() { tessaro_error::raise_fault("no value for Faulty"); }
const frame::MemberEntry guarded_broken_members[] = {frame::class_attribute("Faulty", &faulty_value)};

}  // namespace

const frame::MemberBlock PyGuardedBroken::intrinsic{guarded_broken_members, {}};

ClassState* guarded_hook_class(const char* name) noexcept {
  for (ClassState* cls : frame::class_list<PyGuarded, PyGuardedBroken>) {
    if (std::strcmp(cls->row->name(), name) == 0) return cls;
  }
  return nullptr;
}

}  // namespace tessaro_hooks
