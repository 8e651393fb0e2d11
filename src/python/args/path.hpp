// File-system paths given from Python.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string>

namespace tessaro_python::args {

// A str or an object of the path protocol (os.PathLike) whose path is a str, encoded with the
// file-system encoding as os.fsencode does. A path given as bytes is refused with the cast error
// naming str; a str that the encoding cannot take (a lone surrogate beyond the escaped bytes)
// fails with the interpreter's UnicodeEncodeError.
struct FsPath {
  using Payload = std::string;
  static bool extract(PyObject* object, std::optional<Payload>& out);
};

}  // namespace tessaro_python::args
