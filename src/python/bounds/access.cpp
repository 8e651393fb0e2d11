// The two sides of a `PyBounds`, and the ready-made bounds of the variable types.
#include "python/bounds/bounds.hpp"
#include "python/classes.hpp"
#include "python/frame/bind.hpp"

namespace tessaro_python::bounds {
namespace {

using tessaro_types::Bound;
using tessaro_types::Bounds;
using tessaro_types::LazyBounds;

// One getter body serves both sides: the member pointer picks the side from the pair that sides()
// builds under the read lock, and a side not given becomes None.
template <std::optional<Bound> LazyBounds::*Side>
PyObject* side(const PyBounds::Content& bounds) {
  return BoundValue::to_python(bounds.read()->sides().*Side);
}

// Upper counts only when UpperBounded is true: <-1.0, true, 1.0> gives -1 to 1, while <0.0, false>
// gives 0 to Unbounded and ignores the default 0.0. Each call builds new content.
template <double Lower, bool UpperBounded, double Upper = 0.0>
PyBounds::Content ready_made() {
  const Bound upper = UpperBounded ? Bound(Upper) : Bound::unbounded();
  return PyBounds::Content(BoundsContent{Bounds{Bound(Lower), upper}});
}

const frame::Block<PyBounds,
                   frame::Getter<"lower", &side<&LazyBounds::lower>>,
                   frame::Getter<"upper", &side<&LazyBounds::upper>>,
                   frame::Method<"binary()", &ready_made<0.0, true, 1.0>>,
                   frame::Method<"spin()", &ready_made<-1.0, true, 1.0>>,
                   frame::Method<"integer()", &ready_made<0.0, false>>,
                   frame::Method<"real()", &ready_made<0.0, false>>>
    access_block;

}  // namespace
}  // namespace tessaro_python::bounds
