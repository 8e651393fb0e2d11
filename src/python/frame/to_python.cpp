/*
 * Makes Python str objects from UTF-8 text.
 */
#include "python/frame/to_python.hpp"

namespace tessaro_python::frame {

PyObject* new_str(std::string_view text) {
  // Invalid UTF-8 gives null with UnicodeDecodeError set.
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

}  // namespace tessaro_python::frame
