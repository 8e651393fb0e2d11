#include "python/frame/object.hpp"

#include <cxxabi.h>

#include "error/fault.hpp"
#include "python/frame/at_exit.hpp"
#include "python/frame/trampoline.hpp"
#include "python/frame/into_python.hpp"

namespace tessaro_python::frame {

TESSARO_CATCHES_FORCED_UNWIND
void release_content(void (*destroy)(PyObject*), PyObject* self) noexcept {
  const Entry entry(Entry::holding_the_lock());
  try {
    destroy(self);
  } catch (const abi::__forced_unwind&) {
    park_or_pass_forced_unwind();
  } catch (...) {
    // Nobody waits for this release: the error goes to the unraisable hook, by Python code that
    // runs while the exception is handled.
    const Handling handling;
    parking([] {
      PyObject *type, *value, *traceback;
      PyErr_Fetch(&type, &value, &traceback);
      raise_escaped_exception();
      python_code::write_unraisable(nullptr);
      PyErr_Restore(type, value, traceback);
    });
  }
}

void free_object(PyObject* self) noexcept {
  parking([self] {
    PyTypeObject* type = Py_TYPE(self);
    // An object of a Python subclass was allocated by the subclass, so it goes back through the
    // subclass's own free slot.
    freefunc free = type->tp_free;
    if (free == nullptr) {
      trampoline<int>(0, [] {
        tessaro_error::raise_fault("PyBaseObject_Type should have tp_free");
        return 0;
      });
      python_code::write_unraisable(nullptr);
      return;
    }
    free(self);
    python_code::drop(reinterpret_cast<PyObject*>(type));  // heap types are referenced by each of their objects
  });
}

}  // namespace tessaro_python::frame
