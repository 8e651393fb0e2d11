// Asking a model about itself and changing it as a whole: `substitute`, `equal_contents`,
// `satisfies` and `deep_clone`.
#include <variant>

#include "core/ops/arithmetic.hpp"
#include "python/args/model.hpp"
#include "python/args/specs.hpp"
#include "python/args/var.hpp"
#include "python/frame/bind.hpp"
#include "python/model/model.hpp"

namespace tessaro_python::model {
namespace {

using tessaro_core::Expression;

// Replaces the variable everywhere in the model, or nowhere: a failure leaves the model as it was.
// The replacement is copied before the model is write-locked, so that the model's own objective
// view stands for the objective as it was before the call.
void substitute(ModelContent& model, const tessaro_core::VarRef& target,
                const args::ModelReplacement::Payload& replacement) {
  const Expression by = replacement.index() == 0 ? std::get<0>(replacement).copy() : 1.0 * std::get<1>(replacement);
  model.cell.write()->substitute(target, by);
}

// In content, by variable names; the objectives in one direction, this model's first.
bool equal_contents(const ModelContent& model, const ModelContent& other) {
  const ModelRead mine = model.cell.read();
  const ModelRead theirs = other.cell.read();
  return mine->equal_contents(*theirs);
}

bool satisfies(const ModelContent& model, const tessaro_types::Specs& specs) {
  return model.cell.read()->satisfies(specs);
}

// An independent copy on a copy of the environment, with empty metadata.
ModelContent deep_clone(const ModelContent& model) { return content_of(model.cell.read()->deep_clone()); }

const frame::Block<PyModel,
                   frame::Method<"substitute($self, target, replacement)", &substitute, args::PyVarArg,
                                 args::ModelReplacement>,
                   frame::Method<"equal_contents($self, other)", &equal_contents, args::PyModelArg>,
                   frame::Method<"satisfies($self, specs)", &satisfies, args::PyModelSpecsArg>,
                   frame::Method<"deep_clone($self)", &deep_clone>>
    general_block;

}  // namespace
}  // namespace tessaro_python::model
