/*
 * Rewrites a model without its inverted binaries in two phases. A scan of the environment notes
 * the ids of each inverted binary and its partner, then one expression per pair is built and all
 * of them go to the model in a single substitution.
 */
#include "transform/transformation/reduce_inverted_bin/pass.hpp"

#include <string>
#include <utility>
#include <vector>

#include "core/ops/arithmetic.hpp"
#include "error/error.hpp"
#include "types/excerpt.hpp"

namespace tessaro_transform::transformation::reduce_inverted_bin {

using tessaro_core::Expression;
using tessaro_core::VarId;
using tessaro_core::VarRef;
using tessaro_error::ErrorKind;
using tessaro_error::TessaroError;
using tessaro_types::Vtype;

EmptyArtifact ReduceInvertedBinaryPass::forward(Model& model, const PassContext&, bool keep_replaced) const {
  const tessaro_core::ArcEnv& env = model.environment();
  // (partner, inverted binary), in creation order.
  std::vector<std::pair<VarId, VarId>> noted;
  {
    // The read guard ends with this block, before the substitution that may remove variables from
    // the same environment; that is why ids are noted and not references into it.
    auto read = env.read();
    for (const auto& [id, variable] : read->vars()) {
      if (variable.vtype != Vtype::InvertedBinary) continue;
      if (!variable.inverted) {
        throw TessaroError(ErrorKind::TransformationPass, std::string(kName),
                           "inverted-binary variable '" + tessaro_types::excerpt(variable.name.view()) +
                               "' has no partner");
      }
      read->get(*variable.inverted);  // VariableNotExisting for a removed partner
      noted.emplace_back(*variable.inverted, id);
    }
  }
  // Without inverted binaries the model is left untouched.
  if (noted.empty()) return {};
  std::vector<std::pair<VarRef, Expression>> pairs;
  pairs.reserve(noted.size());
  // The expression takes the inverted binary's value: 0 when the partner is 1, and 1 when it is 0.
  for (const auto& [partner, inverted] : noted) pairs.emplace_back(VarRef(env, inverted), 1.0 - VarRef(env, partner));
  model.substitute_many(pairs, keep_replaced, Model::Partners::Listed);  // no Binary replaced
  return {};
}

}  // namespace tessaro_transform::transformation::reduce_inverted_bin
