// `PyEqualityConstraintsToQuadraticPenaltyPass(penalty_scaling)` (getter `penalty_scaling`, any
// float kept as given) and its artifact, which holds nothing: empty bytes, and any bytes read back.
#include "python/args/elementary.hpp"
#include "python/classes.hpp"
#include "python/transform/builtin/transformation/artifact.hpp"
#include "python/transform/builtin/transformation/pass.hpp"

namespace tessaro_python::transform {
namespace {

using artifacts::eq_constr_to_quad_pen::EqualityConstraintsToQuadraticPenaltyPass;

EqualityConstraintsToQuadraticPenaltyPass new_penalty(double penalty_scaling) {
  return EqualityConstraintsToQuadraticPenaltyPass(penalty_scaling);
}
double penalty_scaling(const EqualityConstraintsToQuadraticPenaltyPass& pass) { return pass.penalty_scaling(); }

// Blocks gather in the reverse of their registration: the getter and the constructor first.
const TransformationMembers<PyEqualityConstraintsToQuadraticPenaltyPass> members_block;
const frame::Block<PyEqualityConstraintsToQuadraticPenaltyPass, frame::Getter<"penalty_scaling", &penalty_scaling>,
                   frame::Constructor<&new_penalty, args::F64>>
    creation_block;

const ArtifactMembers<PyEqualityConstraintsToQuadraticPenaltyArtifact> artifact_block;

}  // namespace
}  // namespace tessaro_python::transform
