/*
 * Settles a variable's concrete bounds: the type's defaults come first, each given side replaces
 * its default, and for Integer the merged pair is then checked to be whole.
 */
#include "types/bounds.hpp"

#include <cmath>

#include "error/error.hpp"

namespace tessaro_types {
namespace {

using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;

Bounds defaults(Vtype vtype) noexcept {
  switch (vtype) {
    case Vtype::Binary:
    case Vtype::InvertedBinary: return {0.0, 1.0};
    case Vtype::Spin: return {-1.0, 1.0};
    case Vtype::Integer:
    case Vtype::Real: break;
  }
  return {0.0, Bound::unbounded()};
}

// A side that is not a whole number: infinite and NaN values are not whole either.
bool not_whole(const Bound& side) noexcept {
  // Infinity minus its own truncation is NaN, and NaN == 0.0 is false, so the negation reports it;
  // 2.5 leaves 0.5 and is reported, -3.0 leaves 0 and is not.
  return side.is_bounded() && !(side.value() - std::trunc(side.value()) == 0.0);
}

}  // namespace

Bounds concretize(const std::optional<LazyBounds>& given, Vtype vtype) {
  Bounds bounds = defaults(vtype);
  if (given) {
    // InvertedBinary is not refused: it takes given sides as Real does.
    if (vtype == Vtype::Binary || vtype == Vtype::Spin) {
      throw TessaroError(ErrorKind::InvalidBounds, "cannot set bounds for vtype " + std::string(to_string(vtype)));
    }
    if (given->lower) bounds.lower = *given->lower;
    if (given->upper) bounds.upper = *given->upper;
  }
  if (vtype == Vtype::Integer) {
    // Both sides are tested before throwing, so one message can name both.
    const bool lower = not_whole(bounds.lower);
    const bool upper = not_whole(bounds.upper);
    if (lower || upper) {
      const char* sides = lower && upper ? "lower and upper" : lower ? "lower" : "upper";
      throw TessaroError(ErrorKind::InvalidBounds, std::string("Invalid ") + sides + " bound for integer variable.");
    }
  }
  return bounds;
}

}  // namespace tessaro_types
