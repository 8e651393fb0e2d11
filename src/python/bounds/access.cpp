// The two sides of a `PyBounds`, and the ready-made bounds of the variable types.
#include "python/bounds/bounds.hpp"
#include "python/frame/members.hpp"
#include "python/frame/object.hpp"

namespace tessaro_python::bounds {
namespace {

using tessaro_types::Bound;
using tessaro_types::Bounds;

template <std::optional<Bound> tessaro_types::LazyBounds::*Side>
PyObject* side(PyObject* self) {
  frame::SharedRef<PyBounds> bounds(self);
  if (!bounds) return nullptr;
  const std::optional<Bound> value = bounds->read()->sides().*Side;
  return BoundValue::to_python(value);
}

template <double Lower, bool UpperBounded, double Upper = 0.0>
PyObject* ready_made(PyObject*) {
  const Bound upper = UpperBounded ? Bound(Upper) : Bound::unbounded();
  return frame::Class<PyBounds>::create(PyBounds::Content(BoundsContent{Bounds{Bound(Lower), upper}}));
}

const frame::MemberEntry access_members[] = {
    frame::getter("lower", &side<&tessaro_types::LazyBounds::lower>),
    frame::getter("upper", &side<&tessaro_types::LazyBounds::upper>),
    frame::static_method<&ready_made<0.0, true, 1.0>>("binary", "binary()\n--\n\n"),
    frame::static_method<&ready_made<-1.0, true, 1.0>>("spin", "spin()\n--\n\n"),
    frame::static_method<&ready_made<0.0, false>>("integer", "integer()\n--\n\n"),
    frame::static_method<&ready_made<0.0, false>>("real", "real()\n--\n\n"),
};
frame::MemberBlock access_block{PyBounds::state(), access_members, {}};

}  // namespace
}  // namespace tessaro_python::bounds
