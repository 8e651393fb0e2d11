// Asking a model about itself and changing it as a whole: `substitute`, evaluating it on solutions
// and samples, `equal_contents`, the constraints a sample violates, `satisfies` and `deep_clone`.
#include <utility>
#include <variant>

#include "core/ops/arithmetic.hpp"
#include "python/args/model.hpp"
#include "python/args/sample.hpp"
#include "python/args/sol.hpp"
#include "python/args/specs.hpp"
#include "python/args/var.hpp"
#include "python/classes.hpp"
#include "python/collection/collection.hpp"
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

// The solution evaluated against the model, in a new solution of its own: the model's read lock,
// then the solution's.
sol::SolutionCell evaluate(const ModelContent& model, const sol::SolutionCell& solution) {
  const ModelRead held = model.cell.read();
  const auto input = solution.read();
  return sol::SolutionCell(held->evaluate_solution(*input));
}

// The sample of a view, evaluated alone: a one-sample copy made under the solution's read lock
// (released), then evaluated under the model's; the view's result on a new solution.
sol::ResultAt evaluate_sample(const ModelContent& model, const sol::SampleAt& sample) {
  tessaro_core::solution::Solution one = [&] {
    const auto solution = sample.cell.read();
    solution->sample_at(sample.index);
    solution->check_rows();
    return solution->extract(sample.index);
  }();
  tessaro_core::solution::Solution evaluated = model.cell.read()->evaluate_solution(one);
  return sol::ResultAt{sol::SolutionCell(std::move(evaluated)), 0};
}

// The constraints the sample breaks, copied under the model's keys in its order: the solution's
// read lock, then the model's, both to the end. Without constraints the sample is not read.
collection::CollectionContent violated_constraints(const ModelContent& model, const sol::SampleAt& sample) {
  const auto solution = sample.cell.read();
  const ModelRead held = model.cell.read();
  if (held->constraints().empty()) return collection::CollectionContent(tessaro_core::ConstraintCollection());
  solution->check_columns();
  return collection::CollectionContent(held->violated_constraints(solution->sample_at(sample.index)));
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
                   frame::Method<"evaluate($self, solution)", &evaluate, args::PySolArg>,
                   frame::Method<"evaluate_sample($self, sample)", &evaluate_sample, args::SampleViewArg>,
                   frame::Method<"equal_contents($self, other)", &equal_contents, args::PyModelArg>,
                   frame::Method<"violated_constraints($self, sample)", &violated_constraints, args::SampleViewArg>,
                   frame::Method<"satisfies($self, specs)", &satisfies, args::PyModelSpecsArg>,
                   frame::Method<"deep_clone($self)", &deep_clone>>
    general_block;

}  // namespace
}  // namespace tessaro_python::model
