// `PyBounds(lower=None, upper=None)`: lazy bounds, as given, with no check between the sides.
#include "python/bounds/bounds.hpp"
#include "python/frame/arguments.hpp"
#include "python/frame/converter.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"

namespace tessaro_python::bounds {
namespace {

constinit frame::Signature<2> new_signature{"PyBounds", "__new__", {"lower", "upper"}, 0};

PyObject* new_bounds(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  frame::Signature<2>::Arguments a;
  if (!new_signature.match(args, kwargs, a)) return nullptr;
  tessaro_types::LazyBounds sides;
  std::optional<BoundValue::Payload> lower, upper;
  if (!frame::convert<BoundValue>("lower", a[0] != nullptr ? a[0] : Py_None, lower) ||
      !frame::convert<BoundValue>("upper", a[1] != nullptr ? a[1] : Py_None, upper)) {
    return nullptr;
  }
  sides.lower = *lower;
  sides.upper = *upper;
  return frame::Class<PyBounds>::create_of_type(PyBounds::Content(BoundsContent{sides}), type);
}

const frame::SlotEntry creation_slots[] = {frame::slot<Py_tp_new, &new_bounds>()};
frame::MemberBlock creation_block{PyBounds::state(), {}, creation_slots};

}  // namespace
}  // namespace tessaro_python::bounds
