/*
 * Decides whether a model meets a required specification and, when it does not, throws an error
 * that says why. Model::satisfies alone gives the verdict; only after a refusal does run call
 * broken_requirement, which goes through the requirements in a fixed order and words the first one
 * broken as a note on the error. A model that passes is never searched for a reason.
 */
#include "transform/analysis/check_model_specs.hpp"

#include <string>

#include "core/ctype.hpp"
#include "error/error.hpp"
#include "types/excerpt.hpp"

namespace tessaro_transform::analysis {
namespace {

using tessaro_core::ctype_of;
using tessaro_types::to_string;

std::string quoted(std::string_view name) { return "'" + tessaro_types::excerpt(name) + "'"; }

std::string above(std::string what, std::uint64_t has, std::uint64_t most) {
  return what + " " + std::to_string(has) + ", above the required most of " + std::to_string(most);
}

// What of `model` breaks the first requirement of `required` that it does not meet: the sense, a
// variable of a type left out, a constraint of a kind left out or of too high a degree, the
// objective's degree, the number of variables.
std::string broken_requirement(const Model& model, const Specs& required) {
  const Specs specs = model.specs();
  if (required.sense && specs.sense != required.sense) {
    return "the model's sense is " + std::string(to_string(model.sense())) + ", the required one " +
           std::string(to_string(*required.sense));
  }
  if (required.vtype) {
    // Held across the whole loop, so that all variables are looked up through one read of the
    // environment.
    const auto env = model.environment().read();
    for (const tessaro_core::VarRef& var : model.vars(tessaro_core::Expression::Entries::NonZero)) {
      const auto& variable = env->get(var.id());
      if (!required.vtype->contains(variable.vtype)) {
        return "the variable " + quoted(variable.name.view()) + " is of type " +
               std::string(to_string(variable.vtype)) + ", which the requirement leaves out";
      }
    }
  }
  for (const auto& [key, constraint] : model.constraints()) {
    if (required.constraints && !required.constraints->contains(ctype_of(constraint.comparator()))) {
      return "the constraint " + quoted(key) + " is of kind " + std::string(to_string(constraint.comparator())) +
             ", which the requirement leaves out";
    }
  }
  // An empty optional orders below any value, so when this comparison holds both sides are set and
  // can be dereferenced.
  if (required.max_degree && specs.max_degree > required.max_degree) {
    return above("the objective has degree", *specs.max_degree, *required.max_degree);
  }
  // Degrees are taken per constraint here, since the note has to name the one at fault: with a
  // most of 1, a constraint of degree 2 ends in "has degree 2, above the required most of 1".
  if (required.max_constraint_degree) {
    for (const auto& [key, constraint] : model.constraints()) {
      const std::uint64_t degree = constraint.lhs().degree();
      if (degree > *required.max_constraint_degree) {
        return above("the constraint " + quoted(key) + " has degree", degree, *required.max_constraint_degree);
      }
    }
  }
  if (required.max_num_variables && specs.max_num_variables > required.max_num_variables) {
    return above("the model's variables number", *specs.max_num_variables, *required.max_num_variables);
  }
  return {};
}

}  // namespace

SpecsCheckPassed CheckModelSpecsAnalysis::run(const Model& model, const PassContext&) const {
  if (!model.satisfies(specs_)) {
    tessaro_error::TessaroError error(tessaro_error::ErrorKind::AnalysisPass, std::string(kName),
                                      "model specs do not match the requirements.");
    error.add_note(broken_requirement(model, specs_));
    throw error;
  }
  return {};
}

}  // namespace tessaro_transform::analysis
