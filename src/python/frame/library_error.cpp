// Library errors at the Python boundary. Until the exception classes exist, a library error
// reaches Python as RuntimeError carrying the error's text.
#include "error/error.hpp"
#include "python/frame/trampoline.hpp"

namespace tessaro_python::frame {

void raise_library_error(const tessaro_error::TessaroError& error) noexcept {
  try {
    const std::string text = error.plain_text();
    PyErr_SetString(PyExc_RuntimeError, text.c_str());
  } catch (...) {
    PyErr_NoMemory();
  }
}

}  // namespace tessaro_python::frame
