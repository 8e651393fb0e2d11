// `PyBounds(lower=None, upper=None)`: lazy bounds, as given, with no check between the sides.
#include "python/bounds/bounds.hpp"
#include "python/frame/bind.hpp"

namespace tessaro_python::bounds {
namespace {

// A side left out is not given, as None is.
PyBounds::Content new_bounds(std::optional<BoundValue::Payload> lower, std::optional<BoundValue::Payload> upper) {
  const tessaro_types::LazyBounds sides{lower.value_or(std::nullopt), upper.value_or(std::nullopt)};
  return PyBounds::Content(BoundsContent{sides});
}

const frame::Block<PyBounds, frame::Constructor<&new_bounds, BoundValue, BoundValue>> creation_block;

}  // namespace
}  // namespace tessaro_python::bounds
