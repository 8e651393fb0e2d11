// The five base classes of Python-written passes: their one constructor, which ignores its
// arguments and makes an empty object of the class it is called on (a Python subclass's own
// `__init__` then runs as usual). Unguarded.
#include "python/frame/frame.hpp"
#include "python/transform/transform.hpp"

namespace tessaro_python::transform {
namespace {

template <class D>
PyObject* new_pass_object(PyTypeObject* type, PyObject*, PyObject*) {
  return frame::Class<D>::create_of_type({}, type);
}

template <class D>
using BaseMembers = frame::Block<D, frame::Slot<Py_tp_new, &new_pass_object<D>>>;

const BaseMembers<PyTransformationPass> transformation_block;
const BaseMembers<PyCompositePass> composite_block;
const BaseMembers<PyAnalysisPass> analysis_block;
const BaseMembers<PyMetaAnalysisPass> meta_analysis_block;
const BaseMembers<PyControlFlowPass> control_flow_block;

}  // namespace
}  // namespace tessaro_python::transform
