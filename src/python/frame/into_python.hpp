// The door: the module's calls that run Python code by design, each made in a frame that ends the
// process when a C++ exception of other code leaves the call.
//
// Python code that the module calls (a predicate, a pass, a value's `__float__` or `__index__`, an
// attribute that is a property, an iterator's `__next__`, a `__del__` that a drop runs) may call
// C++ code of another library (ctypes, or an extension that lets an exception out) that throws.
// Such an exception has crossed the interpreter's own frames on its way to the module, and they were
// unwound without cleanup: the interpreter lock that the call let go of may not have been taken
// back, and the interpreter's records still name frames that are gone. Nothing can be made of that
// state, so the process ends as it ends without the module, where no handler takes the exception:
// `std::terminate()` with the exception current, which the runtime reports by the exception's type
// and `what()` (SIGABRT), before any frame of the module is unwound, so that no cleanup touches an
// object without the lock and no handler of the module turns the exception into a Python error.
//
// Wherever Python code runs, the module's handlers see to that: they take its own exceptions only
// (unwind/own_exceptions.hpp), so that the runtime finds no handler for any other and ends the
// process at its throw, whether the interpreter's call goes through the door or not (a drop inside
// PyErr_Clear, the collector that an allocation runs, a signal handler, a warning, a path's
// `__fspath__`). The door adds what no type tells: a `std::bad_alloc` or `std::length_error` of
// another library that leaves a call made here ends the process at the call too, where a typed
// handler further up would take it for the module's own. The door is no complete list of the calls
// that run Python code: a call past it loses that one thing.
//
// Every such call goes through `into_python` below, or `parking` (at_exit.hpp) for the frames that
// may not throw, or one of the wrappers here, which call one of them; a drop of a reference is
// such a call, since a final drop runs the object's finalizers. `drop` is the module's drop of a
// reference it holds (PyRef's too); `drop_own` the drop of an object that the module made and whose
// finalization runs no Python code (a text, a number).
//
// The forced unwind with which the interpreter ends a daemon thread at exit passes as everywhere
// (at_exit.hpp). The module's own exceptions never leave such a call: every call from the
// interpreter back into the module stops them in its trampoline.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <cxxabi.h>

#include <exception>

#include "python/frame/at_exit.hpp"
#include "unwind/forced_unwind.hpp"

namespace tessaro_python::frame {

// Returns what `call`, a call into Python code, returns (its error value, with the Python error
// set, when that code failed); ends the process when a C++ exception leaves it. Its handler is the
// module's one that takes any exception: no frame of the module lies between it and the
// interpreter's call. A frame of its own: its handlers would make the caller's frame larger, and the
// caller's own calls less often inlined, at a cost greater than that of the call.
template <class Call>
TESSARO_CATCHES_FORCED_UNWIND [[gnu::noinline]] decltype(auto) into_python(Call&& call) {
  try {
    return call();
  } catch (const abi::__forced_unwind&) {
    throw;
  } catch (...) {
    std::terminate();  // with the exception current: the runtime names it
  }
}

// The end of `object`, whose last reference was dropped, which may run Python code (`__del__`,
// `close`): a parking frame.
[[gnu::noinline]] inline void deallocate(PyObject* object) noexcept {
  parking([object] { _Py_Dealloc(object); });
}

// The wrappers: each is the interpreter's function of the same name and arguments, called through
// the door.
namespace python_code {

// Drops a reference that the caller holds, with the interpreter lock, as Py_DECREF does: one that
// is not the last runs no code; the end of the object that the last one asks for runs in a parking
// frame.
inline void drop(PyObject* object) noexcept {
  if (--object->ob_refcnt != 0) return;
  deallocate(object);
}
inline void drop_if(PyObject* object) noexcept {
  if (object != nullptr) drop(object);
}

// Drops a reference to an object that the module made and whose finalization runs no Python code
// (a text, a number, a tuple of such, a type of the module's).
inline void drop_own(PyObject* object) noexcept { Py_DECREF(object); }

#define TESSARO_DOOR(wrapper, function)                            \
  template <class... Args>                                         \
  inline decltype(auto) wrapper(Args... args) {                    \
    return into_python([&] { return function(args...); });       \
  }

TESSARO_DOOR(call_one_arg, PyObject_CallOneArg)
TESSARO_DOOR(call_function, PyObject_CallFunction)
TESSARO_DOOR(call_method, PyObject_CallMethod)
TESSARO_DOOR(call_method_one_arg, PyObject_CallMethodOneArg)
TESSARO_DOOR(call_method_obj_args, PyObject_CallMethodObjArgs)
TESSARO_DOOR(vectorcall, PyObject_Vectorcall)
TESSARO_DOOR(get_attr, PyObject_GetAttr)
TESSARO_DOOR(get_attr_string, PyObject_GetAttrString)
TESSARO_DOOR(lookup_attr, _PyObject_LookupAttr)
TESSARO_DOOR(rich_compare, PyObject_RichCompare)
TESSARO_DOOR(is_true, PyObject_IsTrue)
TESSARO_DOOR(size, PyObject_Size)
TESSARO_DOOR(is_instance, PyObject_IsInstance)
TESSARO_DOOR(mapping_items, PyMapping_Items)
TESSARO_DOOR(sequence_tuple, PySequence_Tuple)
TESSARO_DOOR(get_iter, PyObject_GetIter)
TESSARO_DOOR(iter_next, PyIter_Next)
TESSARO_DOOR(number_index, PyNumber_Index)
TESSARO_DOOR(number_add, PyNumber_Add)
TESSARO_DOOR(sequence_contains, PySequence_Contains)
TESSARO_DOOR(sequence_iter_search, _PySequence_IterSearch)
TESSARO_DOOR(import, PyImport_Import)
TESSARO_DOOR(import_module, PyImport_ImportModule)
TESSARO_DOOR(imported_module, PyImport_GetModule)
TESSARO_DOOR(write_unraisable, PyErr_WriteUnraisable)

#undef TESSARO_DOOR

// As plain functions, for callers that take a conversion by its address.
inline PyObject* str(PyObject* object) { return into_python([&] { return PyObject_Str(object); }); }
inline PyObject* repr(PyObject* object) { return into_python([&] { return PyObject_Repr(object); }); }

// The readings of a number, which run Python code (`__index__`, `__float__`) for an object that is
// not an exact int or float.
#define TESSARO_NUMBER_DOOR(wrapper, function, exact)                                      \
  inline decltype(auto) wrapper(PyObject* object) {                                        \
    if (exact(object)) return function(object);                                            \
    return into_python([&] { return function(object); });                                  \
  }

TESSARO_NUMBER_DOOR(long_as_long, PyLong_AsLong, PyLong_CheckExact)
TESSARO_NUMBER_DOOR(long_as_long_long, PyLong_AsLongLong, PyLong_CheckExact)
TESSARO_NUMBER_DOOR(long_as_unsigned_long_long, PyLong_AsUnsignedLongLong, PyLong_CheckExact)
TESSARO_NUMBER_DOOR(float_as_double, PyFloat_AsDouble, PyFloat_CheckExact)

#undef TESSARO_NUMBER_DOOR

// The readings of an object that the caller knows to be an exact int, which run no Python code.
inline double exact_long_as_double(PyObject* exact) { return PyLong_AsDouble(exact); }
inline unsigned long exact_long_as_unsigned_long(PyObject* exact) { return PyLong_AsUnsignedLong(exact); }
inline unsigned long long exact_long_as_unsigned_long_long(PyObject* exact) {
  return PyLong_AsUnsignedLongLong(exact);
}
inline long long exact_long_as_long_long_and_overflow(PyObject* exact, int* overflow) {
  return PyLong_AsLongLongAndOverflow(exact, overflow);
}

}  // namespace python_code
}  // namespace tessaro_python::frame
