/*
 * Rewrites greater-or-equal constraints in place, for example 2x >= 3 into -2x <= -3. Both sides
 * and the comparator have to change together, because any one of them alone would state a
 * different constraint.
 */
#include "transform/transformation/ge_to_le/pass.hpp"

#include <string>

#include "core/ops/arithmetic.hpp"

namespace tessaro_transform::transformation::ge_to_le {

using tessaro_core::Constraint;
using tessaro_types::Comparator;

EmptyArtifact GeToLeConstraintsPass::forward(Model& model, const PassContext&) const {
  model.constraints().for_each_mut([](const std::string&, Constraint& constraint) {
    if (constraint.comparator() != Comparator::Ge) return;
    constraint.lhs_mut() *= -1.0;
    constraint.set_rhs(-constraint.rhs());  // the sign bit flipped, a NaN's payload kept
    constraint.set_comparator(Comparator::Le);
  });
  return {};
}

}  // namespace tessaro_transform::transformation::ge_to_le
