/*
 * Decodes UTF-8 by length, so embedded nulls survive; null on failure.
 */
#include "python/frame/text_slots.hpp"

namespace tessaro_python::frame {

PyObject* new_str(const std::string& text) {
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

}  // namespace tessaro_python::frame
