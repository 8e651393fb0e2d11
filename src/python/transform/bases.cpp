// The base classes of Python-written passes, one for each kind of pass: their one constructor,
// which ignores its arguments and makes an empty object of the class it is called on (a Python
// subclass's own `__init__` then runs as usual). Unguarded.
#include <tuple>

#include "python/frame/frame.hpp"
#include "python/transform/pass_kinds.hpp"
#include "python/transform/transform.hpp"

namespace tessaro_python::transform {
namespace {

template <class D>
PyObject* new_pass_object(PyTypeObject* type, PyObject*, PyObject*) {
  return frame::Class<D>::create_of_type({}, type);
}

template <class D>
using BaseMembers = frame::Block<D, frame::Slot<Py_tp_new, &new_pass_object<D>>>;

template <class... Kind>
using BaseBlocks = std::tuple<BaseMembers<typename Kind::Base>...>;

const PythonPassKinds<BaseBlocks> base_blocks;

}  // namespace
}  // namespace tessaro_python::transform
