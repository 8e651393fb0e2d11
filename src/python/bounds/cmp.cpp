// Bounds are equal when both sides are: both not given, both Unbounded, or values equal as
// floats (so 0.0 equals -0.0 and NaN equals nothing). Concrete and lazy forms are not compared.
#include "python/args/bounds.hpp"
#include "python/frame/bind.hpp"
#include "python/frame/compare.hpp"

namespace tessaro_python::bounds {
namespace {

// The operand's lock is taken after the receiver's has been released.
bool equal_sides(const PyBounds::Content& bounds, const PyBounds::Content& other) {
  const tessaro_types::LazyBounds mine = bounds.read()->sides();
  const tessaro_types::LazyBounds theirs = other.read()->sides();
  return mine.lower == theirs.lower && mine.upper == theirs.upper;
}

const frame::Block<PyBounds,
                   frame::Slot<Py_tp_richcompare,
                               &frame::rich_compare<&frame::equality<PyBounds, args::PyBoundsArg, &equal_sides>>>>
    cmp_block;

}  // namespace
}  // namespace tessaro_python::bounds
