// The module's exception classes (exception_class_list.hpp), rooted at `PyTessaroError`. Each is created once per process,
// on first use, and handed out unchanged afterwards.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>

#include "python/errors/exception_class_list.hpp"

namespace tessaro_python::errors {

// In the order of the list.
enum class ExceptionClass : std::uint8_t {
#define TESSARO_EXCEPTION_ENUMERATOR(name, ...) name,
  TESSARO_EXCEPTION_CLASSES(TESSARO_EXCEPTION_ENUMERATOR)
#undef TESSARO_EXCEPTION_ENUMERATOR
};

#define TESSARO_EXCEPTION_ONE(...) +1
inline constexpr std::size_t kExceptionClassCount = 0 TESSARO_EXCEPTION_CLASSES(TESSARO_EXCEPTION_ONE);
#undef TESSARO_EXCEPTION_ONE

const char* exception_class_name(ExceptionClass cls) noexcept;

// The class as a borrowed reference, created on the first call (the interpreter lock held). A
// class that cannot be created is the fault "Failed to initialize new exception type.: {}" with
// the interpreter's error.
PyObject* exception_class(ExceptionClass cls);

// A new exception class, as every class above is made; a failure is the fault above.
PyObject* create_exception_class(const char* qualified_name, const char* doc, PyObject* base);

// Adds the classes to the module in their order; false with the error set.
bool add_exception_classes(PyObject* module);

// For another extension module of this project that raises the very classes of `tessaro._ts`
// (the test hooks): takes the classes from the attributes of `module` instead of creating its
// own. False with the error set.
bool adopt_exception_classes(PyObject* module);

}  // namespace tessaro_python::errors
