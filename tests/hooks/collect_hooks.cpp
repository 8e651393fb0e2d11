// Hooks for the cycle-collection tests: the collector run while a map's lock or an object's borrow
// is held, and the clear slot called directly.
#include "hook_classes.hpp"
#include "python/errors/python_exception.hpp"
#include "python/frame/frame.hpp"
#include "python/metadata/metadata.hpp"
#include "python/transform/transform.hpp"

namespace tessaro_hooks {
namespace {

namespace transform = tessaro_python::transform;
using frame::PyRef;

// A full collection, then gc.get_referents(object): what the traversal of `object` visits.
PyObject* collect_then_referents(PyObject* object) {
  PyGC_Collect();
  PyRef gc = PyRef::steal(PyImport_ImportModule("gc"));
  if (!gc) return nullptr;
  return PyObject_CallMethod(gc.get(), "get_referents", "O", object);
}
// clear(obj): the clear slot of the object's type, run on it; the object back.
PyObject* clear(PyObject* object) {
  inquiry slot = Py_TYPE(object)->tp_clear;
  if (slot == nullptr) {
    PyErr_SetString(PyExc_TypeError, "no clear slot");
    return nullptr;
  }
  slot(object);
  return Py_NewRef(object);
}

// collect_while_locked(metadata): a collection and the metadata object's referents while this
// thread holds the map's write lock.
PyObject* collect_while_locked(PyObject* object) {
  frame::SharedRef<tessaro_python::metadata::PyModelMetadata> metadata(object);
  if (!metadata) tessaro_python::errors::throw_pending();
  const auto held = metadata->write();
  return collect_then_referents(object);
}

// collect_while_borrowed(pipeline): the same while the pipeline is borrowed exclusively.
PyObject* collect_while_borrowed(PyObject* object) {
  frame::Borrow borrow;
  if (frame::Class<transform::PyPipeline>::extract_ref_mut(object, borrow) == nullptr) {
    tessaro_python::errors::throw_pending();
  }
  return collect_then_referents(object);
}

const frame::Block<PyHook, frame::Method<"collect_while_locked(metadata)", &collect_while_locked, frame::Object>,
                   frame::Method<"collect_while_borrowed(pipeline)", &collect_while_borrowed, frame::Object>,
                   frame::Method<"clear(obj)", &clear, frame::Object>>
    collect_block;

}  // namespace
}  // namespace tessaro_hooks
