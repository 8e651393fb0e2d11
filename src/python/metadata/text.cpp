// The text of a metadata map: "{" and "}" around the entries "'{key}': '{str(value)}'", separated
// by ", " and filled into lines of at most 80 bytes; an entry that does not fit goes on a new line
// indented by two blanks. The key is written as it is, without escapes.
#include <cstddef>
#include <string>

#include "python/frame/into_python.hpp"
#include "python/frame/py_ref.hpp"
#include "python/metadata/metadata.hpp"

namespace tessaro_python::metadata {
namespace {

constexpr std::size_t kLineWidth = 80;

// A str as UTF-8; lone surrogates, which UTF-8 cannot carry, each become U+FFFD.
std::string lossy_utf8(PyObject* text) {
  Py_ssize_t size = 0;
  if (const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size)) return std::string(utf8, static_cast<std::size_t>(size));
  PyErr_Clear();
  frame::PyRef raw = frame::PyRef::steal(PyUnicode_AsEncodedString(text, "utf-8", "surrogatepass"));
  frame::PyRef replaced;
  if (raw) {
    replaced = frame::PyRef::steal(PyUnicode_DecodeUTF8(PyBytes_AS_STRING(raw.get()), PyBytes_GET_SIZE(raw.get()),
                                                        "replace"));
  }
  const char* utf8 = replaced ? PyUnicode_AsUTF8AndSize(replaced.get(), &size) : nullptr;
  if (utf8 == nullptr) {
    PyErr_Clear();
    return std::string();
  }
  return std::string(utf8, static_cast<std::size_t>(size));
}

// str() of a value; when that raises, the exception goes to the unraisable hook and the text
// names the value's type instead.
std::string value_text(PyObject* value) {
  if (frame::PyRef text = frame::PyRef::steal(frame::python_code::str(value))) {
    return lossy_utf8(text.get());
  }
  frame::python_code::write_unraisable(value);
  frame::PyRef name = frame::PyRef::steal(PyType_GetName(Py_TYPE(value)));
  Py_ssize_t size = 0;
  const char* utf8 = name ? PyUnicode_AsUTF8AndSize(name.get(), &size) : nullptr;
  if (utf8 == nullptr) {
    PyErr_Clear();
    return "<unprintable object>";
  }
  return "<unprintable " + std::string(utf8, static_cast<std::size_t>(size)) + " object>";
}

}  // namespace

std::string metadata_text(const Entries& entries) {
  std::string out = "{";
  std::size_t width = out.size();
  bool first = true;
  for (const auto& [key, value] : entries) {
    const std::string entry = "'" + key + "': '" + value_text(value.get()) + "'";
    const std::size_t separator = first ? 0 : 2;
    if (width + separator + entry.size() <= kLineWidth) {
      out += first ? "" : ", ";
      width += separator + entry.size();
    } else {
      out += first ? "\n  " : ",\n  ";
      width = 2 + entry.size();
    }
    out += entry;
    first = false;
  }
  out += "}";
  return out;
}

}  // namespace tessaro_python::metadata
