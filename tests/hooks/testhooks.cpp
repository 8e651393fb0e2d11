// A test-only extension module: classes built on the class machinery, and views into it that
// the module `tessaro._ts` does not offer.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <chrono>
#include <csetjmp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif

#include "error/error.hpp"
#include "error/fault.hpp"
#include "expression_hooks.hpp"
#include "hook_classes.hpp"
#include "python/errors/captured.hpp"
#include "python/errors/exception_classes.hpp"
#include "python/frame/at_exit.hpp"
#include "python/frame/module_attributes.hpp"
#include "python/frame/object.hpp"
#include "python/frame/trampoline.hpp"
#include "python/bounds/bounds.hpp"
#include "python/constraint/constraint.hpp"
#include "python/expression/expression.hpp"
#include "python/environment/environment.hpp"
#include "python/variable/variable.hpp"

namespace {

namespace frame = tessaro_python::frame;
using tessaro_hooks::hook_class;

// borrow_flag(hook): the raw borrow flag of a PyHook object.
PyObject* borrow_flag(PyObject*, PyObject* object) noexcept {
  return frame::trampoline<PyObject*>(nullptr, [&]() -> PyObject* {
    using Hook = frame::Class<tessaro_hooks::PyHook>;
    if (!Hook::downcast(object)) return nullptr;
    return PyLong_FromUnsignedLongLong(Hook::layout(object)->flag.load());
  });
}

frame::ClassState* named_class(PyObject* name) {
  const char* text = PyUnicode_AsUTF8(name);
  if (text == nullptr) return nullptr;
  frame::ClassState* cls = hook_class(text);
  if (cls == nullptr) PyErr_Format(PyExc_KeyError, "no hook class %R", name);
  return cls;
}

// startup_type(name): the type object as module start-up asks for it (errors raised).
PyObject* startup_type(PyObject*, PyObject* name) noexcept {
  return frame::trampoline<PyObject*>(nullptr, [&]() -> PyObject* {
    frame::ClassState* cls = named_class(name);
    if (cls == nullptr) return nullptr;
    return reinterpret_cast<PyObject*>(Py_XNewRef(frame::type_object_at_startup(*cls)));
  });
}

// use_type(name): the type object as a call that makes or checks an object asks for it.
PyObject* use_type(PyObject*, PyObject* name) noexcept {
  return frame::trampoline<PyObject*>(nullptr, [&]() -> PyObject* {
    frame::ClassState* cls = named_class(name);
    if (cls == nullptr) return nullptr;
    return Py_NewRef(reinterpret_cast<PyObject*>(frame::type_object(*cls)));
  });
}

PyObject* fault_exception(PyObject*, PyObject*) noexcept { return Py_XNewRef(frame::fault_exception_type()); }

// class_table(): the module's classes in its order, as tuples
// (name, doc, constructor, subclassable, base name or None, module position, build time); the
// position counts the classes built at start-up from 1, and is 0 for the others.
PyObject* class_table(PyObject*, PyObject*) noexcept {
  return frame::trampoline<PyObject*>(nullptr, []() -> PyObject* {
    static constexpr const char* kBuilt[] = {"start-up", "first use", "with PyPassEntry"};
    frame::PyRef list = frame::PyRef::steal(PyList_New(0));
    if (!list) return nullptr;
    int position = 0;
    for (const frame::ClassState* cls : frame::module_classes()) {
      const frame::ClassRow& row = *cls->row;
      const bool at_startup = row.built == frame::BuildTime::StartUp;
      frame::PyRef item = frame::PyRef::steal(Py_BuildValue(
          "(ssNNzis)", row.name(), row.doc, PyBool_FromLong(row.constructor), PyBool_FromLong(row.subclassable),
          row.base != nullptr ? row.base->row->name() : nullptr, at_startup ? ++position : 0,
          kBuilt[static_cast<int>(row.built)]));
      if (!item || PyList_Append(list.get(), item.get()) < 0) return nullptr;
    }
    return list.release();
  });
}

// guarded_classes(): the names of the module's classes whose members run guarded.
PyObject* guarded_classes(PyObject*, PyObject*) noexcept {
  return frame::trampoline<PyObject*>(nullptr, []() -> PyObject* {
    frame::PyRef list = frame::PyRef::steal(PyList_New(0));
    if (!list) return nullptr;
    for (const frame::ClassState* cls : frame::module_classes()) {
      if (!cls->row->guarded) continue;
      frame::PyRef name = frame::PyRef::steal(PyUnicode_FromString(cls->row->name()));
      if (!name || PyList_Append(list.get(), name.get()) < 0) return nullptr;
    }
    return list.release();
  });
}

// new_exception_class(qualified_name): a class made as the module makes its exception classes.
PyObject* new_exception_class(PyObject*, PyObject* name) noexcept {
  return frame::trampoline<PyObject*>(nullptr, [&]() -> PyObject* {
    const char* text = PyUnicode_AsUTF8(name);
    if (text == nullptr) return nullptr;
    return tessaro_python::errors::create_exception_class(text, nullptr, PyExc_Exception);
  });
}

// release_unlocked(exception): copies and drops a captured exception on this thread after it let
// the interpreter lock go.
PyObject* release_unlocked(PyObject*, PyObject* exception) noexcept {
  tessaro_error::PyErrW held(Py_NewRef(exception));
  Py_BEGIN_ALLOW_THREADS
  {
    tessaro_error::PyErrW copy = held;
    tessaro_error::PyErrW dropped = std::move(held);
  }
  Py_END_ALLOW_THREADS
  Py_RETURN_NONE;
}

// fault_without_lock(message): raises a fault with `message` inside the panic guard on this thread
// after it let the interpreter lock go, as a translator's file call runs; the guard's result is
// dropped.
PyObject* fault_without_lock(PyObject*, PyObject* message) noexcept {
  return frame::trampoline<PyObject*>(nullptr, [&]() -> PyObject* {
    const char* text = PyUnicode_AsUTF8(message);
    if (text == nullptr) return nullptr;
    const std::string copy = text;
    Py_BEGIN_ALLOW_THREADS
    try {
      tessaro_unwind::catch_internal_panic([&] { tessaro_error::raise_fault(copy); });
    } catch (const tessaro_unwind::InternalPanic&) {
    }
    Py_END_ALLOW_THREADS
    Py_RETURN_NONE;
  });
}

// report_with_error_set(message, error): writes a fault report of `message` while the exception
// `error` is pending, which is then raised.
PyObject* report_with_error_set(PyObject*, PyObject* args) noexcept {
  return frame::trampoline<PyObject*>(nullptr, [&]() -> PyObject* {
    const char* text = nullptr;
    PyObject* error = nullptr;
    if (!PyArg_ParseTuple(args, "sO", &text, &error)) return nullptr;
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error)), error);
    tessaro_error::report_fault(text, std::source_location::current());
    return nullptr;
  });
}

// with_cause_debug_text(exception): the debug text of a WithCause error holding `exception`.
PyObject* with_cause_debug_text(PyObject*, PyObject* exception) noexcept {
  return frame::trampoline<PyObject*>(nullptr, [&]() -> PyObject* {
    const auto error = tessaro_error::TessaroError::with_cause(
        tessaro_error::TessaroError(tessaro_error::ErrorKind::Internal, "T"),
        tessaro_error::PyErrW(Py_NewRef(exception)));
    const std::string text = error.debug_text();
    return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  });
}

// handle_count(obj): how many handles share the library object behind an environment, a
// variable (its environment), bounds, an expression or a constraint (their cells).
PyObject* handle_count(PyObject*, PyObject* object) noexcept {
  return frame::trampoline<PyObject*>(nullptr, [&]() -> PyObject* {
    namespace py = tessaro_python;
    if (frame::Class<py::environment::PyEnvironment>::is_instance(object)) {
      return PyLong_FromLong(frame::Class<py::environment::PyEnvironment>::content(object).use_count());
    }
    if (frame::Class<py::variable::PyVariable>::is_instance(object)) {
      return PyLong_FromLong(frame::Class<py::variable::PyVariable>::content(object).env().use_count());
    }
    if (frame::Class<py::expression::PyExpression>::is_instance(object)) {
      const auto& content = frame::Class<py::expression::PyExpression>::content(object);
      return PyLong_FromLong(content.model() != nullptr ? content.model()->use_count() : content.own()->use_count());
    }
    if (frame::Class<py::constraint::PyConstraint>::is_instance(object)) {
      return PyLong_FromLong(frame::Class<py::constraint::PyConstraint>::content(object).use_count());
    }
    if (!frame::Class<py::bounds::PyBounds>::downcast(object)) return nullptr;
    return PyLong_FromLong(frame::Class<py::bounds::PyBounds>::content(object).use_count());
  });
}

// Throws an exception that no handler takes.
[[noreturn, gnu::noinline]] void throw_unhandled() { throw std::runtime_error("a call inside the module failed"); }

// fail_while_finalizing(throws): lets go of the interpreter lock, waits until the interpreter
// finalizes, then, in a frame that may not throw, throws an exception that no handler takes.
PyObject* fail_while_finalizing(PyObject*, PyObject*) noexcept {
  return frame::trampoline<PyObject*>(nullptr, [&]() -> PyObject* {
    Py_BEGIN_ALLOW_THREADS
    while (_Py_IsFinalizing() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    [&]() noexcept { throw_unhandled(); }();
    Py_END_ALLOW_THREADS
    Py_RETURN_NONE;
  });
}

// A place to jump back to over the frames of a call into the module.
std::jmp_buf jump_back;

[[noreturn, gnu::noinline]] void enter_and_jump_back() {
  const frame::InModule in_module;
  std::longjmp(jump_back, 1);
}

// jump_over_an_entry(): makes a call into the module (counted in this thread's mark) that a
// longjmp leaves, as a C library's error recovery may jump past the frames of Python code and of
// the module; no destructor runs on its way. Returns the thread's count of calls into the module
// afterwards.
PyObject* jump_over_an_entry(PyObject*, PyObject*) {
  if (setjmp(jump_back) == 0) enter_and_jump_back();
  return PyLong_FromUnsignedLong(frame::thread_mark.depth);
}

// throw_unreported_fault(): a call whose work throws std::length_error, a fault that nobody reported
// yet, which the trampoline reports (to `sys.stderr`) while it handles the exception.
PyObject* throw_unreported_fault(PyObject*, PyObject*) noexcept {
  return frame::trampoline<PyObject*>(nullptr, []() -> PyObject* { throw std::length_error("vector::reserve"); });
}

// The handler that the sentinel took the place of, to which it hands a terminate (a warning's
// Python code may fail meanwhile).
std::terminate_handler replaced_by_sentinel = nullptr;
void sentinel_terminate() {
  if (replaced_by_sentinel != nullptr) replaced_by_sentinel();
  std::abort();
}

// install_with_wrong_layout(which): installs this module's exit parking with one reading of the
// interpreter's records wrong ("lock_holder": one word off; "finalizing": the place of the lock
// holder, set at import; "finalizing_on_a_zero_word": a zero word amid zero words, which reads as
// "not finalizing"; "version": a 3.12 interpreter), with a sentinel as the process's terminate
// handler meanwhile; True when the sentinel stayed in place.
PyObject* install_with_wrong_layout(PyObject*, PyObject* which) {
  return frame::trampoline<PyObject*>(nullptr, [&]() -> PyObject* {
    const char* text = PyUnicode_AsUTF8(which);
    if (text == nullptr) return nullptr;
    TessaroRuntimeSlots slots = tessaro_runtime_slots;
    unsigned long version = Py_Version;
    const std::string_view name(text);
    if (name == "lock_holder") {
      slots.lock_holder += 1;
    } else if (name == "finalizing") {
      slots.finalizing = slots.lock_holder;
    } else if (name == "finalizing_on_a_zero_word") {
      static const std::uintptr_t zeros[16] = {};
      slots.finalizing = &zeros[8];
    } else {
      version = 0x030C00F0;
    }
    replaced_by_sentinel = std::set_terminate(&sentinel_terminate);
    const bool installed = frame::install_exit_parking(slots, version);
    const bool kept = std::set_terminate(replaced_by_sentinel) == &sentinel_terminate;
    if (!installed) return nullptr;
    return PyBool_FromLong(kept);
  });
}

// start_instrumentation(): under callgrind started with --instr-atstart=no, instruments from here
// on, so that a child's start-up (the interpreter, NumPy) runs at valgrind's plain speed and only the
// work it measures pays for the counting; elsewhere nothing.
PyObject* start_instrumentation(PyObject*, PyObject*) noexcept {
#if __has_include(<valgrind/callgrind.h>)
  CALLGRIND_START_INSTRUMENTATION;
#endif
  Py_RETURN_NONE;
}

PyMethodDef hook_functions[] = {
    {"start_instrumentation", start_instrumentation, METH_NOARGS, nullptr},
    {"install_with_wrong_layout", install_with_wrong_layout, METH_O, nullptr},
    {"fail_while_finalizing", fail_while_finalizing, METH_NOARGS, nullptr},
    {"throw_unreported_fault", throw_unreported_fault, METH_NOARGS, nullptr},
    {"jump_over_an_entry", jump_over_an_entry, METH_NOARGS, nullptr},
    {"handle_count", handle_count, METH_O, nullptr},
    {"borrow_flag", borrow_flag, METH_O, nullptr},
    {"startup_type", startup_type, METH_O, nullptr},
    {"use_type", use_type, METH_O, nullptr},
    {"fault_exception", fault_exception, METH_NOARGS, nullptr},
    {"class_table", class_table, METH_NOARGS, nullptr},
    {"guarded_classes", guarded_classes, METH_NOARGS, nullptr},
    {"new_exception_class", new_exception_class, METH_O, nullptr},
    {"release_unlocked", release_unlocked, METH_O, nullptr},
    {"with_cause_debug_text", with_cause_debug_text, METH_O, nullptr},
    {"fault_without_lock", fault_without_lock, METH_O, nullptr},
    {"report_with_error_set", report_with_error_set, METH_VARARGS, nullptr},
    {"objective_view", tessaro_hooks::objective_view, METH_O, nullptr},
    {"set_objective", tessaro_hooks::set_objective, METH_VARARGS, nullptr},
    {"remove_variable", tessaro_hooks::remove_variable, METH_O, nullptr},
    {"unlink_partner", tessaro_hooks::unlink_partner, METH_O, nullptr},
    {"check_invariants", tessaro_hooks::check_invariants, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef hooks_def = {
    PyModuleDef_HEAD_INIT, "tessaro_testhooks", "", -1, hook_functions, nullptr, nullptr, nullptr, nullptr,
};

PyObject* init_hooks() {
  // This module raises the exception classes of `tessaro._ts`, not classes of its own. It parks
  // the threads the interpreter ends inside it as `tessaro._ts` does: its handler comes first, and
  // passes what it does not park to the one of `tessaro._ts`.
  if (!frame::install_exit_parking()) return nullptr;
  frame::install_fault_report();
  tessaro_python::errors::install_py_err_hooks();
  frame::PyRef ts = frame::PyRef::steal(PyImport_ImportModule("tessaro._ts"));
  if (!ts || !tessaro_python::errors::adopt_exception_classes(ts.get())) return nullptr;
  // Its members take the objects of `tessaro._ts` as objects of their own classes.
  if (!frame::adopt_module_classes(ts.get())) return nullptr;
  if (!tessaro_hooks::adopt_timing_class(ts.get())) return nullptr;

  frame::PyRef module = frame::PyRef::steal(PyModule_Create(&hooks_def));
  if (!module) return nullptr;
  for (const char* name : {"PyHook", "PyControlFlowPlan", "PyTransformationPass", "PyFrozen", "PyGuarded"}) {
    if (!frame::add_class(module.get(), *hook_class(name))) return nullptr;
  }
  return module.release();
}

}  // namespace

PyMODINIT_FUNC PyInit_tessaro_testhooks(void) {
  return frame::trampoline<PyObject*>(nullptr, [] { return init_hooks(); });
}
