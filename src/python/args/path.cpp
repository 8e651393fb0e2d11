/*
 * Resolves a path argument to its `str` form, then to bytes in the file-system encoding. Both
 * intermediate objects are released on return, so the result is a copy.
 */
#include "python/args/path.hpp"

#include "python/frame/py_ref.hpp"
#include "python/frame/python_errors.hpp"

namespace tessaro_python::args {

bool FsPath::extract(PyObject* object, std::optional<Payload>& out) {
  const frame::PyRef path = frame::PyRef::steal(PyOS_FSPath(object));
  if (!path) return false;
  if (!PyUnicode_Check(path.get())) {
    frame::set_cast_error(path.get(), "str");
    return false;
  }
  const frame::PyRef encoded = frame::PyRef::steal(PyUnicode_EncodeFSDefault(path.get()));
  if (!encoded) return false;
  // The size is passed explicitly, so the copy does not stop at a null byte.
  out.emplace(PyBytes_AS_STRING(encoded.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.get())));
  return true;
}

}  // namespace tessaro_python::args
