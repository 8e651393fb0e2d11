#include "python/frame/object.hpp"

#include "error/fault.hpp"
#include "python/frame/at_exit.hpp"
#include "python/frame/trampoline.hpp"
#include "python/frame/into_python.hpp"
#include "unwind/own_exceptions.hpp"

namespace tessaro_python::frame {
namespace {

// Called in a handler of an exception of the module's that a release let out: nobody waits for
// the release, so the error goes to the unraisable hook, by Python code that runs while the
// exception is handled.
void report_unraisable() {
  const Handling handling;
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  raise_escaped_exception();
  python_code::write_unraisable(nullptr);
  PyErr_Restore(type, value, traceback);
}

}  // namespace

void release_content(void (*destroy)(PyObject*), PyObject* self) {
  const Entry entry(Entry::holding_the_lock());
  try {
    destroy(self);
  } TESSARO_CATCH_OWN(report_unraisable();)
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
